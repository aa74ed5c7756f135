/*
 * Compares sample description entries for video, sound and timecode, byte for byte, with
 * expectations built by hand. Helper functions assemble the expected big-endian layouts, and
 * table-driven cases feed the same parameters to the writer and to the helper. Refused parameters
 * are checked through the error text, and for video codecs also through what is printed to stdout.
 * Sound is split between a version 1 and a version 2 layout, chosen by sample rate and channel
 * count.
 */
#include <cstring>
#include <functional>

#include "tests/utils/VIDEO/atom_test_util.h"
#include "utils/VIDEO/mov_atoms_sample_table.h"
#include "utils/VIDEO/mov_sample_description.h"

namespace {

// Copies the bit pattern of the double into an integer, so the builder can write the sample rate
// as a 64-bit float field. memcpy avoids the undefined behaviour of reading a double through an
// integer pointer.
uint64_t double_bits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Builds the fixed 32-byte name field: a length byte, the characters, then zero padding. "Hap"
// becomes 3, H, a, p and 28 zeros. The name may have at most 31 characters, or the copy would run
// past the buffer.
Bytes compressor_name(const std::string& name) {
  Bytes b(32, 0);
  b[0] = uint8_t(name.size());
  std::memcpy(b.data() + 1, name.data(), name.size());
  return b;
}

TEST(VideoSampleEntry, HapEntryWithExtensionAtoms) {
  const std::vector<Atom_Writer> ext = {FIEL_Writer(MOV_INTERLACE_PROGRESSIVE), GAMA_Writer(2, 0x3333),
                                        PASP_Writer(1920, 1440)};
  const SampleDescription_Video entry(1440, 1080, 24, "Hap1", ext);
  // The entry size is 90 + 10 + 12 + 16 = 128. The 90 covers 86 bytes of fixed fields and the four
  // zero bytes that close the entry after the extensions, which must appear in the order they were
  // passed in.
  const Bytes expected = ByteBuilder()
                             .u32(90 + 10 + 12 + 16).str("Hap1")
                             .zeros(6).u16(1)
                             .u16(1).u16(1).str("VDVX").u32(0).u32(0x400)
                             .u16(1440).u16(1080).u32(0x00480000).u32(0x00480000).u32(0).u16(1)
                             .append(compressor_name("Hap"))
                             .u16(24).u16(0xFFFF)
                             .u32(10).str("fiel").u8(1).u8(0)
                             .u32(12).str("gama").u16(2).u16(0x3333)
                             .u32(16).str("pasp").u32(1920).u32(1440)
                             .u32(0);
  EXPECT_EQ(serialise(entry), expected);

  // The wrapper adds 16 bytes before the entry: size, type, version with flags, and an entry count
  // of 1. The whole atom is therefore 144 bytes.
  const STSD_Writer stsd(entry);
  EXPECT_EQ(serialise(stsd), Bytes(ByteBuilder().u32(16 + 128).str("stsd").u32(0).u32(1).append(expected)));
}

// The two depth columns separate three behaviours. Hap5 and HapM write 32 even when 24 is passed,
// codes such as Hap7 and ap4h keep the depth passed in, and those with 24 in both columns ignore a
// request for 32.
TEST(VideoSampleEntry, VendorNameAndDepthPerCodec) {
  struct Case {
    const char* code;
    uint16_t version, revision;
    const char* vendor;
    uint32_t temporal, spatial;
    const char* name;
    uint16_t depth_for_32, depth_for_24;  // depth written when 32 or 24 is passed
  } cases[] = {
      {"Hap1", 1, 1, "VDVX", 0, 0x400, "Hap", 24, 24},
      {"Hap5", 1, 1, "VDVX", 0, 0x400, "Hap Alpha", 32, 32},
      {"HapY", 1, 1, "VDVX", 0, 0x400, "Hap Q", 24, 24},
      {"HapM", 1, 1, "VDVX", 0, 0x400, "Hap Q Alpha", 32, 32},
      {"HapA", 1, 1, "VDVX", 0, 0x400, "Hap Alpha-Only", 24, 24},
      {"Hap7", 1, 1, "VDVX", 0, 0x400, "Hap R", 32, 24},
      {"apco", 0, 0, "appl", 0, 0x3FF, "Apple ProRes 422 Proxy", 24, 24},
      {"apcs", 0, 0, "appl", 0, 0x3FF, "Apple ProRes 422 LT", 24, 24},
      {"apcn", 0, 0, "appl", 0, 0x3FF, "Apple ProRes 422", 24, 24},
      {"apch", 0, 0, "appl", 0, 0x3FF, "Apple ProRes 422 HQ", 24, 24},
      {"ap4h", 0, 0, "appl", 0, 0x3FF, "Apple ProRes 4444", 32, 24},
      {"ap4x", 0, 0, "appl", 0, 0x3FF, "Apple ProRes 4444 XQ", 32, 24},
      {"2vuy", 1, 0, "appl", 0, 0x400, "Uncompressed YUV 8 bit 4:2:2", 24, 24},
      {"v210", 1, 0, "appl", 0, 0x400, "Uncompressed YUV 10 bit 4:2:2", 24, 24},
      {"jpeg", 1, 1, "appl", 0, 0x3EB, "Photo - JPEG", 24, 24},
      {"nclc", 0, 0, "FFMP", 0x200, 0x200, "NotchLC", 32, 24},
      {"DXD3", 0, 0, "FFMP", 0x200, 0x200, "", 32, 24},
  };
  for (const Case& c : cases) {
    for (uint8_t depth : {uint8_t(32), uint8_t(24)}) {
      const Bytes all = serialise(SampleDescription_Video(64, 32, depth, c.code, {}));
      // With no extensions the size must be exactly 90. The fatal assertion ends the test here on
      // a mismatch, before the fixed slices below could reach past the end of a shorter buffer.
      ASSERT_EQ(all.size(), 90u) << c.code;
      EXPECT_EQ(std::string(all.begin() + 4, all.begin() + 8), c.code);
      // These 16 bytes follow the 8-byte atom header, six reserved bytes and the data reference
      // index, hence the slice from 16 to 32. Width, height, resolution and frame count then fill
      // the bytes up to the name at 50.
      const Bytes vendor_block = ByteBuilder().u16(c.version).u16(c.revision).str(c.vendor).u32(c.temporal).u32(c.spatial);
      EXPECT_EQ(Bytes(all.begin() + 16, all.begin() + 32), vendor_block) << c.code;
      EXPECT_EQ(Bytes(all.begin() + 50, all.begin() + 82), compressor_name(c.name)) << c.code;
      // The depth is stored big-endian, so bytes 0 and 24 give 0 << 8 | 24 = 24.
      const uint16_t written = uint16_t(all[82] << 8 | all[83]);
      EXPECT_EQ(written, depth == 32 ? c.depth_for_32 : c.depth_for_24) << c.code;
    }
  }
}

// Two different refusals are covered: avc1 and apcq fail with the vendor message, while the other
// codes fail with the compressor name message. Comparing both the error text and the printed line
// tells the two apart.
TEST(VideoSampleEntry, UnsupportedCodecs) {
  struct Case {
    const char* code;
    const char* text;
    const char* printed;
  } cases[] = {
      {"avc1", "Sample description, codec unsupported", "Sample Description Video Codec unsupported for vendor : avc1\n"},
      {"apcq", "Sample description, codec unsupported", "Sample Description Video Codec unsupported for vendor : apcq\n"},
      {"apcx", "codec video unsupported", "Codec unsupported for compressor name : apcx\n"},
      {"ap4o", "codec video unsupported", "Codec unsupported for compressor name : ap4o\n"},
      {"ap4s", "codec video unsupported", "Codec unsupported for compressor name : ap4s\n"},
      {"ap4n", "codec video unsupported", "Codec unsupported for compressor name : ap4n\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    // Capture starts before the constructor runs and is read after it for each case, so the
    // printed line belongs to this code alone.
    EXPECT_EQ(error_text([&] { SampleDescription_Video(16, 16, 24, c.code, {}); }), c.text);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
  }
}

// Expected version 1 payload without the 8-byte atom header. The sample size field is 16 for
// widths above 16 too; the true width shows in the byte counts, so 24-bit stereo ends with 1, 3,
// 6, 2. The rate is 16.16 fixed point, which limits it to 65535 Hz: 48000 << 16 still fits in 32
// bits, 96000 would not.
Bytes version_1_sound(uint16_t channels, uint16_t bits, uint32_t rate) {
  const bool eight = bits == 8;
  return ByteBuilder()
      .zeros(6).u16(1)
      .u16(1).u16(0).u32(0)
      .u16(channels).u16(eight ? 8 : 16).u16(0xFFFF).u16(0).u32(rate << 16)
      .u32(1).u32(bits / 8).u32(bits / 8 * channels).u32(eight ? 1 : 2);
}

// The size 38 is the 8-byte header plus frma (12), enda (10) and the 8-byte terminator with a zero
// type. An enda value of 1 marks the samples as little-endian.
Bytes wave_atom(const char* type) {
  return ByteBuilder().u32(38).str("wave").u32(12).str("frma").str(type).u32(10).str("enda").u16(1).u32(8).u32(0);
}

// The float flag changes the type only at 32 bits here: 8, 16 and 24-bit rows marked as float
// still expect the integer codes, and the 64-bit row is float.
TEST(SoundSampleEntry, Version1Entries) {
  struct Case {
    uint16_t bits;
    bool is_float;
    uint16_t channels;
    uint32_t rate;
    const char* type;
  } cases[] = {
      {8, false, 1, 44100, "raw "},  {8, true, 2, 48000, "raw "},   {16, false, 2, 48000, "sowt"},
      {16, true, 1, 22050, "sowt"},  {24, false, 2, 48000, "in24"}, {24, true, 2, 48000, "in24"},
      {32, false, 2, 48000, "in32"}, {32, true, 2, 44100, "fl32"},  {64, true, 1, 48000, "fl64"},
  };
  for (const Case& c : cases) {
    const SampleDescription_Audio entry(c.bits, c.rate, c.channels, c.is_float, 0);
    ByteBuilder expected;
    expected.append(version_1_sound(c.channels, c.bits, c.rate));
    // Widths above 16 bits carry the wave extension, which is why the total grows from 52 to 52 +
    // 38 = 90 bytes in the size checks below.
    if (c.bits > 16) expected.append(wave_atom(c.type));
    EXPECT_EQ(std::string(entry.type()), c.type) << c.bits;
    EXPECT_EQ(payload_of(entry), expected.bytes) << c.type << " " << c.bits;
  }
  EXPECT_EQ(serialise(SampleDescription_Audio(16, 48000, 2, false, 0)).size(), 52u);
  EXPECT_EQ(serialise(SampleDescription_Audio(24, 48000, 2, false, 0)).size(), 90u);
}

// Expected version 2 payload. The values 3, 16, 0xFFFE, 0 and 0x00010000 stay the same whatever
// the format; the real rate, channel count and width follow in wider fields. The 72 counts the
// entry with its atom header but without the channel layout. That layout takes 24 bytes plus 20
// per channel, a label and 16 zero bytes each, so six channels give 144.
Bytes version_2_sound(uint16_t channels, uint32_t bits, uint32_t flags, double rate,
                      const std::vector<uint32_t>& labels) {
  ByteBuilder b;
  b.zeros(6).u16(1)
      .u16(2).u16(0).u32(0)
      .u16(3).u16(16).u16(0xFFFE).u16(0).u32(0x00010000).u32(72)
      .u64(double_bits(rate)).u32(channels).u32(0x7F000000).u32(bits).u32(flags)
      .u32(bits / 8 * channels).u32(1)
      .u32(24 + 20 * channels).str("chan").u32(0).u32(0).u32(0).u32(channels);
  for (uint32_t label : labels) b.u32(label).zeros(16);
  return b;
}

// The rows use 96 kHz or more than two channels, and the type is then lpcm whatever the width.
// Flags combine float (1), signed integer (4) and packed (8), so 0xC is packed signed integer and
// 0x9 packed float. The mapping reorders labels for six channels only: mapping 2 moves 5 and 6
// ahead of 3 and 4, while the eight-channel row with mapping 3 stays in order. Three and five
// channels get unknown labels.
TEST(SoundSampleEntry, Version2EntriesAndChannelLayouts) {
  const uint32_t unknown = 0xFFFFFFFFu;
  struct Case {
    uint16_t bits;
    bool is_float;
    uint16_t channels;
    uint32_t rate;
    VAudioMapping mapping;
    uint32_t flags;
    std::vector<uint32_t> labels;
  } cases[] = {
      {16, false, 2, 96000, 0, 0xC, {1, 2}},
      {16, false, 1, 96000, 0, 0xC, {42}},
      {8, false, 2, 96000, 0, 0x8, {1, 2}},  // unsigned 8-bit: packed only
      {24, false, 3, 48000, 0, 0xC, {unknown, unknown, unknown}},
      {32, false, 6, 48000, 0, 0xC, {1, 2, 3, 4, 5, 6}},
      {32, true, 6, 48000, 1, 0x9, {1, 2, 3, 4, 5, 6}},
      {32, true, 6, 48000, 2, 0x9, {1, 2, 5, 6, 3, 4}},
      {64, true, 6, 48000, 3, 0x9, {1, 3, 2, 5, 6, 4}},
      {16, false, 8, 48000, 3, 0xC, {1, 2, 3, 4, 5, 6, 33, 34}},
      {16, false, 5, 44100, 2, 0xC, {unknown, unknown, unknown, unknown, unknown}},
  };
  for (const Case& c : cases) {
    const SampleDescription_Audio entry(c.bits, c.rate, c.channels, c.is_float, c.mapping);
    EXPECT_EQ(std::string(entry.type()), "lpcm");
    EXPECT_EQ(payload_of(entry), version_2_sound(c.channels, c.bits, c.flags, c.rate, c.labels))
        << c.channels << " channels, " << c.bits << " bits, mapping " << c.mapping;
  }
  // Stereo 16-bit at 96 kHz: 72 bytes of entry, then a 64-byte channel layout.
  EXPECT_EQ(serialise(SampleDescription_Audio(16, 96000, 2, false, 0)).size(), 136u);
}

// The rows also fix the order of the checks: with channels and rate both zero, the channel message
// wins. The same width can fail differently by layout: 12 bits gives the plain message for stereo
// at 48 kHz and the Integer one for six channels. 16-bit float is accepted at 48 kHz stereo, where
// the flag is ignored, but refused at 96 kHz.
TEST(SoundSampleEntry, Refusals) {
  struct Case {
    uint16_t bits;
    uint32_t rate;
    uint16_t channels;
    bool is_float;
    const char* text;
  } cases[] = {
      {16, 48000, 0, false, "nb channnel audio 0 invalid"},
      {16, 0, 0, false, "nb channnel audio 0 invalid"},
      {16, 0, 2, false, "frequency audio 0 invalid"},
      {12, 48000, 2, false, "Quantif audio inconnue STSD"},
      {64, 48000, 2, false, "Quantif audio inconnue STSD"},
      {16, 48000, 2, true, "<no error>"},
      {64, 96000, 2, false, "Quantif audio inconnue STSD Integer"},
      {12, 48000, 6, false, "Quantif audio inconnue STSD Integer"},
      {16, 96000, 2, true, "Quantif audio inconnue STSD Float"},
      {24, 48000, 6, true, "Quantif audio inconnue STSD Float"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_text([&] { SampleDescription_Audio(c.bits, c.rate, c.channels, c.is_float, 0); }), c.text)
        << c.bits << " bits, " << c.rate << " Hz, " << c.channels << " channels";
  }
}

// NTSC rates are expected as a time scale of 2997 with a matching frame duration, so 24000/1001
// becomes 2997 / 125 = 23.976. The frame count is the rate rounded up, 24 in that case. The
// drop-frame flag is written only for 30000/1001 and 60000/1001; asking for it at 25 or 24000/1001
// leaves it 0.
TEST(TimecodeSampleEntry, RatesAndDropFrame) {
  struct Case {
    VRational rate;
    bool drop_frame;
    uint32_t flags, time_scale, frame_duration;
    uint8_t frames;
  } cases[] = {
      {{25, 1}, true, 0, 25, 1, 25},
      {{1, 1}, false, 0, 1, 1, 1},
      {{255, 1}, false, 0, 255, 1, 255},
      {{24000, 1001}, true, 0, 2997, 125, 24},
      {{30000, 1001}, true, 1, 2997, 100, 30},
      {{30000, 1001}, false, 0, 2997, 100, 30},
      {{60000, 1001}, true, 1, 2997, 50, 60},
  };
  for (const Case& c : cases) {
    const SampleDescription_Timecode entry(&c.rate, c.drop_frame);
    const Bytes expected = ByteBuilder()
                               .u32(34).str("tmcd").zeros(6).u16(1)
                               .u32(0).u32(c.flags).u32(c.time_scale).u32(c.frame_duration)
                               .u8(c.frames).u8(0);
    EXPECT_EQ(serialise(entry), expected) << c.rate.num << "/" << c.rate.den;
  }
  // The frame count is a single byte, so 255 is the highest whole rate and 256 is refused.
  // Fractions are not reduced first: 48000/2002 equals 24000/1001 and 30000/1000 equals 30, yet
  // both must fail.
  for (VRational refused : {VRational{256, 1}, VRational{0, 1}, VRational{25, 2}, VRational{48000, 2002},
                            VRational{30000, 1000}}) {
    EXPECT_EQ(error_text([&] { SampleDescription_Timecode(&refused, false); }),
              "FPS not supported for TC sample description")
        << refused.num << "/" << refused.den;
  }
}

}  // namespace
