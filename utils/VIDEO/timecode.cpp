/*
 * Decides which frame rates a timecode track can carry, and splits a frame count into clock parts
 * for text or printing. The rate check compares exact fractions, while the split works from the
 * float rate in a Timecode and so has to recognise the 1000/1001 rates by closeness. Both text
 * functions go through timecode_to_hh_mm_ss_ff.
 */
#include "utils/VIDEO/timecode.h"

#include <cmath>
#include <cstdio>
#include <iostream>

bool is_2398_rational(const VRational* rate) { return rate->num == 24000 && rate->den == 1001; }
bool is_2997_rational(const VRational* rate) { return rate->num == 30000 && rate->den == 1001; }
bool is_5994_rational(const VRational* rate) { return rate->num == 60000 && rate->den == 1001; }

bool is_supported_tc(const VRational* rate) {
  // A numerator of 0 would give the timecode track a time scale of 0.
  if ((rate->den == 1 && rate->num != 0 && rate->num <= 255) || is_2398_rational(rate) ||
      is_2997_rational(rate) || is_5994_rational(rate)) {
    return true;
  }
  std::printf("Warning unsupported fps (%d/%d), for tc\n", static_cast<int>(rate->num),
              static_cast<int>(rate->den));
  return false;
}

void init_timecode(Timecode* tc, float fps, int64_t frames) {
  tc->fps = fps;
  tc->frames = frames;
}

namespace {

// Frames in `seconds` seconds: the single-precision product truncated toward zero. A product
// that no 64-bit count can hold counts as a unit of 0 frames, like a rate of 0.
int64_t frames_in(float seconds, float fps) {
  const float product = std::trunc(seconds * fps);
  // Written as a negated comparison so that NaN is caught too; converting NaN or an out-of-range
  // float to int64_t is undefined.
  if (!(std::fabs(product) < 9.0e18f)) return 0;
  return static_cast<int64_t>(product);
}

// The whole rate a 1000/1001 rate stands for (24, 30, 60), or 0 for any other rate.
float nominal_ntsc_rate(float fps) {
  const float whole[] = {24.0f, 30.0f, 60.0f};
  for (float w : whole) {
    // The tolerance is narrower than the gap to the whole rate: 24 is about 0.024 from 23.976, so
    // a true 24 does not match and is used as it is.
    if (std::fabs(fps - w * 1000.0f / 1001.0f) < 0.005f) return w;
  }
  return 0.0f;
}

int64_t quotient(int64_t value, int64_t unit) { return unit == 0 ? 0 : value / unit; }

}  // namespace

void timecode_to_hh_mm_ss_ff(const Timecode* tc, uint8_t* hh, uint8_t* mm, uint8_t* ss,
                             uint8_t* ff) {
  if (tc->fps == 0.0f) {
    *hh = *mm = *ss = *ff = 0;
    return;
  }
  // At 29.97 the units come from 30, so frame 1800 is 00:01:00:00.
  const float nominal = nominal_ntsc_rate(tc->fps);
  const float fps = nominal != 0.0f ? nominal : tc->fps;
  // Each unit is truncated on its own, so they need not be multiples of each other: at 12.5 fps a
  // minute is 750 frames but a second is 12, and the seconds can reach 62.
  const int64_t per_hour = frames_in(3600.0f, fps);
  const int64_t per_minute = frames_in(60.0f, fps);
  const int64_t per_second = frames_in(1.0f, fps);
  // Largest unit first, each step leaving its remainder to the next: 108125 frames at 30 fps give
  // 1 hour, rest 125, then 0 minutes, 4 seconds and 5 frames.
  int64_t rest = tc->frames;
  const int64_t hours = quotient(rest, per_hour);
  rest -= hours * per_hour;
  const int64_t minutes = quotient(rest, per_minute);
  rest -= minutes * per_minute;
  const int64_t seconds = quotient(rest, per_second);
  rest -= seconds * per_second;
  *hh = static_cast<uint8_t>(hours);
  *mm = static_cast<uint8_t>(minutes);
  *ss = static_cast<uint8_t>(seconds);
  *ff = static_cast<uint8_t>(rest);
}

namespace {

std::string two_digits(uint8_t value) {
  if (value < 10) return "0" + std::to_string(value);
  return std::to_string(value % 100);
}

}  // namespace

std::string get_timecode_str(const Timecode* tc) {
  uint8_t hh, mm, ss, ff;
  timecode_to_hh_mm_ss_ff(tc, &hh, &mm, &ss, &ff);
  return two_digits(hh) + ":" + two_digits(mm) + ":" + two_digits(ss) + ":" + two_digits(ff);
}

void print_timecode(const Timecode* tc) {
  std::cout << "Timecode : fps : " << tc->fps << " ; frames : " << tc->frames << " ; "
            << get_timecode_str(tc) << std::endl;
}
