// Range-fit kernels of the fast DXT1 path: endpoint estimate along the principal axis,
// index match against the four-colour palette, and least-squares refit of both endpoints.
#include "dxtenc/range_fit.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "dxtenc/block_encoders.h"
#include "dxtenc/kernel_variants.h"
#include "dxtenc/tables.h"

// The kernels keep their per-pixel work in fixed-size lanes without branches, one loop per
// quantity, so that each loop becomes a few vector operations; every result is the integer or
// the single rounding that the scalar rule gives.
namespace {

// Nearest n-bit code of an 8-bit value, v * n / 255 rounded, exact in integers.
DXTENC_ALWAYS_INLINE uint64_t quantise_channel(int v, int n) {
  const int t = v * n + 128;
  return static_cast<uint64_t>((t + (t >> 8)) >> 8);
}

DXTENC_ALWAYS_INLINE uint64_t pack_pixel_565(const uint8_t* planar, int i) {
  return quantise_channel(planar[i], 31) << 11 | quantise_channel(planar[16 + i], 63) << 5 |
         quantise_channel(planar[32 + i], 31);
}

struct Rgb {
  int32_t r, g, b;
};

DXTENC_ALWAYS_INLINE Rgb expand_colour(uint64_t c, const uint8_t* expand) {
  return {expand[(c >> 11) & 31], expand[32 + ((c >> 5) & 63)], expand[c & 31]};
}

uint64_t table_pair(int r, int g, int b, int which) {
  return static_cast<uint64_t>(match5[r][which]) << 11 |
         static_cast<uint64_t>(match6[g][which]) << 5 | match5[b][which];
}

DXTENC_ALWAYS_INLINE int clamp_int(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// Four 2-bit indices of consecutive pixels into one byte with one multiplication: index k lands
// at bit 18 + 2k of the product, clear of every other partial product.
DXTENC_ALWAYS_INLINE uint32_t pack_four_indices(const uint8_t* index) {
  const uint32_t x = uint32_t{index[0]} | uint32_t{index[1]} << 8 | uint32_t{index[2]} << 16 |
                     uint32_t{index[3]} << 24;
  return ((x * 0x00041041u) >> 18) & 0xFF;
}

// Sixteen 2-bit indices into an index word, pixel i in bits 2i and 2i + 1.
DXTENC_ALWAYS_INLINE uint64_t pack_indices(const uint8_t* index) {
  return pack_four_indices(index) | pack_four_indices(index + 4) << 8 |
         pack_four_indices(index + 8) << 16 | uint64_t{pack_four_indices(index + 12)} << 24;
}

// Sum (at most 16 x 255, so 16 bits hold it) and range of one channel's 16 values.
DXTENC_ALWAYS_INLINE void channel_sum_range(const uint8_t* v, int32_t* sum, int32_t* range) {
  uint16_t s = 0;
  for (int i = 0; i < 16; ++i) s = static_cast<uint16_t>(s + v[i]);
  uint8_t lo = 255, hi = 0;
  for (int i = 0; i < 16; ++i) lo = v[i] < lo ? v[i] : lo;
  for (int i = 0; i < 16; ++i) hi = v[i] > hi ? v[i] : hi;
  *sum = s;
  *range = hi - lo;
}

DXTENC_ALWAYS_INLINE int32_t dot16(const int16_t* a, const int16_t* b) {
  int32_t s = 0;
  for (int i = 0; i < 16; ++i) s += a[i] * b[i];
  return s;
}

DXTENC_ALWAYS_INLINE void oc_dxt1_body(const uint8_t* block, uint64_t* endpoint_a, uint64_t* endpoint_b,
                                       int32_t* stats) {
  int32_t sum[3], range[3], mean[3];
  channel_sum_range(block, &sum[0], &range[0]);
  channel_sum_range(block + 16, &sum[1], &range[1]);
  channel_sum_range(block + 32, &sum[2], &range[2]);
  for (int c = 0; c < 3; ++c) {
    mean[c] = (sum[c] + 8) >> 4;
    stats[c] = sum[c];
    stats[4 + c] = mean[c];
  }
  // The six sums of deviation products from the raw products, which need not wait for the
  // means: S (x - mx)(y - my) = S xy - my S x - mx S y + 16 mx my, exact in 32 bits.
  int16_t v16[3][16];
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 16; ++i) v16[c][i] = block[16 * c + i];
  auto centred = [&](int x, int y) {
    return dot16(v16[x], v16[y]) - mean[y] * sum[x] - mean[x] * sum[y] + 16 * mean[x] * mean[y];
  };
  const int32_t rr = centred(0, 0), rg = centred(0, 1), rb = centred(0, 2);
  const int32_t gg = centred(1, 1), gb = centred(1, 2), bb = centred(2, 2);
  const float c_rr = static_cast<float>(rr) / 255.0f, c_rg = static_cast<float>(rg) / 255.0f;
  const float c_rb = static_cast<float>(rb) / 255.0f, c_gg = static_cast<float>(gg) / 255.0f;
  const float c_gb = static_cast<float>(gb) / 255.0f, c_bb = static_cast<float>(bb) / 255.0f;

  float vr = static_cast<float>(range[0]), vg = static_cast<float>(range[1]);
  float vb = static_cast<float>(range[2]);
  // Power iteration without normalisation; the green product is rounded on its own, the red
  // and blue terms are each added with one rounding.
  for (int it = 0; it < 4; ++it) {
    const float r = std::fma(vb, c_rb, std::fma(vr, c_rr, vg * c_rg));
    const float g = std::fma(vb, c_gb, std::fma(vr, c_rg, vg * c_gg));
    const float b = std::fma(vb, c_bb, std::fma(vr, c_rb, vg * c_gb));
    vr = r;
    vg = g;
    vb = b;
  }
  float magnitude = std::fabs(vr);
  magnitude = std::fabs(vg) > magnitude ? std::fabs(vg) : magnitude;
  magnitude = std::fabs(vb) > magnitude ? std::fabs(vb) : magnitude;

  int32_t wr = 299, wg = 587, wb = 114;  // luma axis for a block with no clear direction
  if (!(magnitude < 4.0f)) {
    const double s = 512.0 / static_cast<double>(magnitude);
    wr = static_cast<int32_t>(s * static_cast<double>(vr));
    wg = static_cast<int32_t>(s * static_cast<double>(vg));
    wb = static_cast<int32_t>(s * static_cast<double>(vb));
  }

  // The first pixel of least and of greatest projection, found as plain extremes of keys that
  // carry the pixel number in their low four bits, so that the lower number wins a tie.
  int32_t key_lo[16], key_hi[16];
  for (int i = 0; i < 16; ++i) {
    const int32_t p = wr * block[i] + wg * block[16 + i] + wb * block[32 + i];
    key_lo[i] = p * 16 + i;
    key_hi[i] = p * 16 + (15 - i);
  }
  int32_t lo_key = INT32_MAX, hi_key = INT32_MIN;
  for (int i = 0; i < 16; ++i) lo_key = key_lo[i] < lo_key ? key_lo[i] : lo_key;
  for (int i = 0; i < 16; ++i) hi_key = key_hi[i] > hi_key ? key_hi[i] : hi_key;
  *endpoint_a = pack_pixel_565(block, 15 - (hi_key & 15));
  *endpoint_b = pack_pixel_565(block, lo_key & 15);
}

DXTENC_ALWAYS_INLINE void mc_dxt1_body(const uint8_t* block, uint64_t colour0, uint64_t colour1,
                                       uint64_t* index_word, const uint8_t* expand) {
  const Rgb c0 = expand_colour(colour0, expand), c1 = expand_colour(colour1, expand);
  const Rgb p2 = {(2 * c0.r + c1.r) / 3, (2 * c0.g + c1.g) / 3, (2 * c0.b + c1.b) / 3};
  const Rgb p3 = {(c0.r + 2 * c1.r) / 3, (c0.g + 2 * c1.g) / 3, (c0.b + 2 * c1.b) / 3};
  const Rgb dir = {c0.r - c1.r, c0.g - c1.g, c0.b - c1.b};
  auto project = [&](const Rgb& p) { return p.r * dir.r + p.g * dir.g + p.b * dir.b; };
  const int32_t s0 = project(c0), s1 = project(c1), s2 = project(p2), s3 = project(p3);
  // Arithmetic shifts: the midpoints round toward minus infinity.
  const int32_t t02 = (s0 + s2) >> 1, t23 = (s2 + s3) >> 1, t31 = (s3 + s1) >> 1;
  // Selects in the order of the rule (below T31 first), so that no ordering of the thresholds
  // is assumed.
  uint8_t index[16];
  for (int i = 0; i < 16; ++i) {
    const int32_t d = block[i] * dir.r + block[16 + i] * dir.g + block[32 + i] * dir.b;
    uint8_t x = d < t02 ? 2 : 0;
    x = d < t23 ? 3 : x;
    x = d < t31 ? 1 : x;
    index[i] = x;
  }
  *index_word = pack_indices(index);
}

DXTENC_ALWAYS_INLINE void rc_dxt1_body(const uint8_t* block, uint64_t* colour0, uint64_t* colour1,
                                       uint64_t index_word, int32_t* stats) {
  // The weights of four pixels and the sum of their packed products, one byte of the index
  // word at a time; the packed fields never carry into each other, so the sum is the defined one.
  int16_t w[16];
  uint32_t acc = 0;
  for (int k = 0; k < 4; ++k) {
    const uint32_t byte = (index_word >> (8 * k)) & 0xFF;
    for (int j = 0; j < 4; ++j) w[4 * k + j] = w1tab_by_byte[byte][j];
    acc += prods_by_byte[byte];
  }
  int16_t v16[3][16];
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 16; ++i) v16[c][i] = block[16 * c + i];
  const int32_t at1[3] = {dot16(w, v16[0]), dot16(w, v16[1]), dot16(w, v16[2])};
  const int32_t xx = static_cast<int32_t>(acc >> 16), yy = static_cast<int32_t>((acc >> 8) & 0xFF);
  const int32_t xy = static_cast<int32_t>(acc & 0xFF);
  // 3 * 31 / 255: the solve works in thirds of the 8-bit scale.
  const float frb = 0.3647059f / static_cast<float>(xx * yy - xy * xy);
  const float fg = (frb * 63.0f) / 31.0f;
  const float f[3] = {frb, fg, frb};
  const int limit[3] = {31, 63, 31};
  int q0[3], q1[3];
  for (int c = 0; c < 3; ++c) {
    const int32_t at2 = 3 * stats[c] - at1[c];
    q0[c] = clamp_int(static_cast<int>(std::fma(static_cast<float>(at1[c] * yy - at2 * xy), f[c], 0.5f)), limit[c]);
    q1[c] = clamp_int(static_cast<int>(std::fma(static_cast<float>(at2 * xx - at1[c] * xy), f[c], 0.5f)), limit[c]);
  }
  *colour0 = static_cast<uint64_t>(q0[0] << 11 | q0[1] << 5 | q0[2]);
  *colour1 = static_cast<uint64_t>(q1[0] << 11 | q1[1] << 5 | q1[2]);
}

}  // namespace

