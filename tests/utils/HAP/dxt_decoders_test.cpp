// Known blocks decode to known pixels; alpha palettes, index extraction and the first-block dump.
#include "utils/HAP/dxt_decoders.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Wraps one 4 x 4 block. The length of 16 covers a DXT5 block and is also given for 8-byte codecs.
// Taking the codec as an int lets a test pass a value such as 9 that the enum does not name.
DXT_Frame texture(int codec, uint8_t* data) {
  return DXT_Frame{4, 4, data, 16, static_cast<DXT_Codec>(codec)};
}

// Lays the block out low byte first: two colour words, then the index word. Pixel 0 therefore sits
// in the two lowest bits of byte 4, whatever the byte order of the host.
std::array<uint8_t, 8> colour_block(uint16_t c0, uint16_t c1, uint32_t word) {
  return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
          uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
}

// Index word giving pixel p the index p mod 4.
constexpr uint32_t kRamp = 0xE4E4E4E4u;

// pal[k] is the RGB expected for index k, after expansion to 8 bits per channel.
struct PaletteCase {
  uint16_t c0, c1;
  std::array<std::array<int, 3>, 4> pal;
};

// The order of the two words picks the palette. With c0 > c1, entries 2 and 3 are thirds, so red
// to blue gives 2 * 255 / 3 = 170. Otherwise entry 2 is the truncated midpoint, 255 / 2 = 127, and
// entry 3 is black; equal words fall on this side too.
TEST(Dxt1Decode, PaletteByWordOrder) {
  const PaletteCase cases[] = {
      {0xF800, 0x001F, {{{255, 0, 0}, {0, 0, 255}, {170, 0, 85}, {85, 0, 170}}}},
      {0x001F, 0xF800, {{{0, 0, 255}, {255, 0, 0}, {127, 0, 127}, {0, 0, 0}}}},
      {0xFFFF, 0xFFFF, {{{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {0, 0, 0}}}},
      // 5:6:5 bit replication: r5 = 1 -> 8, g6 = 1 -> 4, b5 = 16 -> 132
      {0x0830, 0x0000, {{{8, 4, 132}, {0, 0, 0}, {5, 2, 88}, {2, 1, 44}}}},
  };
  for (const auto& c : cases) {
    auto block = colour_block(c.c0, c.c1, kRamp);
    uint8_t rgb[48];
    decode_dxt1_block(block.data(), rgb);
    for (int p = 0; p < 16; ++p)
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(rgb[3 * p + ch], c.pal[p % 4][ch]) << std::hex << c.c0 << " " << c.c1 << " p" << p;
  }
}

TEST(Dxt5Decode, ColourHalfAlwaysFourColours) {
  std::array<uint8_t, 16> block{};
  block[0] = 0;
  block[1] = 255;  // six-value alpha palette
  // alpha indices: pixel p gets p mod 8
  uint64_t bits = 0;
  // Sixteen 3-bit indices fill 48 bits with pixel 0 lowest, and the next loop stores them low byte
  // first in block bytes 2 to 7.
  for (int p = 0; p < 16; ++p) bits |= uint64_t(p % 8) << (3 * p);
  for (int i = 0; i < 6; ++i) block[2 + i] = uint8_t(bits >> (8 * i));
  auto colour = colour_block(0x001F, 0xF800, kRamp);  // swapped words
  std::copy(colour.begin(), colour.end(), block.begin() + 8);
  DXT_Frame tex = texture(1, block.data());
  uint8_t argb[64];
  uncompress_dxt5_bloc(&tex, 0, argb);
  const int alpha_pal[8] = {0, 255, 51, 102, 153, 204, 0, 255};
  // In a DXT1 block these words, c0 < c1, would select the midpoint and black. Here entry 2 must
  // still be a third: red 255 / 3 = 85 and blue 2 * 255 / 3 = 170.
  const int colours[4][3] = {{0, 0, 255}, {255, 0, 0}, {85, 0, 170}, {170, 0, 85}};
  for (int p = 0; p < 16; ++p) {
    // The output puts alpha first in each pixel, so the colour channels start at offset 1.
    EXPECT_EQ(argb[4 * p], alpha_pal[p % 8]) << p;
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(argb[4 * p + 1 + ch], colours[p % 4][ch]) << p;
  }
}

// With a0 > a1, entries 2 to 7 step by sevenths: for 17 and 3, entry 2 is (6 * 17 + 3) / 7 = 15.
// Otherwise entries 2 to 5 step by fifths and the last two are fixed at 0 and 255, which also
// holds for equal ends such as 100 and 100.
TEST(AlphaDecode, Palettes) {
  struct Case {
    uint8_t a0, a1;
    std::array<int, 8> lut;
  } cases[] = {
      {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
      {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
      {100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
      {17, 3, {17, 3, 15, 13, 11, 9, 7, 5}},
  };
  for (const auto& c : cases) {
    uint8_t half[8] = {c.a0, c.a1, 0, 0, 0, 0, 0, 0}, lut[8];
    get_dxt5_alpha_lut(half, lut);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(lut[k], c.lut[k]) << int(c.a0) << "," << int(c.a1) << " k" << k;
  }
}

TEST(AlphaDecode, IndicesAcrossTheByteBoundaries) {
  // pixel p holds 7 - (p % 8): every 3-bit field straddles bytes somewhere in the 48 bits
  uint64_t bits = 0;
  for (int p = 0; p < 16; ++p) bits |= uint64_t(7 - p % 8) << (3 * p);
  // 200 > 10 gives eight distinct alphas, so a wrongly extracted index also shows up as a wrong
  // alpha.
  uint8_t half[8] = {200, 10};
  for (int i = 0; i < 6; ++i) half[2 + i] = uint8_t(bits >> (8 * i));
  uint8_t idx[16], alpha[16], lut[8];
  uncompress_dxt5_alpha_indices(half, idx);
  uncompress_dxt5_alpha_bloc(half, alpha);
  get_dxt5_alpha_lut(half, lut);
  for (int p = 0; p < 16; ++p) {
    EXPECT_EQ(idx[p], 7 - p % 8);
    EXPECT_EQ(alpha[p], lut[7 - p % 8]);
  }
}

TEST(AlphaDecode, Uniform) {
  uint8_t value = 99;
  const uint8_t flat[8] = {77, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(is_dxt5_alpha_bloc_uniform(flat, &value));
  EXPECT_EQ(value, 77);
  // indices 6 and 7 of the six-value palette: 0 and 255 everywhere, alternating
  const uint8_t mixed[8] = {0xfa, 0xff, 0x8e, 0xe3, 0x38, 0x8e, 0xe3, 0x38};
  value = 99;
  // The low three bits of 0x8e are 6, which decodes to 0, and the next three are 1, which decodes
  // to the second end, 255. The output is written even when the answer is false: it holds pixel
  // 0's alpha, 0, in place of the 99 set before.
  EXPECT_FALSE(is_dxt5_alpha_bloc_uniform(mixed, &value));
  EXPECT_EQ(value, 0);
  // distinct ends but every index 0 decodes to one value
  const uint8_t same[8] = {30, 200, 0, 0, 0, 0, 0, 0};
  // Uniformity is judged on the decoded pixels; comparing the ends 30 and 200 would give the wrong
  // answer.
  EXPECT_TRUE(is_dxt5_alpha_bloc_uniform(same, &value));
  EXPECT_EQ(value, 30);
}

TEST(Dxt1Decode, IndicesAndByteOrder) {
  auto block = colour_block(0x1234, 0xABCD, 0x1B00E4FFu);
  EXPECT_EQ(bytes_to_uint16_without_swap(block.data()), 0x1234);
  EXPECT_EQ(bytes_to_uint32_without_swap(block.data() + 4), 0x1B00E4FFu);
  uint8_t idx[16];
  EXPECT_EQ(get_dxt1_indices(block.data(), idx), 0x1B00E4FFu);
  // Each index byte covers four pixels from its low bits up: 0xFF gives 3 3 3 3, 0xE4 gives 0 1 2
  // 3, 0x00 gives zeros and 0x1B gives 3 2 1 0.
  const int expected[16] = {3, 3, 3, 3, 0, 1, 2, 3, 0, 0, 0, 0, 3, 2, 1, 0};
  for (int p = 0; p < 16; ++p) EXPECT_EQ(idx[p], expected[p]) << p;
}

std::array<uint8_t, 16> ycocg_block(int y, uint16_t c0, uint16_t c1, uint32_t word) {
  std::array<uint8_t, 16> block{};
  block[0] = uint8_t(y);  // alpha half: one value everywhere
  auto colour = colour_block(c0, c1, word);
  std::copy(colour.begin(), colour.end(), block.begin() + 8);
  return block;
}

// Expected values follow R = Y + Co - Cg, G = Y + Cg, B = Y - Co - Cg, with Co and Cg divided by
// the scale first. The first case gives 100 + 4 - 2 = 102, 100 + 2 = 102 and 100 - 4 - 2 = 94.
TEST(YCoCgDecode, Pixels) {
  // Y in alpha, Co in red, Cg in green, scale - 1 in the top five bits of blue; index 0 everywhere.
  struct Case {
    int y, co5, cg6, b5;
    std::array<int, 3> rgb;
  } cases[] = {
      {100, 16, 32, 0, {102, 102, 94}},  // Co8 132, Cg8 130, scale 1: Co 4, Cg 2
      {200, 31, 0, 0, {255, 72, 201}},   // Co 127, Cg -128: red clamps
      {10, 0, 63, 1, {0, 73, 11}},       // scale 2: Co -64, Cg 63: red clamps at 0
      {100, 15, 32, 1, {97, 101, 101}},  // scale 2: Co -5 / 2 truncates toward zero to -2
      {100, 16, 32, 31, {100, 100, 100}},  // scale 32: both terms truncate to 0
  };
  for (const auto& c : cases) {
    auto block = ycocg_block(c.y, uint16_t(c.co5 << 11 | c.cg6 << 5 | c.b5), 0, 0);
    DXT_Frame tex = texture(1, block.data());
    uint8_t rgb[48];
    uncompress_dxt5_bloc_yCoCgScale(&tex, 0, rgb);
    for (int p = 0; p < 16; ++p)
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(rgb[3 * p + ch], c.rgb[ch]) << c.y << " " << c.co5 << " p" << p;
  }
}

TEST(YCoCgDecode, NeutralChromaIsGreyAtEveryScale) {
  // Co8 = Cg8 = 128 is reached through palette index 2: red (2*123 + 140)/3, green (2*130 + 125)/3.
  for (int b5 = 0; b5 < 32; ++b5) {
    // No single end gives 128, since 5 bits jump from 123 to 132 and 6 bits from 125 to 130, hence
    // the interpolation. Both ends carry the same b5, so the interpolated blue keeps the scale
    // under test.
    auto block = ycocg_block(100, uint16_t(15 << 11 | 32 << 5 | b5), uint16_t(17 << 11 | 31 << 5 | b5), 0xAAAAAAAA);
    uint8_t argb[64], rgb[48];
    decode_dxt5_block(block.data(), argb);
    // Checks the premise first: unless both chroma channels really decode to 128, the grey result
    // below would prove nothing.
    ASSERT_EQ(argb[1], 128);
    ASSERT_EQ(argb[2], 128);
    decode_dxt5_ycocg_scaled_block(block.data(), rgb);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(rgb[i], 100) << b5;
  }
}

// One 16-byte array serves every codec. Read as DXT1, its first bytes 1, 2 form 0x0201 = 513, and
// its index bytes 0, 0, 0, 128 form 0x80000000, which the dump prints as a signed number.
TEST(FirstBlockDump, Texts) {
  uint8_t dxt5[16] = {1, 2, 3, 0, 0, 0, 0, 128, 0x00, 0xF8, 0x1F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  struct Case {
    int codec;
    std::string text;
  } cases[] = {
      {0, "DXT1 :Color 0 : 513 Color 1 :3 Index : -2147483648\n"
          "Indexs Bits : 10000000000000000000000000000000\n"},
      {1, "DXT5 : Partie 1 (Alpha) : \nAlpha 0 : 1 Alpha 1 :2\nIndexs uint8 : 3 0 0 0 0 128 \n"
          "Indexs Bits : 00000011 00000000 00000000 00000000 00000000 10000000 \n"
          "DXT5 : Partie 2 (RGB) : Color 0 : 63488 Color 1 :31 Index : -1\n"
          "Indexs Bits : 11111111111111111111111111111111\n"},
      {2, "RGTC1 : Alpha 0 : 1 Alpha 1 :2\nIndexs uint8 : 3 0 0 0 0 128 \n"
          "Indexs Bits : 00000011 00000000 00000000 00000000 00000000 10000000 \n"},
      {3, "BC7 : NOT IMP"},
      {9, "Codec Inconnu pour le print du premier bloc\n"},
  };
  for (const auto& c : cases) {
    DXT_Frame tex = texture(c.codec, dxt5);
    testing::internal::CaptureStdout();
    print_first_dxt_bloc(&tex);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text) << c.codec;
  }
}

}  // namespace
