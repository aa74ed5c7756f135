// Y half of a scaled YCoCg-DXT5 block (bytes 0-7, a DXT5 alpha block of the luma): fixed inset
// ends at quality 1, plain or inset ends chosen by error at qualities 2 and 3.
#include "dxtenc/ycocg.h"
#include "dxtenc/ycocg_math.h"

namespace {

using ycocg::kInv7;

// (7 - k) a + k b for k = 1..6, rounded as the codes and levels expect: 6a + b unfused, a + 6b
// fused, the others (7 - k) a then a fused + k b.
YCOCG_INLINE float level_sum(int k, float a, float b) {
  if (k == 1) return 6.0f * a + b;
  if (k == 6) return std::fma(6.0f, b, a);
  return std::fma(static_cast<float>(k), b, static_cast<float>(7 - k) * a);
}

YCOCG_INLINE void emit_y_indices_impl(const float* y, const float* ends, uint32_t* words) {
  const float a = ends[0], b = ends[1];
  const float d = (b - a) / 14.0f;
  float t[7];
  t[0] = a + d;
  for (int k = 1; k <= 6; ++k) t[k] = std::fma(level_sum(k, a, b), kInv7, d);
  // n = the thresholds at or above the value (a value on a threshold takes the lower side);
  // the level from the lower end is 7 - n, coded 1 at the lower end, 0 at the upper end and
  // 8 - level between: n + 1 for n = 1..6.
  const float t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3], t4 = t[4], t5 = t[5], t6 = t[6];
  uint32_t code[16];
  for (int i = 0; i < 16; ++i) {
    const float v = y[i];
    // Comparisons taken as integers, not through a conditional, keep the loop free of branches.
    const int32_t n = int32_t{v <= t0} + int32_t{v <= t1} + int32_t{v <= t2} + int32_t{v <= t3} +
                      int32_t{v <= t4} + int32_t{v <= t5} + int32_t{v <= t6};
    const int32_t c = n == 7 ? 1 : n + 1;
    code[i] = static_cast<uint32_t>(n == 0 ? 0 : c);
  }
  // Three-bit fields gathered by pairs, then by fours: pixel i at bit 3i of the 48-bit field.
  uint32_t pair[8], quad[4];
  for (int k = 0; k < 8; ++k) pair[k] = code[2 * k] | code[2 * k + 1] << 3;
  for (int k = 0; k < 4; ++k) quad[k] = pair[2 * k] | pair[2 * k + 1] << 6;
  const uint64_t bits = (quad[0] | uint64_t{quad[1]} << 12 | uint64_t{quad[2]} << 24 | uint64_t{quad[3]} << 36) << 16;
  words[0] |= static_cast<uint32_t>(bits);
  words[1] = static_cast<uint32_t>(bits >> 32);
}

YCOCG_INLINE float inset_of(const YCoCgBlock* rec) { return (rec->y_max - rec->y_min) * 0.03125f - ycocg::kInv510; }

YCOCG_INLINE uint8_t end_byte(float v) { return static_cast<uint8_t>(ycocg::round_half_away(v * 255.0f)); }

YCOCG_INLINE void write_y_half(uint8_t* out, const YCoCgBlock* rec, float lower, float upper) {
  const float ends[2] = {lower, upper};
  uint32_t words[2] = {0, 0};
  emit_y_indices_impl(rec->y, ends, words);
  const uint64_t half = static_cast<uint64_t>(words[1]) << 32 | words[0] |
                        static_cast<uint64_t>(end_byte(lower)) << 8 | end_byte(upper);
  ycocg::store_le64(out, half);
}

// Sum over the pixels, in pixel order, of the smallest squared distance to the eight levels of
// (a, b). The smallest distances are found for all pixels at once (a minimum of squares, never
// NaN nor -0, is the same in any order); only the sum runs pixel after pixel.
YCOCG_INLINE float pair_error(const float* y, float a, float b) {
  float levels[8] = {a, b};
  for (int k = 1; k <= 6; ++k) levels[k + 1] = level_sum(k, a, b) * kInv7;
  const float l0 = levels[0], l1 = levels[1], l2 = levels[2], l3 = levels[3], l4 = levels[4], l5 = levels[5],
              l6 = levels[6], l7 = levels[7];
  float best[16];
  for (int i = 0; i < 16; ++i) {
    const float v = y[i];
    float b = (v - l0) * (v - l0);
    b = ycocg::min_f(b, (v - l1) * (v - l1));
    b = ycocg::min_f(b, (v - l2) * (v - l2));
    b = ycocg::min_f(b, (v - l3) * (v - l3));
    b = ycocg::min_f(b, (v - l4) * (v - l4));
    b = ycocg::min_f(b, (v - l5) * (v - l5));
    b = ycocg::min_f(b, (v - l6) * (v - l6));
    best[i] = ycocg::min_f(b, (v - l7) * (v - l7));
  }
  float error = 0.0f;
  for (int i = 0; i < 16; ++i) error += best[i];
  return error;
}

YCOCG_INLINE void comp_y_impl(uint8_t* out, float* record) {
  YCoCgBlock* rec = reinterpret_cast<YCoCgBlock*>(record);
  const float inset = inset_of(rec);
  const float lower = ycocg::clamp01(rec->y_min + inset);
  const float upper = ycocg::clamp01(rec->y_max - inset);
  rec->y_min = lower;
  rec->y_max = upper;
  write_y_half(out, rec, lower, upper);
}

YCOCG_INLINE void comp_y_hp_impl(uint8_t* out, float* record) {
  YCoCgBlock* rec = reinterpret_cast<YCoCgBlock*>(record);
  const float inset = inset_of(rec);
  float a = rec->y_min, b = rec->y_max;
  const float ia = ycocg::clamp01(a + inset), ib = ycocg::clamp01(b - inset);
  // Equal errors take the inset pair.
  if (!(pair_error(rec->y, a, b) < pair_error(rec->y, ia, ib))) {
    a = ia;
    b = ib;
    rec->y_min = a;
    rec->y_max = b;
  }
  write_y_half(out, rec, a, b);
}

}  // namespace

YCOCG_FMA_KERNEL(emit_y_indices, emit_y_indices_impl, (const float* y, const float* ends, uint32_t* words),
                 (y, ends, words))
YCOCG_FMA_KERNEL(comp_y_c, comp_y_impl, (uint8_t* out, float* record), (out, record))
YCOCG_FMA_KERNEL(comp_y_hp_c, comp_y_hp_impl, (uint8_t* out, float* record), (out, record))