DXTENC_KERNEL_VARIANTS(oc_dxt1, (const uint8_t* block, uint64_t* endpoint_a, uint64_t* endpoint_b, int32_t* stats),
                       (block, endpoint_a, endpoint_b, stats))
DXTENC_KERNEL_VARIANTS(mc_dxt1,
                       (const uint8_t* block, uint64_t colour0, uint64_t colour1, uint64_t* index_word,
                        const uint8_t* expand),
                       (block, colour0, colour1, index_word, expand))
DXTENC_KERNEL_VARIANTS(rc_dxt1,
                       (const uint8_t* block, uint64_t* colour0, uint64_t* colour1, uint64_t index_word,
                        int32_t* stats),
                       (block, colour0, colour1, index_word, stats))

uint64_t dxt1_solid_block(const uint8_t* planar_rgb) {
  const int r = planar_rgb[0], g = planar_rgb[16], b = planar_rgb[32];
  const uint64_t hi = table_pair(r, g, b, 0), lo = table_pair(r, g, b, 1);
  if (hi == lo && (hi == 0 || hi == 0xFFFF)) return hi;
  if (hi < lo) return lo | hi << 16 | uint64_t{0xFFFFFFFF} << 32;
  // hi = lo decodes in three-colour mode, whose index 2 is that same colour.
  return hi | lo << 16 | uint64_t{0xAAAAAAAA} << 32;
}

