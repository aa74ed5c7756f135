// Slot 5 conversions: exact values of pure colours, the 8-bit formulas on random blocks, the
// black flag, 16-bit inputs (full scale, above it, odd strides) and the variants nothing installs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/dxtenc/blocks/ycocg_test_util.h"

namespace {

using blocktest::Argb8Block;

// One 16-bit block (little-endian A, R, G, B words), rows `stride` bytes apart.
struct Argb15Block {
  std::vector<uint8_t> bytes;
  int64_t stride;
  explicit Argb15Block(int64_t s = 32) : bytes(4 * (s < 0 ? -s : s) + 64, 0), stride(s) {}
  uint8_t* row(int r) {
    int64_t step = stride / 2 * 2;
    return bytes.data() + (step < 0 ? -3 * step : 0) + r * step;
  }
  void set(int p, uint16_t a, uint16_t r, uint16_t g, uint16_t b) {
    uint8_t* px = row(p / 4) + 8 * (p % 4);
    const uint16_t v[4] = {a, r, g, b};
    for (int i = 0; i < 4; ++i) {
      px[2 * i] = uint8_t(v[i]);
      px[2 * i + 1] = uint8_t(v[i] >> 8);
    }
  }
  YCoCgBlock convert(int64_t* black = nullptr) {
    YCoCgBlock rec;
    std::memset(&rec, 0, sizeof rec);
    int64_t flag = -1;
    argb15_1_le_to_ycocg_4x4_c(rec.y, row(0), stride, black ? black : &flag);
    return rec;
  }
};

float unit(double v) { return float(v) / 255.0f; }  // v is exact in single precision

TEST(YcocgConvert, PureColours) {
  const struct {
    int r, g, b;
    double y, co, cg;  // on the 8-bit scale
  } table[] = {
      {255, 255, 255, 255, 128.5, 128.5},  // Y = 255.5 clamped
      {100, 100, 100, 100.5, 128.5, 128.5},
      {0, 0, 1, 0.75, 128.0, 128.25},
      {255, 0, 0, 64.25, 255, 64.75},  // Co = 256 clamped
      {0, 0, 255, 64.25, 1, 64.75},
      {0, 255, 0, 128, 128.5, 255},  // Cg = 256 clamped
  };
  for (const auto& t : table) {
    SCOPED_TRACE(testing::Message() << t.r << "," << t.g << "," << t.b);
    Argb8Block block;
    Argb15Block wide;
    auto to15 = [](int v) { return uint16_t(v == 255 ? 32768 : v * 128); };
    for (int p = 0; p < 16; ++p) {
      block.set(p, uint8_t(p * 16), uint8_t(t.r), uint8_t(t.g), uint8_t(t.b));
      wide.set(p, 7, to15(t.r), to15(t.g), to15(t.b));
    }
    const YCoCgBlock rec = ycocgtest::record_of(block);
    for (int p = 0; p < 16; ++p) {
      EXPECT_EQ(rec.y[p], unit(t.y));
      EXPECT_EQ(rec.co[p], unit(t.co));
      EXPECT_EQ(rec.cg[p], unit(t.cg));
    }
    EXPECT_EQ(rec.y_min, rec.y_max);
    EXPECT_EQ(rec.co_min, unit(t.co));
    EXPECT_EQ(rec.cg_max, unit(t.cg));
    if (t.r % 255 == 0 && t.g % 255 == 0 && t.b % 255 == 0) {
      // 32768 converts exactly like 255: the whole record is the same.
      const YCoCgBlock rec16 = wide.convert();
      EXPECT_EQ(std::memcmp(rec16.y, rec.y, 18 * 4), 0);
      EXPECT_EQ(std::memcmp(rec16.co, rec.co, 36 * 4), 0);
    }
  }
}

// Every 8-bit value is exact before the division: Y = min((R + 2G + B + 2) / 4, 255) / 255 and
// the same for Co and Cg, each rounded once.
TEST(YcocgConvert, RandomBlocksFollowTheFormulas) {
  blocktest::SplitMix64 rng{11};
  for (int n = 0; n < 2000; ++n) {
    Argb8Block block;
    for (int p = 0; p < 16; ++p) block.set(p, rng.byte(), rng.byte(), rng.byte(), rng.byte());
    const YCoCgBlock rec = ycocgtest::record_of(block);
    float lo[3] = {2, 2, 2}, hi[3] = {-1, -1, -1};
    for (int p = 0; p < 16; ++p) {
      const double r = block.ch(p, 0), g = block.ch(p, 1), b = block.ch(p, 2);
      const float want[3] = {unit(std::min((r + 2 * g + b + 2) / 4, 255.0)),
                             unit(std::min((r - b) / 2 + 128.5, 255.0)),
                             unit(std::min((2 * g - r - b) / 4 + 128.5, 255.0))};
      const float got[3] = {rec.y[p], rec.co[p], rec.cg[p]};
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(got[c], want[c]) << "pixel " << p << " channel " << c;
        lo[c] = std::min(lo[c], want[c]);
        hi[c] = std::max(hi[c], want[c]);
      }
    }
    ASSERT_EQ(rec.y_min, lo[0]);
    ASSERT_EQ(rec.y_max, hi[0]);
    ASSERT_EQ(rec.co_min, lo[1]);
    ASSERT_EQ(rec.cg_min, lo[2]);
    ASSERT_EQ(rec.co_max, hi[1]);
    ASSERT_EQ(rec.cg_max, hi[2]);
  }
}

