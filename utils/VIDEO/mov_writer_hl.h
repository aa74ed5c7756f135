// The movie file writer: appends encoded frames to one 64-bit `mdat`, interleaves PCM sound in
// reserved one-second blocks, and writes the movie index (`moov`) at the end of the file on close.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "utils/VIDEO/mov_atoms_sample_table.h"
#include "utils/VIDEO/mov_output_file.h"
#include "utils/VIDEO/mov_writer_hl_file.h"
#include "utils/VIDEO/v_audio_mapping.h"
#include "utils/VIDEO/velmo_metadata.h"
#include "utils/v_rational.h"

class Mov_Writer_Video {
 public:
  static constexpr uint32_t kMaxAudioTracks = 64;
  static constexpr uint64_t kHeaderBytes = 48;

  // Opens the movie file of `path` (under a temporary name beside it until close, see
  // MovOutputFile) and writes the 48-byte header. Refuses a rate with a zero numerator or
  // denominator before the file is created.
  Mov_Writer_Video(const char* path, uint16_t width, uint16_t height, uint8_t depth, VRational rate,
                   char* codec, uint32_t creation_time, float pixel_ratio, bool timecode_track,
                   uint32_t start_timecode, bool drop_frame);
  Mov_Writer_Video(const char* path, uint16_t width, uint16_t height, uint8_t depth, VRational rate,
                   char* codec, uint32_t creation_time, float pixel_ratio, bool timecode_track,
                   uint32_t start_timecode, bool drop_frame, VMovInterlaceMode interlace,
                   VMovColorspace colorspace);
  // As the first form, but the file is left alone until create_file(): the sound and metadata
  // settings can be made, and refused, before anything on disk changes.
  struct FileLater {};
  Mov_Writer_Video(FileLater, const char* path, uint16_t width, uint16_t height, uint8_t depth,
                   VRational rate, char* codec, uint32_t creation_time, float pixel_ratio,
                   bool timecode_track, uint32_t start_timecode, bool drop_frame);
  // Opens the movie file and writes the 48-byte header, once; a later call does nothing.
  void create_file();
  bool file_created() const { return file_created_; }
  // A movie that was not closed leaves nothing behind: the stream is closed and its temporary
  // file removed, so that whatever was at the path stays as it was.
  // An unfinished movie is closed and its temporary file removed (MovOutputFile).
  ~Mov_Writer_Video();
  Mov_Writer_Video(const Mov_Writer_Video&) = delete;
  Mov_Writer_Video& operator=(const Mov_Writer_Video&) = delete;

  void set_audio_tracks_properties(uint32_t track_count, uint32_t sample_rate,
                                   uint16_t bits_per_sample, uint32_t channels, bool is_float,
                                   VAudioMapping mapping);
  void set_start_tc(uint32_t frame);
  void set_vel_metadata(const VelmoMetadata* meta);

  void add_video_chunk(uint8_t* data, uint32_t size);
  void add_audio_interleaved_for_track(uint8_t* data, uint64_t sample_frames, uint32_t track);
  void add_audio_planar_for_track(uint8_t** planes, uint32_t plane_count, uint64_t sample_frames,
                                  uint32_t track);
  bool clone_last_video_frame();
  void close();

  bool have_audio_tracks() const { return track_count_ != 0; }
  uint32_t get_duration_f() const { return frame_count_; }
  uint64_t get_nb_expected_sample() const;

