/*
 * Builds the nested atoms of a QuickTime track, from trak through mdia and minf down to stbl, for
 * video, sound and timecode. Constructing a track hands its parameters down and creates the whole
 * subtree at once, so chunk offsets and sample sizes must be known by then. Measuring and writing
 * both walk the list that children() returns and recurse through the virtual size and write calls,
 * so that list sets the file order and keeps the two passes in step. The output buffer has to hold
 * the measured size before writing starts.
 */
#include "utils/VIDEO/mov_containers.h"

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>

// Adds up the full sizes of the children, headers included, and lets the container add its own
// header. A nested container answers get_atom_size by coming back here with its own children, so
// one call at the top measures the subtree.
uint64_t children_atom_size(const Atom_Writer& container, bool* is_large,
                            const std::vector<const Atom_Writer*>& children) {
  uint64_t payload = 0;
  // Receives the children's answers and is then dropped: whether a child has a large header is
  // already part of its size, and is_large concerns the container alone.
  bool child_large = false;
  for (const Atom_Writer* child : children) {
    if (child != nullptr) payload += child->get_atom_size(&child_large);
  }
  return container.len_data_to_atom_size(is_large, payload);
}

// Writes the header, then the children back to back. The running total is both the position of the
// next child and the return value, which a parent container uses in turn to place the sibling that
// follows.
uint64_t write_atom_with_children(const Atom_Writer& container, uint8_t* out,
                                  const std::vector<const Atom_Writer*>& children) {
  uint64_t written = container.write_header_atom_in_buffer(out);
  for (const Atom_Writer* child : children) {
    // Skips the same null entries as children_atom_size; if the two differed, the size in the
    // header would not match the bytes that follow it.
    if (child != nullptr) written += child->write_bytes_in_buffer(out + written);
  }
  return written;
}

namespace {

// Prints a child as an indented header line. Containers use it for children they show without
// descending, and call print_atom on nested containers they want shown in full. Null is accepted,
// so an absent child prints nothing.
void print_leaf(const Atom_Writer* child, int tabs) {
  if (child == nullptr) return;
  std::cout << std::string(tabs, '\t');
  child->print_atom_header();
}

}  // namespace

// Defines the two overrides for one container class. Both take their list from the same
// children(), so adding a child there is enough to have it measured and written; a member left out
// of children() would be built but would not reach the file.
#define VELMO_CONTAINER_SIZE_AND_WRITE(Class)                               \
  uint64_t Class::get_atom_size(bool* is_large) const {                     \
    return children_atom_size(*this, is_large, children());                 \
  }                                                                         \
  uint64_t Class::write_bytes_in_buffer(uint8_t* out) const {               \
    return write_atom_with_children(*this, out, children());                \
  }

// Example: 720 pixels at ratio 0.9091 give 654.55, rounded to 655 and raised to 656; at ratio
// 1.0667 they give 768.02, which becomes 768 and is already even.
uint16_t display_width_for_pixel_ratio(uint16_t width, float pixel_ratio) {
  // Written as a negated comparison together with isfinite, so NaN, infinities, zero and negative
  // ratios all end up as 1.0.
  if (!std::isfinite(pixel_ratio) || !(pixel_ratio > 0.0f)) pixel_ratio = 1.0f;
  // Returns before the evening step, so an odd encoded width stays odd when pixels are square.
  if (pixel_ratio == 1.0f) return width;
  const float product = static_cast<float>(width) * pixel_ratio;
  // Anything at or above 65536 cannot be a 16-bit display width; settle it before converting.
  if (!(product < 65536.0f)) return width;
  // The product is below 65536 here, so the rounded value is at most 65536 and fits an int32_t.
  const int32_t d = static_cast<int32_t>(std::lround(product));
  // Reached when the product is below 0.5, for example with a width of 0 or a tiny ratio.
  if (d <= 0) {
    std::cout << "WARNING : Video Track width_display <= 0 pour le pixel ratio : " << pixel_ratio
              << std::endl;
    return width;
  }
  const int32_t even = (d % 2 != 0) ? d + 1 : d;
  // Rounding or evening can still reach 65536: 65535 is odd and becomes 65536, which a uint16_t
  // would wrap to 0.
  if (even > 0xFFFF) return width;
  return static_cast<uint16_t>(even);
}

