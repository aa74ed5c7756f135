/*
 * Fills the leaf atoms of a QuickTime movie. Each constructor appends its fields to the
 * Atom_Writer base in file order, and since readers find fields by position, the order and width
 * of the add calls are the format itself. Durations counted in frames go through
 * movie_duration_or_throw, which throws before any field is added. Atoms nested inside another one
 * are written inline, with sizes that must be kept equal to the bytes that follow.
 */
#include "utils/VIDEO/mov_atoms_header.h"

#include <stdexcept>

namespace {

// The scale entries are 1.0 in 16.16 fixed point, while the last entry is 1.0 in 2.30, hence
// 0x40000000.
const uint32_t kIdentityMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

void add_identity_matrix(Atom_Writer& atom) {
  for (uint32_t v : kIdentityMatrix) atom.add_uint32(v);
}

void add_fourcc(Atom_Writer& atom, const char* code) { atom.add_data_from_c_string(code, 4); }

// Pascal string: one length byte, then the characters, no terminator.
void add_pascal_name(Atom_Writer& atom, const char* name, uint8_t length) {
  // The length is given by the caller and must equal the byte count of the name, as 6 for
  // "System".
  atom.add_uint8(length);
  atom.add_data_from_c_string(name, length);
}

// Dimensions are 16.16 fixed point, written as a whole part and a zero fraction: 1920 gives
// 0x07800000.
void add_aperture(Atom_Writer& atom, uint16_t width, uint16_t height) {
  atom.add_uint32(0);
  atom.add_uint16(width);
  atom.add_uint16(0);
  atom.add_uint16(height);
  atom.add_uint16(0);
}

void add_handler(Atom_Writer& atom, const char* component_type, const char* subtype,
                 uint32_t flags, uint32_t flags_mask, const char* name, uint8_t name_length) {
  atom.add_uint32(0);
  add_fourcc(atom, component_type);
  add_fourcc(atom, subtype);
  add_fourcc(atom, "appl");
  atom.add_uint32(flags);
  atom.add_uint32(flags_mask);
  add_pascal_name(atom, name, name_length);
}

}  // namespace

// A frame lasts den units on a scale of num units per second: 300 frames at 30000/1001 give 300300
// units, or 10.01 seconds.
uint32_t movie_duration_or_throw(uint32_t frame_count, const VRational* rate, const char* error) {
  const uint64_t duration = uint64_t(frame_count) * rate->den;
  if (duration > 0xFFFFFFFFull) throw std::runtime_error(error);
  return static_cast<uint32_t>(duration);
}

FTYP_Writer::FTYP_Writer() : Atom_Writer("ftyp") {
  // Brand codes are four bytes long, so the two trailing spaces count.
  add_fourcc(*this, "qt  ");
  add_uint32(0x20050300);
  add_fourcc(*this, "qt  ");
  add_data(std::vector<uint8_t>(12, 0));
}

MVHD_Writer::MVHD_Writer(uint32_t creation_time, uint32_t frame_count, const VRational* rate,
                         uint32_t track_count)
    : Atom_Writer("mvhd") {
  const uint32_t duration = movie_duration_or_throw(frame_count, rate, "mvhd duration overflow");
  // Keeps the next track ID, written last as track_count + 1, from wrapping or reaching
  // 0xFFFFFFFF.
  if (track_count >= 0xFFFFFFFEu) throw std::runtime_error("mvhd track count overflow");
  // Version 0 with no flags, which makes the times and durations below 32-bit fields.
  add_uint32(0);
  add_uint32(creation_time);
  add_uint32(creation_time);
  add_uint32(rate->num);
  add_uint32(duration);
  // Playback rate 1.0 in 16.16, followed by volume 1.0 in 8.8.
  add_uint32(0x00010000);
  add_uint16(0x0100);
  add_data(std::vector<uint8_t>(10, 0));
  add_identity_matrix(*this);
  add_data(std::vector<uint8_t>(24, 0));
  add_uint32(track_count + 1);
}

