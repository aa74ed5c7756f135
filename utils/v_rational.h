// Frame rates as two unsigned 32-bit integers: numerator (the movie time scale) over
// denominator (the duration of one frame in that scale). Shared by the movie writer, the movie
// encoder and the output module.
#pragma once
#include <cstdint>

struct VRational {
  uint32_t num;
  uint32_t den;
};

void num_den_to_v_rational(VRational* out, uint32_t num, uint32_t den);
double v_rational_to_double(const VRational* rate);
// num = value × den rounded half away from zero; NaN or a negative product gives 0 and a
// product too large for 32 bits saturates at UINT32_MAX.
void double_to_v_rational_custom_prec(VRational* out, double value, uint32_t den);
