// NEON colour-set builders (slot 31): the sixteen colour keys are formed at once; the
// first-occurrence scan is the portable one, so points, remap and counts are the same.
#include <arm_neon.h>

#include "dxtenc/neon/cluster_axis_neon.h"
#include "dxtenc/neon/source_neon.h"

namespace {

// keys: red | green << 8 | blue << 16 of each pixel, row-major.
void scan_keys(const uint32_t* keys, float* points, uint64_t* count, int32_t* remap) {
  int32_t* pixel_counts = remap + 16;  // the counts lie right behind the remap
  uint64_t n = 0;
  for (int i = 0; i < 16; ++i) {
    int j = 0;
    while (j < i && keys[j] != keys[i]) ++j;
    if (j < i) {
      const int32_t p = remap[j];
      ++pixel_counts[p];
      remap[i] = p;
      continue;
    }
    float* point = points + 4 * n;
    point[0] = static_cast<float>(keys[i] & 0xFF) / 255.0f;
    point[1] = static_cast<float>((keys[i] >> 8) & 0xFF) / 255.0f;
    point[2] = static_cast<float>((keys[i] >> 16) & 0xFF) / 255.0f;
    pixel_counts[n] = 1;
    remap[i] = static_cast<int32_t>(n);
    ++n;
  }
  *count = n;
}

// Rows of four A, R, G, B byte pixels: the word A | R << 8 | G << 16 | B << 24 shifted right by 8
// is the key.
void keys_of_rows(const uint8x16x4_t& rows, uint32_t* keys) {
  for (int y = 0; y < 4; ++y) vst1q_u32(keys + 4 * y, vshrq_n_u32(vreinterpretq_u32_u8(rows.val[y]), 8));
}

}  // namespace

void cs_init_argb8_neonr(float* points, uint64_t* count, int32_t* remap, const uint8_t* plane0,
                         const uint8_t*, const uint8_t*, int64_t stride0, int64_t, int64_t) {
  uint32_t keys[16];
  keys_of_rows(dxtenc_neon::load_rows_8x4(plane0, stride0), keys);
  scan_keys(keys, points, count, remap);
}

void cs_init_argb15_1_le_neonr(float* points, uint64_t* count, int32_t* remap,
                               const uint8_t* plane0, const uint8_t*, const uint8_t*,
                               int64_t stride0, int64_t, int64_t) {
  uint32_t keys[16];
  keys_of_rows(dxtenc_neon::load_rows_15_1(plane0, stride0), keys);
  scan_keys(keys, points, count, remap);
}
