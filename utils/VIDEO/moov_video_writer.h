// The movie atom (`moov`) built at close: movie header, video track, sound tracks, optional
// timecode track and user data, over a frame rate normalised so every duration fits 32 bits.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "utils/VIDEO/mov_containers.h"
#include "utils/VIDEO/mov_writer.h"
#include "utils/VIDEO/udta_writer.h"
#include "utils/VIDEO/v_audio_mapping.h"
#include "utils/VIDEO/velmo_metadata.h"
#include "utils/v_rational.h"

class Moov_Video_Writer : public Atom_Writer {
 public:
  // The rate is copied and normalised; the caller's value is never written. The video sample
  // table appends its pixel-aspect atom to `extension_atoms`.
  Moov_Video_Writer(const VRational* rate, uint32_t creation_time, uint16_t width, uint16_t height,
                    uint8_t depth, const char* codec, uint32_t frame_count,
                    const std::vector<uint64_t>& frame_offsets,
                    const std::vector<uint32_t>& frame_sizes, float pixel_ratio,
                    bool timecode_track, uint32_t start_timecode, bool drop_frame,
                    uint64_t timecode_sample_offset, uint32_t sound_track_count,
                    std::vector<Atom_Writer>& extension_atoms);

  void add_audio_track(uint16_t bits_per_sample, uint32_t sample_rate, uint32_t sample_count,
                       uint16_t channels, const std::vector<uint64_t>& chunk_offsets, bool is_float,
                       VAudioMapping mapping);
  // Adds `VELM`, then `ALFA` (when asked) and `VELA` for depth-32 movies with an alpha mode. An
  // atom that fails is left out; metadata never makes the movie fail.
  void add_vel_metadata(const VelmoMetadata* meta, bool write_alfa);

  uint64_t get_atom_size(bool* is_large) const override;
  uint64_t write_bytes_in_buffer(uint8_t* out) const override;
  void print_atom() const;

  const VRational& rate() const { return rate_; }
  uint32_t track_count() const { return track_count_; }
  int32_t timecode_track_id() const { return timecode_track_id_; }

 private:
  // In the order they are written: header, video, sound, timecode, user data when it has atoms.
  std::vector<const Atom_Writer*> children() const;

  std::unique_ptr<MVHD_Writer> mvhd_;
  std::unique_ptr<TRAK_Video_Writer> video_track_;
  std::unique_ptr<TRAK_TC_Writer> timecode_track_;
  std::vector<std::unique_ptr<TRAK_Audio_Writer>> sound_tracks_;
  std::unique_ptr<UDTA_Writer> user_data_;
  uint32_t track_count_;
  uint32_t announced_sound_tracks_;
  int32_t timecode_track_id_ = -1;
  uint32_t creation_time_;
  VRational rate_;
  uint32_t frame_count_;
  uint8_t depth_;
  uint16_t width_, height_;
};
