#include "utils/v_rational.h"

#include <cmath>

void num_den_to_v_rational(VRational* out, uint32_t num, uint32_t den) {
  out->num = num;
  out->den = den;
}

double v_rational_to_double(const VRational* rate) {
  return static_cast<double>(rate->num) / static_cast<double>(rate->den);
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
