// Y half of scaled YCoCg-DXT5 blocks: every code picks the nearest of the eight levels (values on
// a threshold the lower one), the bit layout across the two words, the inset ends of quality 1
// and the choice between plain and inset ends of qualities 2 and 3.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/dxtenc/blocks/ycocg_test_util.h"

namespace {

// The level (0 = lower end .. 7 = upper end) that a code of the DXT5 eight-level scheme selects.
int level_of_code(int code) { return code == 0 ? 7 : (code == 1 ? 0 : 8 - code); }

uint64_t y_field(const uint32_t* words) { return (uint64_t(words[1]) << 32 | words[0]) >> 16; }

TEST(YcocgY, CodesPickTheNearestLevel) {
  blocktest::SplitMix64 rng{5};
  for (int n = 0; n < 5000; ++n) {
    float a = float(rng.below(1 << 20)) / float(1 << 20), b = float(rng.below(1 << 20)) / float(1 << 20);
    if (a > b) std::swap(a, b);
    if (a == b) continue;
    float y[16];
    for (float& v : y) v = a - 0.05f + (b - a + 0.1f) * float(rng.below(1 << 16)) / float(1 << 16);
    const float ends[2] = {a, b};
    uint32_t words[2] = {0xFFFFu, 0};  // the bits below 16 are the caller's: kept
    emit_y_indices(y, ends, words);
    ASSERT_EQ(words[0] & 0xFFFFu, 0xFFFFu);
    const uint64_t field = y_field(words);
    for (int i = 0; i < 16; ++i) {
      const int level = level_of_code(int(field >> (3 * i)) & 7);
      const double got = std::fabs(y[i] - (a + (b - double(a)) * level / 7));
      for (int l = 0; l < 8; ++l) {
        ASSERT_LE(got, std::fabs(y[i] - (a + (b - double(a)) * l / 7)) + 1e-6)
            << "value " << y[i] << " ends " << a << " " << b << " level " << level;
      }
    }
  }
}

// A value on a threshold takes the level on the lower side; just above it, the next one.
TEST(YcocgY, ValueOnAThresholdGoesLow) {
  const float a = 0.0f, b = 1.0f, d = (b - a) / 14.0f;
  const float t0 = a + d;
  const float t3 = std::fma(std::fma(3.0f, b, 4.0f * a), 1.0f / 7.0f, d);
  float y[16];
  for (float& v : y) v = t0;
  y[1] = std::nextafter(t0, 1.0f);
  y[2] = t3;
  y[3] = std::nextafter(t3, 1.0f);
  const float ends[2] = {a, b};
  uint32_t words[2] = {0, 0};
  emit_y_indices(y, ends, words);
  const uint64_t field = y_field(words);
  auto level = [&](int i) { return level_of_code(int(field >> (3 * i)) & 7); };
  EXPECT_EQ(level(0), 0);
  EXPECT_EQ(level(1), 1);
  EXPECT_EQ(level(2), 3);
  EXPECT_EQ(level(3), 4);
}

// Pixel 5 straddles the two words: its lowest bit ends word 0, its upper bits start word 1.
TEST(YcocgY, CodeOfPixelFiveSplitsAcrossTheWords) {
  float y[16];
  for (float& v : y) v = 0.0f;
  y[5] = 0.5f;  // level 3 or 4: code 5 or 4
  const float ends[2] = {0.0f, 1.0f};
  uint32_t words[2] = {0, 0};
  emit_y_indices(y, ends, words);
  const int code = int(words[0] >> 31) | int(words[1] & 3) << 1;
  EXPECT_TRUE(code == 4 || code == 5) << code;
  for (int i = 0; i < 16; ++i) {
    if (i != 5) {
      EXPECT_EQ(int(y_field(words) >> (3 * i)) & 7, 1) << i;  // the lower end
    }
  }
  EXPECT_EQ(words[0] & 0x7FFF0000u, 0x12490000u);  // pixels 0 to 4: code 1
}

YCoCgBlock record_with(std::initializer_list<float> values) {
  YCoCgBlock rec;
  std::memset(&rec, 0, sizeof rec);
  int i = 0;
  for (float v : values) rec.y[i++] = v;
  for (; i < 16; ++i) rec.y[i] = i > 0 ? rec.y[i - 1] : 0.0f;
  rec.y_min = rec.y_max = rec.y[0];
  for (float v : rec.y) {
    rec.y_min = std::fmin(rec.y_min, v);
    rec.y_max = std::fmax(rec.y_max, v);
  }
  return rec;
}

TEST(YcocgY, FastLevelInsetEnds) {
  const struct {
    float lo, hi;
    uint8_t byte0, byte1;
  } table[] = {
      {0.0f, 1.0f, 248, 7},                        // inset 1/32 - 1/510
      {128.0f / 255, 129.0f / 255, 129, 128},      // a small range: the negative inset widens it
      {0.0f, 1.0f / 255, 1, 0},                    // widened ends clamped at 0
      {254.0f / 255, 1.0f, 255, 254},              // and at 1
  };
  for (const auto& t : table) {
    YCoCgBlock rec = record_with({t.lo, t.hi, t.lo, t.hi});
    uint8_t out[8];
    comp_y_c(out, rec.y);
    EXPECT_EQ(out[0], t.byte0) << t.lo << " " << t.hi;
    EXPECT_EQ(out[1], t.byte1) << t.lo << " " << t.hi;
    EXPECT_GE(rec.y_min, 0.0f);
    EXPECT_LE(rec.y_max, 1.0f);
    // The record keeps the ends the bytes came from.
    EXPECT_EQ(out[0], uint8_t(std::lround(rec.y_max * 255.0f)));
    EXPECT_EQ(out[1], uint8_t(std::lround(rec.y_min * 255.0f)));
  }
}

// Decoding what either Y encoder wrote gives every value back within the level spacing.
TEST(YcocgY, DecodedValuesStayWithinAStep) {
  blocktest::SplitMix64 rng{8};
  for (auto encode : {comp_y_c, comp_y_hp_c}) {
    for (int n = 0; n < 3000; ++n) {
      const int lo = int(rng.below(250)), span = 1 + int(rng.below(256 - lo - 1));
      YCoCgBlock rec = record_with({});
      for (int i = 0; i < 16; ++i) rec.y[i] = float(lo + int(rng.below(span + 1))) / 255.0f;
      rec.y[0] = float(lo) / 255.0f;
      rec.y[15] = float(lo + span) / 255.0f;
      rec.y_min = rec.y[0];
      rec.y_max = rec.y[15];
      const YCoCgBlock source = rec;
      uint8_t out[8];
      encode(out, rec.y);
      ASSERT_GT(out[0], out[1]);  // the eight-level scheme
      uint8_t decoded[16];
      uncompress_dxt5_alpha_bloc(out, decoded);
      for (int i = 0; i < 16; ++i) {
        ASSERT_LE(std::fabs(decoded[i] - source.y[i] * 255.0), span / 14.0 + span / 32.0 + 1.5)
            << "pixel " << i << " span " << span;
      }
    }
  }
}

TEST(YcocgY, PlainEndsKeptOnlyWhenStrictlyBetter) {
  // Only the two extremes: the plain pair is exact, the inset pair is not.
  YCoCgBlock rec = record_with({0.0f, 1.0f, 1.0f, 0.0f});
  uint8_t out[8];
  comp_y_hp_c(out, rec.y);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(rec.y_min, 0.0f);
  EXPECT_EQ(rec.y_max, 1.0f);
  uint8_t codes[16];
  uncompress_dxt5_alpha_indices(out, codes);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(codes[i], (i == 1 || i == 2) ? 0 : 1) << i;

  // Values spread evenly between the inset ends fit the inset pair better: it is taken and
  // written back into the record.
  YCoCgBlock spread = record_with({});
  for (int i = 0; i < 16; ++i) spread.y[i] = float(i) / 15.0f;
  spread.y_min = 0.0f;
  spread.y_max = 1.0f;
  YCoCgBlock fast = spread;
  comp_y_hp_c(out, spread.y);
  uint8_t fast_out[8];
  comp_y_c(fast_out, fast.y);
  EXPECT_EQ(std::memcmp(out, fast_out, 8), 0);
  EXPECT_EQ(spread.y_min, fast.y_min);
  EXPECT_EQ(spread.y_max, fast.y_max);
}

}  // namespace
