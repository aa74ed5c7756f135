/*
 * Writes a QuickTime movie in one pass: a file header with an open `mdat` atom, then frames and
 * sound as they arrive, then, at close, the index that tells where they lie. write_offset_ tracks
 * the end of the media data, and the offset tables are filled from it. Sound is gathered per track
 * in one-second buffers and copied over blocks of silence reserved between the frames. Sound
 * properties must be set before sound is added, and close() comes last. An error while writing or
 * seeking sets failed_, after which adding or closing throws.
 */
#include "utils/VIDEO/mov_writer_hl.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "utils/VIDEO/moov_video_writer.h"
#include "utils/VIDEO/mov_atoms_header.h"
#include "utils/VIDEO/mov_byte_encoding.h"
#include "utils/file_utils.h"

namespace {

// One reserved block (one second of every track) and the movie index are counted in 32 bits by
// the file layout; everything that leads to them is computed in 64 bits first.
constexpr uint64_t kBlockLimit = 0xFFFFFFFFull;
constexpr uint64_t kMaxChannels = 0xFFFF;
// Offset of the 64-bit size field of the `mdat` header.
constexpr uint64_t kMdatSizeOffset = 40;
// The `ftyp` atom declares 0x20 = 32 bytes, so `mdat` begins here and its size is counted from
// here. Its 64-bit size follows 8 bytes of marker and type, at 40.
constexpr uint64_t kMdatStart = 32;

uint8_t silence_byte(uint16_t bits_per_sample) { return bits_per_sample == 8 ? 0x80 : 0x00; }

// Makes room for one more entry before the bytes it describes are written, so that a failed
// allocation never leaves written bytes unrecorded. The room doubles: a render of a million
// frames must not copy its whole index at every frame.
template <class T>
void reserve_one_more(std::vector<T>& table) {
  // From an empty table the capacities run 64, 128, 256 and so on. Afterwards the size is below
  // the capacity, so the next push_back cannot allocate.
  if (table.size() < table.capacity()) return;
  table.reserve(std::max<size_t>(64, table.capacity() * 2));
}

}  // namespace

Mov_Writer_Video::Mov_Writer_Video(const char* path, uint16_t width, uint16_t height, uint8_t depth,
                                   VRational rate, char* codec, uint32_t creation_time,
                                   float pixel_ratio, bool timecode_track, uint32_t start_timecode,
                                   bool drop_frame)
    : Mov_Writer_Video(path, width, height, depth, rate, codec, creation_time, pixel_ratio,
                       timecode_track, start_timecode, drop_frame, MOV_INTERLACE_UNSPECIFIED,
                       MOV_COLORSPACE_GAMMA_2_2) {}

Mov_Writer_Video::Mov_Writer_Video(const char* path, uint16_t width, uint16_t height, uint8_t depth,
                                   VRational rate, char* codec, uint32_t creation_time,
                                   float pixel_ratio, bool timecode_track, uint32_t start_timecode,
                                   bool drop_frame, VMovInterlaceMode interlace,
                                   VMovColorspace colorspace)
    : Mov_Writer_Video(FileLater{}, path, width, height, depth, rate, codec, creation_time,
                       pixel_ratio, timecode_track, start_timecode, drop_frame, interlace,
                       colorspace) {
  // The delegated constructor has finished by now, so if this throws the destructor still runs and
  // closes a file that was already opened.
  write_header();
}

Mov_Writer_Video::Mov_Writer_Video(FileLater, const char* path, uint16_t width, uint16_t height,
                                   uint8_t depth, VRational rate, char* codec,
                                   uint32_t creation_time, float pixel_ratio, bool timecode_track,
                                   uint32_t start_timecode, bool drop_frame)
    : Mov_Writer_Video(FileLater{}, path, width, height, depth, rate, codec, creation_time,
                       pixel_ratio, timecode_track, start_timecode, drop_frame,
                       MOV_INTERLACE_UNSPECIFIED, MOV_COLORSPACE_GAMMA_2_2) {}