// ---- track reference and apertures

TREF_Writer::TREF_Writer(int32_t timecode_track_id) : Atom_Writer("tref") {
  // IDs 0 and 1 pass this test. The video and sound tracks create this atom just for IDs above 1,
  // so they do not depend on the throw.
  if (timecode_track_id < 0) throw std::runtime_error("TREF without valid value");
  tmcd_ = std::make_unique<TREF_TC_Entry_Writer>(timecode_track_id);
}
// The pointers are borrowed from the unique_ptr members, so the list is valid no longer than the
// container itself.
std::vector<const Atom_Writer*> TREF_Writer::children() const { return {tmcd_.get()}; }
VELMO_CONTAINER_SIZE_AND_WRITE(TREF_Writer)
void TREF_Writer::print_atom() const {
  print_atom_header();
  print_leaf(tmcd_.get(), 4);
}

// For 720 × 576 pixels shown 768 wide, clef and prof carry 768 × 576 and enof 720 × 576; the
// height is the same in all three.
TAPT_Writer::TAPT_Writer(uint16_t width, uint16_t height, uint16_t display_width)
    : Atom_Writer("tapt") {
  clef_ = std::make_unique<CLEF_Writer>(display_width, height);
  prof_ = std::make_unique<PROF_Writer>(display_width, height);
  enof_ = std::make_unique<ENOF_Writer>(width, height);
}
std::vector<const Atom_Writer*> TAPT_Writer::children() const {
  return {clef_.get(), prof_.get(), enof_.get()};
}
VELMO_CONTAINER_SIZE_AND_WRITE(TAPT_Writer)
void TAPT_Writer::print_atom() const {
  print_atom_header();
  for (const Atom_Writer* child : children()) print_leaf(child, 4);
}

// ---- sample tables

STBL_Video_Writer::STBL_Video_Writer(uint16_t width, uint16_t height, uint8_t depth,
                                     const char* codec, uint32_t frame_count,
                                     const VRational* rate, const std::vector<uint64_t>& offsets,
                                     const std::vector<uint32_t>& sizes, uint16_t display_width,
                                     std::vector<Atom_Writer>& extension_atoms)
    : Atom_Writer("stbl") {
  // Checked before the caller's list is touched, so this throw leaves extension_atoms as it was.
  if (frame_count == 0) {
    std::cout << "STBL : Duration 0 invalid" << std::endl;
    throw std::runtime_error("STBL : Duration 0 for the file");
  }
  // After the field and colour atoms the caller put in the list.
  extension_atoms.push_back(PASP_Writer(display_width, width));
  stsd_ = std::make_unique<STSD_Writer>(
      SampleDescription_Video(width, height, depth, codec, extension_atoms));
  stts_ = std::make_unique<STTS_Writer>(frame_count, rate, MOV_TYPE_TRAK_VIDEO);
  sdtp_ = std::make_unique<SDTP_Writer>(frame_count);
  // One sample per chunk means that sizes and offsets must each hold frame_count entries in frame
  // order, the offset at an index locating the sample whose size is at the same index.
  stsc_ = std::make_unique<STSC_Writer>();
  stsz_ = std::make_unique<STSZ_Writer>(sizes);
  co_ = std::make_unique<CO_Writer>(offsets);
}
std::vector<const Atom_Writer*> STBL_Video_Writer::children() const {
  // This order is the order in the file, and it differs from the order of the members in the
  // class.
  return {stsd_.get(), stts_.get(), sdtp_.get(), stsc_.get(), stsz_.get(), co_.get()};
}
VELMO_CONTAINER_SIZE_AND_WRITE(STBL_Video_Writer)
void STBL_Video_Writer::print_atom() const {
  print_atom_header();
  for (const Atom_Writer* child : children()) print_leaf(child, 4);
}

