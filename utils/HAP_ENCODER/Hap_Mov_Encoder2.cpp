#include "utils/HAP_ENCODER/Hap_Mov_Encoder2.h"

#include <cstdio>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/sysctl/sysctl.h"
#include "utils/VIDEO/velmo_metadata.h"

namespace {

struct CodecChoice {
  const char* fourcc;
  HAPCodec codec;
};

const CodecChoice* codec_choice(uint8_t selector) {
  static const CodecChoice choices[] = {
      {"HapA", HAPAlphaOnly}, {"Hap1", HAP}, {"Hap5", HAPA}, {"HapY", HAPQ}, {"HapM", HAPQA}, {"Hap7", HAPBC7},
  };
  return selector < 6 ? &choices[selector] : nullptr;
}

}  // namespace

HAP_Mov_Encoder::HAP_Mov_Encoder(const char* path, uint16_t width, uint16_t height, uint8_t depth, VRational rate,
                                 uint32_t creation_time, uint16_t chunks, bool timecode_track,
                                 uint32_t start_timecode, bool drop_frame, float pixel_ratio, uint8_t codec,
                                 HapThreadingMethod threading, uint8_t quality, bool without_writer,
                                 int32_t feature_flags)
    : path_(path != nullptr ? path : ""), without_writer_(without_writer) {
  quality_ = quality == 0 ? 1 : (quality > 3 ? 3 : quality);
  const CodecChoice* choice = codec_choice(codec);
  if (choice == nullptr) throw std::runtime_error("Unsupported HAP Codec");
  codec_ = codec;
  hap_codec_ = choice->codec;
  if (!without_writer_) {
    char fourcc[5] = {choice->fourcc[0], choice->fourcc[1], choice->fourcc[2], choice->fourcc[3], 0};
    if (path == nullptr) throw std::runtime_error("Can't open NULL file");
    writer_ = std::make_unique<Mov_Writer_Video>(Mov_Writer_Video::FileLater{}, path_.c_str(), width, height, depth,
                                                 rate, fourcc, creation_time, pixel_ratio, timecode_track,
                                                 start_timecode, drop_frame);
  }
  feature_flags_ = static_cast<uint32_t>(feature_flags);
  if (threading == HAP_THREADING_SLICES) {
    encoder_count_ = 1;
    frame_mode_ = false;
  } else {
    encoder_count_ = get_number_of_logical_cores();
    frame_mode_ = true;
    if (encoder_count_ > kMaxEncoders) encoder_count_ = kMaxEncoders;
    if (encoder_count_ < 1) {
      encoder_count_ = 1;
      frame_mode_ = false;
    }
  }
  try {
    for (uint32_t i = 0; i < encoder_count_; ++i) {
      encoders_[i] = hap_enc_cpu_create(width, height, chunks, hap_codec_, quality_, frame_mode_, feature_flags, false);
      if (encoders_[i] == nullptr) throw std::runtime_error("fail to init cpu encoding");
    }
  } catch (...) {
    destroy_encoders();
    throw;  // no file was created yet
  }
}

void HAP_Mov_Encoder::open_movie() {
  if (writer_) writer_->create_file();
}

HAP_Mov_Encoder::~HAP_Mov_Encoder() {
  join_all_workers();
  writer_.reset();
  destroy_encoders();
}

uint32_t HAP_Mov_Encoder::get_number_of_logical_cores() {
  int count = 1;
  size_t len = sizeof(count);
  int name[2] = {CTL_HW, HW_AVAILCPU};
  if (sysctl(name, 2, &count, &len, nullptr, 0) != 0) count = 0;
  if (count <= 0) {
    count = 0;
    len = sizeof(count);
    name[1] = HW_NCPU;
    if (sysctl(name, 2, &count, &len, nullptr, 0) != 0) count = 0;
  }
  return count > 0 ? static_cast<uint32_t>(count) : 1;
}

