// DXT1 colour block writers: endpoints (float or already quantised) and 16 palette indices
// in start/end terms become the 8 bytes of a block in the format's colour0/colour1 order.
#include "dxtenc/block_encoders.h"
#include "dxtenc/range_fit.h"

namespace {

int32_t quantise_unit(float v, float scale, int32_t hi) {
  const float scaled = v * scale;  // rounded to float before the half is added: no fma
  const int32_t q = static_cast<int32_t>(scaled + 0.5f);
  return q < 0 ? 0 : (q > hi ? hi : q);
}

// a is the start endpoint (index 0), b the end endpoint (index 1).
uint64_t order_colour_block(uint32_t a, uint32_t b, const uint8_t* indices) {
  if (a == b) return a;  // one colour: every index 0 whatever was asked
  uint64_t word = 0;
  const uint32_t flip = a < b ? 1u : 0u;  // 0 <-> 1 and 2 <-> 3 keep each pixel's colour
  for (int p = 0; p < 16; ++p) word |= static_cast<uint64_t>((indices[p] & 3) ^ flip) << (2 * p);
  const uint64_t colour0 = a > b ? a : b, colour1 = a > b ? b : a;
  return colour0 | colour1 << 16 | word << 32;
}

}  // namespace

void write_colour_block_c(float* endpoints, const uint8_t* indices, uint8_t* out) {
  uint32_t word[2];
  for (int e = 0; e < 2; ++e) {
    const float* c = endpoints + 4 * e;
    word[e] = static_cast<uint32_t>(quantise_unit(c[0], 31.0f, 31) << 11 |
                                    quantise_unit(c[1], 63.0f, 63) << 5 | quantise_unit(c[2], 31.0f, 31));
  }
  store_block_le64(out, order_colour_block(word[0], word[1], indices));
}

void write_colour_block_sf_c(uint8_t* endpoints, const uint8_t* indices, uint8_t* out) {
  const uint32_t a = static_cast<uint32_t>(endpoints[0]) << 11 | static_cast<uint32_t>(endpoints[1]) << 5 | endpoints[2];
  const uint32_t b = static_cast<uint32_t>(endpoints[4]) << 11 | static_cast<uint32_t>(endpoints[5]) << 5 | endpoints[6];
  store_block_le64(out, order_colour_block(a, b, indices));
}

void write_cluster_fit_2(DxtEncDsp dsp, const ColourSet* set, uint8_t* out, float* endpoints, uint8_t i,
                         uint8_t j, uint8_t k, uint64_t count, const uint8_t* order) {
  uint8_t point_index[16] = {};
  for (uint64_t pos = 0; pos < count && pos < 16; ++pos)
    point_index[order[pos] & 15] = pos < i ? 0 : (pos < j ? 2 : (pos < k ? 3 : 1));
  uint8_t indices[16];
  for (int t = 0; t < 16; ++t) indices[t] = point_index[set->remap[t] & 15];
  dsp.write_colour_block(endpoints, indices, out);
}
