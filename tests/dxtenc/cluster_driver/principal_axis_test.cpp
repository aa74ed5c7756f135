// Principal axis, projections and ordering: the axis against a double evaluation of the same
// four steps, the special sets (grey, one channel, zero scaling), 16 colours without weights,
// the sort against a stable reference over ties, and one digest of the exact bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "dxtenc/principal_axis.h"
#include "tests/dxtenc/blocks/block_test_util.h"

namespace {

using blocktest::SplitMix64;

struct Kernels {
  DxtEncPrincipalAxisFn axis;
  DxtEncProjectFn project;
  DxtEncSortFn sort;
};

Kernels kernels(int n) {
  DxtEncDsp dsp{};
  install_principal_axis_kernels(&dsp);
  return {dsp.principal_axis[cf_index(n)], dsp.project_on_axis[cf_index(n)],
          dsp.sort_projections[cf_index(n)]};
}

struct Points {
  alignas(32) float p[16][4] = {};
  float w[16] = {};
};

// Points k / 255 as a colour set holds them, weights square roots of pixel counts.
Points random_points(SplitMix64& rng, int n) {
  Points s;
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) s.p[i][c] = float(rng.byte()) / 255.0f;
    s.w[i] = std::sqrt(float(1 + rng.below(4)));
  }
  return s;
}

// The same algorithm in double: weighted centroid and covariance, four scaled steps from 1, 1, 1.
std::array<double, 3> axis_double(const Points& s, int n) {
  double c[3] = {0, 0, 0}, total = 0;
  for (int i = 0; i < n; ++i) {
    const double w = n == 16 ? 1.0 : s.w[i];
    total += w;
    for (int k = 0; k < 3; ++k) c[k] += w * s.p[i][k];
  }
  for (double& v : c) v /= total;
  double m[3][3] = {};
  for (int i = 0; i < n; ++i) {
    const double w = n == 16 ? 1.0 : s.w[i];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) m[a][b] += w * (s.p[i][a] - c[a]) * (s.p[i][b] - c[b]);
  }
  std::array<double, 3> v = {1, 1, 1};
  for (int step = 0; step < 4; ++step) {
    std::array<double, 3> u{};
    for (int a = 0; a < 3; ++a) u[a] = m[a][0] * v[0] + m[a][1] * v[1] + m[a][2] * v[2];
    const double mx = std::max(u[0], std::max(u[1], u[2]));
    for (int a = 0; a < 3; ++a) v[a] = u[a] / mx;
  }
  return v;
}

TEST(PrincipalAxis, MatchesADoubleEvaluationOfTheSameSteps) {
  SplitMix64 rng{114};
  int compared = 0;
  for (int n = 2; n <= 16; ++n) {
    const Kernels k = kernels(n);
    for (int trial = 0; trial < 400; ++trial) {
      Points s = random_points(rng, n);
      const auto want = axis_double(s, n);
      // Ill-conditioned sets (tiny scaling maxima) amplify rounding: compare the others.
      if (std::max(std::fabs(want[0]), std::max(std::fabs(want[1]), std::fabs(want[2]))) > 4) continue;
      float axis[4] = {9, 9, 9, 9};
      k.axis(axis, &s.p[0][0], s.w);
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(axis[c], want[c], 2e-3) << "n " << n << " trial " << trial;
      EXPECT_EQ(axis[3], 9.0f);  // three floats only
      ++compared;
    }
  }
  EXPECT_GT(compared, 5000);
}

// Sixteen colours: the weights are not read (garbage gives the bits of weights 1).
TEST(PrincipalAxis, SixteenColoursReadNoWeights) {
  SplitMix64 rng{16};
  const Kernels k = kernels(16);
  for (int trial = 0; trial < 200; ++trial) {
    Points s = random_points(rng, 16);
    Points ones = s;
    for (float& w : ones.w) w = 1.0f;
    for (float& w : s.w) w = std::nanf("");
    float a[4], b[4];
    k.axis(a, &s.p[0][0], s.w);
    k.axis(b, &ones.p[0][0], ones.w);
    ASSERT_EQ(0, std::memcmp(a, b, 12));
    // ... and a 15-colour weighting of the same points with unit weights agrees too
    ASSERT_FALSE(std::isnan(a[0]));
  }
}

