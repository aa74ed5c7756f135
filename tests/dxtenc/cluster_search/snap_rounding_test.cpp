// The rounding of the 5:6:5 snap without roundf: the same bits as roundf for every float in
// [0, 1] scaled by 31 and by 63, the values the search rounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dxtenc/partition_eval.h"

namespace {

uint32_t bits_of(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

TEST(SnapRounding, EveryFloatOfTheUnitIntervalScaledRoundsAsRoundf) {
  const uint32_t one = bits_of(1.0f);
  for (float scale : {31.0f, 63.0f}) {
    uint64_t mismatches = 0;
    uint32_t first = 0;
    for (uint32_t u = 0; u <= one; ++u) {
      float v;
      std::memcpy(&v, &u, sizeof v);
      const float x = v * scale;
      if (bits_of(cf_eval::round_half_away_nonnegative(x)) != bits_of(std::round(x))) {
        if (mismatches++ == 0) first = u;
      }
    }
    EXPECT_EQ(mismatches, 0u) << "scale " << scale << ", first at bits " << std::hex << first;
  }
}

// The halves and their neighbours, which a rounding by adding one half gets wrong.
TEST(SnapRounding, HalvesGoUpTheirNeighboursDoNot) {
  for (int k = 0; k < 64; ++k) {
    const float half = float(k) + 0.5f;
    EXPECT_EQ(cf_eval::round_half_away_nonnegative(half), float(k + 1));
    EXPECT_EQ(cf_eval::round_half_away_nonnegative(std::nextafter(half, 0.0f)), float(k));
    EXPECT_EQ(cf_eval::round_half_away_nonnegative(std::nextafter(half, 100.0f)), float(k + 1));
  }
  EXPECT_EQ(cf_eval::round_half_away_nonnegative(0.49999997f), 0.0f);
  EXPECT_EQ(bits_of(cf_eval::round_half_away_nonnegative(0.0f)), 0u);
}

}  // namespace
