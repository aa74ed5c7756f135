// Range-fit kernels of the fast DXT1 path: endpoint estimate along the principal axis,
// index match against the four-colour palette, and least-squares refit of both endpoints.
#include "dxtenc/range_fit.h"

#include <cmath>

#include "dxtenc/block_encoders.h"
#include "dxtenc/tables.h"

namespace {

// Nearest n-bit code of an 8-bit value, v * n / 255 rounded, exact in integers.
uint64_t quantise_channel(int v, int n) {
  const int t = v * n + 128;
  return static_cast<uint64_t>((t + (t >> 8)) >> 8);
}

uint64_t pack_pixel_565(const uint8_t* planar, int i) {
  return quantise_channel(planar[i], 31) << 11 | quantise_channel(planar[16 + i], 63) << 5 |
         quantise_channel(planar[32 + i], 31);
}

struct Rgb {
  int32_t r, g, b;
};

Rgb expand_colour(uint64_t c, const uint8_t* expand) {
  return {expand[(c >> 11) & 31], expand[32 + ((c >> 5) & 63)], expand[c & 31]};
}

uint64_t table_pair(int r, int g, int b, int which) {
  return static_cast<uint64_t>(match5[r][which]) << 11 |
         static_cast<uint64_t>(match6[g][which]) << 5 | match5[b][which];
}

int clamp_int(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

}  // namespace

void oc_dxt1(const uint8_t* block, uint64_t* endpoint_a, uint64_t* endpoint_b, int32_t* stats) {
  const uint8_t* ch[3] = {block, block + 16, block + 32};
  int mean[3], range[3];
  for (int c = 0; c < 3; ++c) {
    int sum = 0, lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
      const int v = ch[c][i];
      sum += v;
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    mean[c] = (sum + 8) >> 4;
    range[c] = hi - lo;
    stats[c] = sum;
    stats[4 + c] = mean[c];
  }
  int rr = 0, rg = 0, rb = 0, gg = 0, gb = 0, bb = 0;
  for (int i = 0; i < 16; ++i) {
    const int dr = ch[0][i] - mean[0], dg = ch[1][i] - mean[1], db = ch[2][i] - mean[2];
    rr += dr * dr;
    rg += dr * dg;
    rb += dr * db;
    gg += dg * dg;
    gb += dg * db;
    bb += db * db;
  }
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

  int min_i = 0, max_i = 0;
  int32_t min_p = wr * ch[0][0] + wg * ch[1][0] + wb * ch[2][0], max_p = min_p;
  for (int i = 0; i < 16; ++i) {
    const int32_t p = wr * ch[0][i] + wg * ch[1][i] + wb * ch[2][i];
    if (p < min_p) {
      min_p = p;
      min_i = i;
    } else if (p > max_p) {
      max_p = p;
      max_i = i;
    }
  }
  *endpoint_a = pack_pixel_565(block, max_i);
  *endpoint_b = pack_pixel_565(block, min_i);
}

void mc_dxt1(const uint8_t* block, uint64_t colour0, uint64_t colour1, uint64_t* index_word,
             const uint8_t* expand) {
  const Rgb c0 = expand_colour(colour0, expand), c1 = expand_colour(colour1, expand);
  const Rgb p2 = {(2 * c0.r + c1.r) / 3, (2 * c0.g + c1.g) / 3, (2 * c0.b + c1.b) / 3};
  const Rgb p3 = {(c0.r + 2 * c1.r) / 3, (c0.g + 2 * c1.g) / 3, (c0.b + 2 * c1.b) / 3};
  const Rgb dir = {c0.r - c1.r, c0.g - c1.g, c0.b - c1.b};
  auto project = [&](const Rgb& p) { return p.r * dir.r + p.g * dir.g + p.b * dir.b; };
  const int32_t s0 = project(c0), s1 = project(c1), s2 = project(p2), s3 = project(p3);
  // Arithmetic shifts: the midpoints round toward minus infinity.
  const int32_t t02 = (s0 + s2) >> 1, t23 = (s2 + s3) >> 1, t31 = (s3 + s1) >> 1;
  uint32_t word = 0;
  for (int i = 0; i < 16; ++i) {
    const int32_t d = block[i] * dir.r + block[16 + i] * dir.g + block[32 + i] * dir.b;
    const uint32_t index = d < t31 ? 1u : (d < t23 ? 3u : (d < t02 ? 2u : 0u));
    word |= index << (2 * i);
  }
  *index_word = word;
}

void rc_dxt1(const uint8_t* block, uint64_t* colour0, uint64_t* colour1, uint64_t index_word,
             int32_t* stats) {
  int32_t at1[3] = {0, 0, 0};
  uint32_t acc = 0;
  for (int i = 0; i < 16; ++i) {
    const uint32_t x = (index_word >> (2 * i)) & 3;
    const int32_t w = static_cast<int32_t>(w1tab[x]);
    for (int c = 0; c < 3; ++c) at1[c] += w * block[16 * c + i];
    acc += prods[x];
  }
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

uint64_t dxt5_low_alpha_block(const uint8_t* values, uint32_t min, uint32_t max) {
  const int32_t lo = static_cast<int32_t>(min), dist = static_cast<int32_t>(max - min);
  const int32_t bias = (dist < 8 ? dist - 1 : dist / 2 + 2) - 7 * lo;
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    int32_t a = 7 * values[i] + bias;
    uint32_t t = 0;
    if (a >= 4 * dist) {
      t = 4;
      a -= 4 * dist;
    }
    if (a >= 2 * dist) {
      t += 2;
      a -= 2 * dist;
    }
    if (a >= dist) t += 1;
    // Step t from min (0) to max (7): max is alpha0 (index 0), min alpha1 (index 1), the
    // interpolated steps run from index 7 (next to min) down to index 2 (next to max).
    const uint32_t index = t == 7 ? 0u : (t == 0 ? 1u : 8u - t);
    bits |= static_cast<uint64_t>(index) << (3 * i);
  }
  return max | static_cast<uint64_t>(min) << 8 | bits << 16;
}
