// Cluster-fit driver: which lists it runs for each colour count and in which order, the split it
// writes against a double-precision brute force under the weighted metric, 16 colours without
// weights, entries beyond the count, and the refused counts.
#include <gtest/gtest.h>

#include <string>

#include "tests/dxtenc/cluster_driver/cluster_fit_test_util.h"

namespace {

using blocktest::SplitMix64;
using standin::Call;

// The driver gets a buffer twice the size of a DXT1 block, prefilled with 0xCD, so a write into
// the second half shows up, and so does a byte of the block that was left unwritten when a test
// expects zeros.
std::array<uint8_t, 8> fit(const DxtEncDsp& dsp, const ColourSet& set, uint64_t count) {
  std::array<uint8_t, 16> out;
  out.fill(0xCD);
  compress_dxt1_cluster_fit_v4(dsp, &set, out.data(), count);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(out[i], 0xCD) << "wrote past the block";
  std::array<uint8_t, 8> block;
  std::copy(out.begin(), out.begin() + 8, block.begin());
  return block;
}

TEST(ClusterFitDriver, RunsTheListsOfEachCountInOrder) {
  const DxtEncDsp dsp = cftest::standin_dsp();
  SplitMix64 rng{115};
  for (int n = 2; n <= 16; ++n) {
    ColourSet set = cftest::random_set(rng, n);
    // The log lives as long as the thread and also holds calls from earlier fits, so it is emptied
    // before each one.
    standin::calls().clear();
    fit(dsp, set, uint64_t(n));
    std::vector<Call> want = {{'S', n}};
    if (n >= 3) want.push_back({'E', n});
    if (n >= 5) want.push_back({'2', n}), want.push_back({'1', n});
    want.push_back({'0', n});
    if (n == 2 || n == 3 || n == 7 || n == 8 || n == 10 || n == 11 || n == 15 || n == 16)
      want.push_back({'r', n});
    std::string got;
    for (const Call& c : standin::calls()) got += std::string(1, c.kind) + std::to_string(c.colours) + " ";
    EXPECT_EQ(standin::calls(), want) << "n " << n << ": " << got;
  }
}

// Over random sets of every count, the block the driver writes scores, under the fit's weighted
// metric, what the best split of the same order scores in double precision.
void expect_best_splits(const DxtEncDsp& dsp, uint64_t seed, int trials) {
  SplitMix64 rng{seed};
  for (int n = 2; n <= 16; ++n) {
    double worst = 0;
    for (int trial = 0; trial < trials; ++trial) {
      const ColourSet set = cftest::random_set(rng, n);
      const auto block = fit(dsp, set, uint64_t(n));
      const cftest::Split best = cftest::brute_force(set, cftest::kernel_order(set));
      const double got = cftest::block_metric(set, block.data());
      // The brute force is the minimum over the splits of this order, so a score below it by more
      // than rounding would mean that the two sides measure different things. The looser upper
      // bound leaves room for the single-precision search.
      ASSERT_GE(got, best.metric - 1e-6) << "n " << n << " trial " << trial;
      worst = std::max(worst, got - best.metric);
      ASSERT_LE(got, best.metric + 2e-5) << "n " << n << " trial " << trial << " best split "
                                         << best.i << "," << best.j << "," << best.k;
    }
    testing::Test::RecordProperty("worst_excess_" + std::to_string(n), std::to_string(worst));
  }
}

TEST(ClusterFitDriver, WritesTheBestSplitOfTheOrder) {
  expect_best_splits(cftest::standin_dsp(), 1, 150);
}
TEST(ClusterFitDriver, WritesTheBestSplitOfTheOrderWithTheLibrarySearch) {
  expect_best_splits(cftest::library_dsp(), 2, 400);
}

TEST(ClusterFitDriver, SixteenColoursIgnoreTheWeights) {
  const DxtEncDsp dsp = cftest::standin_dsp();
  SplitMix64 rng{16};
  for (int trial = 0; trial < 50; ++trial) {
    ColourSet set = cftest::random_set(rng, 16);
    const auto want = fit(dsp, set, 16);
    // New weights from 1 to 9 replace those of the first fit while the points stay the same, so
    // equal blocks show that the weights have no effect at 16 colours.
    for (float& w : set.weights) w = 1.0f + float(rng.below(9));
    ASSERT_EQ(fit(dsp, set, 16), want);
  }
}

TEST(ClusterFitDriver, EntriesBeyondTheCountChangeNothing) {
  const DxtEncDsp dsp = cftest::standin_dsp();
  SplitMix64 rng{17};
  for (int n = 2; n <= 15; ++n) {
    ColourSet set = cftest::random_set(rng, n);
    const auto want = fit(dsp, set, uint64_t(n));
    for (int i = n; i < 16; ++i) {
      for (float& v : set.points[i]) v = float(rng.byte());
      set.weights[i] = 0.0f;  // the block encoders keep these at 0
      set.pixel_counts[i] = 99;
    }
    // This covers the entries in use as well: the fourth float of an input point must not reach
    // the result, and 1e30 would swamp any sum it entered.
    for (auto& p : set.points) p[3] = 1e30f;
    ASSERT_EQ(fit(dsp, set, uint64_t(n)), want) << n;
  }
}

TEST(ClusterFitDriver, CountsOutsideTwoToSixteenWriteZeros) {
  const DxtEncDsp dsp = cftest::standin_dsp();
  SplitMix64 rng{18};
  const ColourSet set = cftest::random_set(rng, 5);
  // The set stays a valid one of 5 colours and only the count argument is refused. The last value
  // has its low 32 bits all zero, so the expected message also shows that the count is printed at
  // full width.
  for (uint64_t count : {uint64_t{0}, uint64_t{1}, uint64_t{17}, uint64_t{1} << 40}) {
    standin::calls().clear();
    testing::internal::CaptureStdout();
    const auto block = fit(dsp, set, count);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR : non code pour count : " + std::to_string(count) + "\n");
    EXPECT_EQ(block, (std::array<uint8_t, 8>{}));
    // The refusal has to come before any kernel runs, since a count outside the range has no slot
    // in the table.
    EXPECT_TRUE(standin::calls().empty());
  }
}

}  // namespace
