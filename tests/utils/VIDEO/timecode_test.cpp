/*
 * Checks which frame rates the timecode code accepts and how it splits a frame count into hours,
 * minutes, seconds and frames. The support checks pass rates as exact fractions, while the
 * splitting tests pass them as floats. Each splitting test first initialises a Timecode from a
 * rate and a count, then reads it back as text, as separate fields or as a printed line.
 */
#include <string>

#include <gtest/gtest.h>

#include "utils/VIDEO/timecode.h"

namespace {

TEST(TimecodeRates, SupportedRates) {
  struct Case {
    VRational rate;
    bool supported;
  } cases[] = {
      {{25, 1}, true},       {{1, 1}, true},         {{255, 1}, true},      {{24000, 1001}, true},
      {{30000, 1001}, true}, {{60000, 1001}, true},  {{256, 1}, false},     {{25, 2}, false},
      {{48000, 2002}, false}, {{0, 1}, false},       {{0, 0}, false},       {{30, 0}, false},
      {{4294967295u, 1}, false},
  };
  // A rate must match as written, not by value: 48000/2002 equals 24000/1001 yet is refused. Among
  // whole rates, 255/1 passes and 256/1 does not.
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(is_supported_tc(&c.rate), c.supported) << c.rate.num << "/" << c.rate.den;
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The warning prints both numbers as signed ints, so 4294967295/1 is expected as (-1/1).
    const std::string warning = "Warning unsupported fps (" + std::to_string(int(c.rate.num)) + "/" +
                                std::to_string(int(c.rate.den)) + "), for tc\n";
    EXPECT_EQ(printed, c.supported ? "" : warning);
  }
  const VRational r2398 = {24000, 1001}, r2997 = {30000, 1001}, r5994 = {60000, 1001}, reduced = {48000, 2002};
  EXPECT_TRUE(is_2398_rational(&r2398));
  EXPECT_FALSE(is_2398_rational(&r2997));
  EXPECT_TRUE(is_2997_rational(&r2997));
  EXPECT_FALSE(is_2997_rational(&reduced));
  EXPECT_TRUE(is_5994_rational(&r5994));
  EXPECT_FALSE(is_5994_rational(&r2997));
}

std::string timecode_text(float fps, int64_t frames) {
  Timecode tc;
  init_timecode(&tc, fps, frames);
  return get_timecode_str(&tc);
}

// A rate of 0 yields all zeros whatever the count. At 24 fps the count 89279 is 3719 seconds and
// 23 frames, hence 01:01:59:23.
TEST(TimecodeSplit, Texts) {
  struct Case {
    float fps;
    int64_t frames;
    const char* text;
  } cases[] = {
      {25.0f, 3602 * 25 + 11, "01:00:02:11"},
      {30.0f, 3, "00:00:00:03"},
      {0.0f, 123456, "00:00:00:00"},
      {25.0f, 0, "00:00:00:00"},
      {24.0f, 24 * 60 * 61 + 24 * 59 + 23, "01:01:59:23"},
      {1.0f, 105 * 3600, "5:00:00:00"},   // 100 or more: modulo 100, unpadded
      {1.0f, 12 * 3600, "12:00:00:00"},
      // The 1000/1001 rates count at their nominal whole rates.
      {30000.0f / 1001.0f, 30 * 60 - 1, "00:00:59:29"},
      {29.97f, 30 * 3600 + 30 * 61 + 2, "01:01:01:02"},
      {59.94f, 60 * 59 + 59, "00:00:59:59"},
      {24000.0f / 1001.0f, 24 * 60 + 1, "00:01:00:01"},
  };
  for (const Case& c : cases) EXPECT_EQ(timecode_text(c.fps, c.frames), c.text) << c.fps << " " << c.frames;
}

// Brute force over every count of two hours: the seconds and minutes fields stay below 60 and
// the fields recompose the count.
TEST(TimecodeSplit, FieldsStayInRangeAndRecompose) {
  for (float fps : {25.0f, 24000.0f / 1001.0f, 29.97f, 30000.0f / 1001.0f, 59.94f, 60.0f}) {
    const int64_t nominal = fps < 25.0f ? 24 : fps < 31.0f ? 30 : 60;
    // 25 fps would fall in the 30 branch above, so its per-second count is set apart; 23.976 gives
    // 24, 29.97 gives 30 and 59.94 gives 60.
    const int64_t per_second = fps == 25.0f ? 25 : nominal;
    Timecode tc;
    // Counts advance by 7, which shares no factor with 24, 25, 30 or 60, so each possible frame
    // field still comes up.
    for (int64_t f = 0; f < per_second * 7200; f += 7) {
      init_timecode(&tc, fps, f);
      uint8_t hh, mm, ss, ff;
      timecode_to_hh_mm_ss_ff(&tc, &hh, &mm, &ss, &ff);
      ASSERT_LT(ss, 60) << fps << " " << f;
      ASSERT_LT(mm, 60) << fps << " " << f;
      ASSERT_LT(ff, per_second) << fps << " " << f;
      ASSERT_EQ(((hh * 60 + mm) * 60 + ss) * per_second + ff, f) << fps;
    }
  }
}

TEST(TimecodeSplit, PrintedLine) {
  Timecode tc;
  init_timecode(&tc, 25.0f, 3602 * 25 + 11);
  ::testing::internal::CaptureStdout();
  print_timecode(&tc);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Timecode : fps : 25 ; frames : 90061 ; 01:00:02:11\n");
}

}  // namespace