STBL_TC_Writer::STBL_TC_Writer(uint32_t frame_count, const VRational* rate,
                               uint64_t timecode_sample_offset, bool drop_frame)
    : Atom_Writer("stbl") {
  if (frame_count == 0) {
    std::cout << "STBL TC : Duration 0 invalid" << std::endl;
    throw std::runtime_error("STBL TC : Duration 0 for the file");
  }
  // The timecode track has a single sample in a single chunk, so both tables have one entry: the
  // given offset, and a size of 4 bytes. The time-to-sample atom stretches that sample over all
  // frame_count frames.
  const std::vector<uint64_t> offsets{timecode_sample_offset};
  const std::vector<uint32_t> sizes{4};
  stsd_ = std::make_unique<STSD_Writer>(SampleDescription_Timecode(rate, drop_frame));
  stts_ = std::make_unique<STTS_Writer>(frame_count, rate, MOV_TYPE_TRAK_TIMECODE);
  stsc_ = std::make_unique<STSC_Writer>();
  stsz_ = std::make_unique<STSZ_Writer>(sizes);
  co_ = std::make_unique<CO_Writer>(offsets);
}
std::vector<const Atom_Writer*> STBL_TC_Writer::children() const {
  return {stsd_.get(), stts_.get(), stsc_.get(), stsz_.get(), co_.get()};
}
VELMO_CONTAINER_SIZE_AND_WRITE(STBL_TC_Writer)
void STBL_TC_Writer::print_atom() const {
  print_atom_header();
  for (const Atom_Writer* child : children()) print_leaf(child, 4);
}

STBL_Audio_Writer::STBL_Audio_Writer(uint16_t bits_per_sample, uint32_t sample_rate,
                                     uint32_t sample_count, uint16_t channels,
                                     const std::vector<uint64_t>& offsets, bool is_float,
                                     VAudioMapping mapping)
    : Atom_Writer("stbl") {
  // A zero count is stopped here; a zero sample_rate gets past this test and is thrown by
  // STSC_Audio_Writer further down.
  if (sample_count == 0) {
    std::cout << "STBL : Nb samples 0 invalid" << std::endl;
    throw std::runtime_error("STBL : Duration 0 samples for the file");
  }
  stsd_ = std::make_unique<STSD_Writer>(
      SampleDescription_Audio(bits_per_sample, sample_rate, channels, is_float, mapping));
  stts_ = std::make_unique<STTS_Audio_Writer>(sample_count);
  // Fixes the chunk layout that offsets must match: 120000 samples at 48000 Hz make three chunks
  // and so need three offsets, the last one for the half second at the end.
  stsc_ = std::make_unique<STSC_Audio_Writer>(sample_count, sample_rate);
  // Uses the same sample_count as the two tables above, so durations, chunks and sizes describe
  // the same number of samples.
  stsz_ = std::make_unique<STSZ_Audio_Writer>(sample_count, bits_per_sample, channels);
  co_ = std::make_unique<CO_Writer>(offsets);
}
std::vector<const Atom_Writer*> STBL_Audio_Writer::children() const {
  return {stsd_.get(), stts_.get(), stsc_.get(), stsz_.get(), co_.get()};
}
VELMO_CONTAINER_SIZE_AND_WRITE(STBL_Audio_Writer)
void STBL_Audio_Writer::print_atom() const {
  print_atom_header();
  for (const Atom_Writer* child : children()) print_leaf(child, 4);
}

// ---- media information

MINF_Video_Writer::MINF_Video_Writer(uint16_t width, uint16_t height, uint8_t depth,
                                     const char* codec, uint32_t frame_count,
                                     const VRational* rate, const std::vector<uint64_t>& offsets,
                                     const std::vector<uint32_t>& sizes, uint16_t display_width,
                                     std::vector<Atom_Writer>& extension_atoms)
    : Atom_Writer("minf") {
  vmhd_ = std::make_unique<VMHD_Writer>();
  // The handler inside minf describes the data handler; the one that names the kind of media sits
  // one level up, in mdia.
  hdlr_ = std::make_unique<HDLR_Media_Writer>();
  dinf_ = std::make_unique<DINF_Writer>();
  stbl_ = std::make_unique<STBL_Video_Writer>(width, height, depth, codec, frame_count, rate,
                                              offsets, sizes, display_width, extension_atoms);
}
std::vector<const Atom_Writer*> MINF_Video_Writer::children() const {
  return {vmhd_.get(), hdlr_.get(), dinf_.get(), stbl_.get()};
}
VELMO_CONTAINER_SIZE_AND_WRITE(MINF_Video_Writer)
void MINF_Video_Writer::print_atom() const {
  print_atom_header();
  print_leaf(vmhd_.get(), 3);
  print_leaf(hdlr_.get(), 3);
  print_leaf(dinf_.get(), 3);
  // The sample table is a container and prints its own header and children, whereas the siblings
  // above are shown as headers alone.
  stbl_->print_atom();
}

