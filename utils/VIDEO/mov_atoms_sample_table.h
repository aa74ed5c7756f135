// Leaf atoms of the sample tables (time-to-sample, sample-to-chunk, dependency flags, sizes,
// chunk offsets) and the image-extension atoms of the video sample entry.
#pragma once
#include <cstdint>
#include <vector>

#include "utils/VIDEO/mov_writer.h"
#include "utils/v_rational.h"

enum MOV_TYPE_TRAK : int32_t {
  MOV_TYPE_TRAK_VIDEO = 0,
  MOV_TYPE_TRAK_TIMECODE = 1,
};

enum VMovColorspace : int32_t {
  MOV_COLORSPACE_BT709 = 0,
  MOV_COLORSPACE_BT601_625 = 1,
  MOV_COLORSPACE_GAMMA_2_2 = 2,  // no colour atom: a gamma atom instead
};

enum VMovInterlaceMode : int32_t {
  MOV_INTERLACE_PROGRESSIVE = 0,
  MOV_INTERLACE_TOP_STORED_FIRST = 1,
  MOV_INTERLACE_BOTTOM_STORED_FIRST = 2,
  MOV_INTERLACE_UNSPECIFIED = 3,  // no field atom
};

// Video: one entry of frame_count samples lasting rate->den; timecode: one sample lasting the
// whole movie. Throws "STTS TC duration overflow" or "Type trak unknown STTS".
class STTS_Writer : public Atom_Writer {
 public:
  STTS_Writer(uint32_t frame_count, const VRational* rate, MOV_TYPE_TRAK type);
};

// Sound: one entry of sample_count samples of duration 1 (the media time scale is the rate).
class STTS_Audio_Writer : public Atom_Writer {
 public:
  explicit STTS_Audio_Writer(uint32_t sample_count);
};

// Video and timecode: every sample is its own chunk.
class STSC_Writer : public Atom_Writer {
 public:
  STSC_Writer();
};

// Sound: chunks of one second, the last one shorter. Throws "STSC zero frequency".
class STSC_Audio_Writer : public Atom_Writer {
 public:
  STSC_Audio_Writer(uint32_t sample_count, uint32_t sample_rate);
};

// Every Hap frame is a key frame: one 0x28 byte per frame.
class SDTP_Writer : public Atom_Writer {
 public:
  explicit SDTP_Writer(uint32_t frame_count);
};

class STSZ_Writer : public Atom_Writer {
 public:
  explicit STSZ_Writer(const std::vector<uint32_t>& sizes);
};

// Sound: one constant size, the bytes of one interleaved sample frame.
class STSZ_Audio_Writer : public Atom_Writer {
 public:
  STSZ_Audio_Writer(uint32_t sample_count, uint16_t bits_per_sample, uint16_t channels);
};

// "stco", or "co64" when the last offset (the offsets rise in file order) needs 64 bits.
class CO_Writer : public Atom_Writer {
 public:
  explicit CO_Writer(const std::vector<uint64_t>& offsets);
};

// One 16.16 gamma value: integer part, then fraction.
class GAMA_Writer : public Atom_Writer {
 public:
  GAMA_Writer(uint16_t integer_part, uint16_t fraction);
};

class PASP_Writer : public Atom_Writer {
 public:
  PASP_Writer(uint32_t horizontal_spacing, uint32_t vertical_spacing);
};

// Throws "Colr atom colorspace type invalide" for anything but BT709 and BT601_625.
class COLR_NCLC_Writer : public Atom_Writer {
 public:
  explicit COLR_NCLC_Writer(VMovColorspace colorspace);
};

// Throws "Field atom interlace type invalide" for anything but the three field layouts.
class FIEL_Writer : public Atom_Writer {
 public:
  explicit FIEL_Writer(VMovInterlaceMode mode);
};
