// Container atoms of the three kinds of track (video, sound, timecode): each creates and owns
// its children in its constructor and measures and writes them in a fixed order.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "utils/VIDEO/mov_atoms_header.h"
#include "utils/VIDEO/mov_atoms_sample_table.h"
#include "utils/VIDEO/mov_sample_description.h"
#include "utils/VIDEO/mov_writer.h"
#include "utils/VIDEO/v_audio_mapping.h"
#include "utils/v_rational.h"

// Width shown for `width` encoded pixels of aspect `pixel_ratio`: width × ratio rounded half away
// from zero, made even. A ratio that is not finite or not above 0 counts as 1.0; a product that
// rounds to 0 (with a warning) or does not fit 16 bits falls back to the encoded width.
uint16_t display_width_for_pixel_ratio(uint16_t width, float pixel_ratio);

// Children are owned through unique_ptr members, so a child that throws while its container is
// being built releases every sibling built before it.
#define VELMO_CONTAINER_OPERATIONS                                  \
 public:                                                            \
  uint64_t get_atom_size(bool* is_large) const override;           \
  uint64_t write_bytes_in_buffer(uint8_t* out) const override;     \
  void print_atom() const;                                          \
                                                                    \
 private:                                                           \
  std::vector<const Atom_Writer*> children() const;

class TREF_Writer : public Atom_Writer {
 public:
  // Throws "TREF without valid value" for a negative ID.
  explicit TREF_Writer(int32_t timecode_track_id);
  VELMO_CONTAINER_OPERATIONS
  std::unique_ptr<TREF_TC_Entry_Writer> tmcd_;
};

class TAPT_Writer : public Atom_Writer {
 public:
  // Clean and production apertures show the display width; encoded pixels the encoded width.
  TAPT_Writer(uint16_t width, uint16_t height, uint16_t display_width);
  VELMO_CONTAINER_OPERATIONS
  std::unique_ptr<CLEF_Writer> clef_;
  std::unique_ptr<PROF_Writer> prof_;
  std::unique_ptr<ENOF_Writer> enof_;
};

// Appends the pixel-aspect atom (display width : width) to `extension_atoms`, which the video
// sample entry then carries. Throws "STBL : Duration 0 for the file" without frames.
class STBL_Video_Writer : public Atom_Writer {
 public:
  STBL_Video_Writer(uint16_t width, uint16_t height, uint8_t depth, const char* codec,
                    uint32_t frame_count, const VRational* rate,
                    const std::vector<uint64_t>& offsets, const std::vector<uint32_t>& sizes,
                    uint16_t display_width, std::vector<Atom_Writer>& extension_atoms);
  VELMO_CONTAINER_OPERATIONS
  std::unique_ptr<STSD_Writer> stsd_;
  std::unique_ptr<STTS_Writer> stts_;
  std::unique_ptr<SDTP_Writer> sdtp_;
  std::unique_ptr<STSC_Writer> stsc_;
  std::unique_ptr<STSZ_Writer> stsz_;
  std::unique_ptr<CO_Writer> co_;
};

// One 4-byte sample at `timecode_sample_offset`. Throws "STBL TC : Duration 0 for the file".
class STBL_TC_Writer : public Atom_Writer {
 public:
  STBL_TC_Writer(uint32_t frame_count, const VRational* rate, uint64_t timecode_sample_offset,
                 bool drop_frame);
  VELMO_CONTAINER_OPERATIONS
  std::unique_ptr<STSD_Writer> stsd_;
  std::unique_ptr<STTS_Writer> stts_;
  std::unique_ptr<STSC_Writer> stsc_;
  std::unique_ptr<STSZ_Writer> stsz_;
  std::unique_ptr<CO_Writer> co_;
};

// One chunk offset per second of sound. Throws "STBL : Duration 0 samples for the file".
class STBL_Audio_Writer : public Atom_Writer {
 public:
  STBL_Audio_Writer(uint16_t bits_per_sample, uint32_t sample_rate, uint32_t sample_count,
                    uint16_t channels, const std::vector<uint64_t>& offsets, bool is_float,
                    VAudioMapping mapping);
  VELMO_CONTAINER_OPERATIONS
  std::unique_ptr<STSD_Writer> stsd_;
  std::unique_ptr<STTS_Audio_Writer> stts_;
  std::unique_ptr<STSC_Audio_Writer> stsc_;
  std::unique_ptr<STSZ_Audio_Writer> stsz_;
  std::unique_ptr<CO_Writer> co_;
};

class MINF_Video_Writer : public Atom_Writer {
 public:
  MINF_Video_Writer(uint16_t width, uint16_t height, uint8_t depth, const char* codec,
                    uint32_t frame_count, const VRational* rate,
                    const std::vector<uint64_t>& offsets, const std::vector<uint32_t>& sizes,
                    uint16_t display_width, std::vector<Atom_Writer>& extension_atoms);
  VELMO_CONTAINER_OPERATIONS
  std::unique_ptr<VMHD_Writer> vmhd_;
  std::unique_ptr<HDLR_Media_Writer> hdlr_;
  std::unique_ptr<DINF_Writer> dinf_;
  std::unique_ptr<STBL_Video_Writer> stbl_;
};

class MINF_TC_Writer : public Atom_Writer {
 public:
  MINF_TC_Writer(uint32_t frame_count, const VRational* rate, uint64_t timecode_sample_offset,
                 bool drop_frame);
  VELMO_CONTAINER_OPERATIONS
  std::unique_ptr<GMHD_Writer> gmhd_;
  std::unique_ptr<HDLR_Media_Writer> hdlr_;
  std::unique_ptr<DINF_Writer> dinf_;
  std::unique_ptr<STBL_TC_Writer> stbl_;
};