Mov_Writer_Video::Mov_Writer_Video(FileLater, const char* path, uint16_t width, uint16_t height,
                                   uint8_t depth, VRational rate, char* codec,
                                   uint32_t creation_time, float pixel_ratio, bool timecode_track,
                                   uint32_t start_timecode, bool drop_frame,
                                   VMovInterlaceMode interlace, VMovColorspace colorspace)
    : path_(path),
      width_(width),
      height_(height),
      depth_(depth),
      interlace_(interlace),
      colorspace_(colorspace),
      rate_(rate),
      creation_time_(creation_time),
      pixel_ratio_(pixel_ratio),
      timecode_track_(timecode_track),
      start_timecode_(timecode_track ? start_timecode : 0),
      drop_frame_(timecode_track && drop_frame) {
  // The sound length and the reservation schedule divide by this rate.
  if (rate.num == 0 || rate.den == 0) {
    std::stringstream ss;
    ss << "Invalid frame rate : " << rate.num << "/" << rate.den;
    throw std::runtime_error(ss.str());
  }
  memcpy(codec_, codec, 4);
  codec_[4] = '\0';
  clear_velmo_metadata(&metadata_);
}

// Does not write the index: a movie destroyed without a successful close() is not committed and so
// does not take the output's name.
Mov_Writer_Video::~Mov_Writer_Video() {
  // Closed through the output file, which holds the file from then on, so that the name it
  // removes is checked against a file whose inode number no other can take meanwhile.
  if (file_) output_file_.close(file_.release());
}

void Mov_Writer_Video::create_file() {
  check_not_failed();
  if (file_created_) return;
  write_header();
}

void Mov_Writer_Video::write_header() {
  file_.reset(output_file_.open(path_));
  file_created_ = true;
  // The zero fill supplies the last 12 of the 32 bytes `ftyp` declares, and leaves the 64-bit
  // `mdat` size at 0 until close_steps patches it.
  uint8_t header[kHeaderBytes] = {0};
  static const uint8_t kFtyp[20] = {0x00, 0x00, 0x00, 0x20, 'f',  't',  'y', 'p', 'q', 't',
                                    ' ',  ' ',  0x20, 0x05, 0x03, 0x00, 'q', 't', ' ', ' '};
  memcpy(header, kFtyp, sizeof kFtyp);
  static const uint8_t kMdat[8] = {0x00, 0x00, 0x00, 0x01, 'm', 'd', 'a', 't'};
  memcpy(header + 32, kMdat, sizeof kMdat);
  write_file(header, sizeof header);
  write_offset_ = kHeaderBytes;
}

void Mov_Writer_Video::check_not_failed() const {
  if (failed_) throw std::runtime_error("Movie writer failed by an earlier error");
}

// file_ is empty before create_file and again after close(), so a frame added too early and one
// added too late both end here.
void Mov_Writer_Video::check_p_file() const {
  check_not_failed();
  if (!file_) throw std::runtime_error("Invalid file pointer");
}

