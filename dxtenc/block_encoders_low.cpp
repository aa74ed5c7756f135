// Fast (quality 1) DXT1 and DXT5 block encoders: flat blocks from the match tables, every
// other block through one round of range fit; DXT5 alpha by a linear eight-step quantiser.
#include "dxtenc/block_encoders.h"
#include "dxtenc/range_fit.h"

namespace {

uint64_t dxt1_low_colour(const DxtEncDsp& dsp, const uint8_t* const* planes, const int64_t* strides) {
  uint8_t planar[sizeof(PlanarRgbBlock)];
  int64_t solid = 0;
  dsp.gather_planar_rgb_solid(planar, planes[0], planes[1], planes[2], strides[0], strides[1],
                              strides[2], &solid);
  return solid ? dxt1_solid_block(planar) : dxt1_range_fit_block(dsp, planar);
}

}  // namespace

void compress_dxt1_low(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                       const int64_t* strides) {
  store_block_le64(out, dxt1_low_colour(dsp, planes, strides));
}

void compress_dxt5_low(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                       const int64_t* strides) {
  uint8_t values[16];
  uint64_t min = 0, max = 0;
  dsp.gather_alpha(values, planes[0], planes[3], strides[0], strides[3], &min, &max);
  const uint64_t alpha = min == max ? min
                                    : dxt5_low_alpha_block(values, static_cast<uint32_t>(min),
                                                           static_cast<uint32_t>(max));
  store_block_le64(out, alpha);
  store_block_le64(out + 8, dxt1_low_colour(dsp, planes, strides));
}