void HAP_Mov_Encoder::set_audio_tracks_properties(uint32_t track_count, uint32_t sample_rate,
                                                  uint16_t bits_per_sample, uint32_t channels, bool is_float,
                                                  VAudioMapping mapping) {
  if (writer_) writer_->set_audio_tracks_properties(track_count, sample_rate, bits_per_sample, channels, is_float, mapping);
}

void HAP_Mov_Encoder::set_start_tc(uint32_t frame) {
  if (writer_) writer_->set_start_tc(frame);
}

void HAP_Mov_Encoder::add_audio_interleaved_for_track(uint8_t* data, uint64_t sample_frames, uint32_t track) {
  if (!writer_) return;
  open_movie();
  writer_->add_audio_interleaved_for_track(data, sample_frames, track);
}

void HAP_Mov_Encoder::add_audio_planar_for_track(uint8_t** planes, uint32_t plane_count, uint64_t sample_frames,
                                                 uint32_t track) {
  if (!writer_) return;
  open_movie();
  writer_->add_audio_planar_for_track(planes, plane_count, sample_frames, track);
}

void HAP_Mov_Encoder::set_alpha_premult() {
  if (!writer_) return;
  VelmoMetadata meta;
  set_vel_metadata_alpha_premult_black(&meta);
  writer_->set_vel_metadata(&meta);
}

void HAP_Mov_Encoder::set_alpha_straight() {
  if (!writer_) return;
  VelmoMetadata meta;
  set_vel_metadata_alpha_straight(&meta);
  writer_->set_vel_metadata(&meta);
}

void HAP_Mov_Encoder::init_encodeur(DxtEnc_PixFmt pixfmt, uint16_t depth, DxtEncPaddingMode padding,
                                    uint32_t threads) {
  for (uint32_t i = 0; i < encoder_count_; ++i) hap_enc_cpu_init_main_enc(encoders_[i], pixfmt, depth, padding, threads);
}

void HAP_Mov_Encoder::init_supp_encodeur(DxtEnc_PixFmt pixfmt, uint16_t depth, DxtEncPaddingMode padding,
                                         uint32_t threads, uint8_t index) {
  for (uint32_t i = 0; i < encoder_count_; ++i)
    hap_enc_cpu_init_supp_enc(encoders_[i], pixfmt, depth, padding, threads, index);
}

void HAP_Mov_Encoder::throw_if_frame_failed() const {
  if (!frame_failed_) return;
  std::stringstream ss;
  ss << "Hap frame encoding failed : frame " << frames_collected_ << " could not be encoded; the movie ends with the "
     << (frames_collected_ == 1 ? "frame" : "frames") << " before it";
  throw std::runtime_error(ss.str());
}

// Joins the slot's worker and writes its frame as the next video sample. The busy flag is
// cleared first, so that a failed write leaves the slot usable. After a frame that could not be
// encoded, the frames dealt behind it are dropped: the movie must have no gap.
void HAP_Mov_Encoder::collect_slot(uint32_t slot) {
  if (!busy_[slot]) return;
  if (workers_[slot].joinable()) workers_[slot].join();
  busy_[slot] = false;
  if (frame_failed_) return;
  uint8_t* data = nullptr;
  uint32_t size = 0;
  hap_enc_cpu_get_hap_frame(encoders_[slot], &data, &size);
  if (size == 0) {
    std::printf("WARNING : Empty hap frame queue 1\n");
    std::fflush(stdout);
    frame_failed_ = true;
    return;
  }
  if (writer_) writer_->add_video_chunk(data, size);
  if (frame_sink_) frame_sink_(data, size);
  ++frames_collected_;
}