// Same structure as the video version, with gmhd as the media header in place of vmhd.
MINF_TC_Writer::MINF_TC_Writer(uint32_t frame_count, const VRational* rate,
                               uint64_t timecode_sample_offset, bool drop_frame)
    : Atom_Writer("minf") {
  gmhd_ = std::make_unique<GMHD_Writer>();
  hdlr_ = std::make_unique<HDLR_Media_Writer>();
  dinf_ = std::make_unique<DINF_Writer>();
  stbl_ = std::make_unique<STBL_TC_Writer>(frame_count, rate, timecode_sample_offset, drop_frame);
}
std::vector<const Atom_Writer*> MINF_TC_Writer::children() const {
  return {gmhd_.get(), hdlr_.get(), dinf_.get(), stbl_.get()};
}
VELMO_CONTAINER_SIZE_AND_WRITE(MINF_TC_Writer)
void MINF_TC_Writer::print_atom() const {
  print_atom_header();
  print_leaf(gmhd_.get(), 3);
  print_leaf(hdlr_.get(), 3);
  print_leaf(dinf_.get(), 3);
  stbl_->print_atom();
}

// Same structure again with smhd as the media header. The sound parameters are passed straight to
// the sample table, which does the checking.
MINF_Audio_Writer::MINF_Audio_Writer(uint16_t bits_per_sample, uint32_t sample_rate,
                                     uint32_t sample_count, uint16_t channels,
                                     const std::vector<uint64_t>& offsets, bool is_float,
                                     VAudioMapping mapping)
    : Atom_Writer("minf") {
  smhd_ = std::make_unique<SMHD_Writer>();
  hdlr_ = std::make_unique<HDLR_Media_Writer>();
  dinf_ = std::make_unique<DINF_Writer>();
  stbl_ = std::make_unique<STBL_Audio_Writer>(bits_per_sample, sample_rate, sample_count,
                                              channels, offsets, is_float, mapping);
}
std::vector<const Atom_Writer*> MINF_Audio_Writer::children() const {
  return {smhd_.get(), hdlr_.get(), dinf_.get(), stbl_.get()};
}
VELMO_CONTAINER_SIZE_AND_WRITE(MINF_Audio_Writer)
void MINF_Audio_Writer::print_atom() const {
  print_atom_header();
  print_leaf(smhd_.get(), 3);
  print_leaf(hdlr_.get(), 3);
  print_leaf(dinf_.get(), 3);
  stbl_->print_atom();
}

// ---- media

MDIA_Video_Writer::MDIA_Video_Writer(uint32_t creation_time, uint16_t width, uint16_t height,
                                     uint8_t depth, const char* codec, uint32_t frame_count,
                                     const VRational* rate, const std::vector<uint64_t>& offsets,
                                     const std::vector<uint32_t>& sizes, uint16_t display_width,
                                     std::vector<Atom_Writer>& extension_atoms)
    : Atom_Writer("mdia") {
  // The media duration comes from the same frame_count and rate as the sample durations in stts,
  // so the two stay consistent.
  mdhd_ = std::make_unique<MDHD_Writer>(creation_time, frame_count, rate);
  hdlr_ = std::make_unique<HDLR_Video_Writer>();
  minf_ = std::make_unique<MINF_Video_Writer>(width, height, depth, codec, frame_count, rate,
                                              offsets, sizes, display_width, extension_atoms);
}
std::vector<const Atom_Writer*> MDIA_Video_Writer::children() const {
  return {mdhd_.get(), hdlr_.get(), minf_.get()};
}
VELMO_CONTAINER_SIZE_AND_WRITE(MDIA_Video_Writer)
void MDIA_Video_Writer::print_atom() const {
  print_atom_header();
  print_leaf(mdhd_.get(), 2);
  print_leaf(hdlr_.get(), 2);
  minf_->print_atom();
}

