/*
 * Converts frame rates between fixed point, fractions and doubles, and derives sound lengths from
 * them. Fractions are stored without being reduced, and results too large for their integer type
 * saturate instead of wrapping.
 */
#include "utils/v_rational.h"

#include <cmath>
#include <limits>

void num_den_to_v_rational(VRational* out, uint32_t num, uint32_t den) {
  out->num = num;
  out->den = den;
}

double v_rational_to_double(const VRational* rate) {
  return static_cast<double>(rate->num) / static_cast<double>(rate->den);
}

bool fixed_fps_is_exact(int32_t fixed) {
  return fixed > 0 && (fixed % 65536 == 0 || fixed == 0x17F9DB || fixed == 0x1DF852 || fixed == 0x3BF0A4);
}

bool movie_rate_of_fixed_fps(VRational* out, int32_t fixed) {
  if (fixed < 1) return false;
  VRational r;
  if (fixed % 65536 == 0) {
    num_den_to_v_rational(&r, static_cast<uint32_t>(fixed / 65536), 1);
  } else if (fixed == 0x17F9DB) {
    // The thousandths branch would turn this code into 23976/1000, slightly below the exact rate.
    num_den_to_v_rational(&r, 24000, 1001);
  } else if (fixed == 0x1DF852) {
    num_den_to_v_rational(&r, 30000, 1001);
  } else if (fixed == 0x3BF0A4) {
    num_den_to_v_rational(&r, 60000, 1001);
  } else {
    // A rate of 12.5 arrives as 819200 and becomes 12500/1000; a value of 32 is about 0.49
    // thousandths, rounds to 0 and is refused below.
    double_to_v_rational_custom_prec(&r, fixed / 65536.0, 1000);
    if (r.num == 0) return false;
  }
  *out = r;
  return true;
}

void double_to_v_rational_custom_prec(VRational* out, double value, uint32_t den) {
  const double r = std::round(value * static_cast<double>(den));
  // Converting a double outside the target range is undefined, so settle those cases first.
  if (!(r > 0.0)) {
    out->num = 0;
  } else if (r >= 4294967295.0) {
    out->num = UINT32_MAX;
  } else {
    out->num = static_cast<uint32_t>(r);
  }
  out->den = den;
}

uint64_t sound_samples_of_frames(uint64_t frames, VRational rate, uint32_t sample_rate) {
  if (frames == 0) return 0;
  // For example, 30 frames at 30000/1001 last 1.001 seconds, which at a sample rate of 48,000
  // gives 48,048 samples.
  const double seconds = static_cast<double>(frames) / v_rational_to_double(&rate);
  const double samples = std::round(seconds * static_cast<double>(sample_rate));
  // Saturate instead of converting an out-of-range double; such a length is refused anyway.
  if (!(samples < 18446744073709551616.0)) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(samples);
}
