/*
 * Decides whether a frame rate can carry a movie of a given length, and replaces it in place when
 * it cannot. A zero or whole rate is settled first, a fractional one is kept if its duration fits,
 * and otherwise coarser roundings are tried until one passes the same test.
 */
#include "utils/VIDEO/moov_frame_rate.h"

#include <cstdio>

namespace {

// Multiplied in 64 bits so the product cannot wrap: at denominator 1001, 4290676 frames fit and
// 4290677 do not.
bool duration_fits_u32(uint32_t frame_count, uint32_t den) {
  return static_cast<uint64_t>(frame_count) * den <= 0xFFFFFFFFull;
}

}  // namespace

bool _v_rat_is_valid_fps_x_duration(VRational* rate, uint32_t frame_count) {
  if (rate->num == 0 || rate->den == 0) return false;
  return duration_fits_u32(frame_count, rate->den);
}

bool fix_mov_rational_for_duration(VRational* rate, uint32_t frame_count, bool* is_integer) {
  *is_integer = false;
  const uint32_t old_num = rate->num;
  const uint32_t old_den = rate->den;
  if (old_num == 0 || old_den == 0) {
    printf("ERROR src fps invalid : %u/%u. Fps overwrite by 25/1\n", old_num, old_den);
    num_den_to_v_rational(rate, 25, 1);
    return true;
  }
  if (old_num % old_den == 0) {
    // Over 1 the duration equals the frame count, which always fits, so 50/2 becomes 25/1 with no
    // further test.
    num_den_to_v_rational(rate, old_num / old_den, 1);
    *is_integer = true;
    return true;
  }
  if (duration_fits_u32(frame_count, old_den)) return false;

  // Taken once before the loop overwrites the rate, so each attempt rounds the source value and
  // not the previous rounding.
  const double fps = v_rational_to_double(rate);
  static const struct {
    uint32_t den;
    const char* line;
  } kPrecisions[] = {
      {1000, "ERROR src fps invalid : %u/%u. Fps round 1000 : %u/%u \n"},
      {100, "ERROR src fps invalid : %u/%u. Fps round 100 : %u/%u \n"},
      {10, "ERROR src fps invalid : %u/%u. Fps round 10 : %u/%u \n"},
      {1, "ERROR src fps invalid : %u/%u. Fps round 1 : %u/%u \n"},
  };
  for (const auto& p : kPrecisions) {
    double_to_v_rational_custom_prec(rate, fps, p.den);
    if (_v_rat_is_valid_fps_x_duration(rate, frame_count)) {
      printf(p.line, old_num, old_den, rate->num, rate->den);
      return true;
    }
  }
  printf("ERROR src fps invalid : %u/%u. Fps overwrite by 25/1\n", old_num, old_den);
  num_den_to_v_rational(rate, 25, 1);
  return true;
}
