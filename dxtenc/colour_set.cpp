// Colour-set builders (slot 31): the distinct colours of a 4 x 4 block in order of first
// occurrence, the pixel count of each and the point of every pixel.
#include "dxtenc/colour_set.h"

#include "dxtenc/gather.h"
#include "dxtenc/kernel_variants.h"

namespace {

// keys: the 16 pixels' red | green << 8 | blue << 16. One integer comparison tests a colour.
DXTENC_ALWAYS_INLINE void build_colour_set(const uint32_t* keys, float* points, uint64_t* count, int32_t* remap) {
  int32_t* pixel_counts = remap + 16;  // the record keeps the counts right behind the remap
  uint64_t n = 0;
  for (int t = 0; t < 16; ++t) {
    int j = 0;
    while (j < t && keys[j] != keys[t]) ++j;
    if (j < t) {
      remap[t] = remap[j];
      ++pixel_counts[remap[j]];
      continue;
    }
    float* p = points + 4 * n;
    p[0] = static_cast<float>(keys[t] & 0xFF) / 255.0f;
    p[1] = static_cast<float>((keys[t] >> 8) & 0xFF) / 255.0f;
    p[2] = static_cast<float>(keys[t] >> 16) / 255.0f;
    pixel_counts[n] = 1;
    remap[t] = static_cast<int32_t>(n);
    ++n;
  }
  *count = n;
}

DXTENC_ALWAYS_INLINE uint32_t key_of(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

DXTENC_ALWAYS_INLINE uint16_t load_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

DXTENC_ALWAYS_INLINE void cs_init_argb8_body(float* points, uint64_t* count, int32_t* remap,
                                             const uint8_t* plane0, int64_t stride0) {
  uint32_t keys[16];
  for (int row = 0; row < 4; ++row) {
    const uint8_t* px = plane0 + row * stride0;
    for (int col = 0; col < 4; ++col, px += 4) keys[4 * row + col] = key_of(px[1], px[2], px[3]);
  }
  build_colour_set(keys, points, count, remap);
}

DXTENC_ALWAYS_INLINE void cs_init_argb15_1_le_body(float* points, uint64_t* count, int32_t* remap,
                                                   const uint8_t* plane0, int64_t stride0) {
  // Rows step in whole 16-bit channels, the byte stride halved toward zero.
  const int64_t row_bytes = (stride0 / 2) * 2;
  uint32_t keys[16];
  for (int row = 0; row < 4; ++row) {
    const uint8_t* px = plane0 + row * row_bytes;
    for (int col = 0; col < 4; ++col, px += 8) {
      keys[4 * row + col] = key_of(reduce_15_1(load_le16(px + 2)), reduce_15_1(load_le16(px + 4)),
                                   reduce_15_1(load_le16(px + 6)));
    }
  }
  build_colour_set(keys, points, count, remap);
}

// Only plane 0 and stride 0 are read.
DXTENC_KERNEL_VARIANTS(cs_init_argb8,
                       (float* points, uint64_t* count, int32_t* remap, const uint8_t* plane0,
                        const uint8_t*, const uint8_t*, int64_t stride0, int64_t, int64_t),
                       (points, count, remap, plane0, stride0))
DXTENC_KERNEL_VARIANTS(cs_init_argb15_1_le,
                       (float* points, uint64_t* count, int32_t* remap, const uint8_t* plane0,
                        const uint8_t*, const uint8_t*, int64_t stride0, int64_t, int64_t),
                       (points, count, remap, plane0, stride0))
