// Frame-rate normalisation of the movie index: which rates stay, which are rounded, and the
// line each change prints.
#include "utils/VIDEO/moov_frame_rate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MovFrameRate, NormalisationTable) {
  struct Case {
    uint32_t num, den, frames;
    bool changed, integer;
    uint32_t out_num, out_den;
    const char* printed;
  };
  const Case cases[] = {
      {30000, 1001, 100, false, false, 30000, 1001, ""},
      {24, 1, 100, true, true, 24, 1, ""},
      {50, 2, 100, true, true, 25, 1, ""},
      {0, 1, 100, true, false, 25, 1, "ERROR src fps invalid : 0/1. Fps overwrite by 25/1\n"},
      {1, 0, 100, true, false, 25, 1, "ERROR src fps invalid : 1/0. Fps overwrite by 25/1\n"},
      // 5e6 x 1001 and 5e6 x 1000 overflow 32 bits; 5e6 x 100 fits.
      {30000, 1001, 5000000, true, false, 2997, 100,
       "ERROR src fps invalid : 30000/1001. Fps round 100 : 2997/100 \n"},
      {30000, 1001, 4291000, true, false, 29970, 1000,
       "ERROR src fps invalid : 30000/1001. Fps round 1000 : 29970/1000 \n"},
      {30000, 1001, 4290000, false, false, 30000, 1001, ""},  // 4290000 x 1001 < 2^32
      {30000, 1001, 50000000, true, false, 300, 10,
       "ERROR src fps invalid : 30000/1001. Fps round 10 : 300/10 \n"},
      {30000, 1001, 500000000, true, false, 30, 1,
       "ERROR src fps invalid : 30000/1001. Fps round 1 : 30/1 \n"},
      // Every precision overflows or rounds to 0/1: the fallback.
      {1, 3, 2000000000, true, false, 25, 1,
       "ERROR src fps invalid : 1/3. Fps overwrite by 25/1\n"},
  };
  for (const Case& c : cases) {
    VRational rate{c.num, c.den};
    bool integer = !c.integer;
    testing::internal::CaptureStdout();
    const bool changed = fix_mov_rational_for_duration(&rate, c.frames, &integer);
    fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string label =
        std::to_string(c.num) + "/" + std::to_string(c.den) + " x " + std::to_string(c.frames);
    EXPECT_EQ(changed, c.changed) << label;
    EXPECT_EQ(integer, c.integer) << label;
    EXPECT_EQ(rate.num, c.out_num) << label;
    EXPECT_EQ(rate.den, c.out_den) << label;
    EXPECT_EQ(printed, c.printed) << label;
    // Whatever it returns, the movie's duration now fits the 32-bit fields.
    EXPECT_LE(static_cast<uint64_t>(rate.den) * c.frames, 0xFFFFFFFFull) << label;
  }
}

TEST(MovFrameRate, ValidForADurationWhenNonZeroAndWithin32Bits) {
  VRational zero_num{0, 1}, zero_den{25, 0}, ok{30000, 1001};
  EXPECT_FALSE(_v_rat_is_valid_fps_x_duration(&zero_num, 1));
  EXPECT_FALSE(_v_rat_is_valid_fps_x_duration(&zero_den, 1));
  EXPECT_TRUE(_v_rat_is_valid_fps_x_duration(&ok, 4290676));  // 4290676 x 1001 <= 2^32 - 1
  EXPECT_FALSE(_v_rat_is_valid_fps_x_duration(&ok, 4290677));
}

}  // namespace
