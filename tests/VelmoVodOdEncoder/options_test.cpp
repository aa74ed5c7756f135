// The options record: its stored bytes, the copy that refuses foreign records, and the texts.
#include <cstring>

#include <gtest/gtest.h>

#include "VelmoVodOdEncoder/VelmoVodOdEncoder_options.h"

namespace {

// Filling the record with 0xAB first shows that InitOptions writes the fillers too: a byte it
// skipped would still read 0xAB and the comparison would fail.
TEST(OptionsTest, FreshRecordHasTheDefaultBytes) {
  VHE_FlatFileOutputOptions o;
  std::memset(&o, 0xAB, sizeof(o));
  InitOptions(&o);
  // Numbers are stored low byte first, so 8 chunks reads 8, 0, 0, 0. The 28 bytes listed leave the
  // last 20 of the array to zero initialisation.
  const unsigned char expected[48] = {
      'V', 'E', 'L', '!', 0, 0, 0, 0,  // magic, is_flat, filler
      0, 0, 0, 0,                      // codec HAP
      1, 1, 1, 0,                      // two reserved flags, Snappy on, filler
      8, 0, 0, 0,                      // chunks
      2, 0, 0, 0,                      // quality Normal
      0, 0, 0, 0,                      // threading Auto
  };  // the rest zero
  EXPECT_EQ(std::memcmp(&o, expected, 48), 0);
}

TEST(OptionsTest, SourceWithoutMagicIsNotCopied) {
  VHE_FlatFileOutputOptions dst, zero;
  InitOptions(&dst);
  // 33 differs from the default 8, so a copy that reset the destination to defaults before
  // refusing would be caught as well as one that wrote zeros.
  dst.chunks_count = 33;
  std::memset(&zero, 0, sizeof(zero));
  VHE_FlatFileOutputOptions before = dst;
  testing::internal::CaptureStdout();
  CopyOptions(&dst, &zero);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERR Not VHE Options\n");
  EXPECT_EQ(std::memcmp(&dst, &before, 48), 0);
}

TEST(OptionsTest, FlattenedRecordCopiesEveryFieldWithFlagsReducedAndFillersKept) {
  VHE_FlatFileOutputOptions src;
  InitOptions(&src);
  src.codec = DialogCodec_HAP_R;
  src.reserved_flag_12 = 0xFE;  // bit 0 clear: becomes 0
  src.reserved_flag_13 = 3;
  src.use_snappy = 0x81;
  // The copy does not check ranges: -7 has to arrive as -7, and a usable chunk count is worked out
  // only when a render starts.
  src.chunks_count = -7;
  src.lossy_quality = 3;
  src.frame_threading_mode = 2;
  src.reserved_28 = 0xDEADBEEF;
  src.reserved_flag_32 = 0x55;
  src.reserved_36 = 36;
  src.reserved_40 = 40;
  src.output_flags = VHE_OutputFlag_TIMECODE_TRACK | VHE_OutputFlag_NON_DROP_FRAME;
  // The source fillers get nonzero bytes while InitOptions leaves those of the destination zero,
  // so zeros after the copy show that the fillers were not carried over.
  std::memset(src.filler_5, 0x11, 3);
  src.filler_15 = 0x22;
  std::memset(src.filler_33, 0x33, 3);
  FlattenOptions(&src);

  VHE_FlatFileOutputOptions dst;
  InitOptions(&dst);
  CopyOptions(&dst, &src);
  // The flat mark travels with the fields, so whoever receives a copy has to call InflateOptions
  // before the record reads as a live one.
  EXPECT_EQ(dst.is_flat, 1);
  InflateOptions(&dst);
  EXPECT_EQ(dst.is_flat, 0);
  EXPECT_EQ(dst.codec, DialogCodec_HAP_R);
  EXPECT_EQ(dst.reserved_flag_12, 0);
  EXPECT_EQ(dst.reserved_flag_13, 1);
  EXPECT_EQ(dst.use_snappy, 1);
  EXPECT_EQ(dst.chunks_count, -7);
  EXPECT_EQ(dst.lossy_quality, 3);
  EXPECT_EQ(dst.frame_threading_mode, 2);
  EXPECT_EQ(dst.reserved_28, 0xDEADBEEFu);
  EXPECT_EQ(dst.reserved_flag_32, 1);
  EXPECT_EQ(dst.reserved_36, 36u);
  EXPECT_EQ(dst.reserved_40, 40u);
  EXPECT_EQ(dst.output_flags, 6u);
  const unsigned char zeros[3] = {0, 0, 0};
  EXPECT_EQ(std::memcmp(dst.filler_5, zeros, 3), 0);
  EXPECT_EQ(dst.filler_15, 0);
  EXPECT_EQ(std::memcmp(dst.filler_33, zeros, 3), 0);
  EXPECT_EQ(std::memcmp(dst.magic, "VEL!", 4), 0);
}

TEST(OptionsTest, Texts) {
  // 0 and 4 lie just outside the range of 1 to 3 and give an empty text rather than a null
  // pointer, which EXPECT_STREQ tells apart.
  const struct { int q; const char* text; } qualities[] = {{0, ""}, {1, "Fast"}, {2, "Normal"}, {3, "Slow"}, {4, ""}};
  for (const auto& c : qualities) EXPECT_STREQ(lossy_qual_to_str_ui(c.q), c.text) << c.q;
  const struct { int codec; const char* text; } codecs[] = {
      {0, "Mov HAP"}, {1, "Mov HAPA"}, {2, "Mov HAPQ"}, {3, "Mov HAPQA"}, {4, "Mov HAPAlpha Only"},
      {5, "Mov HAP R"}, {6, "Invalid codec"}, {7, "Invalid codec"}, {-1, "Invalid codec"}};
  for (const auto& c : codecs) EXPECT_STREQ(codec_enum_to_str_ui(static_cast<DialogCodec>(c.codec)), c.text) << c.codec;
}

}  // namespace
