/*
 * Builds the leaf atoms of a QuickTime sample table and the extension atoms of a video sample
 * entry. Each constructor does the whole job: it gives Atom_Writer a four-character type, then
 * appends the payload fields, so the order of the add calls is the layout in the file. In the
 * table atoms the leading zero word holds version and flags, and where a count follows it must
 * agree with the entries after it. Unsupported track, colour or interlace types and a zero sound
 * rate throw during construction.
 */
#include "utils/VIDEO/mov_atoms_sample_table.h"

#include <iostream>
#include <stdexcept>

#include "utils/VIDEO/mov_atoms_header.h"

STTS_Writer::STTS_Writer(uint32_t frame_count, const VRational* rate, MOV_TYPE_TRAK type)
    : Atom_Writer("stts") {
  uint32_t sample_count;
  uint32_t sample_duration;
  if (type == MOV_TYPE_TRAK_VIDEO) {
    sample_count = frame_count;
    // A frame lasts den units: 100 frames at 30000/1001 give the single entry (100, 1001).
    sample_duration = rate->den;
  } else if (type == MOV_TYPE_TRAK_TIMECODE) {
    sample_count = 1;
    // The one sample spans the whole movie, so its duration must fit this 32-bit field.
    sample_duration = movie_duration_or_throw(frame_count, rate, "STTS TC duration overflow");
  } else {
    std::cout << "Type track unknown STTS : " << static_cast<int32_t>(type) << std::endl;
    throw std::runtime_error("Type trak unknown STTS");
  }
  add_uint32(0);
  add_uint32(1);
  add_uint32(sample_count);
  add_uint32(sample_duration);
}

STTS_Audio_Writer::STTS_Audio_Writer(uint32_t sample_count) : Atom_Writer("stts") {
  add_uint32(0);
  add_uint32(1);
  add_uint32(sample_count);
  add_uint32(1);
}

STSC_Writer::STSC_Writer() : Atom_Writer("stsc") {
  add_uint32(0);
  add_uint32(1);
  add_uint32(1);
  add_uint32(1);
  add_uint32(1);
}

// Groups samples into chunks of sample_rate samples. 120000 samples at 48000 Hz make two full
// chunks with 24000 left over, hence the entries (1, 48000) and (3, 24000): an entry applies from
// its first chunk until the next entry's first chunk.
STSC_Audio_Writer::STSC_Audio_Writer(uint32_t sample_count, uint32_t sample_rate)
    : Atom_Writer("stsc") {
  if (sample_rate == 0) throw std::runtime_error("STSC zero frequency");
  const uint32_t whole_seconds = sample_count / sample_rate;
  const uint32_t rest = sample_count % sample_rate;
  add_uint32(0);
  if (rest == 0) {
    add_uint32(1);
    add_uint32(1);
    add_uint32(sample_rate);
    add_uint32(1);
  } else if (whole_seconds != 0) {
    add_uint32(2);
    add_uint32(1);
    add_uint32(sample_rate);
    add_uint32(1);
    add_uint32(whole_seconds + 1);
    add_uint32(rest);
    add_uint32(1);
  } else {
    // Less than one second of sound: the only chunk is the short one, so 1000 samples at 48000 Hz
    // give (1, 1000).
    add_uint32(1);
    add_uint32(1);
    add_uint32(rest);
    add_uint32(1);
  }
}

SDTP_Writer::SDTP_Writer(uint32_t frame_count) : Atom_Writer("sdtp") {
  add_uint32(0);
  // sample_depends_on = 2 (no other sample) and sample_is_depended_on = 2 (none depends on it).
  add_data(std::vector<uint8_t>(frame_count, 0x28));
}

STSZ_Writer::STSZ_Writer(const std::vector<uint32_t>& sizes) : Atom_Writer("stsz") {
  add_uint32(0);
  // A constant size of zero announces that a table of individual sizes follows.
  add_uint32(0);
  add_uint32(static_cast<uint32_t>(sizes.size()));
  for (uint32_t size : sizes) add_uint32(size);
}

STSZ_Audio_Writer::STSZ_Audio_Writer(uint32_t sample_count, uint16_t bits_per_sample,
                                     uint16_t channels)
    : Atom_Writer("stsz") {
  add_uint32(0);
  // A nonzero constant size replaces the table: 24 bits on 2 channels give 3 × 2 = 6 bytes.
  add_uint32(uint32_t(bits_per_sample / 8) * channels);
  add_uint32(sample_count);
}

CO_Writer::CO_Writer(const std::vector<uint64_t>& offsets) : Atom_Writer("stco") {
  // Looking at the last offset alone relies on the rising order. 0xFFFFFFFF itself already selects
  // 64-bit entries, and an empty list stays "stco" with a count of 0.
  const bool wide = !offsets.empty() && offsets.back() >= 0xFFFFFFFFull;
  if (wide) set_type("co64");
  add_uint32(0);
  add_uint32(static_cast<uint32_t>(offsets.size()));
  for (uint64_t offset : offsets) {
    if (wide) {
      add_uint64(offset);
    } else {
      add_uint32(static_cast<uint32_t>(offset));
    }
  }
}

GAMA_Writer::GAMA_Writer(uint16_t integer_part, uint16_t fraction) : Atom_Writer("gama") {
  add_uint16(integer_part);
  add_uint16(fraction);
}

PASP_Writer::PASP_Writer(uint32_t horizontal_spacing, uint32_t vertical_spacing)
    : Atom_Writer("pasp") {
  add_uint32(horizontal_spacing);
  add_uint32(vertical_spacing);
}

COLR_NCLC_Writer::COLR_NCLC_Writer(VMovColorspace colorspace) : Atom_Writer("colr") {
  uint16_t primaries;
  uint16_t transfer;
  uint16_t matrix;
  switch (colorspace) {
    case MOV_COLORSPACE_BT709:
      primaries = 1, transfer = 1, matrix = 1;
      break;
    case MOV_COLORSPACE_BT601_625:
      primaries = 5, transfer = 1, matrix = 6;
      break;
    // Gamma 2.2 also ends here, so the caller has to choose the gamma atom before it gets this
    // far.
    default:
      throw std::runtime_error("Colr atom colorspace type invalide");
  }
  add_data_from_c_string("nclc", 4);
  add_uint16(primaries);
  add_uint16(transfer);
  add_uint16(matrix);
}

FIEL_Writer::FIEL_Writer(VMovInterlaceMode mode) : Atom_Writer("fiel") {
  uint8_t fields;
  uint8_t detail;
  switch (mode) {
    case MOV_INTERLACE_PROGRESSIVE:
      fields = 1, detail = 0;
      break;
    case MOV_INTERLACE_TOP_STORED_FIRST:
      fields = 2, detail = 9;
      break;
    case MOV_INTERLACE_BOTTOM_STORED_FIRST:
      fields = 2, detail = 14;
      break;
    // Unspecified interlacing ends here; a caller with that mode must leave the atom out.
    default:
      throw std::runtime_error("Field atom interlace type invalide");
  }
  add_uint8(fields);
  add_uint8(detail);
}
