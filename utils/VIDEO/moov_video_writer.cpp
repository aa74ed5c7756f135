/*
 * Builds the tree of the movie atom, then measures and writes it. The constructor normalises its
 * copy of the rate, settles the track numbering and creates the headers, the video track and the
 * optional timecode track. Sound tracks and metadata are added afterwards, and get_atom_size
 * throws until as many sound tracks exist as were announced. Sizing and writing both walk the list
 * made by children(), so they cover the same atoms in the same order.
 */
#include "utils/VIDEO/moov_video_writer.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "utils/VIDEO/moov_frame_rate.h"
#include "utils/VIDEO/timecode.h"

Moov_Video_Writer::Moov_Video_Writer(
    const VRational* rate, uint32_t creation_time, uint16_t width, uint16_t height, uint8_t depth,
    const char* codec, uint32_t frame_count, const std::vector<uint64_t>& frame_offsets,
    const std::vector<uint32_t>& frame_sizes, float pixel_ratio, bool timecode_track,
    uint32_t /*start_timecode*/, bool drop_frame, uint64_t timecode_sample_offset,
    uint32_t sound_track_count, std::vector<Atom_Writer>& extension_atoms)
    : Atom_Writer("moov"),
      track_count_(1 + sound_track_count),
      announced_sound_tracks_(sound_track_count),
      creation_time_(creation_time),
      rate_(*rate),
      frame_count_(frame_count),
      depth_(depth),
      width_(width),
      height_(height) {
  bool is_integer = false;
  // Must come before any child is built: they all receive this rate, and their durations are
  // computed from its denominator.
  fix_mov_rational_for_duration(&rate_, frame_count_, &is_integer);

  if (timecode_track && is_supported_tc(&rate_)) {
    // The timecode track takes the last ID, after the announced sound tracks: with two of them,
    // sound gets 2 and 3 and timecode gets 4. An unsupported rate leaves the ID at -1 and the
    // count unchanged.
    track_count_ += 1;
    timecode_track_id_ = static_cast<int32_t>(track_count_);
    timecode_track_.reset(new TRAK_TC_Writer(static_cast<uint32_t>(timecode_track_id_),
                                             creation_time_, frame_count_, &rate_,
                                             timecode_sample_offset, drop_frame));
  }
  // Created after the timecode decision, because the header stores the final track count and the
  // video track refers to the timecode ID.
  mvhd_.reset(new MVHD_Writer(creation_time_, frame_count_, &rate_, track_count_));
  video_track_.reset(new TRAK_Video_Writer(creation_time_, width_, height_, depth_, codec,
                                           frame_count_, &rate_, frame_offsets, frame_sizes,
                                           pixel_ratio, timecode_track_id_, extension_atoms));
  user_data_.reset(new UDTA_Writer());
}

void Moov_Video_Writer::add_audio_track(uint16_t bits_per_sample, uint32_t sample_rate,
                                        uint32_t sample_count, uint16_t channels,
                                        const std::vector<uint64_t>& chunk_offsets, bool is_float,
                                        VAudioMapping mapping) {
  // The announced count is already in the movie header and in the timecode ID, so one more track
  // would reuse an ID.
  if (sound_tracks_.size() >= announced_sound_tracks_)
    throw std::runtime_error("Not enough audio track set at start");
  // IDs follow the order of the calls, starting at 2 for the first sound track.
  const uint32_t track_id = 2 + static_cast<uint32_t>(sound_tracks_.size());
  std::unique_ptr<TRAK_Audio_Writer> track(new TRAK_Audio_Writer(
      track_id, creation_time_, frame_count_, &rate_, bits_per_sample, sample_rate, sample_count,
      channels, chunk_offsets, timecode_track_id_, is_float, mapping));
  sound_tracks_.push_back(std::move(track));
}

void Moov_Video_Writer::add_vel_metadata(const VelmoMetadata* meta, bool write_alfa) {
  if (!meta->set) return;
  // Checked against the movie's own dimensions; a refusal prints a message and adds none of the
  // atoms.
  if (!is_valid_vel_mov_metadata(meta, width_, height_)) {
    printf("Can't write ALFA and VELM metadata (invalid values)\n");
    return;
  }
  // Each atom has its own try block, so a failure in one does not stop the next from being added.
  try {
    user_data_->add_udta_atom(std::unique_ptr<Atom_Writer>(new VelmoUDTA_Writer(meta)));
  } catch (...) {
    printf("Fail to create VELM Metadata");
  }
  // Both alpha atoms need a depth of 32 and an alpha mode set in the metadata; write_alfa controls
  // the first of them only.
  const bool alpha_atoms = depth_ == 32 && is_alpha_mode_set_vel_mov_meta(meta);
  if (write_alfa && alpha_atoms) {
    try {
      user_data_->add_udta_atom(std::unique_ptr<Atom_Writer>(new AdobeAlfaUDTA_Writer(meta)));
    } catch (...) {
      printf("Fail to create ALFA Metadata");
    }
  }
  if (alpha_atoms) {
    try {
      user_data_->add_udta_atom(std::unique_ptr<Atom_Writer>(new VelmoAlphaUDTA_Writer(meta)));
    } catch (...) {
    }
  }
}

std::vector<const Atom_Writer*> Moov_Video_Writer::children() const {
  std::vector<const Atom_Writer*> list = {mvhd_.get(), video_track_.get()};
  for (const auto& track : sound_tracks_) list.push_back(track.get());
  list.push_back(timecode_track_.get());  // null without a timecode track
  // An empty user data atom is left out of the movie entirely.
  if (!user_data_->is_empty()) list.push_back(user_data_.get());
  return list;
}

uint64_t Moov_Video_Writer::get_atom_size(bool* is_large) const {
  // Fewer tracks than announced would leave the header's count and the timecode ID too high, so
  // sizing refuses.
  if (sound_tracks_.size() != announced_sound_tracks_)
    throw std::runtime_error("Not enough audio track created");
  return children_atom_size(*this, is_large, children());
}

uint64_t Moov_Video_Writer::write_bytes_in_buffer(uint8_t* out) const {
  return write_atom_with_children(*this, out, children());
}

void Moov_Video_Writer::print_atom() const {
  print_atom_header();
  mvhd_->print_atom_header();
  video_track_->print_atom();
  for (const auto& track : sound_tracks_) track->print_atom();
  if (timecode_track_) timecode_track_->print_atom();
  if (user_data_->is_empty()) {
    printf("UDTA : Empty (not write)\n");
  } else {
    user_data_->print_atom();
  }
}