uint64_t dxt1_range_fit_block(const DxtEncDsp& dsp, const uint8_t* planar_rgb) {
  int32_t stats[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint64_t a = 0, b = 0, m = 0;
  dsp.estimate_endpoints(planar_rgb, &a, &b, stats);
  if (a != b) dsp.match_colours(planar_rgb, a, b, &m, expand_5_6.data());

  uint64_t a2 = a, b2 = b;
  if (((m ^ (m << 2)) & 0xFFFFFFFFu) < 4) {  // all 16 indices equal: no refit possible
    a2 = table_pair(stats[4], stats[5], stats[6], 0);
    b2 = table_pair(stats[4], stats[5], stats[6], 1);
  } else {
    dsp.refine_endpoints(planar_rgb, &a2, &b2, m, stats);
  }
  if (a2 != a || b2 != b) {
    if (a2 == b2) return a2;
    dsp.match_colours(planar_rgb, a2, b2, &m, expand_5_6.data());
  }
  if (m == 0) return a2;
  if (a2 < b2) return b2 | a2 << 16 | (m ^ 0x55555555u) << 32;
  return a2 | b2 << 16 | m << 32;
}

namespace {

DXTENC_ALWAYS_INLINE uint64_t dxt5_low_alpha_block_body(const uint8_t* values, uint32_t min, uint32_t max) {
  const int32_t lo = static_cast<int32_t>(min), dist = static_cast<int32_t>(max - min);
  const int32_t bias = (dist < 8 ? dist - 1 : dist / 2 + 2) - 7 * lo;
  // The three halvings as selects, one 16-bit lane per pixel: 7 x 255 plus the bias fits.
  uint8_t index[16];
  for (int i = 0; i < 16; ++i) {
    int16_t a = static_cast<int16_t>(7 * values[i] + bias);
    int16_t t = 0;
    const bool four = a >= 4 * dist;
    t = static_cast<int16_t>(t + (four ? 4 : 0));
    a = static_cast<int16_t>(a - (four ? 4 * dist : 0));
    const bool two = a >= 2 * dist;
    t = static_cast<int16_t>(t + (two ? 2 : 0));
    a = static_cast<int16_t>(a - (two ? 2 * dist : 0));
    t = static_cast<int16_t>(t + (a >= dist ? 1 : 0));
    // Step t from min (0) to max (7): max is alpha0 (index 0), min alpha1 (index 1), the
    // interpolated steps run from index 7 (next to min) down to index 2 (next to max).
    const int16_t x = static_cast<int16_t>((8 - t) & 7);
    index[i] = static_cast<uint8_t>(x < 2 ? x ^ 1 : x);
  }
  // Three-bit fields gathered by pairs, then by fours.
  uint32_t pair[8], quad[4];
  for (int k = 0; k < 8; ++k) pair[k] = uint32_t{index[2 * k]} | uint32_t{index[2 * k + 1]} << 3;
  for (int k = 0; k < 4; ++k) quad[k] = pair[2 * k] | pair[2 * k + 1] << 6;
  const uint64_t bits = quad[0] | uint64_t{quad[1]} << 12 | uint64_t{quad[2]} << 24 | uint64_t{quad[3]} << 36;
  return max | static_cast<uint64_t>(min) << 8 | bits << 16;
}

}  // namespace

DXTENC_KERNEL_VARIANTS_RETURNING(uint64_t, dxt5_low_alpha_block, (const uint8_t* values, uint32_t min, uint32_t max),
                                 (values, min, max))
