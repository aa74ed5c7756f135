// Normal and Slow DXT1/DXT5 block encoders: the pinned channel-range threshold, flat blocks
// through the single-colour lookups at Slow, the alpha halves, the weights handed to the
// cluster fit, exact reproduction of blocks a DXT1 block can hold, and the aggregate error of
// whole pictures at the three levels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dxtenc/range_fit.h"
#include "dxtenc/single_colour.h"
#include "tests/dxtenc/cluster_driver/cluster_fit_test_util.h"

namespace {

using blocktest::Argb8Block;
using blocktest::bytes;
using blocktest::encode;
using blocktest::SplitMix64;

Argb8Block uniform(int r, int g, int b) {
  Argb8Block blk;
  for (int t = 0; t < 16; ++t) blk.set_rgb(t, r, g, b);
  return blk;
}

// What the two-colour slot of the principal axis was handed last.
struct AxisInput {
  float points[16][4];
  float weights[16];
  int calls = 0;
};
thread_local AxisInput axis_input;
void spy_princc_2(float* axis, const float* points, const float* weights) {
  std::memcpy(axis_input.points, points, sizeof axis_input.points);
  std::memcpy(axis_input.weights, weights, sizeof axis_input.weights);
  ++axis_input.calls;
  princc_2(axis, points, weights);
}

TEST(ColourSetEncoders, ChannelRangeThresholdAtNormal) {
  DxtEncDsp dsp = cftest::standin_dsp();
  dsp.principal_axis[cf_index(2)] = spy_princc_2;
  Argb8Block blk = uniform(120, 60, 200);

  blk.set_rgb(15, 134, 60, 200);  // range 14: the range fit, as at Fast
  const auto range_fit = bytes<8>({0xF8, 0x81, 0xF8, 0x79, 0x55, 0x55, 0x55, 0x15});
  EXPECT_EQ(encode<8>(compress_dxt1_medium, dsp, blk), range_fit);
  EXPECT_EQ(encode<8>(compress_dxt1_low, dsp, blk), range_fit);

  blk.set_rgb(15, 121, 60, 200);  // range 1: as sixteen equal pixels
  const auto flat = bytes<8>({0x39, 0x7A, 0x77, 0x71, 0xAA, 0xAA, 0xAA, 0xAA});
  EXPECT_EQ(encode<8>(compress_dxt1_medium, dsp, blk), flat);
  EXPECT_EQ(encode<8>(compress_dxt1_medium, dsp, uniform(120, 60, 200)), flat);
  EXPECT_EQ(axis_input.calls, 0);

  // Range 15: the colour set, two colours of 15 and 1 pixels, weights sqrt(15) and 1 and zeros
  // behind them, points behind the two cleared.
  blk.set_rgb(15, 135, 60, 200);
  standin::calls().clear();
  const auto block = encode<8>(compress_dxt1_medium, dsp, blk);
  ASSERT_EQ(axis_input.calls, 1);
  EXPECT_EQ(standin::calls().front(), (standin::Call{'S', 2}));
  EXPECT_EQ(axis_input.weights[0], std::sqrt(15.0f));
  EXPECT_EQ(axis_input.weights[1], 1.0f);
  EXPECT_EQ(axis_input.points[1][0], 135 / 255.0f);
  for (int i = 2; i < 16; ++i) {
    EXPECT_EQ(axis_input.weights[i], 0.0f);
    for (float v : axis_input.points[i]) EXPECT_EQ(v, 0.0f);
  }
  // Both colours come back within a step of their values.
  uint8_t rgb[48];
  decode_dxt1_block(block.data(), rgb);
  for (int t = 0; t < 16; ++t)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[3 * t + c], blk.ch(t, c), 4) << t;
  EXPECT_EQ(encode<8>(compress_dxt1_sq2_high, dsp, blk), block);
}

TEST(ColourSetEncoders, SlowFlatBlocksTakeTheSingleColourLookups) {
  const DxtEncDsp dsp = cftest::standin_dsp();
  EXPECT_EQ(encode<8>(compress_dxt1_sq2_high, dsp, uniform(128, 128, 128)),
            bytes<8>({0xFB, 0xDF, 0x0A, 0x52, 0xFF, 0xFF, 0xFF, 0xFF}));
  SplitMix64 rng{119};
  int differ_from_fast = 0;
  for (int n = 0; n < 1000; ++n) {
    const int r = rng.byte(), g = n < 256 ? r : rng.byte(), b = n < 256 ? r : rng.byte();
    Argb8Block blk = uniform(r, g, b);
    for (int t = 0; t < 16; ++t) blk.px[4 * t] = rng.byte();  // alpha plays no part
    std::array<uint8_t, 8> want;
    fit_single_colour(dsp, uint8_t(r), uint8_t(g), uint8_t(b), want.data());
    const auto slow = encode<8>(compress_dxt1_sq2_high, dsp, blk);
    ASSERT_EQ(slow, want) << r << "," << g << "," << b;
    const auto dxt5 = encode<16>(compress_dxt5_sq2_high, dsp, blk);
    ASSERT_TRUE(std::equal(want.begin(), want.end(), dxt5.begin() + 8));
    differ_from_fast += slow != encode<8>(compress_dxt1_low, dsp, blk);
  }
  EXPECT_GT(differ_from_fast, 0);
}

