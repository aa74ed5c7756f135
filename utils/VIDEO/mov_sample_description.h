// Sample-description entries of the video, sound and timecode tracks, and the stsd atom that
// holds one of them. Each entry refuses parameters it cannot describe by throwing.
#pragma once
#include <cstdint>
#include <vector>

#include "utils/VIDEO/mov_writer.h"
#include "utils/VIDEO/v_audio_mapping.h"
#include "utils/v_rational.h"

// Type = the codec's four characters; the extension atoms follow the fixed fields in list order.
// Throws "Sample description, codec unsupported" or "codec video unsupported".
class SampleDescription_Video : public Atom_Writer {
 public:
  SampleDescription_Video(uint16_t width, uint16_t height, uint8_t depth, const char* codec,
                          const std::vector<Atom_Writer>& extension_atoms);
};

// Version 1 (one or two channels at 48000 Hz or less) with a type per sample size, else
// version 2 "lpcm" with a channel layout. Samples are little-endian.
class SampleDescription_Audio : public Atom_Writer {
 public:
  SampleDescription_Audio(uint16_t bits_per_sample, uint32_t sample_rate, uint16_t channels,
                          bool is_float, VAudioMapping mapping);
};

// Throws "FPS not supported for TC sample description" for a rate outside the timecode rates.
class SampleDescription_Timecode : public Atom_Writer {
 public:
  SampleDescription_Timecode(const VRational* rate, bool drop_frame);
};

// Version and flags, one entry, then the entry atom as it writes itself.
class STSD_Writer : public Atom_Writer {
 public:
  explicit STSD_Writer(const Atom_Writer& entry);
};

// Appends the complete atom `atom` (header included) to the payload of `to`.
void append_atom_bytes(Atom_Writer& to, const Atom_Writer& atom);
