// Normal (quality 2) and Slow (quality 3) DXT1 and DXT5 block encoders: low-contrast blocks at
// Normal through the solid and range-fit paths, every other block through the colour set, to
// the single-colour lookups for one colour and to the cluster fit for two or more.
#include <array>
#include <cmath>

#include "dxtenc/block_encoders.h"
#include "dxtenc/cluster_fit_steps.h"
#include "dxtenc/kernel_variants.h"
#include "dxtenc/range_fit.h"
#include "dxtenc/single_colour.h"

namespace {

// Weight of a point: the square root of its pixel count, 1 to 16, correctly rounded.
const std::array<float, 16> kSqrtCounts = [] {
  std::array<float, 16> t{};
  for (int c = 1; c <= 16; ++c) t[c - 1] = std::sqrt(static_cast<float>(c));
  return t;
}();

// Above this largest channel range Normal leaves the range fit for the colour set.
constexpr int64_t kNormalRangeFitLimit = 14;

DXTENC_ALWAYS_INLINE uint8_t unit_to_byte(float v) {
  const float scaled = v * 255.0f;  // rounded before the half is added: no fma
  const int32_t b = static_cast<int32_t>(scaled + 0.5f);
  return static_cast<uint8_t>(b < 0 ? 0 : (b > 255 ? 255 : b));
}

DXTENC_ALWAYS_INLINE void colour_set_block(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                      const int64_t* strides) {
  ColourSet set;
  // Every point and weight starts at zero: kernels that read a fixed number of entries never
  // read what an earlier block left.
  for (auto& p : set.points) p[0] = p[1] = p[2] = p[3] = 0.0f;
  for (float& w : set.weights) w = 0.0f;
  set.count = 0;
  dsp.colour_set_init(&set.points[0][0], &set.count, set.remap, planes[0], planes[1], planes[2],
                      strides[0], strides[1], strides[2]);
  for (uint64_t i = 0; i < set.count && i < 16; ++i)
    set.weights[i] = kSqrtCounts[static_cast<size_t>(set.pixel_counts[i] - 1) & 15];
  if (set.count == 1) {
    fit_single_colour(dsp, unit_to_byte(set.points[0][0]), unit_to_byte(set.points[0][1]),
                      unit_to_byte(set.points[0][2]), out);
    return;
  }
  cf_driver::cluster_fit_block(dsp, &set, out, set.count);
}

DXTENC_ALWAYS_INLINE void medium_colour_block(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                         const int64_t* strides) {
  uint8_t planar[sizeof(PlanarRgbBlock)];
  int64_t range = 0;
  dsp.gather_planar_rgb_range(planar, planes[0], planes[1], planes[2], strides[0], strides[1],
                              strides[2], &range);
  if (range == 0) {
    store_block_le64(out, dxt1_solid_block(planar));
  } else if (range <= kNormalRangeFitLimit) {
    store_block_le64(out, dxt1_range_fit_block(dsp, planar));
  } else {
    colour_set_block(dsp, out, planes, strides);
  }
}

// Bytes 0 to 7 of a DXT5 block: one value alone, else the full alpha block fit.
DXTENC_ALWAYS_INLINE void alpha_half(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                const int64_t* strides) {
  uint8_t values[16];
  uint64_t min = 0, max = 0;
  dsp.gather_alpha(values, planes[0], planes[3], strides[0], strides[3], &min, &max);
  if (min == max) {
    store_block_le64(out, min);
    return;
  }
  compress_alpha_dxt5_full_block_v2(dsp, values, static_cast<int32_t>(min),
                                    static_cast<int32_t>(max), out);
}

}  // namespace

// The four encoders in the builds of kernel_variants.h, the cluster-fit driver inlined.
#define CF_BLOCK_ENCODER(name, body)                                                            \
  DXTENC_ALWAYS_INLINE void name##_body(const DxtEncDsp& dsp, uint8_t* out,                     \
                                        const uint8_t* const* planes, const int64_t* strides) { \
    body;                                                                                       \
  }                                                                                             \
  DXTENC_KERNEL_VARIANTS(name,                                                                  \
                         (const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,     \
                          const int64_t* strides),                                              \
                         (dsp, out, planes, strides))
CF_BLOCK_ENCODER(compress_dxt1_medium, medium_colour_block(dsp, out, planes, strides))
CF_BLOCK_ENCODER(compress_dxt5_medium, alpha_half(dsp, out, planes, strides);
                 medium_colour_block(dsp, out + 8, planes, strides))
CF_BLOCK_ENCODER(compress_dxt1_sq2_high, colour_set_block(dsp, out, planes, strides))
CF_BLOCK_ENCODER(compress_dxt5_sq2_high, alpha_half(dsp, out, planes, strides);
                 colour_set_block(dsp, out + 8, planes, strides))
#undef CF_BLOCK_ENCODER