TEST(YcocgConvert, BlackFlagIgnoresAlphaOnly) {
  Argb8Block block;
  for (int p = 0; p < 16; ++p) block.set(p, uint8_t(p * 17), 0, 0, 0);
  YCoCgBlock rec;
  int64_t black = 0;
  argb8_to_ycocg_4x4_c(rec.y, block.px.data(), 16, &black);
  EXPECT_EQ(black, 1);
  EXPECT_EQ(rec.y_max, unit(0.5));  // the record is filled all the same
  for (int p = 0; p < 16; ++p) {
    for (int c = 0; c < 3; ++c) {
      Argb8Block one = block;
      one.px[4 * p + 1 + c] = 1;
      argb8_to_ycocg_4x4_c(rec.y, one.px.data(), 16, &black);
      ASSERT_EQ(black, 0) << p << " " << c;
      Argb15Block wide;
      for (int q = 0; q < 16; ++q) wide.set(q, 32768, 0, 0, 0);
      uint16_t v[3] = {0, 0, 0};
      v[c] = 1;
      wide.set(p, 32768, v[0], v[1], v[2]);
      black = 7;
      wide.convert(&black);
      ASSERT_EQ(black, 0) << p << " " << c;
    }
  }
}

// Channels above 32768 are not limited one by one: only the final Y, Co and Cg are.
TEST(YcocgConvert, WideValuesAboveFullScale) {
  const struct {
    uint16_t r, g, b;
    float y, co, cg;
  } table[] = {
      {65535, 65535, 65535, 1.0f, unit(128.5), unit(128.5)},
      {65535, 0, 0, unit((65535 * (255.0f / 32768) + 2) * 0.25f), 1.0f,
       unit((2.0f - 65535 * (255.0f / 32768)) * 0.25f + 128.0f)},
      {0, 65535, 0, 1.0f, unit(128.5), 1.0f},  // Y = 255.5 limited to 255
      {0, 0, 65535, unit((65535 * (255.0f / 32768) + 2) * 0.25f), 0.0f,
       unit((2.0f - 65535 * (255.0f / 32768)) * 0.25f + 128.0f)},
  };
  for (const auto& t : table) {
    Argb15Block wide;
    for (int p = 0; p < 16; ++p) wide.set(p, 0, t.r, t.g, t.b);
    const YCoCgBlock rec = wide.convert();
    EXPECT_EQ(rec.y[5], t.y) << t.r << " " << t.g << " " << t.b;
    EXPECT_EQ(rec.co[5], t.co) << t.r << " " << t.g << " " << t.b;
    EXPECT_EQ(rec.cg[5], t.cg) << t.r << " " << t.g << " " << t.b;
  }
}

// Co by the rule's own arithmetic: 2R in single precision, 2R - 2B fused in double, + 2, x 0.25,
// rounded once to single, + 128, limited and divided.
float co_by_the_rule(float r, float b) {
  const double two_r = static_cast<double>(r + r);
  const double co = (std::fma(-2.0, static_cast<double>(b), two_r) + 2.0) * 0.25;
  const float v = static_cast<float>(co) + 128.0f;
  return v < 0.0f ? 0.0f : std::min(v, 255.0f) / 255.0f;
}

