// DXT5 alpha half / RGTC1 block fit: a five-step palette over the values other than 0 and 255
// and a seven-step palette over the full range; the one with the smaller error is written.
#include <cstring>

#include "dxtenc/block_encoders.h"
#include "dxtenc/kernel_variants.h"

namespace {

// Widens a pair of ends to at least `steps` apart, moving max up first and min down only
// when max hits 255.
DXTENC_ALWAYS_INLINE void widen_ends(int32_t& lo, int32_t& hi, int32_t steps) {
  if (hi - lo < steps) {
    const int32_t base = lo < 255 - steps ? lo : 255 - steps;
    hi = base + steps;
    if (hi - lo < steps) lo = base < 0 ? 0 : base;
  }
}

DXTENC_ALWAYS_INLINE uint64_t pack_indices(const uint8_t* indices) {
  uint64_t bits = 0;
  for (int p = 0; p < 16; ++p) bits |= static_cast<uint64_t>(indices[p] & 7) << (3 * p);
  return bits;
}

DXTENC_ALWAYS_INLINE void store_alpha_block(uint8_t* out, uint8_t alpha0, uint8_t alpha1, uint64_t bits) {
  const uint64_t block = alpha0 | uint64_t{alpha1} << 8 | bits << 16;
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(block >> (8 * i));
  std::memcpy(out, bytes, 8);
}

// The palette of ends (lo, hi) with `steps` steps between them, as eight codes: code k is
// (a_k lo + b_k hi) / steps, which gives lo and hi themselves for codes 0 and 1; the five-step
// palette ends with the fixed codes 0 and 255.
template <int kSteps>
DXTENC_ALWAYS_INLINE void palette_codes(int32_t lo, int32_t hi, uint8_t* codes) {
  static_assert(kSteps == 5 || kSteps == 7, "five or seven steps");
  constexpr int16_t kA5[8] = {5, 0, 4, 3, 2, 1, 0, 0}, kB5[8] = {0, 5, 1, 2, 3, 4, 0, 0};
  constexpr int16_t kA7[8] = {7, 0, 6, 5, 4, 3, 2, 1}, kB7[8] = {0, 7, 1, 2, 3, 4, 5, 6};
  const int16_t* a = kSteps == 5 ? kA5 : kA7;
  const int16_t* b = kSteps == 5 ? kB5 : kB7;
  for (int k = 0; k < 8; ++k) {
    codes[k] = static_cast<uint8_t>(static_cast<int16_t>(a[k] * lo + b[k] * hi) / kSteps);
  }
  if (kSteps == 5) codes[7] = 255;
}

DXTENC_ALWAYS_INLINE void store_one_value(uint8_t* out, uint64_t value) {
  out[0] = static_cast<uint8_t>(value);
  for (int i = 1; i < 8; ++i) out[i] = 0;
}

}  // namespace

namespace {

// 0 counts as 255 for the minimum and 255 as 0 for the maximum, which leaves them out; the
// extremes by a tree of pairwise selects, which vector units take whole.
DXTENC_ALWAYS_INLINE void get_min_max_5_c_body(uint8_t* values, uint64_t* min5, uint64_t* max5) {
  uint8_t lo[16], hi[16];
  for (int i = 0; i < 16; ++i) lo[i] = values[i] == 0 ? 255 : values[i];
  for (int i = 0; i < 16; ++i) hi[i] = values[i] == 255 ? 0 : values[i];
  auto halve = [&](int n) {
    for (int i = 0; i < n; ++i) lo[i] = lo[i + n] < lo[i] ? lo[i + n] : lo[i];
    for (int i = 0; i < n; ++i) hi[i] = hi[i + n] > hi[i] ? hi[i + n] : hi[i];
  };
  halve(8);
  halve(4);
  halve(2);
  halve(1);
  *min5 = lo[0];
  *max5 = hi[0];
}

// Every value against the eight codes: a running minimum with a strict-less select, so that a
// tie keeps the lower index. The distances are compared as absolute differences (at most 255, so
// 16-bit lanes hold them signed), which order and tie exactly as their squares; the squares of
// the smallest are summed.
DXTENC_ALWAYS_INLINE void fit_codes_full_block_c_body(uint8_t* values, const uint8_t* codes, uint8_t* indices,
                                                      uint64_t* error) {
  int16_t c[8];
  for (int k = 0; k < 8; ++k) c[k] = codes[k];
  int16_t v[16];
  for (int p = 0; p < 16; ++p) v[p] = values[p];
  int16_t best[16], index[16];
  for (int p = 0; p < 16; ++p) {
    const int16_t x = v[p];
    auto distance = [&](int k) {
      const int16_t diff = static_cast<int16_t>(x - c[k]);
      return static_cast<int16_t>(diff < 0 ? -diff : diff);
    };
    int16_t b = distance(0), at = 0;
    for (int k = 1; k < 8; ++k) {
      const int16_t d = distance(k);
      at = d < b ? static_cast<int16_t>(k) : at;
      b = d < b ? d : b;
    }
    best[p] = b;
    index[p] = at;
  }
  uint8_t out[16];
  for (int p = 0; p < 16; ++p) out[p] = static_cast<uint8_t>(index[p]);
  std::memcpy(indices, out, 16);
  int32_t total = 0;  // at most 16 x 255^2
  for (int p = 0; p < 16; ++p) total += int32_t{best[p]} * best[p];
  *error = static_cast<uint64_t>(total);
}

}  // namespace