TKHD_Writer::TKHD_Writer(uint32_t creation_time, uint32_t frame_count, const VRational* rate,
                         uint32_t track_id, uint16_t width, uint16_t height, bool is_sound)
    : Atom_Writer("tkhd") {
  const uint32_t duration = movie_duration_or_throw(frame_count, rate, "tkhd duration overflow");
  // Version 0 with the four low flags set: track enabled, and used in the movie, its preview and
  // its poster.
  add_uint32(0x0000000F);
  add_uint32(creation_time);
  add_uint32(creation_time);
  add_uint32(track_id);
  add_uint32(0);
  add_uint32(duration);
  add_data(std::vector<uint8_t>(8, 0));
  add_uint16(0);  // layer
  add_uint16(0);  // alternate group
  // Volume is 1.0 in 8.8 for sound and zero for the other tracks.
  add_uint16(is_sound ? 0x0100 : 0);
  add_uint16(0);
  add_identity_matrix(*this);
  add_uint16(width);
  add_uint16(0);
  add_uint16(height);
  add_uint16(0);
}

TKHD_TC_Writer::TKHD_TC_Writer(uint32_t creation_time, uint32_t frame_count,
                               const VRational* rate, uint32_t track_id)
    : TKHD_Writer(creation_time, frame_count, rate, track_id, 0, 0, false) {}

TKHD_Audio_Writer::TKHD_Audio_Writer(uint32_t creation_time, uint32_t frame_count,
                                     const VRational* rate, uint32_t track_id)
    : TKHD_Writer(creation_time, frame_count, rate, track_id, 0, 0, true) {}

EDTS_Writer::EDTS_Writer(uint32_t frame_count, const VRational* rate) : Atom_Writer("edts") {
  const uint32_t duration = movie_duration_or_throw(frame_count, rate, "edts duration overflow");
  // Size of the inner list: 8 bytes of header, 4 of version and flags, 4 for the entry count and
  // 12 for the single entry, 28 in all.
  add_uint32(0x1C);
  add_fourcc(*this, "elst");
  add_uint32(0);
  add_uint32(1);
  add_uint32(duration);
  // The edit starts at media time 0 and plays at rate 1.0.
  add_uint32(0);
  add_uint32(0x00010000);
}

LOAD_Writer::LOAD_Writer() : Atom_Writer("load") {
  add_uint32(0);
  add_uint32(0);
  add_uint32(0);
  add_uint32(0x00000100);
}

CLEF_Writer::CLEF_Writer(uint16_t width, uint16_t height) : Atom_Writer("clef") {
  add_aperture(*this, width, height);
}

PROF_Writer::PROF_Writer(uint16_t width, uint16_t height) : Atom_Writer("prof") {
  add_aperture(*this, width, height);
}

ENOF_Writer::ENOF_Writer(uint16_t width, uint16_t height) : Atom_Writer("enof") {
  add_aperture(*this, width, height);
}

MDHD_Writer::MDHD_Writer(uint32_t creation_time, uint32_t frame_count, const VRational* rate)
    : Atom_Writer("mdhd") {
  const uint32_t duration = movie_duration_or_throw(frame_count, rate, "MDHD duration overflow");
  add_uint32(0);
  add_uint32(creation_time);
  add_uint32(creation_time);
  // The media uses the movie's time scale, so its duration is the same number as in the track
  // header.
  add_uint32(rate->num);
  add_uint32(duration);
  add_uint16(0);
  add_uint16(0);
}

MDHD_Audio_Writer::MDHD_Audio_Writer(uint32_t creation_time, uint32_t sample_count,
                                     uint32_t sample_rate)
    : Atom_Writer("mdhd") {
  add_uint32(0);
  add_uint32(creation_time);
  add_uint32(creation_time);
  // One unit is one sample, so the count is the duration and needs no overflow test: 96000 samples
  // at 48000 last two seconds.
  add_uint32(sample_rate);
  add_uint32(sample_count);
  add_uint16(0);
  add_uint16(0);
}

