/*
 * Checks the small atoms of a sample table, and the video extension atoms, against exact payload
 * bytes. One table of factories covers normal output, a brute-force test covers the switch between
 * 32-bit and 64-bit chunk offsets, and a last table covers refused arguments. Expected payloads
 * leave out the 8-byte atom header, which only the serialised sizes include.
 */
#include <functional>
#include <memory>

#include "tests/utils/VIDEO/atom_test_util.h"
#include "utils/VIDEO/mov_atoms_sample_table.h"

namespace {

// Writes the words as big-endian 32-bit values; the leading 0 in most rows is the version and
// flags word.
Bytes table(std::initializer_list<uint32_t> words) {
  ByteBuilder b;
  for (uint32_t w : words) b.u32(w);
  return b;
}

// For sound, a chunk holds one second of samples. With 100000 samples at 48000 Hz, two full chunks
// take 96000 and the third holds 4000, so a second entry starts at chunk 3; 96000 samples divide
// evenly and need one entry. The timecode stts describes a single sample lasting 250 * 1001 units,
// where the video one has 250 samples of duration 1.
TEST(SampleTableAtoms, PayloadBytes) {
  struct Case {
    const char* name;
    // The rows build different classes, so each one supplies a factory that returns a new object
    // owned by the caller.
    std::function<Atom_Writer*()> make;
    const char* type;
    Bytes payload;
  } cases[] = {
      {"stts video", [] { return new STTS_Writer(250, &k25, MOV_TYPE_TRAK_VIDEO); }, "stts",
       table({0, 1, 250, 1})},
      {"stts timecode", [] { return new STTS_Writer(250, &kNtsc, MOV_TYPE_TRAK_TIMECODE); }, "stts",
       table({0, 1, 1, 250 * 1001})},
      {"stts sound", [] { return new STTS_Audio_Writer(96000); }, "stts", table({0, 1, 96000, 1})},
      {"stsc", [] { return new STSC_Writer(); }, "stsc", table({0, 1, 1, 1, 1})},
      {"stsc whole seconds", [] { return new STSC_Audio_Writer(96000, 48000); }, "stsc",
       table({0, 1, 1, 48000, 1})},
      {"stsc short last", [] { return new STSC_Audio_Writer(100000, 48000); }, "stsc",
       table({0, 2, 1, 48000, 1, 3, 4000, 1})},
      {"stsc under a second", [] { return new STSC_Audio_Writer(1000, 48000); }, "stsc",
       table({0, 1, 1, 1000, 1})},
      {"sdtp empty", [] { return new SDTP_Writer(0); }, "sdtp", Bytes(4, 0)},
      {"sdtp 3", [] { return new SDTP_Writer(3); }, "sdtp", Bytes{0, 0, 0, 0, 0x28, 0x28, 0x28}},
      {"stsz", [] { return new STSZ_Writer({100, 200, 70000}); }, "stsz",
       table({0, 0, 3, 100, 200, 70000})},
      {"stsz 16-bit stereo", [] { return new STSZ_Audio_Writer(480, 16, 2); }, "stsz", table({0, 4, 480})},
      {"stsz 24-bit mono", [] { return new STSZ_Audio_Writer(480, 24, 1); }, "stsz", table({0, 3, 480})},
      {"stco", [] { return new CO_Writer({48, 1048}); }, "stco", Bytes{0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x30, 0, 0, 0x04, 0x18}},
      {"stco empty", [] { return new CO_Writer({}); }, "stco", table({0, 0})},
      {"stco last below", [] { return new CO_Writer({48, 0xFFFFFFFEull}); }, "stco", table({0, 2, 48, 0xFFFFFFFEu})},
      {"co64 at 0xFFFFFFFF", [] { return new CO_Writer({48, 0xFFFFFFFFull}); }, "co64",
       ByteBuilder().u32(0).u32(2).u64(48).u64(0xFFFFFFFFull)},
      {"co64 large", [] { return new CO_Writer({48, 1048, 0x100000010ull}); }, "co64",
       ByteBuilder().u32(0).u32(3).u64(48).u64(1048).u64(0x100000010ull)},
      {"gama 2.2", [] { return new GAMA_Writer(2, 0x3333); }, "gama", Bytes{0, 2, 0x33, 0x33}},
      {"pasp", [] { return new PASP_Writer(1440, 1440); }, "pasp", table({0x5A0, 0x5A0})},
      {"colr bt709", [] { return new COLR_NCLC_Writer(MOV_COLORSPACE_BT709); }, "colr",
       ByteBuilder().str("nclc").u16(1).u16(1).u16(1)},
      {"colr bt601", [] { return new COLR_NCLC_Writer(MOV_COLORSPACE_BT601_625); }, "colr",
       ByteBuilder().str("nclc").u16(5).u16(1).u16(6)},
      {"fiel progressive", [] { return new FIEL_Writer(MOV_INTERLACE_PROGRESSIVE); }, "fiel", Bytes{1, 0}},
      {"fiel top", [] { return new FIEL_Writer(MOV_INTERLACE_TOP_STORED_FIRST); }, "fiel", Bytes{2, 9}},
      {"fiel bottom", [] { return new FIEL_Writer(MOV_INTERLACE_BOTTOM_STORED_FIRST); }, "fiel", Bytes{2, 14}},
  };
  for (const Case& c : cases) {
    // Takes ownership of the factory's object, so it is freed at the end of each pass.
    std::unique_ptr<Atom_Writer> atom(c.make());
    EXPECT_EQ(std::string(atom->type()), c.type) << c.name;
    EXPECT_EQ(payload_of(*atom), c.payload) << c.name;
  }
}

// The chunk-offset width follows the last offset only: brute force over offsets around the limit.
TEST(SampleTableAtoms, ChunkOffsetWidthFollowsTheLastOffset) {
  // The pairs include a first offset above the last: 0x100000000 followed by 0 must still give
  // stco. With two offsets the atom is 16 + 8 = 24 bytes, or 16 + 16 = 32 when wide, and
  // 0xFFFFFFFF itself already counts as wide.
  const uint64_t around[] = {0, 1, 0xFFFFFFFEull, 0xFFFFFFFFull, 0x100000000ull, 0x7FFFFFFFFFFFull};
  for (uint64_t first : around) {
    for (uint64_t last : around) {
      const CO_Writer co({first, last});
      const bool wide = last >= 0xFFFFFFFFull;
      EXPECT_EQ(std::string(co.type()), wide ? "co64" : "stco") << first << " " << last;
      EXPECT_EQ(serialise(co).size(), 16u + (wide ? 16u : 8u));
    }
  }
}

TEST(SampleTableAtoms, Refusals) {
  ::testing::internal::CaptureStdout();
  // Braces are needed where the argument is a bare enumerator: with parentheses the statement
  // would declare a variable of that name and construct nothing from the value. For timecode,
  // 0x80000000 * 1001 exceeds 32 bits and is refused, while the video type accepts the same count
  // because it is not multiplied.
  struct Case {
    std::function<void()> build;
    const char* text;
  } cases[] = {
      {[] { STTS_Writer(0x80000000u, &kNtsc, MOV_TYPE_TRAK_TIMECODE); }, "STTS TC duration overflow"},
      {[] { STTS_Writer(0x80000000u, &kNtsc, MOV_TYPE_TRAK_VIDEO); }, "<no error>"},
      {[] { STTS_Writer(10, &k25, static_cast<MOV_TYPE_TRAK>(7)); }, "Type trak unknown STTS"},
      {[] { STSC_Audio_Writer(1000, 0); }, "STSC zero frequency"},
      {[] { COLR_NCLC_Writer{MOV_COLORSPACE_GAMMA_2_2}; }, "Colr atom colorspace type invalide"},
      {[] { COLR_NCLC_Writer(static_cast<VMovColorspace>(-1)); }, "Colr atom colorspace type invalide"},
      {[] { FIEL_Writer{MOV_INTERLACE_UNSPECIFIED}; }, "Field atom interlace type invalide"},
      {[] { FIEL_Writer(static_cast<VMovInterlaceMode>(9)); }, "Field atom interlace type invalide"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(c.build), c.text);
  // Capture spans the whole loop, so this also proves that the unknown track type is the only case
  // that prints.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Type track unknown STTS : 7\n");
}

}  // namespace
