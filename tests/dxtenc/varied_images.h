// Varied ARGB8 test pictures built from integers only, so that every target sees the same
// pixels: a photo-like scene (1/f texture, soft shapes, grain) and a synthetic test card
// (velmo_test_common).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varied {

// Photo-like: sky and textured ground split by a rough horizon, shaded discs with soft rims,
// sensor grain; alpha a soft matte. Rows are `stride` bytes apart.
std::vector<uint8_t> photo(int w, int h, int64_t stride, uint32_t seed);

// Synthetic: colour bars, flat areas, sharp checkers, a hue ramp, fine lines, pure noise and
// near-flat patches one step apart, in horizontal bands.
std::vector<uint8_t> card(int w, int h, int64_t stride, uint32_t seed);

// The 16-bit twin of an 8-bit picture in argb15_1_le: v << 7 with its low bits repeated, 255 as
// full scale 32768.
std::vector<uint8_t> to_argb15(const std::vector<uint8_t>& src, int w, int h, int64_t stride8, int64_t stride16);

uint64_t fnv1a(uint64_t h, const uint8_t* p, size_t n);

}  // namespace varied
