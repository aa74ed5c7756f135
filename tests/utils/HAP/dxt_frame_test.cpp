/*
 * Checks the size arithmetic of block-compressed textures and the ways a DXT_Frame gets its bytes.
 * Lengths are computed in 64 bits from block counts rounded up, and the set-up functions then
 * refuse what does not fit the 32-bit limit. A frame may allocate its own array, point at the
 * caller's memory or share a Buffer's array; in the last case the tests release the Buffer and not
 * the frame. Refusals are compared by their exact text.
 */
#include "utils/HAP/dxt_frame.h"

#include <gtest/gtest.h>

#include "tests/common/thrown_text.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace {

using testutil::thrown_text;

// A partly covered block counts whole: 5 x 4 takes two blocks, 16 bytes in DXT1. A zero dimension
// gives length 0.
TEST(DxtSizes, BlockCountsAndLengths) {
  struct Case { uint32_t w, h; DXT_Codec codec; uint64_t length; };
  const Case cases[] = {
      {1, 1, DXT1, 8},         {1, 1, DXT5, 16},          {5, 4, DXT1, 16},    {5, 4, RGTC1, 16},
      {5, 4, DXT5, 32},        {5, 4, BC7, 32},           {1920, 1080, DXT1, 1036800},
      {1920, 1080, DXT5, 2073600}, {0, 8, DXT1, 0},       {8, 0, BC7, 0},
      {65536, 65536, DXT5, 4294967296ull}, {0xFFFFFFFFu, 0xFFFFFFFFu, DXT1, 8ull << 60},
      // 2^60 blocks of 16 bytes is 2^64: saturated, never wrapped to 0.
      {0xFFFFFFFFu, 0xFFFFFFFFu, DXT5, UINT64_MAX}, {0xFFFFFFFDu, 0xFFFFFFFEu, BC7, UINT64_MAX},
      {0xFFFFFFFCu, 0xFFFFFFFFu, BC7, 16ull * 0x3FFFFFFFull * 0x40000000ull},
  };
  for (const Case& c : cases) EXPECT_EQ(get_dxt_data_length(c.w, c.h, c.codec), c.length) << c.w << "x" << c.h;
  EXPECT_EQ(get_dxt_block_count(1920, 1080), 480u * 270u);
  // Adding 3 before dividing by 4 would wrap in 32 bits and give 0 blocks here.
  EXPECT_EQ(get_dxt_block_count_for_dim(0xFFFFFFFFu), 0x40000000u);

  const uint32_t rounds[][2] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {4294967292u, 4294967292u}};
  for (const auto& r : rounds) EXPECT_EQ(round_dxt_dim_up(r[0]), r[1]);

  // The codec is checked even when the dimensions are zero and the length would be 0 for any
  // codec.
  EXPECT_EQ(thrown_text([] { get_dxt_data_length(0, 0, static_cast<DXT_Codec>(4)); }), "Unknown dxt codec");
}

TEST(DxtSizes, SixteenBitCountersRefuseWhatDoesNotFit) {
  EXPECT_EQ(get_dxt_horizontal_block_count(4 * 65535), 65535);
  // 65535 blocks is the most a 16-bit count holds; one pixel more starts block 65536 and must
  // throw instead of wrapping to 0.
  EXPECT_EQ(get_dxt_vertical_block_count(5), 2);
  EXPECT_THROW(get_dxt_horizontal_block_count(4 * 65535 + 1), std::runtime_error);
  EXPECT_THROW(get_dxt_vertical_block_count(0xFFFFFFFFu), std::runtime_error);
}

TEST(DxtFrame, SetUpsAndTheirRefusals) {
  DXT_Frame f;
  set_dxt_frame_initial_state(&f);
  init_dxt_frame(&f, 64, 32, BC7);
  EXPECT_EQ(f.length, 2048u);
  ASSERT_NE(f.data, nullptr);
  delete_dxt_frame(&f);
  EXPECT_EQ(f.data, nullptr);
  // The first delete nulls the pointer, so a second delete, like one on a null frame, does
  // nothing.
  delete_dxt_frame(&f);
  delete_dxt_frame(nullptr);

  // The largest accepted DXT5 texture is sized but not allocated here.
  uint8_t byte = 0;
  set_dxt_frame_from_memory(&f, &byte, 65536, 65532, DXT5);
  EXPECT_EQ(f.length, 4294705152u);
  EXPECT_EQ(thrown_text([&] { set_dxt_frame_from_memory(&f, &byte, 65536, 65536, DXT5); }),
            "Taille dxt frame > UINT32_MAX");
  EXPECT_EQ(thrown_text([&] { init_dxt_frame(&f, 65536, 65536, DXT5); }), "Taille dxt frame > UINT32_MAX");
  EXPECT_THROW(init_dxt_frame(&f, 0, 4, DXT1), std::runtime_error);
  EXPECT_EQ(thrown_text([&] { set_dxt_frame_from_memory(&f, &byte, 0xFFFFFFFFu, 0xFFFFFFFFu, BC7); }),
            "Taille dxt frame > UINT32_MAX");

  Buffer b;
  b.padding = 4;
  // 8 x 8 DXT1 is 4 blocks, 32 bytes; the padding adds to the allocated size but not to the
  // length.
  init_dxt_frame_from_buffer_obj(&f, &b, 8, 8, DXT1);
  EXPECT_EQ(f.data, b.data);
  EXPECT_EQ(b.length, 32u);
  EXPECT_EQ(b.allocated, 36u);
  delete_buffer(&b);
}

TEST(DxtFrame, SetFromBufferChecksBeforeTouchingTheRecord) {
  Buffer b;
  alloc_buffer_for_size(&b, 32);  // exactly 8 × 8 DXT1
  DXT_Frame f;
  set_dxt_frame_initial_state(&f);
  set_dxt_frame_from_buffer(&f, &b, 8, 8, DXT1);
  EXPECT_EQ(f.data, b.data);
  EXPECT_EQ(f.length, 32u);
  EXPECT_EQ(b.length, 32u);

  DXT_Frame g;
  set_dxt_frame_initial_state(&g);
  // 12 x 8 DXT1 needs 48 bytes and the buffer has 32. The odd length 7 is a marker: it must
  // survive the refusal, as must g's empty fields.
  b.length = 7;
  EXPECT_EQ(thrown_text([&] { set_dxt_frame_from_buffer(&g, &b, 12, 8, DXT1); }),
            "set_dxt_frame_from_buffer, le buffer n'est pas assez grand pour la frame dxt");
  EXPECT_EQ(g.data, nullptr);
  EXPECT_EQ(g.width, 0u);
  EXPECT_EQ(g.length, 0u);
  EXPECT_EQ(b.length, 7u);
  delete_buffer(&b);
}

TEST(DxtFrame, Dump) {
  DXT_Frame f{64, 32, nullptr, 2048, BC7};
  testing::internal::CaptureStdout();
  print_dxt_frame(&f);
  f.codec = static_cast<DXT_Codec>(9);
  print_dxt_frame(&f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Dxt Frame. Resolution : 64 x 32 ; Codec : BC7 ; Data length : 2048\n"
            "Dxt Frame. Resolution : 64 x 32 ; Codec : Codec invalide ; Data length : 2048\n");
}

}  // namespace