class MINF_Audio_Writer : public Atom_Writer {
 public:
  MINF_Audio_Writer(uint16_t bits_per_sample, uint32_t sample_rate, uint32_t sample_count,
                    uint16_t channels, const std::vector<uint64_t>& offsets, bool is_float,
                    VAudioMapping mapping);
  VELMO_CONTAINER_OPERATIONS
  std::unique_ptr<SMHD_Writer> smhd_;
  std::unique_ptr<HDLR_Media_Writer> hdlr_;
  std::unique_ptr<DINF_Writer> dinf_;
  std::unique_ptr<STBL_Audio_Writer> stbl_;
};

class MDIA_Video_Writer : public Atom_Writer {
 public:
  MDIA_Video_Writer(uint32_t creation_time, uint16_t width, uint16_t height, uint8_t depth,
                    const char* codec, uint32_t frame_count, const VRational* rate,
                    const std::vector<uint64_t>& offsets, const std::vector<uint32_t>& sizes,
                    uint16_t display_width, std::vector<Atom_Writer>& extension_atoms);
  VELMO_CONTAINER_OPERATIONS
  std::unique_ptr<MDHD_Writer> mdhd_;
  std::unique_ptr<HDLR_Video_Writer> hdlr_;
  std::unique_ptr<MINF_Video_Writer> minf_;
};

class MDIA_TC_Writer : public Atom_Writer {
 public:
  MDIA_TC_Writer(uint32_t creation_time, uint32_t frame_count, const VRational* rate,
                 uint64_t timecode_sample_offset, bool drop_frame);
  VELMO_CONTAINER_OPERATIONS
  std::unique_ptr<MDHD_Writer> mdhd_;
  std::unique_ptr<HDLR_TC_Writer> hdlr_;
  std::unique_ptr<MINF_TC_Writer> minf_;
};

class MDIA_Audio_Writer : public Atom_Writer {
 public:
  MDIA_Audio_Writer(uint32_t creation_time, uint16_t bits_per_sample, uint32_t sample_rate,
                    uint32_t sample_count, uint16_t channels, const std::vector<uint64_t>& offsets,
                    bool is_float, VAudioMapping mapping);
  VELMO_CONTAINER_OPERATIONS
  std::unique_ptr<MDHD_Audio_Writer> mdhd_;
  std::unique_ptr<HDLR_Audio_Writer> hdlr_;
  std::unique_ptr<MINF_Audio_Writer> minf_;
};

// The video track is track 1; it refers to the timecode track when that ID is above 1.
class TRAK_Video_Writer : public Atom_Writer {
 public:
  TRAK_Video_Writer(uint32_t creation_time, uint16_t width, uint16_t height, uint8_t depth,
                    const char* codec, uint32_t frame_count, const VRational* rate,
                    const std::vector<uint64_t>& offsets, const std::vector<uint32_t>& sizes,
                    float pixel_ratio, int32_t timecode_track_id,
                    std::vector<Atom_Writer>& extension_atoms);
  VELMO_CONTAINER_OPERATIONS
  std::unique_ptr<TKHD_Writer> tkhd_;
  std::unique_ptr<TAPT_Writer> tapt_;
  std::unique_ptr<LOAD_Writer> load_;
  std::unique_ptr<EDTS_Writer> edts_;
  std::unique_ptr<TREF_Writer> tref_;  // absent without a timecode track
  std::unique_ptr<MDIA_Video_Writer> mdia_;
};

class TRAK_TC_Writer : public Atom_Writer {
 public:
  TRAK_TC_Writer(uint32_t track_id, uint32_t creation_time, uint32_t frame_count,
                 const VRational* rate, uint64_t timecode_sample_offset, bool drop_frame);
  VELMO_CONTAINER_OPERATIONS
  std::unique_ptr<TKHD_TC_Writer> tkhd_;
  std::unique_ptr<EDTS_Writer> edts_;
  std::unique_ptr<MDIA_TC_Writer> mdia_;
};

// Header duration and edit in the movie time scale; media and sample tables in sound samples.
class TRAK_Audio_Writer : public Atom_Writer {
 public:
  TRAK_Audio_Writer(uint32_t track_id, uint32_t creation_time, uint32_t frame_count,
                    const VRational* rate, uint16_t bits_per_sample, uint32_t sample_rate,
                    uint32_t sample_count, uint16_t channels, const std::vector<uint64_t>& offsets,
                    int32_t timecode_track_id, bool is_float, VAudioMapping mapping);
  VELMO_CONTAINER_OPERATIONS
  std::unique_ptr<TKHD_Audio_Writer> tkhd_;
  std::unique_ptr<EDTS_Writer> edts_;
  std::unique_ptr<TREF_Writer> tref_;  // absent without a timecode track
  std::unique_ptr<MDIA_Audio_Writer> mdia_;
};

#undef VELMO_CONTAINER_OPERATIONS

// What every container of the movie writer (these, the movie atom and the user-data atom) is
// measured and written with: the size of an atom whose payload is `children` (null entries
// count nothing; 64-bit header when the payload needs it), and writing it.
uint64_t children_atom_size(const Atom_Writer& container, bool* is_large,
                            const std::vector<const Atom_Writer*>& children);
uint64_t write_atom_with_children(const Atom_Writer& container, uint8_t* out,
                                  const std::vector<const Atom_Writer*>& children);
