// DXT5 alpha / RGTC1 block fit: golden bytes, the kernels' tie rules, the classes of blocks
// that must come back exactly, and a brute-force search over every endpoint pair.
#include <gtest/gtest.h>

#include <vector>

#include "block_test_util.h"

namespace {

using blocktest::Argb8Block;
using blocktest::bytes;

using blocktest::vec;

std::array<uint8_t, 8> fit(const DxtEncDsp& dsp, const uint8_t* values) {
  Argb8Block blk;
  for (int p = 0; p < 16; ++p) blk.set(p, values[p], 1, 2, 3);
  return blocktest::encode<8>(compress_alpha_squish, dsp, blk);
}

struct AlphaGoldenCase {
  const char* name;
  std::array<uint8_t, 16> values;
  std::array<uint8_t, 8> want;
};

std::array<uint8_t, 16> pattern(std::initializer_list<int> cycle) {
  std::array<uint8_t, 16> v{};
  const std::vector<int> c(cycle);
  for (int p = 0; p < 16; ++p) v[p] = uint8_t(c[p % c.size()]);
  return v;
}

TEST(AlphaFit, GoldenBytes) {
  std::array<uint8_t, 16> last_255{}, ramp{}, eight_100{}, fifteen_3{};
  last_255[15] = 255;
  for (int p = 0; p < 16; ++p) {
    ramp[p] = uint8_t(17 * p);
    eight_100[p] = p < 8 ? 100 : 0;
    fifteen_3[p] = p == 15 ? 250 : 3;
  }
  const AlphaGoldenCase cases[] = {
      {"flat 0", pattern({0}), bytes<8>({0, 0, 0, 0, 0, 0, 0, 0})},
      {"flat 255", pattern({255}), bytes<8>({255, 0, 0, 0, 0, 0, 0, 0})},
      {"flat 42", pattern({42}), bytes<8>({42, 0, 0, 0, 0, 0, 0, 0})},
      {"0/255 alternating", pattern({0, 255}), bytes<8>({0xfa, 0xff, 0x8e, 0xe3, 0x38, 0x8e, 0xe3, 0x38})},
      {"one 255 last", last_255, bytes<8>({0xfa, 0xff, 0xb6, 0x6d, 0xdb, 0xb6, 0x6d, 0x3b})},
      {"10 11 12 10", pattern({10, 11, 12, 10}), bytes<8>({0x0a, 0x0f, 0xd0, 0x00, 0x0d, 0xd0, 0x00, 0x0d})},
      {"1 2 alternating", pattern({1, 2}), bytes<8>({0x01, 0x06, 0x10, 0x04, 0x41, 0x10, 0x04, 0x41})},
      {"fifteen 3 one 250", fifteen_3, bytes<8>({0x03, 0xfa, 0, 0, 0, 0, 0, 0x20})},
      {"ramp", ramp, bytes<8>({0xff, 0x00, 0xc9, 0x6f, 0xb7, 0xe4, 0x26, 0x01})},
      {"eight 100 eight 0", eight_100, bytes<8>({0x64, 0x69, 0, 0, 0, 0xb6, 0x6d, 0xdb})},
  };
  const DxtEncDsp dsp = blocktest::portable_dsp();
  for (const auto& c : cases) {
    const auto out = fit(dsp, c.values.data());
    EXPECT_EQ(vec(out.data(), 8), vec(c.want.data(), 8)) << c.name;
  }
}

TEST(AlphaFit, OpaqueSourceAndLuma) {
  DxtEncDsp dsp = blocktest::portable_dsp();
  dsp.gather_alpha = blocktest::gather_opaque_ref;
  const auto opaque = fit(dsp, pattern({0, 17, 99}).data());
  EXPECT_EQ(vec(opaque.data(), 8), vec(bytes<8>({255, 0, 0, 0, 0, 0, 0, 0}).data(), 8));

  // Luma (R + G + B) / 3 truncated: 16 pixels whose luma is the ramp give the ramp's block.
  Argb8Block blk;
  for (int p = 0; p < 16; ++p) blk.set(p, 0, uint8_t(17 * p), uint8_t(17 * p), uint8_t(17 * p + (p < 15 ? 2 : 0)));
  const auto luma = blocktest::encode<8>(compress_rgtc1_luma_squish, blocktest::portable_dsp(), blk);
  EXPECT_EQ(vec(luma.data(), 8), vec(bytes<8>({0xff, 0x00, 0xc9, 0x6f, 0xb7, 0xe4, 0x26, 0x01}).data(), 8));
}

TEST(AlphaKernels, MinMax5AndNearestCode) {
  struct Case {
    std::array<uint8_t, 16> values;
    uint64_t min5, max5;
  } cases[] = {
      {pattern({0, 255}), 255, 0},
      {pattern({0, 7, 200, 255}), 7, 200},
      {pattern({254, 1}), 1, 254},
  };
  for (const auto& c : cases) {
    uint64_t lo = 0, hi = 0;
    auto v = c.values;
    get_min_max_5_c(v.data(), &lo, &hi);
    EXPECT_EQ(lo, c.min5);
    EXPECT_EQ(hi, c.max5);
  }
  // equal distances go to the lowest index: 255 matches code 1 and code 7
  const uint8_t codes[8] = {250, 255, 251, 252, 253, 254, 0, 255};
  auto v = pattern({255, 0, 249, 10});
  uint8_t idx[16];
  uint64_t err = 0;
  fit_codes_full_block_c(v.data(), codes, idx, &err);
  EXPECT_EQ(idx[0], 1);
  EXPECT_EQ(idx[1], 6);
  EXPECT_EQ(idx[2], 0);
  EXPECT_EQ(idx[3], 6);
  EXPECT_EQ(err, 4u * (0 + 0 + 1 + 100));
}

// Classes of blocks the fit reproduces exactly:
//  one value; two values; values among {0, 255} and two others; a range of at most 7.
TEST(AlphaFit, ExactnessClasses) {
  const DxtEncDsp dsp = blocktest::portable_dsp();
  blocktest::SplitMix64 rng{99};
  for (int n = 0; n < 8000; ++n) {
    const int kind = n % 4;
    uint8_t values[16];
    uint8_t pool[4];
    int pool_size = 0;
    switch (kind) {
      case 0: pool[0] = rng.byte(); pool_size = 1; break;
      case 1: pool[0] = rng.byte(); pool[1] = rng.byte(); pool_size = 2; break;
      case 2: pool[0] = 0; pool[1] = 255; pool[2] = rng.byte(); pool[3] = rng.byte(); pool_size = 4; break;
      default: break;
    }
    const int base = rng.byte();
    for (auto& v : values) {
      if (kind == 3) {
        const int x = base + int(rng.below(8));
        v = uint8_t(x > 255 ? 255 - int(rng.below(8)) : x);
      } else {
        v = pool[rng.below(uint32_t(pool_size))];
      }
    }
    if (kind == 3) {  // keep the range at most 7 after the clamp above
      int mn = 255, mx = 0;
      for (auto v : values) mn = std::min<int>(mn, v), mx = std::max<int>(mx, v);
      if (mx - mn > 7) continue;
    }
    const auto out = fit(dsp, values);
    ASSERT_EQ(blocktest::alpha_sse(out.data(), values), 0u) << "class " << kind << " block " << n;
  }
}

// Reference: the least error of any 8-byte alpha block, over all 65536 endpoint pairs (both
// palettes), each value at its nearest palette entry.
uint64_t best_possible_error(const uint8_t* values) {
  uint64_t best = ~0ull;
  uint8_t lut[8];
  for (int a0 = 0; a0 < 256; ++a0) {
    for (int a1 = 0; a1 < 256; ++a1) {
      const uint8_t half[8] = {uint8_t(a0), uint8_t(a1)};
      get_dxt5_alpha_lut(half, lut);
      uint64_t e = 0;
      for (int p = 0; p < 16 && e < best; ++p) {
        int d = 256 * 256;
        for (int k = 0; k < 8; ++k) d = std::min(d, (values[p] - lut[k]) * (values[p] - lut[k]));
        e += uint64_t(d);
      }
      best = std::min(best, e);
    }
  }
  return best;
}

// The fit keeps the better of its two palettes, each laid over the block's own range, so it is
// never better than the best block and never worse than the plain seven-step palette over
// [min, max] with each value at its nearest entry, whose steps are at most ceil(range / 7).
TEST(AlphaFit, AgainstEveryEndpointPair) {
  const DxtEncDsp dsp = blocktest::portable_dsp();
  blocktest::SplitMix64 rng{5};
  double ratio_sum = 0;
  int ratio_n = 0;
  for (int n = 0; n < 200; ++n) {
    uint8_t values[16];
    const int lo = rng.byte(), span = 1 + int(rng.below(uint32_t(256 - lo)));
    for (auto& v : values) v = uint8_t(lo + int(rng.below(uint32_t(span))));
    if (n % 6 == 0) values[n % 16] = 0;  // some blocks reach the five-step palette's fixed ends
    if (n % 6 == 1) values[n % 16] = 255;
    const auto out = fit(dsp, values);
    const uint64_t ours = blocktest::alpha_sse(out.data(), values);
    const uint64_t best = best_possible_error(values);
    ASSERT_GE(ours, best) << n;
    int mn = 255, mx = 0;
    for (auto v : values) mn = std::min<int>(mn, v), mx = std::max<int>(mx, v);
    const uint8_t half[8] = {uint8_t(std::max(mx, mn + 7 > 255 ? 255 : mn + 7)), uint8_t(mn)};
    uint8_t lut[8];
    get_dxt5_alpha_lut(half, lut);
    uint64_t seven = 0;
    for (auto v : values) {
      int d = 1 << 20;
      for (int k = 0; k < 8; ++k) d = std::min(d, (v - lut[k]) * (v - lut[k]));
      seven += uint64_t(d);
    }
    EXPECT_LE(ours, seven) << n;
    const int step = (mx - mn + 6) / 7;
    EXPECT_LE(ours, uint64_t(16 * ((step + 1) / 2 + 1) * ((step + 1) / 2 + 1))) << n;
    if (best > 0) {
      ratio_sum += double(ours) / double(best);
      ++ratio_n;
    }
  }
  // min/max ends are a good start, not the optimum: on uniform random blocks the fit stays
  // within a small factor of the best pair on average
  ASSERT_GT(ratio_n, 0);
  EXPECT_LT(ratio_sum / ratio_n, 2.0);
  RecordProperty("mean_error_ratio", std::to_string(ratio_sum / ratio_n));
}

}  // namespace