HDLR_Video_Writer::HDLR_Video_Writer() : Atom_Writer("hdlr") {
  add_handler(*this, "mhlr", "vide", 0x00000000, 0x00010023, "Module de gestion video", 23);
}

HDLR_TC_Writer::HDLR_TC_Writer() : Atom_Writer("hdlr") {
  add_handler(*this, "mhlr", "tmcd", 0x00000001, 0x00010128, "Gestionnaire code temporel", 26);
}

HDLR_Audio_Writer::HDLR_Audio_Writer() : Atom_Writer("hdlr") {
  add_handler(*this, "mhlr", "soun", 0x10000000, 0x00010255, "Module de gestion sonore", 24);
}

// The literal is split after \x92 because a hex escape takes in every hex digit that follows, and
// would absorb the "a" of "alias".
HDLR_Media_Writer::HDLR_Media_Writer() : Atom_Writer("hdlr") {
  // The name holds the single byte 0x92 (a typographic apostrophe) between "d" and "alias".
  add_handler(*this, "dhlr", "alis", 0x00000001, 0x0001002E, "Gestionnaire d\x92" "alias Apple",
              26);
}

VMHD_Writer::VMHD_Writer() : Atom_Writer("vmhd") {
  add_uint32(0x00000001);
  add_uint16(0x0040);
  add_uint16(0x8000);
  add_uint16(0x8000);
  add_uint16(0x8000);
}

SMHD_Writer::SMHD_Writer() : Atom_Writer("smhd") { add_data(std::vector<uint8_t>(8, 0)); }

GMHD_Writer::GMHD_Writer() : Atom_Writer("gmhd") {
  // 24 bytes: the 8-byte header plus 16 bytes of fields, ending with the second zero after the
  // colours.
  add_uint32(0x18);
  add_fourcc(*this, "gmin");
  add_uint32(0);
  add_uint16(0x0040);
  add_uint16(0x8000);
  add_uint16(0x8000);
  add_uint16(0x8000);
  add_uint16(0);  // balance
  add_uint16(0);
  // The outer size, 47, is its own 8-byte header plus the 39 bytes of the atom inside. Those 39
  // include the font name and its length byte, so another name changes both sizes.
  add_uint32(0x2F);
  add_fourcc(*this, "tmcd");
  add_uint32(0x27);
  add_fourcc(*this, "tcmi");
  add_uint32(0);
  add_uint16(0);   // text font
  add_uint16(0);   // text face
  add_uint16(12);  // text size
  add_uint16(0);
  for (int i = 0; i < 3; ++i) add_uint16(0);
  for (int i = 0; i < 3; ++i) add_uint16(0xFFFF);
  add_pascal_name(*this, "System", 6);
}

DINF_Writer::DINF_Writer() : Atom_Writer("dinf") {
  // 28 bytes: 16 up to and including the entry count, then one 12-byte entry.
  add_uint32(0x1C);
  add_fourcc(*this, "dref");
  add_uint32(0);
  add_uint32(1);
  add_uint32(0x0C);
  add_fourcc(*this, "alis");
  // Flag 1 marks a self reference, so the entry ends here with no alias data.
  add_uint32(0x00000001);
}

TREF_TC_Entry_Writer::TREF_TC_Entry_Writer(int32_t timecode_track_id) : Atom_Writer("tmcd") {
  // The movie atom keeps -1 when it has no timecode track; cast to unsigned, that would become
  // track 0xFFFFFFFF.
  if (timecode_track_id < 0) throw std::runtime_error("Tref TC Entry invalid track index");
  add_uint32(static_cast<uint32_t>(timecode_track_id));
}

MDAT_TC_Writer::MDAT_TC_Writer(uint32_t timecode_sample) : Atom_Writer("mdat") {
  add_uint32(timecode_sample);
}
