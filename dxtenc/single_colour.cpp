// Single-colour fit of the DXT1 encoders from the lookup_5_4 / lookup_6_4 tables.
#include "dxtenc/single_colour.h"

#include "dxtenc/tables.h"

// Encodes a solid colour from precomputed endpoint codes. All channels share one palette index, so
// the squared errors are summed over the three channels before either index is chosen.
void fit_single_colour(const DxtEncDsp& dsp, uint8_t r, uint8_t g, uint8_t b, uint8_t* out) {
  const auto& er = lookup_5_4[r];
  const auto& eg = lookup_6_4[g];
  const auto& eb = lookup_5_4[b];
  auto sq = [](uint32_t e) { return e * e; };
  const uint32_t err0 = sq(er[2]) + sq(eg[2]) + sq(eb[2]);
  const uint32_t err1 = sq(er[5]) + sq(eg[5]) + sq(eb[5]);
  uint8_t endpoints[7] = {0, 0, 0, 0, 0, 0, 0};
  uint8_t index = 0;
  if (err1 < err0) {  // a tie keeps source 0
    endpoints[0] = er[3];
    endpoints[1] = eg[3];
    endpoints[2] = eb[3];
    endpoints[4] = er[4];
    endpoints[5] = eg[4];
    endpoints[6] = eb[4];
    index = 2;
  } else {
    // Index 0 decodes to the first endpoint alone, so the second stays zero and its table entry is
    // not needed.
    endpoints[0] = er[0];
    endpoints[1] = eg[0];
    endpoints[2] = eb[0];
  }
  uint8_t indices[16];
  for (uint8_t& i : indices) i = index;
  dsp.write_colour_block_quantised(endpoints, indices, out);
}
