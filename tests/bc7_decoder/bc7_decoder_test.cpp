// The test decoder against blocks written bit by bit from the format's field order, so that the
// decoder that judges the encoder is itself checked apart from it.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/bc7_decoder/bc7_decoder.h"

namespace {

struct Bits {
  uint8_t b[16] = {};
  int pos = 0;
  Bits& put(uint32_t v, int n) {
    for (int i = 0; i < n; ++i, ++pos) b[pos >> 3] |= ((v >> i) & 1) << (pos & 7);
    return *this;
  }
};

TEST(Bc7Decoder, ReservedModeIsTransparentBlack) {
  uint8_t block[16] = {};
  block[1] = 0xFF;
  uint8_t px[64];
  std::memset(px, 0x55, 64);
  EXPECT_EQ(bc7test::decode_bc7_block(block, px), -1);
  for (uint8_t v : px) EXPECT_EQ(v, 0);
}

// Mode 6: endpoints 7 bits + p-bit, 4-bit indices (anchor 3 bits).
TEST(Bc7Decoder, Mode6EndpointsPbitsAndWeights) {
  Bits w;
  w.put(1 << 6, 7);
  const int e0[4] = {10, 20, 30, 127}, e1[4] = {100, 50, 0, 64};
  for (int c = 0; c < 4; ++c) w.put(e0[c], 7).put(e1[c], 7);
  w.put(1, 1).put(0, 1);                       // p-bits of endpoints 0 and 1
  for (int i = 0; i < 16; ++i) w.put(i == 0 ? 0 : i, i == 0 ? 3 : 4);
  ASSERT_EQ(w.pos, 128);
  uint8_t px[64];
  ASSERT_EQ(bc7test::decode_bc7_block(w.b, px), 6);
  static const int kW4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 4; ++c) {
      const int a = e0[c] << 1 | 1, b = e1[c] << 1;  // 8 bits with the p-bit: no expansion
      EXPECT_EQ(px[4 * i + c], ((64 - kW4[i]) * a + kW4[i] * b + 32) >> 6) << i << "/" << c;
    }
  }
}

// Mode 1: two subsets, 6-bit endpoints, one shared p-bit per subset, 3-bit indices; partition 13
// puts pixels 8 to 15 in subset 1 with its anchor at pixel 15.
TEST(Bc7Decoder, Mode1PartitionAnchorsAndSharedPbits) {
  Bits w;
  w.put(1 << 1, 2).put(13, 6);
  // R, G, B: subset 0 (e0, e1), subset 1 (e0, e1).
  for (int c = 0; c < 3; ++c) w.put(0, 6).put(63, 6).put(32, 6).put(32, 6);
  w.put(0, 1).put(1, 1);
  for (int i = 0; i < 16; ++i) w.put(i < 8 ? (i & 3) : 5, i == 0 || i == 15 ? 2 : 3);
  ASSERT_EQ(w.pos, 128);
  uint8_t px[64];
  ASSERT_EQ(bc7test::decode_bc7_block(w.b, px), 1);
  static const int kW3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
  auto ex = [](int v7) { return (v7 << 1) | (v7 >> 6); };  // 6 bits + p-bit = 7, expanded
  for (int i = 0; i < 16; ++i) {
    const int idx = i < 8 ? (i & 3) : 5;
    // Pixel 15 is the anchor of subset 1: its stored 2 bits carry 5 & 3 = 1.
    const int used = i == 15 ? 1 : idx;
    const int a = i < 8 ? ex(0 << 1 | 0) : ex(32 << 1 | 1);
    const int b = i < 8 ? ex(63 << 1 | 0) : ex(32 << 1 | 1);
    const int v = ((64 - kW3[used]) * a + kW3[used] * b + 32) >> 6;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(px[4 * i + c], v) << i;
    EXPECT_EQ(px[4 * i + 3], 255);
  }
}

// Mode 4: rotation, index selection, 5-bit colour and 6-bit alpha, 2- and 3-bit index sets.
TEST(Bc7Decoder, Mode4RotationAndIndexSelection) {
  for (int rotation = 0; rotation < 4; ++rotation) {
    for (int sel = 0; sel < 2; ++sel) {
      Bits w;
      w.put(1 << 4, 5).put(rotation, 2).put(sel, 1);
      for (int c = 0; c < 3; ++c) w.put(0, 5).put(31, 5);
      w.put(63, 6).put(0, 6);
      for (int i = 0; i < 16; ++i) w.put(i == 0 ? 1 : 3, i == 0 ? 1 : 2);  // 2-bit set
      for (int i = 0; i < 16; ++i) w.put(i == 0 ? 3 : 7, i == 0 ? 2 : 3);  // 3-bit set
      ASSERT_EQ(w.pos, 128);
      uint8_t px[64];
      ASSERT_EQ(bc7test::decode_bc7_block(w.b, px), 4);
      bc7test::Bc7Fields f = bc7test::read_bc7_fields(w.b);
      EXPECT_EQ(f.rotation, rotation);
      EXPECT_EQ(f.index_selection, sel);
      // Pixel 1: 2-bit index 3 (weight 64), 3-bit index 7 (weight 64): colour 255, alpha 0.
      // Pixel 0: 2-bit index 1 (21), 3-bit index 3 (27).
      const int colour0 = sel ? (27 * 255 + 32) >> 6 : (21 * 255 + 32) >> 6;
      const int alpha0 = sel ? ((64 - 21) * 255 + 32) >> 6 : ((64 - 27) * 255 + 32) >> 6;
      int want0[4] = {colour0, colour0, colour0, alpha0};
      int want1[4] = {255, 255, 255, 0};
      if (rotation) {
        std::swap(want0[rotation - 1], want0[3]);
        std::swap(want1[rotation - 1], want1[3]);
      }
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(px[c], want0[c]) << rotation << sel << c;
        EXPECT_EQ(px[4 + c], want1[c]) << rotation << sel << c;
      }
    }
  }
}

TEST(Bc7Decoder, AnchorsLieInTheirSubsets) {
  for (int subsets : {2, 3}) {
    for (int p = 0; p < 64; ++p) {
      int anchors = 0;
      bool seen[3] = {false, false, false};
      for (int i = 0; i < 16; ++i) {
        if (!bc7test::bc7_is_anchor(subsets, p, i)) continue;
        ++anchors;
        const int s = bc7test::bc7_subset_of(subsets, p, i);
        EXPECT_FALSE(seen[s]) << "two anchors in one subset, pattern " << p;
        seen[s] = true;
      }
      EXPECT_EQ(anchors, subsets) << p;
      EXPECT_EQ(bc7test::bc7_subset_of(subsets, p, 0), 0) << p;
    }
  }
}

}  // namespace
