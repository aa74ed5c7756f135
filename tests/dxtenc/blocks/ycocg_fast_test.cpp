// Quality-1 scaled YCoCg-DXT5 blocks: the golden blocks, the chroma scale at its bounds, the
// diagonal selection, constant Y and constant chroma, and the planar drivers through a slot-6
// converter of the test's own.
#include <gtest/gtest.h>

#include <cmath>

#include "dxtenc/ycocg_math.h"
#include "tests/dxtenc/blocks/ycocg_test_util.h"

namespace {

using blocktest::Argb8Block;
using blocktest::bytes;
using ycocg::kHalfRange;

using ycocgtest::encode_q;

TEST(YcocgFast, BlackBlockWhateverTheAlpha) {
  blocktest::SplitMix64 rng{3};
  for (int n = 0; n < 20; ++n) {
    Argb8Block block;
    for (int p = 0; p < 16; ++p) block.set(p, n == 0 ? 0 : (n == 1 ? 255 : rng.byte()), 0, 0, 0);
    EXPECT_EQ(encode_q(1, block), bytes<16>({0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x84, 0, 0, 0, 0, 0, 0}));
  }
}

TEST(YcocgFast, UniformGrey) {
  Argb8Block block;
  for (int p = 0; p < 16; ++p) block.set_rgb(p, 128, 128, 128);
  // Y 128.5 rounds to 129; chroma 128.5/255 takes scale 4, both colours 0x8403, every code 0.
  EXPECT_EQ(encode_q(1, block), bytes<16>({0x81, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x84, 0x03, 0x84, 0, 0, 0, 0}));
}

// Constant Y with varying chroma: the Y byte alone, the chroma through slot 8.
TEST(YcocgFast, ConstantYVaryingChroma) {
  Argb8Block block;
  for (int p = 0; p < 16; ++p) {
    if (p % 3 == 0) block.set_rgb(p, 102, 100, 98);  // Y 100.5 as for grey 100
    else block.set_rgb(p, 100, 100, 100);
  }
  const auto out = encode_q(1, block);
  EXPECT_EQ(out[0], 101);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(out[i], 0) << i;
  YCoCgBlock rec = ycocgtest::record_of(block);
  uint8_t half[8];
  comp_cocg_c(half, rec.co);
  EXPECT_EQ(std::memcmp(out.data() + 8, half, 8), 0);
  EXPECT_NE(ycocgtest::code_word(half), 0u);
}

// The scale is chosen by the float distance of the ends to h with strict comparisons. An end
// at exactly 64/255 from h exists only below h (the float 64/255 itself) and takes the coarser
// scale; no float end lies at exactly 32/255 from h, so that bound is tested on the floats
// around it.
int scale_bits_of(float co_end) {
  YCoCgBlock rec;
  std::memset(&rec, 0, sizeof rec);
  for (int i = 0; i < 16; ++i) {
    rec.co[i] = i < 8 ? co_end : kHalfRange;
    rec.cg[i] = kHalfRange;
  }
  rec.co_min = co_end;
  rec.co_max = kHalfRange;
  rec.cg_min = rec.cg_max = kHalfRange;
  uint8_t half[8];
  comp_cocg_c(half, rec.co);
  EXPECT_EQ(ycocgtest::colour0(half) & 31, ycocgtest::colour1(half) & 31);
  return ycocgtest::colour0(half) & 31;
}

TEST(YcocgFast, ChromaScaleBounds) {
  const float at64 = ycocg::k64;  // 128/255 - 64/255 is exact in floats
  ASSERT_EQ(std::fabs(at64 - kHalfRange), ycocg::k64);
  EXPECT_EQ(scale_bits_of(at64), 0);                          // scale 1
  EXPECT_EQ(scale_bits_of(std::nextafter(at64, 1.0f)), 1);    // scale 2
  float inside = kHalfRange - ycocg::k32;
  while (std::fabs(inside - kHalfRange) >= ycocg::k32) inside = std::nextafter(inside, 1.0f);
  const float outside = std::nextafter(inside, 0.0f);
  ASSERT_GT(std::fabs(outside - kHalfRange), ycocg::k32);
  EXPECT_EQ(scale_bits_of(inside), 3);   // scale 4
  EXPECT_EQ(scale_bits_of(outside), 1);  // scale 2
}

TEST(YcocgFast, DiagonalSelection) {
  const float lo = 0.375f, hi = 0.625f;  // exactly 0.125 either side of the midpoint
  const struct {
    float co[4], cg[4];
    bool exchanged;
  } table[] = {
      {{lo, hi, lo, hi}, {lo, hi, hi, lo}, false},  // the products cancel exactly: sum 0
      {{lo, hi, lo, hi}, {hi, lo, hi, lo}, true},   // Cg falls as Co rises
      {{lo, hi, lo, hi}, {lo, hi, lo, hi}, false},
      {{lo, hi, lo, hi}, {0.5f, 0.5f, lo, hi}, false},
  };
  for (const auto& t : table) {
    float co[16], cg[16];
    for (int i = 0; i < 16; ++i) {
      co[i] = t.co[i % 4];
      cg[i] = t.cg[i % 4];
    }
    float ends[4] = {lo, lo, hi, hi};
    select_diagonal(co, cg, ends);
    EXPECT_EQ(ends[0], lo);
    EXPECT_EQ(ends[2], hi);
    EXPECT_EQ(ends[1], t.exchanged ? hi : lo);
    EXPECT_EQ(ends[3], t.exchanged ? lo : hi);
  }
}

// After an exchange colour0 carries the largest Co with the smallest Cg; each pixel decodes to
// the palette entry nearest to it.
TEST(YcocgFast, FallingChromaPairsTheEndsAcross) {
  Argb8Block block;
  for (int p = 0; p < 16; ++p) {
    const int t = p * 12;
    block.set_rgb(p, 40 + t, 120, 220 - t);  // Co rises with t, Cg stays, Y stays
  }
  // Cg falls against Co when green is taken from the Co-rising pixels.
  for (int p = 0; p < 16; ++p) block.px[4 * p + 2] = uint8_t(200 - p * 8);
  YCoCgBlock rec = ycocgtest::record_of(block);
  uint8_t half[8];
  comp_cocg_c(half, rec.co);
  const int c0 = ycocgtest::colour0(half), c1 = ycocgtest::colour1(half);
  EXPECT_GT(c0 >> 11, c1 >> 11);
  EXPECT_LT((c0 >> 5) & 63, (c1 >> 5) & 63);
  const auto out = encode_q(1, block);
  uint8_t rgb[48];
  decode_dxt5_ycocg_scaled_block(out.data(), rgb);
  double sq = 0;
  for (int p = 0; p < 16; ++p)
    for (int c = 0; c < 3; ++c) sq += std::pow(rgb[3 * p + c] - block.ch(p, c), 2);
  EXPECT_LT(std::sqrt(sq / 48), 16.0);  // four entries for a wide ramp of 16 colours
}

TEST(YcocgFast, ConstantChromaWritesOneCode) {
  blocktest::SplitMix64 rng{21};
  for (int n = 0; n < 500; ++n) {
    Argb8Block block;
    const int r = rng.byte(), g = rng.byte(), b = rng.byte();
    for (int p = 0; p < 16; ++p) {
      const int d = int(rng.below(3));  // adding the same amount to R, G, B keeps Co and Cg
      const int m = std::max(r, std::max(g, b));
      const int dd = m + d > 255 ? 0 : d;
      block.set_rgb(p, r + dd, g + dd, b + dd);
    }
    const auto out = encode_q(1, block);
    const uint32_t word = ycocgtest::code_word(out.data() + 8);
    EXPECT_EQ(word, (word & 3) * 0x55555555u) << std::hex << word;
  }
}

// The planar drivers read slot 6 with planes and strides 0 to 2, and give the packed bytes.
void planar_rgb8_to_ycocg(float* record, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                          int64_t sr, int64_t sg, int64_t sb, int64_t* black) {
  uint8_t argb[64];
  for (int i = 0; i < 16; ++i) {
    const int row = i / 4, col = i % 4;
    argb[4 * i] = 0;
    argb[4 * i + 1] = r[row * sr + col];
    argb[4 * i + 2] = g[row * sg + col];
    argb[4 * i + 3] = b[row * sb + col];
  }
  argb8_to_ycocg_4x4_c(record, argb, 16, black);
}

TEST(YcocgFast, PlanarDriversThroughSlotSix) {
  const DxtEncBlockEncoder packed[] = {compress_packed_dxt5_ycocg, compress_packed_dxt5_ycocg_norm,
                                       compress_packed_dxt5_ycocg_slow};
  const DxtEncBlockEncoder planar[] = {compress_planar_dxt5_ycocg, compress_planar_dxt5_ycocg_norm,
                                       compress_planar_dxt5_ycocg_slow};
  blocktest::SplitMix64 rng{4};
  for (int q = 1; q <= 3; ++q) {
    DxtEncDsp dsp = ycocgtest::dsp_for(uint8_t(q));
    dsp.ycocg_from_planar = planar_rgb8_to_ycocg;
    for (int n = 0; n < 200; ++n) {
      Argb8Block block;
      for (int p = 0; p < 16; ++p) block.set(p, rng.byte(), rng.byte(), rng.byte(), n % 7 == 0 ? 0 : rng.byte());
      if (n % 11 == 0)
        for (int p = 0; p < 16; ++p) block.set(p, 9, 0, 0, 0);
      const int64_t strides[4] = {5, 9, 4, 0};
      uint8_t planes_mem[3][64] = {};
      for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) planes_mem[c][(i / 4) * strides[c] + i % 4] = uint8_t(block.ch(i, c));
      const uint8_t* planes[4] = {planes_mem[0], planes_mem[1], planes_mem[2], nullptr};
      uint8_t got[16];
      planar[q - 1](dsp, got, planes, strides);
      const auto want = blocktest::encode<16>(packed[q - 1], dsp, block);
      ASSERT_EQ(std::memcmp(got, want.data(), 16), 0) << "quality " << q << " block " << n;
    }
  }
}

}  // namespace
