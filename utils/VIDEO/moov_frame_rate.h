// Frame-rate normalisation of the movie index: every duration of the movie (frame count x
// frame duration) must fit the unsigned 32-bit fields of the header atoms.
#pragma once
#include <cstdint>

#include "utils/v_rational.h"

// True when rate is non-zero and frame_count x denominator fits 32 bits.
bool _v_rat_is_valid_fps_x_duration(VRational* rate, uint32_t frame_count);
// Rewrites `rate` so that the movie's durations fit; returns true when it changed the rate (or
// reduced a whole rate to n/1, which sets is_integer). Never fails: falls back to 25/1.
bool fix_mov_rational_for_duration(VRational* rate, uint32_t frame_count, bool* is_integer);