DXTENC_KERNEL_VARIANTS(get_min_max_5_c, (uint8_t * values, uint64_t* min5, uint64_t* max5), (values, min5, max5))
DXTENC_KERNEL_VARIANTS(fit_codes_full_block_c, (uint8_t * values, const uint8_t* codes, uint8_t* indices, uint64_t* error),
                       (values, codes, indices, error))

namespace {

DXTENC_ALWAYS_INLINE void compress_alpha_dxt5_full_block_v2_body(const DxtEncDsp& dsp, uint8_t* values, int32_t min,
                                                                 int32_t max, uint8_t* out) {
  uint64_t raw_min5 = 0, raw_max5 = 0;
  dsp.alpha_min_max_5(values, &raw_min5, &raw_max5);
  int32_t min5 = static_cast<int32_t>(raw_min5), max5 = static_cast<int32_t>(raw_max5);
  int32_t min7 = min, max7 = max;
  widen_ends(min5, max5, 5);
  widen_ends(min7, max7, 7);

  uint8_t codes5[8], codes7[8];
  palette_codes<5>(min5, max5, codes5);
  palette_codes<7>(min7, max7, codes7);
  uint8_t indices5[16], indices7[16];
  uint64_t err5 = 0, err7 = 0;
  dsp.fit_alpha_codes(values, codes5, indices5, &err5);
  dsp.fit_alpha_codes(values, codes7, indices7, &err7);

  if (err5 <= err7) {
    // alpha0 <= alpha1 selects the five-step palette with 0 and 255 as indices 6 and 7.
    store_alpha_block(out, uint8_t(min5), uint8_t(max5), pack_indices(indices5));
    return;
  }
  // alpha0 > alpha1 selects the seven-step palette; written from max7 down, so the fitted
  // indices are mirrored: 0 <-> 1 and k -> 9 - k.
  uint8_t written[16];
  for (int p = 0; p < 16; ++p) {
    const uint8_t k = indices7[p] & 7;
    written[p] = static_cast<uint8_t>(k < 2 ? k ^ 1 : 9 - k);
  }
  store_alpha_block(out, uint8_t(max7), uint8_t(min7), pack_indices(written));
}

}  // namespace

// The block fit in the runtime-chosen builds too: its palettes, mirror and packing are vector work.
DXTENC_KERNEL_VARIANTS(compress_alpha_dxt5_full_block_v2,
                       (const DxtEncDsp& dsp, uint8_t* values, int32_t min, int32_t max, uint8_t* out),
                       (dsp, values, min, max, out))

namespace {

DXTENC_ALWAYS_INLINE void compress_alpha_squish_body(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                                                     const int64_t* strides) {
  uint8_t values[16];
  uint64_t min = 0, max = 0;
  dsp.gather_alpha(values, planes[0], planes[3], strides[0], strides[3], &min, &max);
  if (min == max) {
    store_one_value(out, min);
    return;
  }
  compress_alpha_dxt5_full_block_v2(dsp, values, static_cast<int32_t>(min), static_cast<int32_t>(max), out);
}

DXTENC_ALWAYS_INLINE void compress_rgtc1_luma_squish_body(const DxtEncDsp& dsp, uint8_t* out,
                                                          const uint8_t* const* planes, const int64_t* strides) {
  uint8_t values[16];
  uint64_t min = 0, max = 0;
  dsp.gather_luma(values, planes[0], planes[1], planes[2], strides[0], strides[1], strides[2], &min, &max);
  if (min == max) {
    store_one_value(out, min);
    return;
  }
  compress_alpha_dxt5_full_block_v2(dsp, values, static_cast<int32_t>(min), static_cast<int32_t>(max), out);
}

}  // namespace

#define ENCODER_PARAMS (const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes, const int64_t* strides)
DXTENC_KERNEL_VARIANTS(compress_alpha_squish, ENCODER_PARAMS, (dsp, out, planes, strides))
DXTENC_KERNEL_VARIANTS(compress_rgtc1_luma_squish, ENCODER_PARAMS, (dsp, out, planes, strides))
#undef ENCODER_PARAMS