void HAP_Mov_Encoder::add_packed_buffer(uint8_t* data, int64_t stride, uint8_t index) {
  if (index > 2) throw std::runtime_error("Invalid encodeur index");
  // The writer would refuse this frame only once it is collected, frames later, or the movie at
  // close; counted with the frames in flight, it is refused now, with nothing disturbed. (After a
  // failed frame, that failure is the reason given.)
  if (writer_ && !frame_failed_) writer_->check_sound_fits(frames_taken_ + 1);
  open_movie();
  const uint32_t slot = encoder_count_ == 1 ? 0 : next_;
  collect_slot(slot);
  throw_if_frame_failed();
  if (workers_[slot].joinable()) workers_[slot].join();  // its buffers are ready
  if (frame_mode_ && !buffers_prepared_) prepare_buffers(slot, stride);
  hap_enc_cpu* enc = encoders_[slot];
  hap_enc_cpu_add_packed_buffer(enc, data, stride, index);
  workers_[slot] = std::thread(hap_enc_cpu_process, enc);
  busy_[slot] = true;
  ++frames_taken_;
  if (encoder_count_ != 1) increment_next_frame_index();
}

// On the first picture, when its stride is known, every other encoder's copy is allocated and
// its buffers first written on that encoder's own thread, all at once: the hand-offs that follow
// copy into memory already in place instead of paying, one after another on the caller's thread,
// for the page faults of each fresh copy, and the first frames' workers find theirs in place too.
// The copies are allocated here, on the caller's thread: a thread that allocated would get an
// allocator arena of its own, address space that a short render would not otherwise use.
void HAP_Mov_Encoder::prepare_buffers(uint32_t taken_slot, int64_t stride) noexcept {
  buffers_prepared_ = true;
  for (uint32_t i = 0; i < encoder_count_; ++i) {
    if (i == taken_slot || busy_[i] || workers_[i].joinable()) continue;
    if (!hap_enc_cpu_reserve_copy(encoders_[i], stride)) continue;
    try {
      workers_[i] = std::thread(hap_enc_cpu_place_buffers, encoders_[i]);
    } catch (const std::system_error&) {
      return;  // the remaining buffers are first written by their frames, as without preparing
    }
  }
}

void HAP_Mov_Encoder::increment_next_frame_index() {
  ++next_;
  if (next_ >= encoder_count_) next_ = 0;
}

void HAP_Mov_Encoder::flush_frames() {
  if (encoder_count_ == 1) {
    collect_slot(0);
  } else {
    for (uint32_t i = 0; i < encoder_count_; ++i) {
      collect_slot(next_);
      increment_next_frame_index();
    }
  }
  join_all_workers();  // buffers still being prepared for encoders that got no picture
}

void HAP_Mov_Encoder::close() {
  flush_frames();
  if (writer_ && frames_collected_ == 0) {
    // Nothing to index: the file is dropped and whatever was at the path stays.
    throw std::runtime_error(frame_failed_
                                 ? "Hap frame encoding failed : frame 0 could not be encoded; no movie was written"
                                 : "No frame was added : no movie was written");
  }
  if (writer_) {
    open_movie();
    writer_->close();
  }
  if (frame_failed_) {
    std::stringstream ss;
    ss << "Hap frame encoding failed : frame " << frames_collected_ << " could not be encoded; the movie holds the ";
    if (frames_collected_ == 1) {
      ss << "frame before it";
    } else {
      ss << frames_collected_ << " frames before it";
    }
    throw std::runtime_error(ss.str());
  }
}

void HAP_Mov_Encoder::close_no_raise() {
  if (!writer_) return;
  try {
    writer_->close();
  } catch (const std::runtime_error& e) {
    std::cout << "close : Runtime error" << e.what() << std::endl;
  } catch (const std::bad_alloc& e) {
    std::cout << "Close : Memory error" << e.what() << std::endl;
  }
}

void HAP_Mov_Encoder::join_all_workers() noexcept {
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
}

void HAP_Mov_Encoder::destroy_encoders() noexcept {
  for (hap_enc_cpu*& enc : encoders_) {
    hap_enc_cpu_delete(enc);
    enc = nullptr;
  }
}