  // Sound sample frames of a movie of `frames` frames at `rate` (numerator and denominator not
  // 0): sound_samples_of_frames (utils/v_rational.h), which the host simulator's check before a
  // render counts with too. Every count of the sound a movie will hold is made with this one
  // function and checked with check_sound_sample_count, so that close never refuses a movie for
  // its sound length:
  // - close counts the frames written;
  // - a frame is refused when the movie with it would not pass (check_sound_fits): here in
  //   add_video_chunk, and before that by the movie encoder when the frame is submitted, so that
  //   the frames before it still make a movie;
  // - the module's start counts the frames of the render's duration. At a rate the movie takes
  //   exactly from the host (a whole rate, an NTSC code) these are the frames close will count:
  //   the start refuses exactly the renders close would. At a rate rounded to thousandths it
  //   counts at most the fewest frames the host can send and at most one fewer than the host's
  //   16.16 rate gives: it refuses only a render that passes the limit even a frame short, and
  //   the frame guard ends the others at the frame that would pass it.
  static uint64_t sound_sample_count(uint64_t frames, VRational rate, uint32_t sample_rate);
  // The movie index counts sound samples in 32 bits (k_movie_index_max_samples): throws
  // std::runtime_error "Audio sample count too large for the movie index" for a larger count.
  static void check_sound_sample_count(uint64_t samples);
  // Throws as check_sound_sample_count when the sound of this movie at `frames` frames would not
  // fit the index; a movie without sound always fits. Changes nothing, fails nothing.
  void check_sound_fits(uint64_t frames) const;

 private:
  Mov_Writer_Video(FileLater, const char* path, uint16_t width, uint16_t height, uint8_t depth,
                   VRational rate, char* codec, uint32_t creation_time, float pixel_ratio,
                   bool timecode_track, uint32_t start_timecode, bool drop_frame,
                   VMovInterlaceMode interlace, VMovColorspace colorspace);
  void write_header();
  void check_p_file() const;
  void check_not_failed() const;
  void check_index_track(uint32_t track) const;
  bool need_to_add_audio_reserved_buffer() const;
  void add_reserved_audio_buffer();
  void add_offset_size_frame(uint64_t offset, uint32_t size);
  void add_internal_audio_buffer_for_track(uint32_t track);
  void set_internal_buffer_to_silence(uint32_t track);
  void add_remain_internal_buffer();
  void fill_audio_track_if_need();
  std::vector<uint64_t> get_offset_table_for_audio_track(uint32_t track,
                                                         uint64_t expected_samples) const;
  void close_steps();
  // File access that marks the writer failed when it throws: after a lost write or seek the
  // counted offsets no longer describe the file.
  void write_file(const void* data, uint64_t size);
  void seek_file_from_start(uint64_t offset);
  void seek_file_to_end();

  const char* path_;
  MovOutputFile output_file_;  // declared before the stream: the stream is closed first
  MovFilePtr file_;
  bool file_created_ = false;
  bool failed_ = false;
  uint16_t width_, height_;
  uint8_t depth_;
  VMovInterlaceMode interlace_;
  VMovColorspace colorspace_;
  VRational rate_;
  char codec_[5];
  uint32_t creation_time_;
  float pixel_ratio_;
  std::vector<uint64_t> frame_offsets_;
  std::vector<uint32_t> frame_sizes_;
  uint32_t frame_count_ = 0;
  uint64_t write_offset_ = 0;
  bool timecode_track_;
  uint32_t start_timecode_;
  bool drop_frame_;
  uint64_t timecode_sample_offset_ = 0;
  VelmoMetadata metadata_;

  uint32_t track_count_ = 0;
  uint32_t sample_rate_ = 0;
  uint16_t bits_per_sample_ = 0;
  uint32_t channels_ = 0;
  bool is_float_ = false;
  VAudioMapping mapping_{};
  uint16_t bytes_per_sample_ = 0;
  uint64_t reserved_blocks_ = 0;
  uint32_t second_bytes_ = 0;
  uint32_t block_bytes_ = 0;
  std::vector<uint32_t> buffered_samples_;
  std::vector<uint32_t> seconds_written_;
  std::vector<uint64_t> block_offsets_;
  std::vector<std::vector<uint8_t>> track_buffers_;
  std::vector<uint8_t> silence_block_;
  std::vector<uint8_t> planar_scratch_;
};
