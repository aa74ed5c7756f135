// The rounding of the 5:6:5 snap without roundf: the same bits as roundf for every float in
// [0, 1] scaled by 31 and by 63, the values the search rounds; the clamp to [0, 1] by bit
// selects against the two comparisons it stands for. Each for the scalar form and for the
// form the list kernels use on a vector of candidates (another instruction on each target).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dxtenc/partition_batch.h"
#include "dxtenc/partition_eval.h"

namespace {

uint32_t bits_of(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

float float_of(uint32_t u) {
  float v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// Every float of [0, 1] in the plain native build. Under the sanitizers and the emulator, which
// take minutes over the billion of them, a vector's worth of patterns from every 241st on, and
// every one within 4096 of each value that scales to a half, where a rounding goes wrong if it
// does.
TEST(SnapRounding, EveryFloatOfTheUnitIntervalScaledRoundsAsRoundf) {
  using cf_batch::kLanes;
  const uint32_t one = bits_of(1.0f);
  for (float scale : {31.0f, 63.0f}) {
    uint64_t mismatches = 0;
    uint32_t first = 0;
    // The kLanes patterns from u on (any past 1.0 held there), in the scalar and the vector form.
    auto check = [&](uint32_t u) {
      cf_batch::Lanes x;
      for (int l = 0; l < kLanes; ++l) {
        x[l] = float_of(u + uint32_t(l) <= one ? u + uint32_t(l) : one) * scale;
      }
      const cf_batch::Lanes r = cf_batch::lanes_round(x);
      for (int l = 0; l < kLanes; ++l) {
        const uint32_t want = bits_of(std::round(x[l]));
        if (bits_of(cf_eval::round_half_away_nonnegative(x[l])) != want || bits_of(r[l]) != want) {
          if (mismatches++ == 0) first = u + uint32_t(l);
        }
      }
    };
    if (VELMO_WHOLE_SWEEPS) {
      for (uint32_t u = 0; u <= one; u += kLanes) check(u);
    } else {
      for (uint32_t u = 0; u <= one; u += 241) check(u);
      for (int k = 0; k < int(scale); ++k) {
        const uint32_t half = bits_of((float(k) + 0.5f) / scale);
        for (uint32_t u = half - 4096; u <= half + 4096; u += kLanes) check(u);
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

// The clamp as first written: max with 0, then min with 1, a NaN ending as +0.
float clamp_by_comparisons(float v) {
  const float lo = v > 0.0f ? v : 0.0f;
  return lo < 1.0f ? lo : 1.0f;
}

// Both forms of the clamp against the comparisons on one value.
void expect_clamps(float v, uint64_t& mismatches) {
  const uint32_t want = bits_of(clamp_by_comparisons(v));
  const cf_batch::Lanes lanes = cf_batch::lanes_clamp_unit(cf_batch::splat(v));
  mismatches += bits_of(cf_eval::clamp_unit(v)) != want;
  for (int l = 0; l < cf_batch::kLanes; ++l) mismatches += bits_of(lanes[l]) != want;
}

TEST(ClampUnit, SameBitsAsTheTwoComparisons) {
  const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, std::nextafter(1.0f, 2.0f),
                            std::nextafter(1.0f, 0.0f), 1e-45f, -1e-45f, 1.17549435e-38f,
                            3.4028235e38f, -3.4028235e38f, INFINITY, -INFINITY, NAN, -NAN, 0.5f};
  for (float v : specials) {
    uint64_t mismatches = 0;
    expect_clamps(v, mismatches);
    EXPECT_EQ(mismatches, 0u) << v;
  }
  // A sweep through every sign, exponent and NaN payload region of the bit patterns. Signalling
  // NaNs are left out: every value the search clamps is a product, which never is one, and the
  // aarch64 form (maxNum, minNum) gives them back as a quiet NaN.
  uint64_t mismatches = 0;
  for (uint64_t u = 0; u <= 0xFFFFFFFFull; u += 4093) {
    const uint32_t w = static_cast<uint32_t>(u);
    const bool signalling_nan = (w & 0x7FC00000u) == 0x7F800000u && (w & 0x003FFFFFu) != 0;
    if (signalling_nan) continue;
    float v;
    std::memcpy(&v, &w, sizeof v);
    expect_clamps(v, mismatches);
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