// Leaves write_offset_ alone: callers advance it when they append, not when they overwrite. After
// a failed write the amount that reached the file is unknown, so failed_ stops further use of the
// counted offsets.
void Mov_Writer_Video::write_file(const void* data, uint64_t size) {
  try {
    write_buffer_to_file_obj(file_.get(), data, size);
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void Mov_Writer_Video::seek_file_from_start(uint64_t offset) {
  try {
    // A seek flushes what stdio holds: a lost write must read as one, not as a failed seek.
    flush_file_obj(file_.get());
    seek_in_file_from_start(file_.get(), offset);
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void Mov_Writer_Video::seek_file_to_end() {
  try {
    flush_file_obj(file_.get());
    seek_to_end_of_file(file_.get());
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void Mov_Writer_Video::set_audio_tracks_properties(uint32_t track_count, uint32_t sample_rate,
                                                   uint16_t bits_per_sample, uint32_t channels,
                                                   bool is_float, VAudioMapping mapping) {
  check_not_failed();
  if (track_count_ != 0) throw std::runtime_error("Set audio tracks call multiple times");
  if (track_count == 0) return;
  if (track_count > kMaxAudioTracks)
    throw std::runtime_error("Unsupported audio track count (max 64 supported)");
  if (sample_rate == 0) throw std::runtime_error("Invalid 0 frequency");
  if (channels == 0) throw std::runtime_error("Invalid 0 nb channels by track");
  // The sample description stores the channel count in 16 bits.
  if (channels > kMaxChannels)
    throw std::runtime_error("Unsupported audio channel count (max 65535 by track)");
  if (is_float) {
    if (bits_per_sample != 32 && bits_per_sample != 64)
      throw std::runtime_error("Unsupported audio quantif for float");
  } else if (bits_per_sample != 8 && bits_per_sample != 16 && bits_per_sample != 24 &&
             bits_per_sample != 32) {
    printf("ERR : Invalid Audio quantif (int) : %d\n", bits_per_sample);
    throw std::runtime_error("Unsupported audio quantif for integer");
  }
  const uint16_t bytes_per_sample = bits_per_sample / 8;
  // Widened first so that the products are computed in 64 bits. 48000 Hz, 24 bits and 2 channels
  // give 288000 bytes a second; two such tracks give a block of 576000.
  const uint64_t second_bytes = static_cast<uint64_t>(sample_rate) * bytes_per_sample * channels;
  const uint64_t block_bytes = second_bytes * track_count;
  if (block_bytes > kBlockLimit)
    throw std::runtime_error(
        "Unsupported audio block size (one second of every track must stay below 4 GiB)");

  // Everything is allocated before anything is stored, so a refusal or a failed allocation
  // leaves the writer without sound.
  const uint8_t silence = silence_byte(bits_per_sample);
  std::vector<std::vector<uint8_t>> buffers(track_count);
  for (auto& b : buffers) b.assign(second_bytes, silence);
  std::vector<uint8_t> silence_block(block_bytes, silence);
  std::vector<uint8_t> scratch(second_bytes);
  std::vector<uint32_t> buffered(track_count, 0);
  std::vector<uint32_t> written(track_count, 0);

  track_count_ = track_count;
  sample_rate_ = sample_rate;
  bits_per_sample_ = bits_per_sample;
  channels_ = channels;
  is_float_ = is_float;
  mapping_ = mapping;
  bytes_per_sample_ = bytes_per_sample;
  second_bytes_ = static_cast<uint32_t>(second_bytes);
  block_bytes_ = static_cast<uint32_t>(block_bytes);
  track_buffers_ = std::move(buffers);
  silence_block_ = std::move(silence_block);
  planar_scratch_ = std::move(scratch);
  buffered_samples_ = std::move(buffered);
  seconds_written_ = std::move(written);
}

void Mov_Writer_Video::set_start_tc(uint32_t frame) {
  check_not_failed();
  start_timecode_ = frame;
}

void Mov_Writer_Video::set_vel_metadata(const VelmoMetadata* meta) {
  check_not_failed();
  copy_velmo_metadata(&metadata_, meta);
}

bool Mov_Writer_Video::need_to_add_audio_reserved_buffer() const {
  if (track_count_ == 0) return false;
  // End time of the frame about to be written, in whole seconds.
  const uint64_t seconds = (static_cast<uint64_t>(frame_count_) + 1) * rate_.den / rate_.num;
  // At 25/1 the first frame gives 1 / 25 = 0 and reserves block 0; the 25th gives 25 / 25 = 1 and
  // reserves block 1. One frame reserves at most one block, so at rates below one frame a second
  // the rest is added by later sound or at close.
  return seconds >= reserved_blocks_;
}

// A block holds one second of track 0, then of track 1 and so on, silent at first, so a track that
// gets no sound for that second plays silence. The file must be positioned at its end, because
// write_offset_ is recorded as the block's start.
void Mov_Writer_Video::add_reserved_audio_buffer() {
  check_p_file();
  reserve_one_more(block_offsets_);
  write_file(silence_block_.data(), block_bytes_);
  block_offsets_.push_back(write_offset_);
  write_offset_ += block_bytes_;
  reserved_blocks_ += 1;
}

// Entry i of both tables describes frame i, and frame_count_ is their common length. Callers
// reserve the room first, so the three cannot get out of step.
void Mov_Writer_Video::add_offset_size_frame(uint64_t offset, uint32_t size) {
  frame_offsets_.push_back(offset);
  frame_sizes_.push_back(size);
  frame_count_ += 1;
}

void Mov_Writer_Video::add_video_chunk(uint8_t* data, uint32_t size) {
  check_p_file();
  // The frame count is a 32-bit field of the index.
  if (frame_count_ == std::numeric_limits<uint32_t>::max())
    throw std::runtime_error("Too many video frames");
  // Refused before anything is written: the movie of the frames before can still be closed.
  check_sound_fits(static_cast<uint64_t>(frame_count_) + 1);
  // Must come before the frame is recorded: it moves write_offset_ forward by a block, and the
  // frame starts behind that block.
  if (need_to_add_audio_reserved_buffer()) add_reserved_audio_buffer();
  if (size == 0) printf("WARNING : Invalid video chunk size zero\n");
  reserve_one_more(frame_offsets_);
  reserve_one_more(frame_sizes_);
  if (size != 0) write_file(data, size);
  add_offset_size_frame(write_offset_, size);
  write_offset_ += size;
}

bool Mov_Writer_Video::clone_last_video_frame() {
  check_not_failed();
  if (frame_count_ == 0) {
    std::cout << "Impossible de cloner la frame precedente, car aucune frame n'a ete ecrite"
              << std::endl;
    return false;
  }
  if (frame_count_ == std::numeric_limits<uint32_t>::max())
    throw std::runtime_error("Too many video frames");
  check_sound_fits(static_cast<uint64_t>(frame_count_) + 1);
  reserve_one_more(frame_offsets_);
  reserve_one_more(frame_sizes_);
  // No bytes are written: the new entry points to the stored bytes of the last frame again. No
  // sound block is reserved either; a later frame, sound or the close adds it.
  add_offset_size_frame(frame_offsets_.back(), frame_sizes_.back());
  return true;
}

void Mov_Writer_Video::check_index_track(uint32_t track) const {
  if (track >= track_count_) {
    std::stringstream ss;
    ss << "Invalid audio track index : " << track << " Nb Audio tracks (" << track_count_ << ")";
    throw std::runtime_error(ss.str());
  }
}

// The whole second is reset, not just the part that was used, because a partly filled buffer is
// later written whole and its tail must be silent.
void Mov_Writer_Video::set_internal_buffer_to_silence(uint32_t track) {
  auto& buffer = track_buffers_[track];
  std::fill(buffer.begin(), buffer.end(), silence_byte(bits_per_sample_));
}

void Mov_Writer_Video::add_audio_interleaved_for_track(uint8_t* data, uint64_t sample_frames,
                                                       uint32_t track) {
  // No open file is needed yet: up to one second per track can be buffered before create_file, and
  // only writing out a full buffer checks for it.
  check_not_failed();
  if (sample_frames == 0) return;
  check_index_track(track);
  const uint64_t frame_bytes = static_cast<uint64_t>(channels_) * bytes_per_sample_;
  const uint8_t* src = data;
  uint64_t left = sample_frames;
  // At 48000 Hz with 30000 sample frames buffered, 40000 more fill the remaining 18000 first; the
  // next pass writes out the full second and stores the other 22000.
  while (left > 0) {
    uint64_t room = sample_rate_ - buffered_samples_[track];
    // A full second is written only once more sound arrives (or at close).
    if (room == 0) {
      add_internal_audio_buffer_for_track(track);
      room = sample_rate_;
    }
    const uint64_t m = std::min(room, left);
    memcpy(track_buffers_[track].data() + buffered_samples_[track] * frame_bytes, src,
           m * frame_bytes);
    src += m * frame_bytes;
    buffered_samples_[track] += static_cast<uint32_t>(m);
    left -= m;
  }
}

void Mov_Writer_Video::add_internal_audio_buffer_for_track(uint32_t track) {
  check_index_track(track);
  check_p_file();
  // A track's seconds are written in order, so k is at most equal to the number of reserved blocks
  // and one new block is enough.
  const uint32_t k = seconds_written_[track];
  // A second with no block yet gets one at the end of the data (the file is at its end here).
  if (k >= reserved_blocks_) add_reserved_audio_buffer();
  if (k >= reserved_blocks_) throw std::runtime_error("Error index audio buffer");
  // With 288000 bytes a second, track 1 starts 288000 bytes into block k. The silence there is
  // overwritten in place, so write_offset_ does not change.
  const uint64_t offset = block_offsets_[k] + static_cast<uint64_t>(track) * second_bytes_;
  seek_file_from_start(offset);
  write_file(track_buffers_[track].data(), second_bytes_);
  buffered_samples_[track] = 0;
  seconds_written_[track] += 1;
  // Appends write at the current position; without this seek the next frame would overwrite
  // whatever follows this second.
  seek_file_to_end();
  set_internal_buffer_to_silence(track);
}

void Mov_Writer_Video::add_audio_planar_for_track(uint8_t** planes, uint32_t plane_count,
                                                  uint64_t sample_frames, uint32_t track) {
  check_not_failed();
  if (sample_frames == 0) return;
  check_index_track(track);
  if (planes == nullptr || plane_count != channels_)
    throw std::runtime_error("Error add planar audio (not enough audio plane)");
  if (channels_ == 1) {
    add_audio_interleaved_for_track(planes[0], sample_frames, track);
    return;
  }
  const uint64_t bps = bytes_per_sample_;
  uint64_t read = 0;  // byte position in every plane
  uint64_t left = sample_frames;
  while (left > 0) {
    // planar_scratch_ holds one second, so longer input is handled in pieces. Two 16-bit planes A
    // and B come out as A0 B0 A1 B1, two bytes each.
    const uint64_t m = std::min<uint64_t>(left, sample_rate_);
    uint8_t* out = planar_scratch_.data();
    for (uint64_t s = 0; s < m; ++s) {
      for (uint32_t c = 0; c < channels_; ++c) {
        memcpy(out, planes[c] + read + s * bps, bps);
        out += bps;
      }
    }
    add_audio_interleaved_for_track(planar_scratch_.data(), m, track);
    read += m * bps;
    left -= m;
  }
}

uint64_t Mov_Writer_Video::sound_sample_count(uint64_t frames, VRational rate, uint32_t sample_rate) {
  return sound_samples_of_frames(frames, rate, sample_rate);
}

void Mov_Writer_Video::check_sound_sample_count(uint64_t samples) {
  if (samples > k_movie_index_max_samples)
    throw std::runtime_error("Audio sample count too large for the movie index");
}

void Mov_Writer_Video::check_sound_fits(uint64_t frames) const {
  if (track_count_ == 0) return;
  check_sound_sample_count(sound_sample_count(frames, rate_, sample_rate_));
}

// The sound length follows the frame count, clones included, not the sound received: surplus sound
// is left out of the index and missing sound plays as silence.
uint64_t Mov_Writer_Video::get_nb_expected_sample() const {
  return sound_sample_count(frame_count_, rate_, sample_rate_);
}

void Mov_Writer_Video::add_remain_internal_buffer() {
  for (uint32_t t = 0; t < track_count_; ++t) {
    if (buffered_samples_[t] > 0) add_internal_audio_buffer_for_track(t);
  }
}

void Mov_Writer_Video::fill_audio_track_if_need() {
  const uint64_t expected = get_nb_expected_sample();
  uint64_t have = reserved_blocks_ * sample_rate_;
  // Runs after the buffers are written out, since that may add blocks too. With 100000 samples
  // expected at 48000 Hz and two blocks, 96000 is short, so a third brings it to 144000.
  while (have < expected) {
    add_reserved_audio_buffer();
    have += sample_rate_;
  }
}

// Gives one offset per started second: 100000 samples at 48000 Hz use blocks 0, 1 and 2, the last
// for 4000 samples. If a block is missing the shorter table is returned, and close_steps notices
// it by the count.
std::vector<uint64_t> Mov_Writer_Video::get_offset_table_for_audio_track(
    uint32_t track, uint64_t expected_samples) const {
  check_index_track(track);
  std::vector<uint64_t> offsets;
  uint64_t left = expected_samples;
  for (uint64_t k = 0; left > 0; ++k) {
    if (k >= block_offsets_.size()) {
      std::cout << "Error, invalid audio buf index : " << k
                << "; Nb Offset : " << block_offsets_.size();
      return offsets;
    }
    offsets.push_back(block_offsets_[k] + static_cast<uint64_t>(track) * second_bytes_);
    left -= std::min<uint64_t>(left, sample_rate_);
  }
  return offsets;
}

void Mov_Writer_Video::close() {
  check_p_file();
  try {
    close_steps();
  } catch (...) {
    // Part of the tail may be in the file already (sound seconds, the patched size): closing
    // again would describe a file that no longer matches the counted offsets.
    failed_ = true;
    throw;
  }
}

// The order matters: sound goes first because it may still append blocks, then the media size is
// patched, then the timecode atom and the index are placed behind the media data.
void Mov_Writer_Video::close_steps() {
  const uint64_t expected = track_count_ != 0 ? get_nb_expected_sample() : 0;
  if (track_count_ != 0) {
    check_sound_sample_count(expected);
    add_remain_internal_buffer();
    fill_audio_track_if_need();
  }

  uint8_t size_field[8];
  // Counted from the start of the atom, so its header is included: media data ending at 1000032
  // gives a size of 1000000.
  write_uint64_be_in_buffer(write_offset_ - kMdatStart, size_field);
  seek_file_from_start(kMdatSizeOffset);
  write_file(size_field, sizeof size_field);
  seek_file_to_end();

  if (timecode_track_) {
    // The sample lies 8 bytes into this atom, past its header. write_offset_ is not advanced for
    // the atom, because none of the steps below reads it.
    timecode_sample_offset_ = write_offset_ + 8;
    const MDAT_TC_Writer tc_atom(start_timecode_);
    bool large = false;
    std::vector<uint8_t> bytes(tc_atom.get_atom_size(&large));
    tc_atom.write_bytes_in_buffer(bytes.data());
    write_file(bytes.data(), bytes.size());
  }

  std::vector<Atom_Writer> extension_atoms;
  if (interlace_ != MOV_INTERLACE_UNSPECIFIED) extension_atoms.push_back(FIEL_Writer(interlace_));
  // Either a gamma or a colour atom is added, not both. 0x3333 / 65536 is about 0.2, so the pair
  // stands for 2.2 in 16.16 fixed point.
  if (colorspace_ == MOV_COLORSPACE_GAMMA_2_2) {
    extension_atoms.push_back(GAMA_Writer(2, 0x3333));
  } else {
    extension_atoms.push_back(COLR_NCLC_Writer(colorspace_));
  }

  // A movie too short for one sound sample at the track's rate gets no sound track: an empty
  // track would make the whole index unwritable. Its reserved bytes stay in the media data.
  const uint32_t indexed_tracks = expected != 0 ? track_count_ : 0;
  Moov_Video_Writer moov(&rate_, creation_time_, width_, height_, depth_, codec_, frame_count_,
                         frame_offsets_, frame_sizes_, pixel_ratio_, timecode_track_,
                         start_timecode_, drop_frame_, timecode_sample_offset_, indexed_tracks,
                         extension_atoms);
  if (indexed_tracks != 0) {
    // Rounded up: (100000 + 47999) / 48000 = 3. A shorter table would leave samples with no place
    // in the file, so closing stops.
    const uint64_t chunks = (expected + sample_rate_ - 1) / sample_rate_;
    for (uint32_t t = 0; t < indexed_tracks; ++t) {
      const std::vector<uint64_t> offsets = get_offset_table_for_audio_track(t, expected);
      if (offsets.size() != chunks) {
        std::stringstream ss;
        ss << "Missing audio chunk offsets for track " << t << " : " << offsets.size() << " of "
           << chunks;
        throw std::runtime_error(ss.str());
      }
      moov.add_audio_track(bits_per_sample_, sample_rate_, static_cast<uint32_t>(expected),
                           static_cast<uint16_t>(channels_), offsets, is_float_, mapping_);
    }
  }
  if (metadata_.set) moov.add_vel_metadata(&metadata_, true);

  bool large = false;
  // The index goes behind the media data, so the offsets in it are already final. It is built in
  // memory first, so a size mismatch is found before any of it is written.
  const uint64_t index_size = moov.get_atom_size(&large);
  if (index_size > std::numeric_limits<size_t>::max())
    throw std::runtime_error("Movie index too large");
  std::vector<uint8_t> index(static_cast<size_t>(index_size));
  const uint64_t written = moov.write_bytes_in_buffer(index.data());
  if (written != index_size) throw std::runtime_error("Movie index size mismatch");
  write_file(index.data(), index.size());

  // fclose flushes what stdio still buffers: a tail that never reached the disk must not be
  // reported as a written movie.
  const bool flushed = fflush(file_.get()) == 0;
  // errno is saved before the close can change it; the close's own error is used only if the flush
  // succeeded. release() gives up ownership, so the destructor does not close the file again.
  int err = flushed ? 0 : errno;
  const bool closed = output_file_.close(file_.release()) == 0;
  if (flushed && !closed) err = errno;
  if (!flushed || !closed) throw_file_write_error(err);
  // Only a complete movie takes the output's name.
  output_file_.commit();
}