TEST(ColourSetEncoders, AlphaHalves) {
  DxtEncDsp dsp = cftest::standin_dsp();
  SplitMix64 rng{112};
  for (auto dxt5 : {compress_dxt5_medium, compress_dxt5_sq2_high}) {
    const auto dxt1 = dxt5 == compress_dxt5_medium ? compress_dxt1_medium : compress_dxt1_sq2_high;
    for (int n = 0; n < 300; ++n) {
      Argb8Block blk;
      const bool flat = n % 3 == 0;
      const uint8_t v = rng.byte();
      for (int t = 0; t < 16; ++t) blk.set(t, flat ? v : rng.byte(), rng.byte(), rng.byte(), rng.byte());
      const auto out = encode<16>(dxt5, dsp, blk);
      std::array<uint8_t, 8> alpha;
      if (flat) {
        alpha = bytes<8>({v});
      } else {
        uint8_t values[16];
        uint64_t lo, hi;
        to_alpha_argb8(values, blk.px.data(), blk.px.data(), 16, 16, &lo, &hi);
        compress_alpha_dxt5_full_block_v2(dsp, values, int32_t(lo), int32_t(hi), alpha.data());
      }
      ASSERT_TRUE(std::equal(alpha.begin(), alpha.end(), out.begin())) << n;
      const auto colour = encode<8>(dxt1, dsp, blk);
      ASSERT_TRUE(std::equal(colour.begin(), colour.end(), out.begin() + 8)) << n;
    }
  }
  dsp.gather_alpha = to_alpha_from_opaque;
  Argb8Block blk;
  for (int t = 0; t < 16; ++t) blk.set(t, rng.byte(), rng.byte(), rng.byte(), rng.byte());
  for (auto dxt5 : {compress_dxt5_medium, compress_dxt5_sq2_high}) {
    const auto out = encode<16>(dxt5, dsp, blk);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8),
              (std::vector<uint8_t>{0xFF, 0, 0, 0, 0, 0, 0, 0}));
  }
}

// Above the range fit's limit Normal encodes exactly as Slow does.
TEST(ColourSetEncoders, NormalAboveTheThresholdIsSlow) {
  const DxtEncDsp dsp = cftest::standin_dsp();
  SplitMix64 rng{214};
  int compared = 0;
  for (int n = 0; n < 600; ++n) {
    Argb8Block blk;
    const int base[3] = {rng.byte(), rng.byte(), rng.byte()};
    const int spread = 1 + int(rng.below(40));
    for (int t = 0; t < 16; ++t) {
      int c[3];
      for (int k = 0; k < 3; ++k) c[k] = std::min(255, base[k] + int(rng.below(uint32_t(spread))));
      blk.set_rgb(t, c[0], c[1], c[2]);
    }
    uint8_t planar[48];
    int64_t range;
    to_p_rgb_2_argb8(planar, blk.px.data(), nullptr, nullptr, 16, 0, 0, &range);
    if (range < 15) continue;
    ++compared;
    ASSERT_EQ(encode<8>(compress_dxt1_medium, dsp, blk), encode<8>(compress_dxt1_sq2_high, dsp, blk)) << n;
  }
  EXPECT_GT(compared, 200);
}

