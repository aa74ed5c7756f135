// Timecode support of the movie writer: which frame rates a timecode track can carry, and a
// frame count split into hours, minutes, seconds and frames.
#pragma once
#include <cstdint>
#include <string>

#include "utils/v_rational.h"

// Whole rates 1/1 to 255/1 and exactly 24000/1001, 30000/1001, 60000/1001; otherwise prints
// "Warning unsupported fps (n/d), for tc" and returns false.
bool is_supported_tc(const VRational* rate);
bool is_2398_rational(const VRational* rate);
bool is_2997_rational(const VRational* rate);
bool is_5994_rational(const VRational* rate);

struct Timecode {
  float fps;
  int64_t frames;
};

void init_timecode(Timecode* tc, float fps, int64_t frames);
// No drop-frame notion: the count is split at whole seconds. The 1000/1001 rates (23.976, 29.97,
// 59.94) count at their nominal whole rate, so seconds and minutes stay below 60.
void timecode_to_hh_mm_ss_ff(const Timecode* tc, uint8_t* hh, uint8_t* mm, uint8_t* ss,
                             uint8_t* ff);
// "hh:mm:ss:ff"; values of 100 or more are written modulo 100 without padding.
std::string get_timecode_str(const Timecode* tc);
void print_timecode(const Timecode* tc);
