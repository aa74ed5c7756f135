/*
 * Tests the atoms that hold other atoms, from the sample tables up to whole tracks, by measuring
 * them, writing them and reading the bytes back as a tree. The size tests build their totals level
 * by level, so a wrong sample table figure also shows in the media and track checks that add to
 * it. Other tests look at child order, field bytes, the display width derived from a pixel ratio,
 * and the errors that leave the constructors. The video input struct carries an extension list
 * that the track writers append to, so tests that expect fixed sizes must not share it between
 * builds.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "tests/utils/VIDEO/atom_test_util.h"
#include "utils/VIDEO/mov_containers.h"

namespace {

// Returns the size alone. The flag for the 64-bit header is dropped here, because these tests
// compare totals; the last test of the file checks the flag itself.
uint64_t size_of(const Atom_Writer& atom) {
  bool large = false;
  return atom.get_atom_size(&large);
}

// The product is taken in 64 bits because step is 64 bits wide, so offsets that run past 4 GiB do
// not wrap. A count of 0 gives an empty list.
std::vector<uint64_t> offsets_from(uint64_t first, uint32_t count, uint64_t step) {
  std::vector<uint64_t> v;
  for (uint32_t i = 0; i < count; ++i) v.push_back(first + i * step);
  return v;
}

// Describes n frames of 1000 bytes lying back to back: the offset step equals the frame size, so n
// = 3 from 48 gives 48, 1048 and 2048. The sizes are all equal, yet the size tests still expect
// one 4-byte size entry per frame.
struct Video_Track_Input {
  uint32_t frames;
  uint64_t first_offset;
  std::vector<uint64_t> offsets;
  std::vector<uint32_t> sizes;
  // The vector holds Atom_Writer by value, so pushing a derived writer keeps only its base part.
  // An extension atom must therefore carry its type and bytes in the base class, not in an
  // override. Track writers append to this list, so take a fresh copy for each build whose size is
  // checked.
  std::vector<Atom_Writer> ext;

  Video_Track_Input(uint32_t n, uint64_t first = 48)
      : frames(n), first_offset(first), offsets(offsets_from(first, n, 1000)), sizes(n, 1000) {
    ext.push_back(FIEL_Writer(MOV_INTERLACE_PROGRESSIVE));  // 10 bytes, like the movie writer's list
  }
};

// stsd of a Hap entry with a field atom (10) and the pixel-aspect atom the sample table adds (16).
const uint64_t kVideoStsd = 16 + 90 + 10 + 16;

// The parameter is the frame count. The video totals have to grow with it, while those of the
// timecode track have to stay the same.
class VideoTrackSizes : public ::testing::TestWithParam<uint32_t> {};

// Builds the video sample table and each container around it from the same input, adding only the
// bytes of the new level at each step. Every level is built twice, once with 4-byte and once with
// 8-byte chunk offsets.
TEST_P(VideoTrackSizes, FollowTheFrameCount) {
  // Kept in 64 bits so that the offset and size arithmetic below is not done in 32 bits.
  const uint64_t n = GetParam();
  for (bool wide : {false, true}) {
    // Offsets that end at or beyond 0xFFFFFFFF switch the chunk table to 8-byte entries.
    Video_Track_Input in(uint32_t(n), wide ? 0xFFFFFFFFull - 1000 * (n - 1) : 48);
    // 108 is the container header 8, stts 24, stsc 28 and the fixed parts of sdtp 12, stsz 20 and
    // stco 16. Each frame adds 1 byte in sdtp, 4 in stsz and 4 in the chunk table, or 8 there when
    // wide. With the stsd of 132, two frames give 108 + 18 + 132 = 258, or 266 when wide.
    const uint64_t stbl = 108 + 9 * n + (wide ? 4 * n : 0) + kVideoStsd;
    {
      // A copy for this build alone: the 16-byte pixel-aspect atom is appended to the list passed
      // in, so a reused list would make the next total 16 bytes too large.
      std::vector<Atom_Writer> ext = in.ext;
      EXPECT_EQ(size_of(STBL_Video_Writer(1920, 1080, 24, "Hap1", in.frames, &k25, in.offsets,
                                          in.sizes, 1920, ext)),
                stbl);
    }
    {
      std::vector<Atom_Writer> ext = in.ext;
      // The 123 bytes on top of the table are the minf header 8, vmhd 20, the media handler 59 and
      // dinf 36.
      EXPECT_EQ(size_of(MINF_Video_Writer(1920, 1080, 24, "Hap1", in.frames, &k25, in.offsets,
                                          in.sizes, 1920, ext)),
                stbl + 123);
    }
    {
      std::vector<Atom_Writer> ext = in.ext;
      // The further 96 bytes are the mdia header 8, mdhd 32 and the video handler 56.
      EXPECT_EQ(size_of(MDIA_Video_Writer(0, 1920, 1080, 24, "Hap1", in.frames, &k25, in.offsets,
                                          in.sizes, 1920, ext)),
                stbl + 123 + 96);
    }
    // Only ids above 1 give a track reference, so -1, 0 and 1 must all leave it out. The values 1
    // and 2 sit on either side of that limit.
    for (int32_t tc_id : {-1, 0, 1, 2, 5}) {
      std::vector<Atom_Writer> ext = in.ext;
      const TRAK_Video_Writer trak(0, 1920, 1080, 24, "Hap1", in.frames, &k25, in.offsets, in.sizes,
                                   1.0f, tc_id, ext);
      // Without a reference the track adds 228: header 8, tkhd 92, tapt 68, load 24 and edts 36.
      // The reference is 20 bytes more, which makes 248.
      EXPECT_EQ(size_of(trak), stbl + 123 + 96 + (tc_id > 1 ? 248 : 228)) << n << " " << tc_id;
      const WalkedAtom root = walk_atom(trak);
      // The wide input puts its last offset exactly on 0xFFFFFFFF, the lowest value for which co64
      // is expected. For 7 frames the first offset is 0xFFFFFFFF - 6000.
      const WalkedAtom* co = root.find(wide ? "mdia/minf/stbl/co64" : "mdia/minf/stbl/stco");
      ASSERT_NE(co, nullptr);
      EXPECT_EQ(co->size, 16 + (wide ? 8 : 4) * n);
    }
  }
}

// The whole track has one timecode sample, whatever the frame count, so n appears in the arguments
// but not in the expected sizes.
TEST_P(VideoTrackSizes, TimecodeTrackDoesNotGrow) {
  const uint32_t n = GetParam();
  // 104 is the header 8, stts 24, stsc 28, stsz 24 with its single size entry and stco 20 with its
  // single offset. The stsd adds 16 and its timecode entry 34.
  const uint64_t stbl = 104 + 16 + 34;
  EXPECT_EQ(size_of(STBL_TC_Writer(n, &k25, 123456, false)), stbl);
  // 182 is the header 8, gmhd 79, the media handler 59 and dinf 36. The next level adds 99, which
  // is 8 + 32 + 59, and the track 136, which is 8 + 92 + 36.
  EXPECT_EQ(size_of(MINF_TC_Writer(n, &k25, 123456, false)), stbl + 182);
  EXPECT_EQ(size_of(MDIA_TC_Writer(0, n, &kNtsc, 123456, true)), stbl + 182 + 99);
  EXPECT_EQ(size_of(TRAK_TC_Writer(3, 0, n, &kNtsc, 123456, true)), stbl + 182 + 99 + 136);
  // A timecode sample beyond 4 GiB takes an 8-byte chunk offset.
  EXPECT_EQ(size_of(STBL_TC_Writer(n, &k25, 0x100000000ull, false)), stbl + 4);
}

// One frame is the smallest accepted count, since 0 is refused. There the first offset is also the
// last, so the wide input starts at 0xFFFFFFFF itself.
INSTANTIATE_TEST_SUITE_P(FrameCounts, VideoTrackSizes, ::testing::Values(1u, 2u, 7u, 250u, 10000u));

// Sound is laid out in chunks of one second, with a shorter last chunk when samples are left over.
// The totals depend on the number of chunks and on whether that last one needs its own stsc entry.
TEST(SoundTrackSizes, FollowSamplesAndChunks) {
  struct Case {
    uint16_t bits, channels;
    uint32_t rate, samples;
    bool is_float;
    // The entry length changes with more than the sample width: 16-bit stereo takes 52 bytes at
    // 48000 but 72 + 24 + 40 at 96000. In the two longest forms the last term is 20 bytes per
    // channel, 40 for 2 and 120 for 6.
    uint64_t stsd;  // entry + 16
  } cases[] = {
      {16, 2, 48000, 96000, false, 16 + 52},    // whole seconds: one stsc entry
      {16, 2, 48000, 100000, false, 16 + 52},   // short last second: two entries
      {24, 1, 44100, 1000, false, 16 + 90},     // under a second
      {32, 2, 48000, 480000, true, 16 + 90},
      {16, 6, 48000, 150000, false, 16 + 72 + 24 + 120},
      {16, 2, 96000, 96001, false, 16 + 72 + 24 + 40},
  };
  for (const Case& c : cases) {
    // Division rounded up: 100000 samples at 48000 are two full seconds and 4000 samples, so 3
    // chunks.
    const uint32_t chunks = c.samples / c.rate + (c.samples % c.rate != 0);
    // A second entry is needed only when full chunks and a short one both exist. 1000 samples at
    // 44100 are a single short chunk and take one entry.
    const bool two_entries = c.samples % c.rate != 0 && c.samples / c.rate != 0;
    for (bool wide : {false, true}) {
      const std::vector<uint64_t> offsets =
          offsets_from(wide ? 0x100000000ull : 48, chunks, uint64_t(c.rate) * 4);
      // The parts are the header 8, stsd, stts 24, stsc, stsz 20 and the chunk table. An stsc
      // entry is 12 bytes, hence 28 or 40. Unlike video, stsz has no list per sample, so the
      // sample count matters only through the chunks.
      const uint64_t stbl = 8 + c.stsd + 24 + (two_entries ? 40 : 28) + 20 + 16 + (wide ? 8 : 4) * chunks;
      EXPECT_EQ(size_of(STBL_Audio_Writer(c.bits, c.rate, c.samples, c.channels, offsets, c.is_float, 0)), stbl)
          << c.samples;
      EXPECT_EQ(size_of(MINF_Audio_Writer(c.bits, c.rate, c.samples, c.channels, offsets, c.is_float, 0)),
                stbl + 119);
      EXPECT_EQ(size_of(MDIA_Audio_Writer(0, c.bits, c.rate, c.samples, c.channels, offsets, c.is_float, 0)),
                stbl + 119 + 97);
      for (int32_t tc_id : {-1, 3}) {
        const TRAK_Audio_Writer trak(2, 0, 250, &k25, c.bits, c.rate, c.samples, c.channels, offsets, tc_id,
                                     c.is_float, 0);
        // 136 is the header 8, tkhd 92 and edts 36. A timecode id above 1 adds the 20-byte
        // reference, as for video.
        EXPECT_EQ(size_of(trak), stbl + 119 + 97 + (tc_id > 1 ? 156 : 136));
        // The tree is not needed here. The call is made for the checks it runs while writing the
        // atom out and reading it back.
        walk_atom(trak);
      }
    }
  }
}

TEST(SmallContainers, TrackReferenceAndApertures) {
  EXPECT_EQ(serialise(TREF_Writer(3)), Bytes(ByteBuilder().u32(20).str("tref").u32(12).str("tmcd").u32(3)));
  // The arguments are encoded width, height and display width. The first two apertures take the
  // display width 1920 and the third the encoded 1440, all with the integer part in the upper 16
  // bits.
  EXPECT_EQ(serialise(TAPT_Writer(1440, 1080, 1920)),
            Bytes(ByteBuilder()
                      .u32(68).str("tapt")
                      .u32(20).str("clef").u32(0).u32(1920u << 16).u32(1080u << 16)
                      .u32(20).str("prof").u32(0).u32(1920u << 16).u32(1080u << 16)
                      .u32(20).str("enof").u32(0).u32(1440u << 16).u32(1080u << 16)));
}

// Pins the order of the children, which a size check cannot see. The video track has a timecode id
// of 3 and so shows tref; the sound track is given -1 and has none.
TEST(TrackTrees, ChildrenInTheirFixedOrder) {
  Video_Track_Input in(3);
  const TRAK_Video_Writer video(0, 64, 32, 32, "Hap5", in.frames, &k25, in.offsets, in.sizes, 1.0f, 3, in.ext);
  const WalkedAtom v = walk_atom(video);
  EXPECT_EQ(v.child_types(), (std::vector<std::string>{"tkhd", "tapt", "load", "edts", "tref", "mdia"}));
  EXPECT_EQ(v.find("mdia")->child_types(), (std::vector<std::string>{"mdhd", "hdlr", "minf"}));
  EXPECT_EQ(v.find("mdia/minf")->child_types(), (std::vector<std::string>{"vmhd", "hdlr", "dinf", "stbl"}));
  EXPECT_EQ(v.find("mdia/minf/stbl")->child_types(),
            (std::vector<std::string>{"stsd", "stts", "sdtp", "stsc", "stsz", "stco"}));
  EXPECT_EQ(v.find("mdia/minf/stbl/stsd")->child_types(), (std::vector<std::string>{"Hap5"}));

  const TRAK_TC_Writer tc(3, 0, 3, &k25, 5000, false);
  const WalkedAtom t = walk_atom(tc);
  EXPECT_EQ(t.child_types(), (std::vector<std::string>{"tkhd", "edts", "mdia"}));
  EXPECT_EQ(t.find("mdia/minf")->child_types(), (std::vector<std::string>{"gmhd", "hdlr", "dinf", "stbl"}));
  EXPECT_EQ(t.find("mdia/minf/stbl")->child_types(),
            (std::vector<std::string>{"stsd", "stts", "stsc", "stsz", "stco"}));
  EXPECT_EQ(t.find("mdia/minf/stbl/stsd")->child_types(), (std::vector<std::string>{"tmcd"}));

  // 6000 samples at 48000 fit in one chunk, so a single offset is passed.
  const TRAK_Audio_Writer sound(2, 0, 3, &k25, 16, 48000, 6000, 2, {100}, -1, false, 0);
  const WalkedAtom s = walk_atom(sound);
  EXPECT_EQ(s.child_types(), (std::vector<std::string>{"tkhd", "edts", "mdia"}));
  EXPECT_EQ(s.find("mdia/minf")->child_types(), (std::vector<std::string>{"smhd", "hdlr", "dinf", "stbl"}));
  EXPECT_EQ(s.find("mdia/minf/stbl/stsd")->child_types(), (std::vector<std::string>{"sowt"}));
}

// The table must describe one 4-byte sample that lasts for the entire movie.
TEST(TrackTrees, TimecodeTableHoldsOneSampleAtItsOffset) {
  Bytes bytes;
  const WalkedAtom t = walk_atom(TRAK_TC_Writer(3, 0, 250, &kNtsc, 0x1234, false), &bytes);
  const WalkedAtom* stbl = t.find("mdia/minf/stbl");
  ASSERT_NE(stbl, nullptr);
  // Cuts the 8-byte header off a child of the table. The offsets in the tree count from the start
  // of the whole track, so they index bytes directly.
  auto payload = [&](const char* type) {
    const WalkedAtom* a = stbl->find(type);
    return Bytes(bytes.begin() + a->offset + 8, bytes.begin() + a->offset + a->size);
  };
  // The fields are version and flags, a common size of 0, a count of 1 and the size 4. The common
  // size of 0 means that the size is listed per sample.
  const Bytes one_sample_of_4 = ByteBuilder().u32(0).u32(0).u32(1).u32(4);
  EXPECT_EQ(payload("stsz"), one_sample_of_4);
  EXPECT_EQ(payload("stco"), Bytes(ByteBuilder().u32(0).u32(1).u32(0x1234)));
  // One sample covers 250 frames of 1001 units, a duration of 250250.
  EXPECT_EQ(payload("stts"), Bytes(ByteBuilder().u32(0).u32(1).u32(1).u32(250 * 1001)));
}

// The rounded product is made even by going up, and a result that cannot be used falls back to the
// encoded width. A ratio that is not finite or not above 0 counts as 1. Only a product that rounds
// to 0 prints a warning; one too wide for 16 bits falls back silently.
TEST(DisplayWidth, FromThePixelRatio) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    uint16_t width;
    float ratio;
    uint16_t display;
    bool warns;
  } cases[] = {
      {720, 0.9091f, 656, false},    // 654.55 rounds to 655, made even
      {1440, 1.333f, 1920, false},   // 1919.52 rounds to 1920
      {721, 1.0f, 721, false},       // ratio 1 keeps an odd width
      {5, 0.5f, 4, false},           // 2.5 rounds away from zero to 3, made even
      {4, 0.1f, 4, true},            // rounds to 0: warning, encoded width
      {1920, 0.0f, 1920, false},     // not above 0: counts as 1
      {1920, -2.0f, 1920, false},
      {1920, nan, 1920, false},
      {1920, inf, 1920, false},
      {1920, -inf, 1920, false},
      {40000, 2.0f, 40000, false},   // 80000 does not fit 16 bits
      {32768, 2.0f, 32768, false},   // 65536 does not fit
      {32767, 2.0f, 65534, false},
      {65534, 1.00001f, 65534, false},  // 65534.66 rounds to 65535, made even 65536: too wide
      {65535, 1.0f, 65535, false},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    const uint16_t got = display_width_for_pixel_ratio(c.width, c.ratio);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, c.display) << c.width << " x " << c.ratio;
    // The ratio is spelled out in the expected text because a single row of the table warns.
    // Another warning row would need its own text.
    EXPECT_EQ(printed, c.warns ? "WARNING : Video Track width_display <= 0 pour le pixel ratio : 0.1\n" : "")
        << c.width << " x " << c.ratio;
  }
}

// 1440 at 1.333 displays as 1920. The track header and the enof aperture must keep 1440, while
// clef, prof and pasp carry the display width.
TEST(DisplayWidth, ReachesAperturesAndPixelAspectButNotTheTrackHeader) {
  Video_Track_Input in(2);
  Bytes bytes;
  const WalkedAtom v = walk_atom(
      TRAK_Video_Writer(0, 1440, 1080, 24, "HapY", in.frames, &k25, in.offsets, in.sizes, 1.333f, -1, in.ext),
      &bytes);
  // A value-returning lambda cannot use the fatal ASSERT form, so a missing atom is reported and 0
  // returned, which then fails the comparison too.
  auto u32_at = [&](const char* path, size_t payload_offset) {
    const WalkedAtom* a = v.find(path);
    EXPECT_NE(a, nullptr);
    return a ? read_u32_be(bytes, a->offset + 8 + payload_offset) : 0u;
  };
  // Width and height are the last two fields of the 84-byte tkhd payload, at 76 and 80. In the
  // apertures the width follows the 4 bytes of version and flags.
  EXPECT_EQ(u32_at("tkhd", 76), 1440u << 16);
  EXPECT_EQ(u32_at("tkhd", 80), 1080u << 16);
  EXPECT_EQ(u32_at("tapt/clef", 4), 1920u << 16);
  EXPECT_EQ(u32_at("tapt/prof", 4), 1920u << 16);
  EXPECT_EQ(u32_at("tapt/prof", 8), 1080u << 16);
  EXPECT_EQ(u32_at("tapt/enof", 4), 1440u << 16);
  // The pixel-aspect atom ends the caller's extension list and the sample entry, before the
  // entry's closing four zero bytes.
  ASSERT_EQ(in.ext.size(), 2u);
  EXPECT_EQ(std::string(in.ext.back().type()), "pasp");
  // The pixel ratio is stored as display width to encoded width, 1920:1440, not as the float that
  // was passed in.
  EXPECT_EQ(in.ext.back().data(), Bytes(ByteBuilder().u32(1920).u32(1440)));
  const WalkedAtom* entry = v.find("mdia/minf/stbl/stsd/HapY");
  ASSERT_NE(entry, nullptr);
  const size_t entry_end = entry->offset + entry->size;
  // The range is the last 20 bytes of the entry, 16 for pasp and 4 zero bytes. Its end expression
  // works out to begin plus entry_end.
  EXPECT_EQ(Bytes(bytes.begin() + entry_end - 20, bytes.end() - (bytes.size() - entry_end)),
            Bytes(ByteBuilder().u32(16).str("pasp").u32(1920).u32(1440).u32(0)));
}

// Each lambda builds one container from input that some atom inside it refuses. The message of the
// innermost atom has to come out unchanged from the outer constructor, and the printed text is
// compared too, so an unexpected extra line also fails.
TEST(Containers, RefusalsPassThroughEveryLevel) {
  Video_Track_Input none(0);
  Video_Track_Input two(2);
  // With 0x10000 frames this denominator gives a duration of 2^32, one more than a 32-bit field
  // holds.
  const VRational slow = {1, 0x10000};
  const VRational odd_tc = {25, 2};
  struct Case {
    const char* name;
    std::function<void()> build;
    const char* text;
    const char* printed;
  } cases[] = {
      {"video stbl", [&] { STBL_Video_Writer(16, 16, 24, "Hap1", 0, &k25, {}, {}, 16, none.ext); },
       "STBL : Duration 0 for the file", "STBL : Duration 0 invalid\n"},
      {"video trak", [&] { TRAK_Video_Writer(0, 16, 16, 24, "Hap1", 0, &k25, {}, {}, 1.0f, -1, none.ext); },
       "STBL : Duration 0 for the file", "STBL : Duration 0 invalid\n"},
      {"tc stbl", [] { STBL_TC_Writer(0, &k25, 0, false); }, "STBL TC : Duration 0 for the file",
       "STBL TC : Duration 0 invalid\n"},
      {"tc trak", [] { TRAK_TC_Writer(2, 0, 0, &k25, 0, false); }, "STBL TC : Duration 0 for the file",
       "STBL TC : Duration 0 invalid\n"},
      {"sound stbl", [] { STBL_Audio_Writer(16, 48000, 0, 2, {}, false, 0); },
       "STBL : Duration 0 samples for the file", "STBL : Nb samples 0 invalid\n"},
      {"sound trak", [] { TRAK_Audio_Writer(2, 0, 10, &k25, 16, 48000, 0, 2, {}, -1, false, 0); },
       "STBL : Duration 0 samples for the file", "STBL : Nb samples 0 invalid\n"},
      {"tref", [] { TREF_Writer(-1); }, "TREF without valid value", ""},
      {"codec", [&] { TRAK_Video_Writer(0, 16, 16, 24, "avc1", 2, &k25, two.offsets, two.sizes, 1.0f, 3, two.ext); },
       "Sample description, codec unsupported", "Sample Description Video Codec unsupported for vendor : avc1\n"},
      {"video duration", [&] { TRAK_Video_Writer(0, 16, 16, 24, "Hap1", 0x10000, &slow, {}, {}, 1.0f, -1, two.ext); },
       "tkhd duration overflow", ""},
      {"sound channels", [] { TRAK_Audio_Writer(2, 0, 10, &k25, 16, 48000, 100, 0, {48}, 3, false, 0); },
       "nb channnel audio 0 invalid", ""},
      {"sound rate", [] { TRAK_Audio_Writer(2, 0, 10, &k25, 16, 0, 100, 2, {48}, 3, false, 0); },
       "frequency audio 0 invalid", ""},
      {"tc rate", [&] { TRAK_TC_Writer(2, 0, 10, &odd_tc, 0, false); }, "FPS not supported for TC sample description", ""},
      {"tc duration", [&] { TRAK_TC_Writer(2, 0, 0x10000, &slow, 0, false); }, "tkhd duration overflow", ""},
  };
  // Under the address sanitizer a sibling built before the throwing child would show up as a leak.
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(error_text(c.build), c.text) << c.name;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.name;
  }
}

// Every atom kind of the suite, measured and written: the count written equals the size, the
// header carries it, and every container's children tile its payload.
TEST(SizeContract, EveryAtomKind) {
  Video_Track_Input in(3);
  // Offsets just below 8 GiB, so that the chunk table takes its 8-byte form both on its own and
  // inside a whole track.
  Video_Track_Input wide(3, 0x1FFFFFFFFull);
  std::vector<std::unique_ptr<Atom_Writer>> atoms;
  atoms.emplace_back(new FTYP_Writer());
  atoms.emplace_back(new MVHD_Writer(0, 3, &k25, 2));
  atoms.emplace_back(new TKHD_Writer(0, 3, &k25, 1, 64, 32, false));
  atoms.emplace_back(new TKHD_TC_Writer(0, 3, &k25, 3));
  atoms.emplace_back(new TKHD_Audio_Writer(0, 3, &k25, 2));
  atoms.emplace_back(new EDTS_Writer(3, &k25));
  atoms.emplace_back(new LOAD_Writer());
  atoms.emplace_back(new CLEF_Writer(64, 32));
  atoms.emplace_back(new PROF_Writer(64, 32));
  atoms.emplace_back(new ENOF_Writer(64, 32));
  atoms.emplace_back(new MDHD_Writer(0, 3, &k25));
  atoms.emplace_back(new MDHD_Audio_Writer(0, 3, 48000));
  atoms.emplace_back(new HDLR_Video_Writer());
  atoms.emplace_back(new HDLR_TC_Writer());
  atoms.emplace_back(new HDLR_Audio_Writer());
  atoms.emplace_back(new HDLR_Media_Writer());
  atoms.emplace_back(new VMHD_Writer());
  atoms.emplace_back(new SMHD_Writer());
  atoms.emplace_back(new GMHD_Writer());
  atoms.emplace_back(new DINF_Writer());
  atoms.emplace_back(new TREF_TC_Entry_Writer(3));
  atoms.emplace_back(new MDAT_TC_Writer(7));
  atoms.emplace_back(new STTS_Writer(3, &k25, MOV_TYPE_TRAK_VIDEO));
  atoms.emplace_back(new STTS_Writer(3, &k25, MOV_TYPE_TRAK_TIMECODE));
  atoms.emplace_back(new STTS_Audio_Writer(3));
  atoms.emplace_back(new STSC_Writer());
  atoms.emplace_back(new STSC_Audio_Writer(100000, 48000));
  atoms.emplace_back(new SDTP_Writer(3));
  atoms.emplace_back(new STSZ_Writer(in.sizes));
  atoms.emplace_back(new STSZ_Audio_Writer(3, 16, 2));
  atoms.emplace_back(new CO_Writer(in.offsets));
  atoms.emplace_back(new CO_Writer(wide.offsets));
  atoms.emplace_back(new GAMA_Writer(2, 0x3333));
  atoms.emplace_back(new PASP_Writer(1, 1));
  atoms.emplace_back(new COLR_NCLC_Writer(MOV_COLORSPACE_BT709));
  atoms.emplace_back(new FIEL_Writer(MOV_INTERLACE_TOP_STORED_FIRST));
  atoms.emplace_back(new SampleDescription_Video(64, 32, 24, "Hap1", in.ext));
  atoms.emplace_back(new SampleDescription_Audio(24, 48000, 2, false, 0));
  atoms.emplace_back(new SampleDescription_Audio(16, 96000, 6, false, 2));
  atoms.emplace_back(new SampleDescription_Timecode(&kNtsc, true));
  atoms.emplace_back(new STSD_Writer(SampleDescription_Timecode(&k25, false)));
  atoms.emplace_back(new TREF_Writer(3));
  atoms.emplace_back(new TAPT_Writer(64, 32, 64));
  // The builders from here on share in.ext, which grows as they append to it. That does no harm,
  // since the measured and the written size are compared for whatever list the atom received.
  atoms.emplace_back(new STBL_Video_Writer(64, 32, 24, "Hap1", 3, &k25, in.offsets, in.sizes, 64, in.ext));
  atoms.emplace_back(new STBL_TC_Writer(3, &k25, 48, false));
  atoms.emplace_back(new STBL_Audio_Writer(16, 48000, 100000, 2, {48, 2000}, false, 0));
  atoms.emplace_back(new MINF_Video_Writer(64, 32, 24, "Hap1", 3, &k25, in.offsets, in.sizes, 64, in.ext));
  atoms.emplace_back(new MINF_TC_Writer(3, &k25, 48, false));
  atoms.emplace_back(new MINF_Audio_Writer(16, 48000, 100000, 2, {48, 2000}, false, 0));
  atoms.emplace_back(new MDIA_Video_Writer(0, 64, 32, 24, "Hap1", 3, &k25, in.offsets, in.sizes, 64, in.ext));
  atoms.emplace_back(new MDIA_TC_Writer(0, 3, &k25, 48, false));
  atoms.emplace_back(new MDIA_Audio_Writer(0, 16, 48000, 100000, 2, {48, 2000}, false, 0));
  atoms.emplace_back(new TRAK_Video_Writer(0, 64, 32, 24, "Hap1", 3, &k25, wide.offsets, in.sizes, 1.5f, 3, wide.ext));
  atoms.emplace_back(new TRAK_TC_Writer(3, 0, 3, &k25, 0x1FFFFFFFFull, true));
  atoms.emplace_back(new TRAK_Audio_Writer(2, 0, 3, &k25, 16, 48000, 100000, 2, {48, 2000}, 3, false, 0));
  for (const auto& atom : atoms) {
    Bytes bytes;
    const WalkedAtom root = walk_atom(*atom, &bytes);  // serialise checks count and header
    EXPECT_EQ(root.type, std::string(atom->type(), 4));
  }
}

// A container whose children add up to 4 GiB or more takes the 64-bit header, whatever the
// children's own header forms.
class Huge_Child : public Atom_Writer {
 public:
  Huge_Child() : Atom_Writer("mdat") {}
  uint64_t get_atom_size(bool* is_large) const override { return len_data_to_atom_size(is_large, 0xFFFFFFF0ull); }
};

TEST(SizeContract, ContainerOfHugeChildrenUsesTheLargeHeader) {
  const Atom_Writer small("free");
  const Huge_Child huge;
  const Atom_Writer container("moov");
  // Starts as true so that the first call has to clear it, not merely leave it alone.
  bool large = true;
  EXPECT_EQ(children_atom_size(container, &large, {&small}), 16u);
  EXPECT_FALSE(large);
  // A null child counts as 0 bytes, so the total is still 8 for the header and 8 for the small
  // atom.
  EXPECT_EQ(children_atom_size(container, &large, {&small, nullptr}), 16u);
  // The huge child still has a normal header (0xFFFFFFF8); only the sum needs 64 bits.
  EXPECT_EQ(children_atom_size(container, &large, {&small, &huge}), 8u + 0xFFFFFFF8ull + 16);
  // Small and huge child together make exactly 0x100000000, and the long header of 16 bytes brings
  // the total to 0x100000010.
  EXPECT_TRUE(large);
}

}  // namespace