// Blocks whose pixels are entries of one DXT1 four-colour palette (two to four of them). The fit
// measures a 5:6:5 code q as q / 31 (q / 63) where the decoder expands it by bit replication, so
// a palette comes back exactly when its ends sit at 0 or full scale in every channel (where the
// two agree), and within a step or two of the decoder's rounding otherwise. Palettes whose ends differ
// by a vector whose channels sum to 0 are left out: their principal axis is zero by design and
// the colours keep their first-occurrence order.
void expect_representable_blocks_back(const DxtEncDsp& dsp) {
  SplitMix64 rng{1};
  int tried = 0, max_error = 0;
  uint64_t off = 0, values = 0;
  for (int n = 0; n < 6000; ++n) {
    const bool corners = n % 2 == 0;
    uint16_t c0 = uint16_t(rng.below(65536)), c1 = uint16_t(rng.below(65536));
    if (corners) {
      c0 = uint16_t((rng.below(2) ? 0xF800 : 0) | (rng.below(2) ? 0x07E0 : 0) | (rng.below(2) ? 0x1F : 0));
      c1 = uint16_t((rng.below(2) ? 0xF800 : 0) | (rng.below(2) ? 0x07E0 : 0) | (rng.below(2) ? 0x1F : 0));
    }
    if (c0 <= c1) continue;
    uint8_t ref[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8)};
    {
      uint8_t ends[48];
      decode_dxt1_block(ref, ends);  // index word 0 and 1 below: colour0 then colour1
      ref[4] = 0x04;
      decode_dxt1_block(ref, ends);
      if (ends[0] + ends[1] + ends[2] == ends[3] + ends[4] + ends[5]) continue;
    }
    const int used = 2 + int(rng.below(3));
    int entries[4] = {0, 1, 2, 3};
    for (int e = 3; e > 0; --e) std::swap(entries[e], entries[rng.below(uint32_t(e + 1))]);
    uint32_t word = 0;
    for (int t = 0; t < 16; ++t) word |= uint32_t(entries[t < used ? t : rng.below(uint32_t(used))]) << (2 * t);
    for (int i = 0; i < 4; ++i) ref[4 + i] = uint8_t(word >> (8 * i));
    uint8_t rgb[48];
    decode_dxt1_block(ref, rgb);
    Argb8Block blk;
    for (int t = 0; t < 16; ++t) blk.set_rgb(t, rgb[3 * t], rgb[3 * t + 1], rgb[3 * t + 2]);
    uint8_t planar[48];
    int64_t range;
    to_p_rgb_2_argb8(planar, blk.px.data(), nullptr, nullptr, 16, 0, 0, &range);
    ++tried;
    for (auto enc : {compress_dxt1_sq2_high, compress_dxt1_medium}) {
      if (enc == compress_dxt1_medium && range < 15) continue;
      const auto out = encode<8>(enc, dsp, blk);
      uint8_t back[48];
      decode_dxt1_block(out.data(), back);
      if (corners) {
        ASSERT_EQ(std::vector<uint8_t>(back, back + 48), std::vector<uint8_t>(rgb, rgb + 48))
            << "case " << n << " colours " << std::hex << c0 << " " << c1 << " word " << word;
      }
      for (int i = 0; i < 48; ++i) {
        const int d = std::abs(back[i] - rgb[i]);
        max_error = std::max(max_error, d);
        off += d != 0;
        ++values;
      }
    }
  }
  EXPECT_GT(tried, 2000);
  // Measured: at most 2 steps, in under half a percent of the values.
  EXPECT_LE(max_error, 2);
  EXPECT_LT(double(off) / double(values), 0.01) << off << " of " << values;
}

TEST(ColourSetEncoders, RepresentableBlocksComeBack) {
  for (const cftest::NamedDsp& named : cftest::both_searches()) {
    SCOPED_TRACE(named.name);
    expect_representable_blocks_back(named.dsp);
  }
}

// Detailed pictures: Slow's total decoded error is at most Normal's, Normal's at most Fast's.
void expect_error_falls_with_the_level(const DxtEncDsp& dsp) {
  const int w = 96, h = 64;
  for (uint32_t seed : {1u, 2u, 3u}) {
    SplitMix64 rng{seed};
    std::vector<uint8_t> im(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &im[(size_t(y) * w + x) * 4];
        const double ring = std::sin(std::hypot(x - 40.0, y - 20.0) * 0.3 + seed);
        const int noise = int(rng.below(13)) - 6;
        auto clamp = [](double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
        p[0] = 255;
        p[1] = clamp(128 + 110 * ring + noise);
        p[2] = clamp(255.0 * x / w + noise);
        p[3] = clamp((x / 8 + y / 8) % 2 ? 220 : 40 + 2 * y);
      }
    uint64_t sse[3] = {};
    const blocktest::BlockEncoder encoders[3] = {compress_dxt1_low, compress_dxt1_medium, compress_dxt1_sq2_high};
    for (int by = 0; by < h / 4; ++by)
      for (int bx = 0; bx < w / 4; ++bx) {
        const uint8_t* top = &im[(size_t(by) * 4 * w + bx * 4) * 4];
        const uint8_t* planes[4] = {top, top + 1, top + 2, top};
        const int64_t strides[4] = {w * 4, w * 4, w * 4, w * 4};
        for (int q = 0; q < 3; ++q) {
          uint8_t out[8], rgb[48];
          encoders[q](dsp, out, planes, strides);
          decode_dxt1_block(out, rgb);
          for (int t = 0; t < 16; ++t)
            for (int c = 0; c < 3; ++c) {
              const int d = rgb[3 * t + c] - top[(t / 4) * w * 4 + (t % 4) * 4 + 1 + c];
              sse[q] += uint64_t(d * d);
            }
        }
      }
    EXPECT_LE(sse[2], sse[1]) << seed;
    EXPECT_LE(sse[1], sse[0]) << seed;
    EXPECT_LT(sse[2], sse[0]) << seed;
  }
}

TEST(ColourSetEncoders, AggregateErrorFallsWithTheLevel) {
  for (const cftest::NamedDsp& named : cftest::both_searches()) {
    SCOPED_TRACE(named.name);
    expect_error_falls_with_the_level(named.dsp);
  }
}

}  // namespace