// Every 16-bit R (above full scale too) against B values from both ends and between.
TEST(YcocgConvert, WideCoFollowsTheDoublePrecisionRule) {
  const uint16_t bs[] = {0, 1, 127, 128, 255, 16383, 16384, 32767, 32768, 32769, 40000, 65534, 65535, 12345, 54321, 777};
  for (uint32_t r0 = 0; r0 < 65536; r0 += 16) {
    for (uint32_t shift = 0; shift < 16; ++shift) {
      Argb15Block wide;
      for (uint32_t p = 0; p < 16; ++p) wide.set(int(p), 0, uint16_t(r0 + p), 0, bs[(p + shift) % 16]);
      const YCoCgBlock rec = wide.convert();
      for (uint32_t p = 0; p < 16; ++p) {
        const float r = float(r0 + p) * (255.0f / 32768.0f), b = float(bs[(p + shift) % 16]) * (255.0f / 32768.0f);
        ASSERT_EQ(rec.co[p], co_by_the_rule(r, b)) << "R " << r0 + p << " B " << bs[(p + shift) % 16];
      }
    }
  }
}

// 16-bit rows step by the stride rounded toward zero to an even byte count, negative too.
TEST(YcocgConvert, WideRowStepIsEven) {
  for (int64_t stride : {33, -33, 40, -41}) {
    SCOPED_TRACE(stride);
    Argb15Block odd(stride), even(stride / 2 * 2);
    blocktest::SplitMix64 rng{uint64_t(stride + 100)};
    for (int p = 0; p < 16; ++p) {
      const uint16_t r = uint16_t(rng.below(32769)), g = uint16_t(rng.below(32769)), b = uint16_t(rng.below(32769));
      odd.set(p, 0, r, g, b);
      even.set(p, 0, r, g, b);
    }
    const YCoCgBlock a = odd.convert(), b = even.convert();
    EXPECT_EQ(std::memcmp(a.y, b.y, 18 * 4), 0);
    EXPECT_EQ(std::memcmp(a.co, b.co, 36 * 4), 0);
  }
}

TEST(YcocgConvert, VariantsWithoutRoundingTerms) {
  Argb8Block block;
  for (int p = 0; p < 16; ++p) block.set(p, 0, uint8_t(p == 3 ? 255 : 10), uint8_t(p == 3 ? 0 : 20), uint8_t(p == 3 ? 0 : 30));
  YCoCgBlock rec;
  int64_t black = -1;
  argb8_to_ycocg_4x4_hp_c(rec.y, block.px.data(), 16, &black);
  EXPECT_EQ(black, 0);
  EXPECT_EQ(rec.y[0], 80.0f / 1020.0f);
  EXPECT_EQ(rec.co[0], 472.0f / 1020.0f);
  EXPECT_EQ(rec.cg[0], 512.0f / 1020.0f);
  EXPECT_EQ(rec.co[3], 1022.0f / 1020.0f);  // not limited to 1
  EXPECT_EQ(rec.cg[3], 257.0f / 1020.0f);
  EXPECT_EQ(rec.co_max, 1022.0f / 1020.0f);

  Argb15Block wide(35);
  for (int p = 0; p < 16; ++p) wide.set(p, 0, 32768, 32768, p == 0 ? 0 : 32768);
  argb15_1_le_to_ycocg_4x4_hp_c(rec.y, wide.row(0), 35, &black);
  EXPECT_EQ(rec.y[1], 1.0f);
  EXPECT_EQ(rec.co[1], 0.5f);
  EXPECT_EQ(rec.y[0], 98304.0f / 131072.0f);
  EXPECT_EQ(rec.co[0], 1.0f);
  EXPECT_EQ(rec.cg[0], (32768.0f + 65536.0f) / 131072.0f);

  // Above full scale a sum can fall below 0, which gives 0.
  Argb15Block blue;
  for (int p = 0; p < 16; ++p) blue.set(p, 0, 0, 0, p == 9 ? 65535 : 0);
  argb15_1_le_to_ycocg_4x4_hp_c(rec.y, blue.row(0), 32, &black);
  EXPECT_EQ(rec.co[9], 0.0f);
  EXPECT_EQ(rec.cg[9], 1.0f / 131072.0f);
  EXPECT_EQ(rec.co[8], 0.5f);
  EXPECT_EQ(black, 0);
}

}  // namespace
