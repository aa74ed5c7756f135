// The movie encoder of one output: deals the pictures of a render to a pool of per-frame
// encoders, each with its own worker thread, and writes their Hap frames to the movie in the
// order the pictures came in.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "dxtenc/dxtenc.h"
#include "utils/HAP_ENCODER/HAP_Cpu_Encoder.h"
#include "utils/VIDEO/mov_writer_hl.h"
#include "utils/v_rational.h"

enum HapThreadingMethod : uint32_t {
  HAP_THREADING_AUTO = 0,
  HAP_THREADING_SLICES = 1,
  HAP_THREADING_FRAMES = 2,
};

class HAP_Mov_Encoder {
 public:
  static constexpr uint32_t kMaxEncoders = 128;

  HAP_Mov_Encoder(const char* path, uint16_t width, uint16_t height, uint8_t depth, VRational rate,
                  uint32_t creation_time, uint16_t chunks, bool timecode_track, uint32_t start_timecode,
                  bool drop_frame, float pixel_ratio, uint8_t codec, HapThreadingMethod threading, uint8_t quality,
                  bool without_writer, int32_t feature_flags);
  // Builds the per-frame encoders and the writer, but creates no file: open_movie() does, once
  // every encoder is set up, so that a start refused on the way leaves the disk as it was.
  // Frames, sound and close open the movie themselves when it is not open yet.
  // Joins every worker still running before anything it uses is freed.
  ~HAP_Mov_Encoder();
  HAP_Mov_Encoder(const HAP_Mov_Encoder&) = delete;
  HAP_Mov_Encoder& operator=(const HAP_Mov_Encoder&) = delete;

  static uint32_t get_number_of_logical_cores();

  void set_audio_tracks_properties(uint32_t track_count, uint32_t sample_rate, uint16_t bits_per_sample,
                                   uint32_t channels, bool is_float, VAudioMapping mapping);
  void set_start_tc(uint32_t frame);
  void add_audio_interleaved_for_track(uint8_t* data, uint64_t sample_frames, uint32_t track);
  void add_audio_planar_for_track(uint8_t** planes, uint32_t plane_count, uint64_t sample_frames, uint32_t track);
  void set_alpha_premult();
  void set_alpha_straight();

  // Creates the file and writes its header (the writer's exceptions when it cannot); once.
  void open_movie();
  void init_encodeur(DxtEnc_PixFmt pixfmt, uint16_t depth, DxtEncPaddingMode padding, uint32_t threads);
  void init_supp_encodeur(DxtEnc_PixFmt pixfmt, uint16_t depth, DxtEncPaddingMode padding, uint32_t threads,
                          uint8_t index);
  // Once a frame could not be encoded, throws std::runtime_error and takes no more pictures:
  // the movie ends with the frames before that one, and frames dealt after it are dropped.
  // A picture whose frame would take the movie's sound past what its index counts is refused
  // (the writer's std::runtime_error) before anything is taken, written or collected: the movie
  // still closes with the frames before it.
  void add_packed_buffer(uint8_t* data, int64_t stride, uint8_t index);
  void increment_next_frame_index();
  void flush_frames();
  // Flushes and closes the movie. After a frame that could not be encoded, the movie is still
  // closed with the frames before it, and then the failure is thrown. A movie of no frame is
  // not written at all.
  void close();
  void close_no_raise();
  bool is_valid_resolution() const { return true; }

  uint32_t encoder_count() const { return encoder_count_; }
  bool frame_mode() const { return frame_mode_; }
  uint8_t quality() const { return quality_; }
  hap_enc_cpu* encoder(uint32_t slot) const { return slot < kMaxEncoders ? encoders_[slot] : nullptr; }

  // Tests only: every finished frame also goes to this sink, in the order it reaches the movie.
  using FrameSink = std::function<void(const uint8_t* data, uint32_t size)>;
  void set_frame_sink_for_tests(FrameSink sink) { frame_sink_ = std::move(sink); }

 private:
  void collect_slot(uint32_t slot);
  void prepare_buffers(uint32_t taken_slot, int64_t stride) noexcept;
  void join_all_workers() noexcept;
  void destroy_encoders() noexcept;
  void throw_if_frame_failed() const;

  std::string path_;  // the writer borrows it until the file is created
  std::unique_ptr<Mov_Writer_Video> writer_;
  uint8_t quality_ = 1;
  uint8_t codec_ = 0;
  HAPCodec hap_codec_ = HAP;
  uint32_t feature_flags_ = 0;
  bool without_writer_ = false;
  bool frame_mode_ = false;
  bool frame_failed_ = false;
  bool buffers_prepared_ = false;
  uint32_t frames_collected_ = 0;  // frames written (or, without a writer, handed to the sink)
  uint64_t frames_taken_ = 0;      // pictures handed to an encoder: those written and those in flight
  uint32_t encoder_count_ = 0;
  hap_enc_cpu* encoders_[kMaxEncoders] = {};
  std::thread workers_[kMaxEncoders];  // a frame's worker, or before the first frame the one preparing its buffers
  bool busy_[kMaxEncoders] = {};
  uint32_t next_ = 0;
  FrameSink frame_sink_;
};
