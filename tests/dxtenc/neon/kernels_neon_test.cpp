// The vector kernels on the cases their definitions state with values: they pin the harness's models
// to the definitions as much as the kernels.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "dxtenc/cluster_search.h"
#include "dxtenc/neon/alpha_neon.h"
#include "dxtenc/neon/cluster_axis_neon.h"
#include "dxtenc/neon/cluster_lists_neon.h"
#include "dxtenc/neon/colour_gather_neon.h"
#include "dxtenc/neon/range_fit_neon.h"
#include "dxtenc/tables.h"
#include "tests/dxtenc/neon/oc_model.h"

namespace {

struct Planar {
  uint8_t b[48];
  void set(int i, int r, int g, int bl) {
    b[i] = uint8_t(r);
    b[16 + i] = uint8_t(g);
    b[32 + i] = uint8_t(bl);
  }
};

struct Estimate {
  uint64_t high, low;
  int32_t stats[8];
};
Estimate estimate(const Planar& p) {
  Estimate e{0, 0, {-9, -9, -9, -9, -9, -9, -9, -9}};
  oc_neonr(p.b, &e.high, &e.low, e.stats);
  return e;
}

TEST(EndpointEstimateNeon, KnownCases) {
  Planar white;
  std::memset(white.b, 255, 48);
  Estimate e = estimate(white);
  EXPECT_EQ(e.high, 0xFFFFu);
  EXPECT_EQ(e.low, 0xFFFFu);
  const int32_t stats[8] = {4080, 4080, 4080, 0, 255, 255, 255, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(e.stats[k], stats[k]) << k;

  Planar cancel;  // the first power step is exactly zero: luma weights
  for (int i = 0; i < 16; ++i) {
    const int red = 100 + 4 * (i % 4) + 4 * (i / 4);
    cancel.set(i, red, 77, 200 - red);
  }
  e = estimate(cancel);
  EXPECT_EQ(e.high, 0x7A69u);
  EXPECT_EQ(e.low, 0x626Cu);

  Planar red_green;
  for (int i = 0; i < 16; ++i) red_green.set(i, i < 6 ? 255 : 0, i < 6 ? 0 : 255, 0);
  e = estimate(red_green);
  EXPECT_EQ(e.high, 0x07E0u);
  EXPECT_EQ(e.low, 0xF800u);

  // A magnitude of 3.9999995, just below the threshold.
  const int r[16] = {138, 141, 141, 140, 143, 139, 141, 143, 142, 145, 149, 135, 140, 141, 136, 140};
  const int g[16] = {162, 163, 163, 171, 165, 164, 163, 160, 166, 169, 161, 167, 163, 167, 166, 165};
  const int b[16] = {163, 163, 167, 168, 158, 171, 161, 166, 160, 166, 162, 164, 167, 169, 166, 168};
  Planar threshold;
  for (int i = 0; i < 16; ++i) threshold.set(i, r[i], g[i], b[i]);
  e = estimate(threshold);
  EXPECT_EQ(e.high, 0x9554u);
  EXPECT_EQ(e.low, 0x8D14u);

  // Four samples of it moved so that the magnitude is exactly 4.0 (the fused power steps of
  // the portable twin give 3.9999998): the scaled direction, k = 128 and weights (-264, 385,
  // 512), not the luma weights (which would give 0x9554 and 0x8D14 again).
  threshold.b[16 + 7] = 159;
  threshold.b[16 + 9] = 170;
  threshold.b[32 + 8] = 161;
  threshold.b[32 + 12] = 165;
  ASSERT_EQ(checkvec::oc_model(threshold.b, false).magnitude, 4.0f);
  e = estimate(threshold);
  EXPECT_EQ(e.high, 0x8D54u);  // pixel 3
  EXPECT_EQ(e.low, 0x9514u);   // pixel 10

  Planar ties;  // the first pixel of equal projections wins on both sides
  for (int i = 0; i < 16; ++i) ties.set(i, i < 8 ? 0 : 255, i == 0 || i == 8 ? 11 : 10, 40);
  e = estimate(ties);
  EXPECT_EQ(e.high, 0xF865u);
  EXPECT_EQ(e.low, 0x0065u);
}

TEST(RangeFitNeon, KnownCases) {
  Planar p;
  const int grey[4] = {255, 0, 170, 85};  // white, black, and the two thirds points
  for (int i = 0; i < 16; ++i) p.set(i, grey[i % 4], grey[i % 4], grey[i % 4]);
  uint64_t word = 0;
  mc_neonr(p.b, 0xFFFF, 0x0000, &word, expand_5_6.data());
  EXPECT_EQ(word, 0xE4E4E4E4u);  // 0, 1, 2, 3 repeated

  // Eight pixels at index 0 and eight at index 1: each end is the quantised mean of its own.
  Planar split;
  for (int i = 0; i < 16; ++i) split.set(i, i < 8 ? 200 + i : 10 + i, i < 8 ? 100 : 30, i < 8 ? 0 : 250);
  int32_t stats[8] = {};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 16; ++i) stats[c] += split.b[16 * c + i];
  uint64_t c0 = 0, c1 = 0;
  rc_neonr(split.b, &c0, &c1, 0x55550000u, stats);
  auto q = [](double v, int n) { return uint64_t(v * n / 255.0 + 0.5); };
  EXPECT_EQ(c0, q(203.5, 31) << 11 | q(100, 63) << 5 | q(0, 31));
  EXPECT_EQ(c1, q(21.5, 31) << 11 | q(30, 63) << 5 | q(250, 31));
}

TEST(GathersNeon, KnownCases) {
  // argb15_1_le samples 32768, 32767, 256, 127 become 255, 255, 2, 0.
  uint16_t row[4][16];
  const uint16_t samples[4] = {32768, 32767, 256, 127};
  for (int y = 0; y < 4; ++y)
    for (int i = 0; i < 16; ++i) row[y][i] = samples[(i / 4 + y) % 4];
  uint8_t planar[48];
  int64_t range = -1;
  to_p_rgb_2_argb15_1_le_neonr(planar, reinterpret_cast<const uint8_t*>(row), nullptr, nullptr, 32, 0, 0, &range);
  const uint8_t want[4] = {255, 255, 2, 0};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(planar[k], want[(k % 4 + k / 4) % 4]) << k;
  EXPECT_EQ(range, 255);

  // Sixteen pixels of one colour and different alpha.
  uint8_t argb[64];
  for (int k = 0; k < 16; ++k) {
    argb[4 * k] = uint8_t(k * 16);
    argb[4 * k + 1] = 10;
    argb[4 * k + 2] = 20;
    argb[4 * k + 3] = 30;
  }
  int64_t flag = -1;
  to_p_rgb_argb8_neonr(planar, argb, nullptr, nullptr, 16, 0, 0, &flag);
  EXPECT_EQ(flag, 1);
  argb[4 * 9 + 2] = 21;
  to_p_rgb_argb8_neonr(planar, argb, nullptr, nullptr, 16, 0, 0, &flag);
  EXPECT_EQ(flag, 0);
  to_p_rgb_2_argb8_neonr(planar, argb, nullptr, nullptr, 16, 0, 0, &range);
  EXPECT_EQ(range, 1);

  // argb16_le samples 256 and 511 share their high byte: equal.
  uint16_t wide[16][4];
  for (int k = 0; k < 16; ++k) {
    wide[k][0] = 0;
    wide[k][1] = wide[k][2] = wide[k][3] = k % 2 ? 256 : 511;
  }
  to_p_rgb_argb16_le_neonr(planar, reinterpret_cast<const uint8_t*>(wide), nullptr, nullptr, 32, 0, 0, &flag);
  EXPECT_EQ(flag, 1);

  // rgb10_le_p: 1023 becomes 255 and 1024 becomes 0.
  uint16_t plane[3][16];
  for (int k = 0; k < 16; ++k) plane[0][k] = plane[1][k] = plane[2][k] = k % 2 ? 1023 : 1024;
  to_p_rgb_rgb10_le_p_neonr(planar, reinterpret_cast<const uint8_t*>(plane[0]),
                            reinterpret_cast<const uint8_t*>(plane[1]),
                            reinterpret_cast<const uint8_t*>(plane[2]), 8, 8, 8, &range);
  EXPECT_EQ(planar[0], 0);
  EXPECT_EQ(planar[1], 255);

  // Luma: (255, 255, 255) 255, (255, 255, 254) 254, (1, 1, 0) 0, (2, 2, 2) 2.
  const uint8_t rgb[4][3] = {{255, 255, 255}, {255, 255, 254}, {1, 1, 0}, {2, 2, 2}};
  for (int k = 0; k < 16; ++k) std::memcpy(argb + 4 * k + 1, rgb[k % 4], 3);
  uint8_t values[16];
  uint64_t mn = 0, mx = 0;
  to_a_from_l_argb8_neonr(values, argb, nullptr, nullptr, 16, 0, 0, &mn, &mx);
  const uint8_t luma[4] = {255, 254, 0, 2};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(values[k], luma[k % 4]) << k;
  EXPECT_EQ(mn, 0u);
  EXPECT_EQ(mx, 255u);
}

TEST(AlphaFitNeon, KnownCases) {
  uint8_t v[16] = {0, 10, 200, 255};
  uint64_t mn = 0, mx = 0;
  get_min_max_5_neonr(v, &mn, &mx);
  EXPECT_EQ(mn, 10u);
  EXPECT_EQ(mx, 200u);
  uint8_t only[16] = {0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0};
  get_min_max_5_neonr(only, &mn, &mx);
  EXPECT_EQ(mn, 255u);
  EXPECT_EQ(mx, 0u);

  uint8_t idx[16];
  uint64_t err = 0;
  uint8_t fives[16];
  std::memset(fives, 5, 16);
  const uint8_t halfway[8] = {0, 10, 100, 100, 100, 100, 100, 100};
  fit_codes_full_block_neonr(fives, halfway, idx, &err);
  EXPECT_EQ(idx[0], 0);
  EXPECT_EQ(err, 16u * 25u);

  const uint8_t repeated[8] = {0, 255, 51, 102, 153, 204, 0, 255};
  uint8_t ends[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  fit_codes_full_block_neonr(ends, repeated, idx, &err);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(idx[k], k % 2) << k;

  uint8_t whites[16];
  std::memset(whites, 255, 16);
  const uint8_t zeros[8] = {};
  fit_codes_full_block_neonr(whites, zeros, idx, &err);
  EXPECT_EQ(err, 1040400u);
}

}  // namespace

namespace cluster {

// Black and white of one pixel each, ordered along their axis: a block whose errors are known to the last bit.
struct TwoColours {
  alignas(16) float points[2][4] = {{0, 0, 0, 1}, {1, 1, 1, 1}};
  alignas(16) float sums[40];
  TwoColours() {
    std::memset(sums, 0xC3, sizeof sums);
    pc_cf_2_neonr(&points[0][0], sums);
  }
};

TEST(ClusterFitNeon, RangeSumsOfTwoColours) {
  TwoColours t;
  const float third = 1.0f / 3.0f, two_thirds = 2.0f / 3.0f, ninth = 1.0f / 9.0f, four_ninths = 4.0f / 9.0f;
  const float want[40] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                    // empty
                          0, 0, 0, 1, 0, 0, 0, ninth, 0, 0, 0, four_ninths,                      // [0, 1)
                          1, 1, 1, 1, third, third, third, ninth, two_thirds, two_thirds, two_thirds, four_ninths,  // [1, 2)
                          0, 2.0f / 9.0f, 2.0f / 9.0f + 2.0f / 9.0f, 2.0f / 9.0f};               // weights
  for (int k = 0; k < 40; ++k) EXPECT_EQ(t.sums[k], want[k]) << k;
}

TEST(ClusterFitNeon, ListsOfTwoColoursFromTheDriversStart) {
  TwoColours t;
  float best[9] = {0, 0, 0, 0, 0, 0, 0, 0, FLT_MAX};
  uint8_t ijk[4] = {0, 0, 1, 0xEE};
  const uint8_t* sums = reinterpret_cast<const uint8_t*>(t.sums);
  const PartitionTable general = partition_table(2, CF_LIST_0Z);
  lkcf2_0z_neonr(best, ijk, sums, general.offsets, general.triples);
  // (1, 1, 2) is stored; the second pair's (0, 1, 1), one step above, is not below it.
  EXPECT_EQ(best[8], -2.66666698f);
  EXPECT_EQ((std::vector<int>{ijk[0], ijk[1], ijk[2], ijk[3]}), (std::vector<int>{1, 1, 2, 0xEE}));
  const float a[4] = {0, 0, 0, 0}, b[4] = {1, 1, 1, 0};
  for (int l = 0; l < 4; ++l) {
    EXPECT_EQ(best[l], a[l]) << l;
    EXPECT_EQ(best[4 + l], b[l]) << l;
  }
  EXPECT_FALSE(std::signbit(best[3]));
  EXPECT_FALSE(std::signbit(best[7]));
  const PartitionTable rest = partition_table(2, CF_LIST_R);
  lkcf2_r_neonr(best, ijk, sums, rest.offsets, rest.triples);
  EXPECT_EQ(best[8], -3.0f);
  EXPECT_EQ((std::vector<int>{ijk[0], ijk[1], ijk[2]}), (std::vector<int>{1, 1, 1}));
  for (int l = 0; l < 4; ++l) EXPECT_EQ(best[4 + l], b[l]) << l;
}

TEST(ClusterFitNeon, AxisOfTwoColoursWithoutAStartVector) {
  // Red and green of equal weight: the start vector is 0 and every component is NaN.
  alignas(16) float points[16][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  alignas(16) const float weights[16] = {1, 1};
  for (auto princc : {princc_2_neonr, princc_4_neonr, princc_8_neonr, princc_12_neonr, princc_15_neonr}) {
    float axis[4] = {0, 0, 0, 0};
    princc(axis, &points[0][0], weights);
    for (float v : axis) EXPECT_TRUE(std::isnan(v));
  }
  // Red and blue apart from a grey: a finite axis, its fourth float 0.
  points[1][0] = 0.5f, points[1][1] = 0.5f, points[1][2] = 0.5f;
  points[2][2] = 1.0f;
  alignas(16) const float three[16] = {1, 2, 1};
  float axis[4] = {9, 9, 9, 9};
  princc_4_neonr(axis, &points[0][0], three);
  for (int l = 0; l < 3; ++l) EXPECT_TRUE(std::isfinite(axis[l])) << l;
  EXPECT_EQ(axis[3], 0.0f);
}

}  // namespace cluster