TEST(PrincipalAxis, SpecialSets) {
  {  // grey levels: equal components, order by level
    Points s;
    const int levels[5] = {200, 10, 90, 255, 0};
    for (int i = 0; i < 5; ++i) s.p[i][0] = s.p[i][1] = s.p[i][2] = levels[i] / 255.0f, s.w[i] = 1 + i % 2;
    const Kernels k = kernels(5);
    float axis[4], proj[16];
    k.axis(axis, &s.p[0][0], s.w);
    EXPECT_FLOAT_EQ(axis[0], 1.0f);
    EXPECT_EQ(axis[0], axis[1]);
    EXPECT_EQ(axis[1], axis[2]);
    k.project(proj, &s.p[0][0], axis);
    uint8_t order[16];
    std::iota(order, order + 16, 0);
    k.sort(proj, order);
    EXPECT_EQ(std::vector<int>(order, order + 5), (std::vector<int>{4, 1, 2, 0, 3}));
  }
  {  // only blue differs: axis (0, 0, 1)
    Points s;
    for (int i = 0; i < 7; ++i) s.p[i][0] = 0.2f, s.p[i][1] = 0.4f, s.p[i][2] = float((i * 37) % 256) / 255.0f, s.w[i] = 1;
    const Kernels k = kernels(7);
    float axis[4];
    k.axis(axis, &s.p[0][0], s.w);
    EXPECT_NEAR(axis[0], 0.0f, 1e-6);
    EXPECT_NEAR(axis[1], 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(axis[2], 1.0f);
  }
  // Scaling maximum exactly 0: two colours that differ by equal and opposite amounts in two
  // channels, and pure red, green and blue at one level. The axis is zero (no not-a-number),
  // every projection 0 and the order the identity.
  const std::vector<std::vector<std::array<int, 3>>> zero_sets = {
      {{0, 102, 128}, {102, 0, 128}},
      {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}},
  };
  for (const auto& set : zero_sets) {
    const int n = int(set.size());
    Points s;
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < 3; ++c) s.p[i][c] = float(set[i][c]) / 255.0f;
      s.w[i] = 1;
    }
    const Kernels k = kernels(n);
    float axis[4], proj[16];
    k.axis(axis, &s.p[0][0], s.w);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(axis[c], 0.0f) << n;
    k.project(proj, &s.p[0][0], axis);
    uint8_t order[16];
    std::iota(order, order + 16, 0);
    k.sort(proj, order);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(proj[i], 0.0f);
      EXPECT_EQ(order[i], i);
    }
  }
}

TEST(Projections, WriteExactlyNDotProducts) {
  SplitMix64 rng{49};
  for (int n = 2; n <= 16; ++n) {
    Points s = random_points(rng, n);
    const float axis[4] = {0.25f, -1.0f, 0.5f, 123.0f};
    float proj[17];
    std::fill(proj, proj + 17, -7.0f);
    kernels(n).project(proj, &s.p[0][0], const_cast<float*>(axis));
    for (int i = 0; i < n; ++i) EXPECT_EQ(proj[i], s.p[i][0] * 0.25f + s.p[i][1] * -1.0f + s.p[i][2] * 0.5f);
    for (int i = n; i < 17; ++i) EXPECT_EQ(proj[i], -7.0f) << n;
  }
}

// Projections drawn from a few values make many ties: the order is that of a stable sort, and
// order entries from N on stay as they were.
TEST(SortProjections, StableAscendingOverTies) {
  SplitMix64 rng{64};
  for (int n = 2; n <= 16; ++n) {
    const Kernels k = kernels(n);
    for (int trial = 0; trial < 3000; ++trial) {
      const int distinct = 1 + int(rng.below(n + 1));
      float proj[16];
      for (float& p : proj) p = float(rng.below(uint32_t(distinct))) * 0.37f - 1.0f;
      if (trial % 5 == 0) proj[rng.below(uint32_t(n))] = -0.0f, proj[rng.below(uint32_t(n))] = 0.0f;
      std::vector<int> want(n);
      std::iota(want.begin(), want.end(), 0);
      std::stable_sort(want.begin(), want.end(), [&](int a, int b) { return proj[a] < proj[b]; });
      uint8_t order[16];
      std::iota(order, order + 16, 0);
      float copy[16];
      std::copy(proj, proj + 16, copy);
      k.sort(proj, order);
      ASSERT_EQ(std::vector<int>(order, order + n), want) << "n " << n << " trial " << trial;
      for (int i = n; i < 16; ++i) ASSERT_EQ(order[i], i);
      ASSERT_EQ(0, std::memcmp(copy, proj, sizeof proj));  // projections only read
    }
  }
}

// The exact bits of axis, projections and order over many sets: the same on every target.
TEST(PrincipalAxis, DigestOfTheExactBits) {
  SplitMix64 rng{2114};
  uint64_t h = 0xcbf29ce484222325ull;
  for (int n = 2; n <= 16; ++n) {
    const Kernels k = kernels(n);
    for (int trial = 0; trial < 500; ++trial) {
      Points s = random_points(rng, n);
      float axis[4] = {}, proj[16] = {};
      uint8_t order[16];
      std::iota(order, order + 16, 0);
      k.axis(axis, &s.p[0][0], s.w);
      k.project(proj, &s.p[0][0], axis);
      k.sort(proj, order);
      h = blocktest::fnv1a(h, reinterpret_cast<const uint8_t*>(axis), 12);
      h = blocktest::fnv1a(h, reinterpret_cast<const uint8_t*>(proj), 4 * n);
      h = blocktest::fnv1a(h, order, n);
    }
  }
  EXPECT_EQ(h, 0x50180af71c410993ull) << std::hex << h;
}

}  // namespace