// Counts time in frames like the video media, although the track stores one sample: that sample's
// duration is the length of the whole movie.
MDIA_TC_Writer::MDIA_TC_Writer(uint32_t creation_time, uint32_t frame_count,
                               const VRational* rate, uint64_t timecode_sample_offset,
                               bool drop_frame)
    : Atom_Writer("mdia") {
  mdhd_ = std::make_unique<MDHD_Writer>(creation_time, frame_count, rate);
  hdlr_ = std::make_unique<HDLR_TC_Writer>();
  minf_ = std::make_unique<MINF_TC_Writer>(frame_count, rate, timecode_sample_offset, drop_frame);
}
std::vector<const Atom_Writer*> MDIA_TC_Writer::children() const {
  return {mdhd_.get(), hdlr_.get(), minf_.get()};
}
VELMO_CONTAINER_SIZE_AND_WRITE(MDIA_TC_Writer)
void MDIA_TC_Writer::print_atom() const {
  print_atom_header();
  print_leaf(mdhd_.get(), 2);
  print_leaf(hdlr_.get(), 2);
  minf_->print_atom();
}

MDIA_Audio_Writer::MDIA_Audio_Writer(uint32_t creation_time, uint16_t bits_per_sample,
                                     uint32_t sample_rate, uint32_t sample_count,
                                     uint16_t channels, const std::vector<uint64_t>& offsets,
                                     bool is_float, VAudioMapping mapping)
    : Atom_Writer("mdia") {
  // Sound media is timed in samples and not in frames: 96000 samples at 48000 Hz are 2 seconds.
  // This matches the duration of 1 per sample in STTS_Audio_Writer.
  mdhd_ = std::make_unique<MDHD_Audio_Writer>(creation_time, sample_count, sample_rate);
  hdlr_ = std::make_unique<HDLR_Audio_Writer>();
  minf_ = std::make_unique<MINF_Audio_Writer>(bits_per_sample, sample_rate, sample_count,
                                              channels, offsets, is_float, mapping);
}
std::vector<const Atom_Writer*> MDIA_Audio_Writer::children() const {
  return {mdhd_.get(), hdlr_.get(), minf_.get()};
}
VELMO_CONTAINER_SIZE_AND_WRITE(MDIA_Audio_Writer)
void MDIA_Audio_Writer::print_atom() const {
  print_atom_header();
  print_leaf(mdhd_.get(), 2);
  print_leaf(hdlr_.get(), 2);
  minf_->print_atom();
}

// ---- tracks

TRAK_Video_Writer::TRAK_Video_Writer(uint32_t creation_time, uint16_t width, uint16_t height,
                                     uint8_t depth, const char* codec, uint32_t frame_count,
                                     const VRational* rate, const std::vector<uint64_t>& offsets,
                                     const std::vector<uint32_t>& sizes, float pixel_ratio,
                                     int32_t timecode_track_id,
                                     std::vector<Atom_Writer>& extension_atoms)
    : Atom_Writer("trak") {
  // Computed once and handed both to the aperture atoms and, through mdia, minf and stbl, to the
  // pixel-aspect atom, so the two agree on the display width.
  const uint16_t display_width = display_width_for_pixel_ratio(width, pixel_ratio);
  // The track header gets the encoded width; the display width reaches the file through the
  // aperture and pixel-aspect atoms.
  tkhd_ = std::make_unique<TKHD_Writer>(creation_time, frame_count, rate, 1, width, height, false);
  tapt_ = std::make_unique<TAPT_Writer>(width, height, display_width);
  load_ = std::make_unique<LOAD_Writer>();
  edts_ = std::make_unique<EDTS_Writer>(frame_count, rate);
  // ID 1 is the video track itself, so 1 or less means that there is no timecode track and tref_
  // stays null.
  if (timecode_track_id > 1) tref_ = std::make_unique<TREF_Writer>(timecode_track_id);
  mdia_ = std::make_unique<MDIA_Video_Writer>(creation_time, width, height, depth, codec,
                                              frame_count, rate, offsets, sizes, display_width,
                                              extension_atoms);
}
std::vector<const Atom_Writer*> TRAK_Video_Writer::children() const {
  // The tref_ entry may be null; measuring and writing skip it, and the other atoms keep their
  // order.
  return {tkhd_.get(), tapt_.get(), load_.get(), edts_.get(), tref_.get(), mdia_.get()};
}
VELMO_CONTAINER_SIZE_AND_WRITE(TRAK_Video_Writer)
void TRAK_Video_Writer::print_atom() const {
  print_atom_header();
  print_leaf(tkhd_.get(), 1);
  tapt_->print_atom();
  print_leaf(load_.get(), 1);
  print_leaf(edts_.get(), 1);
  // Tested here because print_atom is called through the pointer, without the null check that
  // print_leaf makes.
  if (tref_) tref_->print_atom();
  mdia_->print_atom();
}

