// DXT5 alpha half / RGTC1 block fit: a five-step palette over the values other than 0 and 255
// and a seven-step palette over the full range; the one with the smaller error is written.
#include <cstring>

#include "dxtenc/block_encoders.h"
#include "dxtenc/kernel_variants.h"

namespace {

// Widens a pair of ends to at least `steps` apart, moving max up first and min down only
// when max hits 255.
void widen_ends(int32_t& lo, int32_t& hi, int32_t steps) {
  if (hi - lo < steps) {
    const int32_t base = lo < 255 - steps ? lo : 255 - steps;
    hi = base + steps;
    if (hi - lo < steps) lo = base < 0 ? 0 : base;
  }
}

uint64_t pack_indices(const uint8_t* indices) {
  uint64_t bits = 0;
  for (int p = 0; p < 16; ++p) bits |= static_cast<uint64_t>(indices[p] & 7) << (3 * p);
  return bits;
}

void store_alpha_block(uint8_t* out, uint8_t alpha0, uint8_t alpha1, uint64_t bits) {
  out[0] = alpha0;
  out[1] = alpha1;
  for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

void store_one_value(uint8_t* out, uint64_t value) {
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

// Every value against the eight codes in one straight loop: a running minimum with a strict-less
// select, so that a tie keeps the lower index. A squared distance is at most 255^2, so 16-bit
// lanes hold it exactly.
DXTENC_ALWAYS_INLINE void fit_codes_full_block_c_body(uint8_t* values, const uint8_t* codes, uint8_t* indices,
                                                      uint64_t* error) {
  int16_t c[8];
  for (int k = 0; k < 8; ++k) c[k] = codes[k];
  // Local copies: the loop then needs no check for overlapping arguments.
  uint8_t in[16], out[16];
  std::memcpy(in, values, 16);
  uint16_t best[16];
  for (int p = 0; p < 16; ++p) {
    const int16_t v = in[p];
    uint16_t b = static_cast<uint16_t>((v - c[0]) * (v - c[0]));
    uint16_t index = 0;
    auto step = [&](int k) {
      const uint16_t d = static_cast<uint16_t>((v - c[k]) * (v - c[k]));
      index = d < b ? static_cast<uint16_t>(k) : index;
      b = d < b ? d : b;
    };
    step(1);
    step(2);
    step(3);
    step(4);
    step(5);
    step(6);
    step(7);
    best[p] = b;
    out[p] = static_cast<uint8_t>(index);
  }
  std::memcpy(indices, out, 16);
  uint32_t total = 0;  // at most 16 x 255^2
  for (int p = 0; p < 16; ++p) total += best[p];
  *error = total;
}

}  // namespace

DXTENC_KERNEL_VARIANTS(get_min_max_5_c, (uint8_t * values, uint64_t* min5, uint64_t* max5), (values, min5, max5))
DXTENC_KERNEL_VARIANTS(fit_codes_full_block_c, (uint8_t * values, const uint8_t* codes, uint8_t* indices, uint64_t* error),
                       (values, codes, indices, error))

void compress_alpha_dxt5_full_block_v2(const DxtEncDsp& dsp, uint8_t* values, int32_t min, int32_t max,
                                       uint8_t* out) {
  uint64_t raw_min5 = 0, raw_max5 = 0;
  dsp.alpha_min_max_5(values, &raw_min5, &raw_max5);
  int32_t min5 = static_cast<int32_t>(raw_min5), max5 = static_cast<int32_t>(raw_max5);
  int32_t min7 = min, max7 = max;
  widen_ends(min5, max5, 5);
  widen_ends(min7, max7, 7);

  const uint8_t codes5[8] = {
      uint8_t(min5), uint8_t(max5), uint8_t((4 * min5 + max5) / 5), uint8_t((3 * min5 + 2 * max5) / 5),
      uint8_t((2 * min5 + 3 * max5) / 5), uint8_t((min5 + 4 * max5) / 5), 0, 255};
  const uint8_t codes7[8] = {
      uint8_t(min7), uint8_t(max7), uint8_t((6 * min7 + max7) / 7), uint8_t((5 * min7 + 2 * max7) / 7),
      uint8_t((4 * min7 + 3 * max7) / 7), uint8_t((3 * min7 + 4 * max7) / 7),
      uint8_t((2 * min7 + 5 * max7) / 7), uint8_t((min7 + 6 * max7) / 7)};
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

void compress_alpha_squish(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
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

void compress_rgtc1_luma_squish(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                                const int64_t* strides) {
  uint8_t values[16];
  uint64_t min = 0, max = 0;
  dsp.gather_luma(values, planes[0], planes[1], planes[2], strides[0], strides[1], strides[2], &min, &max);
  if (min == max) {
    store_one_value(out, min);
    return;
  }
  compress_alpha_dxt5_full_block_v2(dsp, values, static_cast<int32_t>(min), static_cast<int32_t>(max), out);
}
