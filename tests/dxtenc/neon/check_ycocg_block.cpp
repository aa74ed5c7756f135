// Harness entries of the YCoCg block kernels (slots 7 to 10): each kernel bit for bit against a
// scalar model of its own rounding rules, and against its portable twin within the differences
// its rules allow (one unit in an end byte or a quantised end; codes only in rare blocks).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "checkvec_source.h"
#include "dxtenc/neon/ycocg_neon.h"
#include "dxtenc/ycocg.h"
#include "dxtenc/ycocg_math.h"

namespace checkvec {
namespace {

using Half = void (*)(uint8_t*, float*);
using Base = void (*)(const float*, int32_t*);
constexpr float kH = ycocg::kHalfRange;

// ---- Records ----

enum class Need { Y, YBytes, Cocg, CocgUniform, Any };

// The shift leaves 24 of 64 bits, which a float holds exactly, so the result lies in [0, 1) and
// never reaches 1.
float unit_float(Rng& rng) { return static_cast<float>(rng.next() >> 40) / 16777216.0f; }

// Record layout: 16 Y from 0, with their ends at 16 and 17; 16 Co from 24 and 16 Cg from 40. The
// chroma ends are interleaved as min Co, min Cg, max Co, max Cg at 56 to 59, which the chroma
// kernels see as cocg[32] to cocg[35].
void fill_ends(float* r) {
  const int first[3] = {0, 24, 40};
  float* lo[3] = {r + 16, r + 56, r + 57};
  float* hi[3] = {r + 17, r + 58, r + 59};
  for (int c = 0; c < 3; ++c) {
    *lo[c] = *std::min_element(r + first[c], r + first[c] + 16);
    *hi[c] = *std::max_element(r + first[c], r + first[c] + 16);
  }
}

// A record as the converter fills it from an argb8 block of the kind, or (every third case)
// of float values off the 1/255 grid; constant chroma when the kernel needs it.
void make_record(float* r, Kind kind, int n, Rng& rng, Need need) {
  std::memset(r, 0, 60 * sizeof(float));
  if (n % 3 == 2 && kind != Kind::Flat) {
    // Values anywhere in [0, 1], or clustered in a narrow band (small ranges, near 0 or 1).
    const float base = unit_float(rng), width = kind == Kind::Edge ? 4.0f / 255.0f : 1.0f;
    // Shrinking base by the width keeps the whole band inside [0, 1]. With base 0.5 and width
    // 4/255 the values run from about 0.492 to 0.508. The min only catches rounding.
    for (int i : {0, 24, 40})
      for (int k = 0; k < 16; ++k) r[i + k] = std::min(1.0f, base * (1.0f - width) + width * unit_float(rng));
    if (kind == Kind::Extreme)
      for (int k = 0; k < 16; ++k) r[k] = (rng.next() & 1) ? 0.0f : 1.0f;
  } else {
    const SourceBlock s = make_source(format(DXTENC_PIXFMT_ARGB8), kind, n, rng, false, false);
    int64_t black = 0;
    argb8_to_ycocg_4x4_c(r, s.plane[0], s.stride[0], &black);
  }
  if (need == Need::CocgUniform)
    for (int k = 1; k < 16; ++k) {
      r[24 + k] = r[24];
      r[40 + k] = r[40];
    }
  // The ends must be taken last: the luma and chroma overwrites above would leave earlier ones
  // stale.
  fill_ends(r);
}

// Tells whether a record meets the kernel's precondition; others are skipped, not failed. YBytes
// is stricter than Y: ends 0.5 and 0.501 differ as floats but both round to byte 128, so only Y
// accepts them.
bool meets(const float* r, Need need) {
  auto byte = [](float v) { return static_cast<int>(std::trunc(v * 255.0f + 0.5f)); };
  switch (need) {
    case Need::Y: return r[16] != r[17];
    case Need::YBytes: return byte(r[16]) != byte(r[17]);
    case Need::Cocg: return !(r[56] == r[58] && r[57] == r[59]);
    default: return true;
  }
}

// ---- Scalar models of the kernels' rules ----

float tree_sum(const float* v) {
  // Float addition is not associative, so the order is part of the rule: four lanes are summed
  // down the rows first, then joined in pairs. A plain running sum could differ in the last bits
  // and flip a sign test or a close comparison.
  float lane[4];
  for (int i = 0; i < 4; ++i) lane[i] = (v[i] + v[i + 4]) + (v[i + 8] + v[i + 12]);
  return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

// Fills s[1] to s[6] with (7 - j) * lo + j * hi, seven times each inner level; s[0] is left unset.
// The outer two are always fused, while the middle four follow the flag because the two Y kernels
// round them differently.
void level_sums(float lo, float hi, bool fuse_middle, float* s) {
  s[1] = std::fma(6.0f, lo, hi);
  s[6] = std::fma(6.0f, hi, lo);
  for (int j = 2; j <= 5; ++j) {
    const float h = static_cast<float>(j) * hi;
    s[j] = fuse_middle ? std::fma(static_cast<float>(7 - j), lo, h) : h + static_cast<float>(7 - j) * lo;
  }
}

// The thresholds ascend, so counting those at or above y gives the level from the top. Above all
// seven, n is 1 and the code becomes 0 (hi); below all, n is 8, wraps to 0 and becomes 1 (lo).
// With one threshold above, the code is 2, the level next to hi. A tie goes to the lower level.
uint64_t y_codes(const float* y, const float* t) {
  uint64_t bits = 0;
  for (int k = 0; k < 16; ++k) {
    uint32_t n = 1;
    for (int j = 0; j < 7; ++j) n += t[j] >= y[k] ? 1 : 0;
    uint32_t code = n % 8;
    if (code < 2) code ^= 1;
    bits |= static_cast<uint64_t>(code) << (16 + 3 * k);
  }
  return bits;
}

uint64_t end_byte(float v) {
  const float r = std::fma(255.0f, v, 0.5f);
  return r <= 0.0f ? 0 : static_cast<uint64_t>(r) & 0xFF;
}

// The high end goes into byte 0 and the low end into byte 1, matching codes 0 and 1 from y_codes.
// The 48 code bits start at bit 16.
void store_y(uint8_t* out, float lo, float hi, uint64_t codes) {
  const uint64_t half = codes | end_byte(lo) << 8 | end_byte(hi);
  std::memcpy(out, &half, 8);
}

void model_comp_y(uint8_t* out, float* r) {
  // For a small range the inset turns negative and moves the ends outwards, hence the clamps to
  // [0, 1] that follow.
  const float inset = (r[17] - r[16]) * (1.0f / 32.0f) - ycocg::kInv510;
  const float lo = std::max(std::min(r[16] + inset, 1.0f), 0.0f);
  const float hi = std::max(std::min(r[17] - inset, 1.0f), 0.0f);
  // A fourteenth of the range is half the gap between levels, so level plus step is the midpoint
  // to the next level. With lo 0 and hi 0.7 the thresholds are 0.05, 0.15 up to 0.65, and y 0.62
  // gets code 2, level 0.6.
  const float step = (hi - lo) / 14.0f;
  float s[7], t[7];
  level_sums(lo, hi, true, s);
  t[0] = lo + step;
  for (int j = 1; j <= 6; ++j) t[j] = std::fma(s[j], ycocg::kInv7, step);
  store_y(out, lo, hi, y_codes(r, t));
}

float pair_error(const float* y, const float* level) {
  float e[16];
  for (int k = 0; k < 16; ++k) {
    e[k] = (y[k] - level[0]) * (y[k] - level[0]);
    for (int j = 1; j < 8; ++j) e[k] = std::min(e[k], (y[k] - level[j]) * (y[k] - level[j]));
  }
  return tree_sum(e);
}

void model_comp_y_hp(uint8_t* out, float* r) {
  const float inset = (r[17] - r[16]) * (1.0f / 32.0f) - ycocg::kInv510;
  const float ends[2][2] = {{r[16], r[17]}, {r[16] + inset, r[17] - inset}};
  float level[2][8], error[2];
  for (int p = 0; p < 2; ++p) {
    float s[7];
    level_sums(ends[p][0], ends[p][1], false, s);
    level[p][0] = ends[p][0];
    level[p][7] = ends[p][1];
    for (int j = 1; j <= 6; ++j) level[p][j] = s[j] * ycocg::kInv7;
    error[p] = pair_error(r, level[p]);
  }
  // Compares the raw ends with the inset ends by summed squared error; on a tie the inset pair
  // wins.
  const int w = error[0] < error[1] ? 0 : 1;
  const float lo = ends[w][0], hi = ends[w][1];
  // Here the step is a product with 1/14, not a division as in model_comp_y, and the thresholds
  // below add it unfused. Either change could alter the last bit and break the exact comparison.
  const float step = (hi - lo) * (1.0f / 14.0f);
  float t[7];
  t[0] = lo + step;
  for (int j = 1; j <= 6; ++j) t[j] = level[w][j] + step;
  store_y(out, lo, hi, y_codes(r, t));
}

// Even entries are Co with 5 bits, odd ones Cg with 6. Adding a half before truncating rounds to
// nearest: Co 0.5 gives 15.5 + 0.5 = 16. The clamp is needed because a negative inset can push an
// end outside [0, 1].
void quantise(const float* e, int32_t* q) {
  for (int i = 0; i < 4; ++i) {
    const float range = i % 2 ? 63.0f : 31.0f;
    const float v = std::trunc(std::fma(range, e[i], 0.5f));
    q[i] = static_cast<int32_t>(std::min(std::max(v, 0.0f), range));
  }
}

void inset(float* e) {
  for (int c = 0; c < 2; ++c) {
    const float d = (e[2 + c] - e[c]) * 0.0625f - ycocg::kInv510;
    e[c] += d;
    e[2 + c] -= d;
  }
}

void model_base(const float* ends, int32_t* q) {
  float e[4] = {ends[0], ends[1], ends[2], ends[3]};
  inset(e);
  quantise(e, q);
}

// Colours written, palette (co, cg of P0..P3) returned.
void model_ends(uint8_t* out, const float* ends, float (*pal)[2]) {
  float m = 0.0f;
  for (int i = 0; i < 4; ++i) m = std::max(m, std::fabs(ends[i] - kH));
  // The closer all four ends lie to kH, the more they are stretched about it before quantising,
  // which gives finer steps. A value equal to a limit takes the smaller scale.
  const int scale = m < ycocg::k32 ? 4 : (m < ycocg::k64 ? 2 : 1);
  float e[4];
  for (int i = 0; i < 4; ++i) e[i] = std::fma(ends[i] - kH, static_cast<float>(scale), kH);
  inset(e);
  int32_t q[4];
  quantise(e, q);
  // The maximum end is written first. The low five bits carry scale - 1, that is 0, 1 or 3.
  const uint16_t c[2] = {static_cast<uint16_t>(q[2] << 11 | q[3] << 5 | (scale - 1)),
                         static_cast<uint16_t>(q[0] << 11 | q[1] << 5 | (scale - 1))};
  std::memcpy(out, c, 4);
  float d[4];
  for (int i = 0; i < 4; ++i) {
    // Repeating the top bits in the low ones widens the code to 8 bits over the full range: 31 and
    // 63 both give 255, and Co code 16 gives 132. The next line undoes the scale about kH.
    const int32_t x = i % 2 ? (q[i] << 2 | q[i] >> 4) : (q[i] << 3 | q[i] >> 2);
    d[i] = std::fma(static_cast<float>(x) * ycocg::kInv255 - kH, 1.0f / static_cast<float>(scale), kH);
  }
  for (int ch = 0; ch < 2; ++ch) {
    pal[0][ch] = d[2 + ch];
    pal[1][ch] = d[ch];
    pal[2][ch] = std::fma(d[ch] - d[2 + ch], ycocg::kOneThird, d[2 + ch]);
    pal[3][ch] = std::fma(d[ch] - d[2 + ch], ycocg::kTwoThirds, d[2 + ch]);
  }
}

uint32_t code_of(const float* d) {
  // Finds the code from five pairwise comparisons instead of a minimum search. Distances 9, 0, 4,
  // 1 set b0, b2 and b4 and give code 1. All comparisons are strict, so a full tie gives 0.
  const bool b0 = d[0] > d[3], b1 = d[1] > d[2], b2 = d[0] > d[2], b3 = d[1] > d[3], b4 = d[2] > d[3];
  return 2u * ((b1 && b2) || (b0 && b3)) + (b0 && b4);
}

void model_comp_cocg(uint8_t* out, float* cocg) {
  float ends[4] = {cocg[32], cocg[33], cocg[34], cocg[35]};
  const float mid_co = (ends[2] + ends[0]) * 0.5f, mid_cg = (ends[3] + ends[1]) * 0.5f;
  float p[16];
  for (int k = 0; k < 16; ++k) p[k] = (cocg[k] - mid_co) * (cocg[16 + k] - mid_cg);
  // A negative sum means Co and Cg run against each other, so the Cg ends change places and the
  // palette follows the other diagonal. Sixteen pixels at (0.4, 0.6) or (0.6, 0.4) sum to -0.16
  // and swap. This must precede the inset, which depends on the sign of the Cg difference.
  if (tree_sum(p) < 0.0f) std::swap(ends[1], ends[3]);
  float pal[4][2];
  model_ends(out, ends, pal);
  uint32_t word = 0;
  for (int k = 0; k < 16; ++k) {
    float d[4];
    for (int j = 0; j < 4; ++j) {
      const float dco = cocg[k] - pal[j][0], dcg = cocg[16 + k] - pal[j][1];
      d[j] = std::fma(dcg, dcg, dco * dco);
    }
    word |= code_of(d) << (2 * k);
  }
  std::memcpy(out + 4, &word, 4);
}

void model_comp_cocg_unif(uint8_t* out, float* cocg) {
  float pal[4][2];
  model_ends(out, cocg + 32, pal);
  float d[4];
  for (int j = 0; j < 4; ++j) {
    const float dco = cocg[0] - pal[j][0], dcg = cocg[16] - pal[j][1];
    // Both products are rounded here, unlike the fused sum in model_comp_cocg.
    d[j] = dco * dco + dcg * dcg;
  }
  // The factor repeats the 2-bit code for all 16 pixels: code 2 gives 0xAAAAAAAA.
  const uint32_t word = code_of(d) * 0x55555555u;
  std::memcpy(out + 4, &word, 4);
}

// ---- Comparison with the twins ----

// How far a half may lie from its twin's: end bytes (Y) or quantised ends (Co/Cg) within one
// unit; anything else (codes, a chosen pair) only in rare blocks.
struct Bound {
  bool y;              // Y half, else Co/Cg half
  double rare_limit;   // largest share of cases with any other difference
};

bool ends_within_one(const uint8_t* a, const uint8_t* b, bool y) {
  if (y) return std::abs(a[0] - b[0]) <= 1 && std::abs(a[1] - b[1]) <= 1;
  for (int c = 0; c < 2; ++c) {
    const int ca = a[2 * c] | a[2 * c + 1] << 8, cb = b[2 * c] | b[2 * c + 1] << 8;
    // The low five bits must match exactly, since they hold the scale and another scale changes
    // what the end codes mean.
    if ((ca & 31) != (cb & 31) || std::abs((ca >> 11) - (cb >> 11)) > 1 ||
        std::abs(((ca >> 5) & 63) - ((cb >> 5) & 63)) > 1)
      return false;
  }
  return true;
}

Fields half_fields(const uint8_t* h) { return {field("half (+8 untouched)", h, 16)}; }

SlotCheck half_check(int slot, const char* kernel, Half vec, const char* ref_name, Half ref,
                     Need need, const Bound* bound) {
  const bool against_twin = bound != nullptr;
  const bool chroma = slot != 7;
  return {slot, kernel, ref_name, [=](Checker& c) {
            // The seed depends on slot, reference and need, so each entry draws its own repeatable
            // sequence whatever the kernel returns.
            Rng rng{static_cast<uint64_t>(slot) * 6151 + (against_twin ? 1 : 0) + 17 * static_cast<int>(need)};
            int other = 0, cases = 0;
            for (Kind kind : kKinds)
              for (int n = 0; n < 2 * cases_of(kind); ++n) {
                alignas(32) float rec[64];
                make_record(rec, kind, n, rng, need);
                if (!meets(rec, need)) continue;
                alignas(32) float kept[64], for_ref[64];
                std::memcpy(kept, rec, sizeof rec);
                std::memcpy(for_ref, rec, sizeof rec);
                uint8_t want[16], got[16];
                // Both buffers start with the same fill and are twice the size of a half, so a
                // write past byte 7 shows up.
                std::memset(want, 0xA5, 16);
                std::memset(got, 0xA5, 16);
                ref(want, for_ref + (chroma ? 24 : 0));
                vec(got, rec + (chroma ? 24 : 0));
                const Fields input{field("record", kept, 60 * sizeof(float))};
                ++cases;
                if (std::memcmp(rec, kept, sizeof rec) != 0) {
                  c.fail(kind, n, input, "the kernel wrote into the record", half_fields(want), half_fields(got));
                } else if (!against_twin) {
                  c.same(kind, n, input, half_fields(want), half_fields(got));
                } else if (std::memcmp(got + 8, want + 8, 8) != 0) {
                  c.fail(kind, n, input, "wrote beyond its 8 bytes", half_fields(want), half_fields(got));
                } else if (!ends_within_one(want, got, bound->y)) {
                  c.fail(kind, n, input, "ends further than one unit from the twin's", half_fields(want),
                         half_fields(got));
                } else {
                  // A half that gets here has ends close enough; any remaining difference is only
                  // counted, and the total is judged after the loop.
                  other += std::memcmp(want, got, 8) != 0 ? 1 : 0;
                  c.same(kind, n, input, {}, {});
                }
              }
            if (against_twin) {
              c.note(std::to_string(other) + " of " + std::to_string(cases) + " halves differ from the twin");
              // With a limit of 0.01 and 2000 cases, 20 differing halves pass and 21 fail.
              if (other > bound->rare_limit * cases)
                c.fail(Kind::Random, 0, {}, "too many halves differ: " + std::to_string(other), {}, {});
            }
          }};
}

SlotCheck base_check(const char* ref_name, Base ref, bool against_twin) {
  return {10, "calc_base_min_co_cg_offset_s1_neon", ref_name, [=](Checker& c) {
            Rng rng{static_cast<uint64_t>(against_twin ? 1011 : 1010)};
            for (Kind kind : kKinds)
              for (int n = 0; n < 2 * cases_of(kind); ++n) {
                alignas(32) float rec[64];
                // Every fifth record has constant chroma, so equal minimum and maximum ends, where
                // the inset is negative, are covered too.
                make_record(rec, kind, n, rng, n % 5 == 0 ? Need::CocgUniform : Need::Any);
                const float* ends = rec + 56;
                int32_t want[5] = {-7, -7, -7, -7, -7}, got[5] = {-7, -7, -7, -7, -7};
                ref(ends, want);
                calc_base_min_co_cg_offset_s1_neon(ends, got);
                const Fields input{field("ends", ends, 16)};
                const Fields w{field("quantised (+1 untouched)", want, 20)}, g{field("quantised (+1 untouched)", got, 20)};
                // The fifth element is a guard: the kernel may write four codes, and -7 must
                // survive behind them.
                bool close = got[4] == -7;
                for (int i = 0; i < 4; ++i) close = close && std::abs(want[i] - got[i]) <= 1;
                if (!against_twin) c.same(kind, n, input, w, g);
                else if (!close) c.fail(kind, n, input, "further than one unit from the twin", w, g);
                else c.same(kind, n, input, {}, {});
              }
          }};
}

// The checks keep pointers to these bounds and read them when they run, so the bounds must outlive
// the registration.
const Bound kYBound{true, 0.01}, kChromaBound{false, 0.01};

const Register kYcocgBlock{{
    half_check(7, "comp_y_neonr", comp_y_neonr, "model", model_comp_y, Need::Y, nullptr),
    half_check(7, "comp_y_neonr", comp_y_neonr, "comp_y_c", comp_y_c, Need::Y, &kYBound),
    half_check(7, "comp_y_hp_neon", comp_y_hp_neon, "model", model_comp_y_hp, Need::YBytes, nullptr),
    half_check(7, "comp_y_hp_neon", comp_y_hp_neon, "comp_y_hp_c", comp_y_hp_c, Need::YBytes, &kYBound),
    half_check(8, "comp_cocg_neonr", comp_cocg_neonr, "model", model_comp_cocg, Need::Cocg, nullptr),
    half_check(8, "comp_cocg_neonr", comp_cocg_neonr, "comp_cocg_c", comp_cocg_c, Need::Cocg, &kChromaBound),
    half_check(9, "comp_cocg_unif_neon", comp_cocg_unif_neon, "model", model_comp_cocg_unif, Need::CocgUniform,
               nullptr),
    half_check(9, "comp_cocg_unif_neon", comp_cocg_unif_neon, "comp_cocg_unif_c", comp_cocg_unif_c,
               Need::CocgUniform, &kChromaBound),
    base_check("model", model_base, false),
    base_check("calc_base_min_co_cg_offset_scale_1_c", calc_base_min_co_cg_offset_scale_1_c, true),
}};

}  // namespace
}  // namespace checkvec