// The smallest of the three tracks: it is the target of the tref atoms in the others and holds
// none itself. The track_id given here has to equal the timecode_track_id passed to the video and
// sound tracks, or their references would point elsewhere.
TRAK_TC_Writer::TRAK_TC_Writer(uint32_t track_id, uint32_t creation_time, uint32_t frame_count,
                               const VRational* rate, uint64_t timecode_sample_offset,
                               bool drop_frame)
    : Atom_Writer("trak") {
  tkhd_ = std::make_unique<TKHD_TC_Writer>(creation_time, frame_count, rate, track_id);
  edts_ = std::make_unique<EDTS_Writer>(frame_count, rate);
  mdia_ = std::make_unique<MDIA_TC_Writer>(creation_time, frame_count, rate,
                                           timecode_sample_offset, drop_frame);
}
std::vector<const Atom_Writer*> TRAK_TC_Writer::children() const {
  return {tkhd_.get(), edts_.get(), mdia_.get()};
}
VELMO_CONTAINER_SIZE_AND_WRITE(TRAK_TC_Writer)
void TRAK_TC_Writer::print_atom() const {
  print_atom_header();
  print_leaf(tkhd_.get(), 1);
  print_leaf(edts_.get(), 1);
  mdia_->print_atom();
}

// Takes two measures of length. frame_count and rate time the track header and the edit, while
// sample_count and sample_rate time the media: 50 frames at 25 per second and 96000 samples at
// 48000 Hz both describe 2 seconds. The caller has to supply pairs that agree, since they are not
// compared here.
TRAK_Audio_Writer::TRAK_Audio_Writer(uint32_t track_id, uint32_t creation_time,
                                     uint32_t frame_count, const VRational* rate,
                                     uint16_t bits_per_sample, uint32_t sample_rate,
                                     uint32_t sample_count, uint16_t channels,
                                     const std::vector<uint64_t>& offsets,
                                     int32_t timecode_track_id, bool is_float,
                                     VAudioMapping mapping)
    : Atom_Writer("trak") {
  tkhd_ = std::make_unique<TKHD_Audio_Writer>(creation_time, frame_count, rate, track_id);
  edts_ = std::make_unique<EDTS_Writer>(frame_count, rate);
  // Same rule as in the video track: an ID of 1 or less leaves the reference out.
  if (timecode_track_id > 1) tref_ = std::make_unique<TREF_Writer>(timecode_track_id);
  mdia_ = std::make_unique<MDIA_Audio_Writer>(creation_time, bits_per_sample, sample_rate,
                                              sample_count, channels, offsets, is_float, mapping);
}
std::vector<const Atom_Writer*> TRAK_Audio_Writer::children() const {
  // As in the video track, tref comes before mdia and may be null.
  return {tkhd_.get(), edts_.get(), tref_.get(), mdia_.get()};
}
VELMO_CONTAINER_SIZE_AND_WRITE(TRAK_Audio_Writer)
void TRAK_Audio_Writer::print_atom() const {
  print_atom_header();
  print_leaf(tkhd_.get(), 1);
  print_leaf(edts_.get(), 1);
  if (tref_) tref_->print_atom();
  mdia_->print_atom();
}
