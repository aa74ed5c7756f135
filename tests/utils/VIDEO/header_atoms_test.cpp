/*
 * Checks the leaf atoms and the small fixed containers of a movie file, first by total size and
 * then byte by byte. Tables of factory lambdas build each writer when its row is reached, and the
 * result is handled through the base class. Expected payloads are put together field by field and
 * exclude the 8-byte atom header, while the size table includes it. The last test covers the
 * limits at which the constructors refuse their input.
 */
#include <functional>
#include <memory>

#include "tests/utils/VIDEO/atom_test_util.h"
#include "utils/VIDEO/mov_atoms_header.h"

namespace {

// Sizes include the 8-byte header. The handler atoms differ only in the length of their names: 8 +
// 24 + 1 + 23 gives 56 for video, and names of 24 and 26 bytes give 57 and 59.
TEST(HeaderAtoms, SizesOfEveryAtom) {
  struct Case {
    std::function<Atom_Writer*()> make;
    uint64_t size;
  } cases[] = {
      {[] { return new FTYP_Writer(); }, 32},
      {[] { return new MVHD_Writer(0, 250, &k25, 2); }, 108},
      {[] { return new TKHD_Writer(0, 250, &k25, 1, 1920, 1080, false); }, 92},
      {[] { return new TKHD_TC_Writer(0, 250, &k25, 3); }, 92},
      {[] { return new TKHD_Audio_Writer(0, 250, &k25, 2); }, 92},
      {[] { return new EDTS_Writer(250, &k25); }, 36},
      {[] { return new LOAD_Writer(); }, 24},
      {[] { return new CLEF_Writer(1920, 1080); }, 20},
      {[] { return new PROF_Writer(1920, 1080); }, 20},
      {[] { return new ENOF_Writer(1920, 1080); }, 20},
      {[] { return new MDHD_Writer(0, 250, &k25); }, 32},
      {[] { return new MDHD_Audio_Writer(0, 480000, 48000); }, 32},
      {[] { return new HDLR_Video_Writer(); }, 56},
      {[] { return new HDLR_TC_Writer(); }, 59},
      {[] { return new HDLR_Audio_Writer(); }, 57},
      {[] { return new HDLR_Media_Writer(); }, 59},
      {[] { return new VMHD_Writer(); }, 20},
      {[] { return new SMHD_Writer(); }, 16},
      {[] { return new GMHD_Writer(); }, 79},
      {[] { return new DINF_Writer(); }, 36},
      {[] { return new TREF_TC_Entry_Writer(3); }, 12},
      {[] { return new MDAT_TC_Writer(0); }, 12},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Atom_Writer> atom(c.make());  // deleted through the base
    // The size is taken from the bytes really written, not from what the atom reports about
    // itself.
    EXPECT_EQ(serialise(*atom).size(), c.size) << atom->type();
  }
}

// The time argument 7 fills both the creation and the modification field. The last field is the
// next free track id, so 2 tracks give 3.
TEST(HeaderAtoms, MovieHeaderBytes) {
  const Bytes expected = ByteBuilder()
                             .u32(0).u32(7).u32(7)  // version/flags, creation, modification
                             .u32(25).u32(250)
                             .u32(0x00010000).u16(0x0100).zeros(10)
                             .append(identity_matrix())
                             .zeros(24)
                             .u32(3);
  EXPECT_EQ(payload_of(MVHD_Writer(7, 250, &k25, 2)), expected);
}

TEST(HeaderAtoms, TrackHeaderBytes) {
  // The three kinds of track header share this layout. Only sound has a volume, 0x0100, and only
  // video has dimensions, whose integer part takes the upper 16 bits.
  auto track_header = [](uint32_t id, uint32_t duration, uint16_t volume, uint16_t w, uint16_t h) {
    return Bytes(ByteBuilder()
                     .u32(0x0000000F).u32(0).u32(0).u32(id).u32(0).u32(duration).zeros(8)
                     .u16(0).u16(0).u16(volume).u16(0)
                     .append(identity_matrix())
                     .u16(w).u16(0).u16(h).u16(0));
  };
  EXPECT_EQ(payload_of(TKHD_Writer(0, 250, &k25, 1, 1920, 1080, false)),
            track_header(1, 250, 0, 1920, 1080));
  EXPECT_EQ(payload_of(TKHD_Audio_Writer(0, 4290, &kNtsc, 2)),
            track_header(2, 4290 * 1001, 0x0100, 0, 0));
  EXPECT_EQ(payload_of(TKHD_TC_Writer(0, 4290, &kNtsc, 3)), track_header(3, 4290 * 1001, 0, 0, 0));
}

// The time scale is the numerator of the rate and a frame lasts as many units as the denominator.
// At 30000/1001, 4290 frames give 4290 x 1001 = 4294290 units, and every atom must carry the same
// figure.
TEST(HeaderAtoms, DurationsUseTheMovieTimeScale) {
  const uint32_t duration = 4290 * 1001;
  // In this payload the scale is at 12 and the duration at 16, after version and flags and the two
  // times. The media header has the duration at the same place.
  EXPECT_EQ(read_u32_be(payload_of(MVHD_Writer(0, 4290, &kNtsc, 1)), 16), duration);
  EXPECT_EQ(read_u32_be(payload_of(MVHD_Writer(0, 4290, &kNtsc, 1)), 12), 30000u);
  EXPECT_EQ(read_u32_be(payload_of(MDHD_Writer(0, 4290, &kNtsc)), 16), duration);
  EXPECT_EQ(payload_of(EDTS_Writer(4290, &kNtsc)),
            Bytes(ByteBuilder().u32(28).str("elst").u32(0).u32(1).u32(duration).u32(0).u32(0x00010000)));
  // frame count × denominator of exactly 0xFFFFFFFF still fits.
  const VRational one = {1, 1};
  // The top of the accepted range; the refusals below start one unit higher.
  EXPECT_EQ(read_u32_be(payload_of(MVHD_Writer(0, 0xFFFFFFFFu, &one, 1)), 16), 0xFFFFFFFFu);
}

// Atoms with few or no arguments, compared in full. The sound media header differs from the video
// one in that its scale is the sample rate and its duration the plain sample count, 48000 and
// 100000 here.
TEST(HeaderAtoms, SmallFixedAtomBytes) {
  struct Case {
    std::function<Atom_Writer*()> make;
    Bytes payload;
  } cases[] = {
      {[] { return new FTYP_Writer(); },
       ByteBuilder().str("qt  ").u32(0x20050300).str("qt  ").zeros(12)},
      {[] { return new LOAD_Writer(); }, ByteBuilder().u32(0).u32(0).u32(0).u32(0x100)},
      {[] { return new CLEF_Writer(1920, 1080); }, ByteBuilder().u32(0).u32(1920u << 16).u32(1080u << 16)},
      {[] { return new ENOF_Writer(1440, 1080); }, ByteBuilder().u32(0).u32(1440u << 16).u32(1080u << 16)},
      {[] { return new MDHD_Writer(5, 250, &k25); },
       ByteBuilder().u32(0).u32(5).u32(5).u32(25).u32(250).u16(0).u16(0)},
      {[] { return new MDHD_Audio_Writer(5, 100000, 48000); },
       ByteBuilder().u32(0).u32(5).u32(5).u32(48000).u32(100000).u16(0).u16(0)},
      {[] { return new VMHD_Writer(); }, ByteBuilder().u32(1).u16(0x40).u16(0x8000).u16(0x8000).u16(0x8000)},
      {[] { return new SMHD_Writer(); }, ByteBuilder().zeros(8)},
      {[] { return new DINF_Writer(); },
       ByteBuilder().u32(28).str("dref").u32(0).u32(1).u32(12).str("alis").u32(1)},
      {[] { return new TREF_TC_Entry_Writer(0); }, ByteBuilder().u32(0)},
      {[] { return new MDAT_TC_Writer(90000); }, ByteBuilder().u32(90000)},
      {[] { return new GMHD_Writer(); },
       ByteBuilder()
           .u32(24).str("gmin").u32(0).u16(0x40).u16(0x8000).u16(0x8000).u16(0x8000).u16(0).u16(0)
           .u32(47).str("tmcd").u32(39).str("tcmi").u32(0).u16(0).u16(0).u16(12).u16(0)
           .u16(0).u16(0).u16(0).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u8(6).str("System")},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Atom_Writer> atom(c.make());
    EXPECT_EQ(payload_of(*atom), c.payload) << atom->type();
  }
  // The atom inside a track reference takes the type of the track it refers to, not a name of its
  // own, so a payload check alone would miss a wrong type.
  EXPECT_EQ(std::string(TREF_TC_Entry_Writer(2).type()), "tmcd");
  EXPECT_EQ(std::string(MDAT_TC_Writer(0).type()), "mdat");
}

// The name is stored as a length byte followed by its characters, without a closing zero. Changing
// a name therefore changes the atom's size and all the container totals above it.
TEST(HeaderAtoms, HandlerReferences) {
  auto handler = [](const char* type, const char* sub, uint32_t flags, uint32_t mask,
                    const std::string& name) {
    return Bytes(ByteBuilder()
                     .u32(0).str(type).str(sub).str("appl").u32(flags).u32(mask)
                     .u8(uint8_t(name.size())).str(name));
  };
  EXPECT_EQ(payload_of(HDLR_Video_Writer()),
            handler("mhlr", "vide", 0, 0x00010023, "Module de gestion video"));
  EXPECT_EQ(payload_of(HDLR_TC_Writer()),
            handler("mhlr", "tmcd", 1, 0x00010128, "Gestionnaire code temporel"));
  EXPECT_EQ(payload_of(HDLR_Audio_Writer()),
            handler("mhlr", "soun", 0x10000000, 0x00010255, "Module de gestion sonore"));
  // The literal is split after \x92 because a hex escape takes in all hex digits that follow, and
  // the a of alias is one. The escape is a single byte in the name, which counts 26 in all.
  EXPECT_EQ(payload_of(HDLR_Media_Writer()),
            handler("dhlr", "alis", 1, 0x0001002E, std::string("Gestionnaire d\x92") + "alias Apple"));
}

TEST(HeaderAtoms, Refusals) {
  // With a denominator of 2, 0x80000000 frames make 2^32 units, the first duration that no longer
  // fits in 32 bits.
  const VRational half = {1, 2};
  // The text is what the constructor throws, or the marker for no error where the input sits just
  // inside the limit. 0xFFFFFFFD tracks still pass, with 0xFFFFFFFE as the next id, while one
  // track more is refused. The sound header takes its sample count without multiplying, so
  // 0xFFFFFFFF is accepted. A track reference entry refuses -1, although 0 is accepted in the
  // payload table above.
  struct Case {
    std::function<void()> build;
    const char* text;
  } cases[] = {
      {[&] { MVHD_Writer(0, 0x80000000u, &half, 1); }, "mvhd duration overflow"},
      {[] { MVHD_Writer(0, 1, &k25, 0xFFFFFFFEu); }, "mvhd track count overflow"},
      {[] { MVHD_Writer(0, 1, &k25, 0xFFFFFFFDu); }, "<no error>"},
      {[&] { TKHD_Writer(0, 0x80000000u, &half, 1, 16, 16, false); }, "tkhd duration overflow"},
      {[&] { TKHD_TC_Writer(0, 0x80000000u, &half, 3); }, "tkhd duration overflow"},
      {[&] { TKHD_Audio_Writer(0, 0x80000000u, &half, 2); }, "tkhd duration overflow"},
      {[&] { EDTS_Writer(0x80000000u, &half); }, "edts duration overflow"},
      {[&] { MDHD_Writer(0, 0x80000000u, &half); }, "MDHD duration overflow"},
      {[] { MDHD_Audio_Writer(0, 0xFFFFFFFFu, 1); }, "<no error>"},
      {[] { TREF_TC_Entry_Writer(-1); }, "Tref TC Entry invalid track index"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(c.build), c.text);
}

}  // namespace
