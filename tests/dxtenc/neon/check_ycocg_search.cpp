// Harness entries of the Co/Cg end search (slots 20 to 25) and the constant-chroma errors
// (slots 16 to 18): call sequences as the drivers make them, each kernel and a scalar model of
// its rules on states of their own, compared after every call (best error, end record,
// distance rows, best ends, scratch); and whole Co/Cg halves through the portable drivers with
// the vector slots against the portable slots, which may part only in near ties.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "checkvec_source.h"
#include "dxtenc/neon/ycocg_neon.h"
#include "dxtenc/ycocg.h"
#include "dxtenc/ycocg_math.h"

namespace checkvec {
namespace {

using StepFn = void (*)(float*, float*, int32_t*, float*, int32_t*, float*);
using UnifFn = void (*)(float*, float*, const int32_t*, float*, int32_t*);
constexpr float kH = ycocg::kHalfRange;

// ---- Blocks ----

float unit_float(Rng& rng) { return static_cast<float>(rng.next() >> 40) / 16777216.0f; }

// 16 Co, 16 Cg and the four ends (the record from element 24), from an argb8 block through the
// portable converter or, every third case, of free float values; constant chroma on request.
void make_cocg(float* cocg, Kind kind, int n, Rng& rng, bool uniform) {
  alignas(32) float rec[64] = {};
  if (n % 3 == 2) {
    const float base = unit_float(rng), width = kind == Kind::Edge ? 6.0f / 255.0f : 1.0f;
    for (int k = 0; k < 32; ++k) rec[24 + k] = std::min(1.0f, base * (1.0f - width) + width * unit_float(rng));
  } else {
    const SourceBlock s = make_source(format(DXTENC_PIXFMT_ARGB8), kind, n, rng, false, false);
    int64_t black = 0;
    argb8_to_ycocg_4x4_c(rec, s.plane[0], s.stride[0], &black);
  }
  std::memcpy(cocg, rec + 24, 32 * sizeof(float));
  if (uniform)
    for (int k = 1; k < 16; ++k) {
      cocg[k] = cocg[0];
      cocg[16 + k] = cocg[16];
    }
  cocg[32] = *std::min_element(cocg, cocg + 16);
  cocg[33] = *std::min_element(cocg + 16, cocg + 32);
  cocg[34] = *std::max_element(cocg, cocg + 16);
  cocg[35] = *std::max_element(cocg + 16, cocg + 32);
}

// Codes of an end record: mostly anywhere, often at the tops 31 and 63.
int32_t code(Rng& rng, int32_t top) {
  const uint32_t r = rng.below(8);
  return r == 0 ? top : (r == 1 ? top - 1 : static_cast<int32_t>(rng.below(static_cast<uint32_t>(top) + 1)));
}

// ---- Scalar models of the kernels' rules ----

float deq(int32_t q, float step, int scale) {
  if (scale == 1) return static_cast<float>(q) * step;
  return std::fma(std::fma(static_cast<float>(q), step, -kH), scale == 2 ? 0.5f : 0.25f, kH);
}
float dist(float co, float cg, float x, float y) { return (co - x) * (co - x) + (cg - y) * (cg - y); }

enum class Step { Normal1, Normal2, Slow1, Slow2 };

void model_step(int scale, Step f, float* cocg, float* best_error, int32_t* cand, float* distances,
                int32_t* best_ends, float* scratch) {
  static const int32_t kOff[4][4] = {{0, 0, 1, 1}, {1, 1, 2, 2}, {0, 0, 0, 1}, {0, 1, 0, 2}};
  const bool first = f == Step::Normal1 || f == Step::Slow1;
  int32_t pair[4];
  for (int i = 0; i < 4; ++i) pair[i] = std::min(cand[2 + i % 2] + kOff[static_cast<int>(f)][i], i % 2 ? 63 : 31);
  if (first) {
    for (int i = 0; i < 4; ++i) scratch[16 + i] = deq(cand[i], i % 2 ? ycocg::kInv63 : ycocg::kInv31, scale);
    for (int k = 0; k < 16; ++k) scratch[k] = dist(cocg[k], cocg[16 + k], scratch[16], scratch[17]);
  }
  const float c1[2] = {scratch[16], scratch[17]};
  float rows[2][3][16], error[2];
  for (int c = 0; c < 2; ++c) {
    float c0[2], p2[2], p3[2];
    for (int ch = 0; ch < 2; ++ch) {
      c0[ch] = deq(pair[2 * c + ch], ch ? ycocg::kInv63 : ycocg::kInv31, scale);
      const float d = c1[ch] - c0[ch];
      p2[ch] = std::fma(d, ycocg::kOneThird, c0[ch]);
      p3[ch] = std::fma(d, ycocg::kTwoThirds, c0[ch]);
    }
    float q[16];
    for (int k = 0; k < 16; ++k) {
      rows[c][0][k] = dist(cocg[k], cocg[16 + k], c0[0], c0[1]);
      rows[c][1][k] = dist(cocg[k], cocg[16 + k], p2[0], p2[1]);
      rows[c][2][k] = dist(cocg[k], cocg[16 + k], p3[0], p3[1]);
      const float m = std::min(std::min(rows[c][0][k], scratch[k]), std::min(rows[c][1][k], rows[c][2][k]));
      q[k] = m * m;
    }
    float lane[4];
    for (int l = 0; l < 4; ++l) lane[l] = (q[l] + q[l + 4]) + (q[l + 8] + q[l + 12]);
    error[c] = (lane[0] + lane[1]) + (lane[2] + lane[3]);
  }
  const int kept = error[1] < error[0] ? 1 : 0;
  if (error[kept] < *best_error) {
    *best_error = error[kept];
    best_ends[0] = cand[0];
    best_ends[1] = cand[1];
    best_ends[2] = pair[2 * kept];
    best_ends[3] = pair[2 * kept + 1];
    std::memcpy(distances, rows[kept][0], 64);
    std::memcpy(distances + 16, scratch, 64);
    std::memcpy(distances + 32, rows[kept][1], 64);
    std::memcpy(distances + 48, rows[kept][2], 64);
  }
  cand[2] = pair[2];
  cand[3] = pair[3];
}

void model_unif(int scale, float* cocg, float* best_error, const int32_t* cand, float* distances,
                int32_t* best_ends) {
  const float a[2] = {deq(cand[0], ycocg::kInv31, scale), deq(cand[1], ycocg::kInv63, scale)};
  const float co = cocg[0], cg = cocg[16];
  float best = 0, d[6][4];
  int kept = -1;
  int32_t up[6][2];
  for (int k = 0; k < 6; ++k) {
    up[k][0] = std::min(cand[2] + k, 31);
    up[k][1] = std::min(cand[3] + k, 63);
    const float b[2] = {deq(up[k][0], ycocg::kInv31, scale), deq(up[k][1], ycocg::kInv63, scale)};
    float p2[2], p3[2];
    for (int ch = 0; ch < 2; ++ch) {
      p2[ch] = std::fma(a[ch] - b[ch], ycocg::kOneThird, b[ch]);
      p3[ch] = std::fma(a[ch] - b[ch], ycocg::kTwoThirds, b[ch]);
    }
    d[k][0] = dist(co, cg, b[0], b[1]);
    d[k][1] = dist(co, cg, a[0], a[1]);
    d[k][2] = dist(co, cg, p2[0], p2[1]);
    d[k][3] = dist(co, cg, p3[0], p3[1]);
    const float m = std::min(std::min(d[k][0], d[k][1]), std::min(d[k][2], d[k][3]));
    if (kept < 0 || m * m < best) {
      best = m * m;
      kept = k;
    }
  }
  if (!(best < *best_error)) return;
  *best_error = best;
  best_ends[0] = cand[0];
  best_ends[1] = cand[1];
  best_ends[2] = up[kept][0];
  best_ends[3] = up[kept][1];
  std::memcpy(distances, d[kept], 16);
}

// ---- Call sequences ----

// The state the drivers keep for one block; `fill` marks what nobody wrote.
struct State {
  float best_error;
  int32_t ends[4];
  alignas(32) float distances[68];
  int32_t best_ends[5];
  alignas(32) float scratch[YCOCG_SCRATCH_FLOATS + 4];
};
State fresh_state(float best_error) {
  State s;
  std::memset(&s, 0xC3, sizeof s);
  s.best_error = best_error;
  return s;
}
Fields state_fields(const State& s) {
  return {field_of("best error", s.best_error), field("end record", s.ends, 16),
          field("distance rows (+4 untouched)", s.distances, sizeof s.distances),
          field("best ends (+1 untouched)", s.best_ends, 20),
          field("scratch (+4 untouched)", s.scratch, sizeof s.scratch)};
}

// The preset best error: the drivers' largest float, or a value that the first candidates may
// not beat (0) or may only tie.
float preset(Rng& rng) {
  const uint32_t r = rng.below(8);
  if (r == 0) return 0.0f;
  if (r == 1) return unit_float(rng) * 1e-3f;
  return ycocg::kLargest;
}

struct Family {
  const char* name;
  bool slow;
  StepFn it1[3], it2[3];
};

const Family kNormal{"normal",
                     false,
                     {normal_cocg_it1_s1_neon, normal_cocg_it1_s2_neon, normal_cocg_it1_s4_neon},
                     {normal_cocg_it2_s1_neon, normal_cocg_it2_s2_neon, normal_cocg_it2_s4_neon}};
const Family kSlow{"slow",
                   true,
                   {slow_cocg_it1_s1_neon, slow_cocg_it1_s2_neon, slow_cocg_it1_s4_neon},
                   {slow_cocg_it2_s1_neon, slow_cocg_it2_s2_neon, slow_cocg_it2_s4_neon}};

// One block's sequence: for a few settings of the minimum end (and at quality 3 of the maximum
// Co), the first step and up to two second steps, as the drivers stop them.
SlotCheck step_check(const Family& fam, int si) {
  static const int kScales[3] = {1, 2, 4};
  const int scale = kScales[si];
  const std::string sc = "_s" + std::to_string(scale) + "_neon";
  const std::string name = std::string(fam.name) + "_cocg_it1" + sc + "+" + fam.name + "_cocg_it2" + sc;
  return {20 + si, name, "model", [fam, si, scale](Checker& c) {
            Rng rng{static_cast<uint64_t>(2000 + 10 * si + (fam.slow ? 5 : 0))};
            const Step s1 = fam.slow ? Step::Slow1 : Step::Normal1, s2 = fam.slow ? Step::Slow2 : Step::Normal2;
            for (Kind kind : kKinds)
              for (int n = 0; n < cases_of(kind) / 4; ++n) {
                alignas(32) float cocg[36];
                make_cocg(cocg, kind, n, rng, false);
                const int32_t base[4] = {code(rng, 31), code(rng, 63), code(rng, 31), code(rng, 63)};
                State want = fresh_state(preset(rng)), got = want;
                const Fields input{field("cocg", cocg, sizeof cocg), field("base ends", base, 16),
                                   field_of("preset best error", want.best_error)};
                int call = 0;
                const int settings = 1 + static_cast<int>(rng.below(6));
                for (int r = 0; r < settings; ++r) {
                  const int32_t co_max = fam.slow ? std::min(base[2] + static_cast<int32_t>(rng.below(3)), 31) : base[2];
                  const int32_t e[4] = {std::max(base[0] - r, 0), std::max(base[1] - r, 0), co_max, base[3]};
                  std::memcpy(want.ends, e, 16);
                  std::memcpy(got.ends, e, 16);
                  model_step(scale, s1, cocg, &want.best_error, want.ends, want.distances, want.best_ends, want.scratch);
                  fam.it1[si](cocg, &got.best_error, got.ends, got.distances, got.best_ends, got.scratch);
                  if (!c.same_after(kind, n, call++, "it1", input, state_fields(want), state_fields(got))) break;
                  bool parted = false;
                  for (int again = 0; again < 2 && !parted; ++again) {
                    if (fam.slow ? want.ends[3] >= 63 : (want.ends[2] >= 31 && want.ends[3] >= 63)) break;
                    model_step(scale, s2, cocg, &want.best_error, want.ends, want.distances, want.best_ends, want.scratch);
                    fam.it2[si](cocg, &got.best_error, got.ends, got.distances, got.best_ends, got.scratch);
                    parted = !c.same_after(kind, n, call++, "it2", input, state_fields(want), state_fields(got));
                  }
                  if (parted) break;
                }
              }
          }};
}

}  // namespace

// The sequence check of the normal family at scale 1 over other kernels, for the harness's own
// test.
SlotCheck cocg_steps_check_for_test(StepFn it1, StepFn it2) {
  return step_check(Family{"test", false, {it1, it1, it1}, {it2, it2, it2}}, 0);
}

namespace {

const UnifFn kUnif[3] = {reconst_and_co_cg_unif_normal_s1_neon, reconst_and_co_cg_unif_normal_s2_neon,
                         reconst_and_co_cg_unif_normal_s4_neon};
const char* const kUnifNames[3] = {"reconst_and_co_cg_unif_normal_s1_neon", "reconst_and_co_cg_unif_normal_s2_neon",
                                   "reconst_and_co_cg_unif_normal_s4_neon"};

// The quality-2 driver's six calls: the minimum ends lowered by r, the best cell shared.
SlotCheck unif_check(int si) {
  static const int kScales[3] = {1, 2, 4};
  return {16 + si, kUnifNames[si], "model", [si](Checker& c) {
            const int scale = kScales[si];
            Rng rng{static_cast<uint64_t>(1600 + si)};
            for (Kind kind : kKinds)
              for (int n = 0; n < cases_of(kind); ++n) {
                alignas(32) float cocg[36];
                make_cocg(cocg, kind, n, rng, true);
                // Ends anywhere, as the kernels take them unchecked, or the tops.
                const int32_t base[4] = {code(rng, 31), code(rng, 63), code(rng, 31), code(rng, 63)};
                State want = fresh_state(preset(rng)), got = want;
                const Fields input{field("cocg", cocg, sizeof cocg), field("base ends", base, 16),
                                   field_of("preset best error", want.best_error)};
                for (int r = 0; r < 6; ++r) {
                  const int32_t e[4] = {std::max(base[0] - r, 0), std::max(base[1] - r, 0), base[2], base[3]};
                  model_unif(scale, cocg, &want.best_error, e, want.distances, want.best_ends);
                  kUnif[si](cocg, &got.best_error, e, got.distances, got.best_ends);
                  if (!c.same_after(kind, n, r, "call", input, state_fields(want), state_fields(got))) break;
                }
              }
          }};
}

// ---- Whole Co/Cg halves through the drivers ----

DxtEncDsp portable_table(int quality) {
  DxtEncDsp dsp{};
  install_ycocg_portable(&dsp, static_cast<uint8_t>(quality), DXTENC_PIXFMT_ARGB8);
  return dsp;
}

// The drivers with the vector search slots against the portable ones: the halves may part only
// where two candidates' errors are near ties, so only in a small share of blocks.
SlotCheck driver_check(int quality, bool uniform) {
  const int slot = uniform ? 16 : 20;
  std::string kernel;
  for (const char* sc : {"s1", "s2", "s4"}) {
    if (uniform) kernel += std::string(kernel.empty() ? "" : "+") + "reconst_and_co_cg_unif_normal_" + sc + "_neon";
    else
      for (const char* it : {"it1", "it2"})
        kernel += std::string(kernel.empty() ? "" : "+") + (quality == 2 ? "normal" : "slow") + "_cocg_" + it + "_" + sc + "_neon";
  }
  return {slot, kernel, quality == 2 ? "comp_cocg_norm_c portable slots" : "comp_cocg_high_c portable slots",
          [quality, uniform](Checker& c) {
            const DxtEncDsp pdsp = portable_table(quality);
            DxtEncDsp vdsp = pdsp;
            const Family& fam = quality == 2 ? kNormal : kSlow;
            for (int s = 0; s < 3; ++s) {
              if (uniform) vdsp.cocg_unif_pass[s] = kUnif[s];
              else {
                vdsp.cocg_search_step1[s] = fam.it1[s];
                vdsp.cocg_search_step2[s] = fam.it2[s];
              }
            }
            Rng rng{static_cast<uint64_t>(3000 + quality * 2 + (uniform ? 1 : 0))};
            int differing = 0, cases = 0;
            for (Kind kind : kKinds)
              for (int n = 0; n < cases_of(kind) / (quality == 3 ? 4 : 1); ++n) {
                alignas(32) float a[36], b[36];
                make_cocg(a, kind, n, rng, uniform);
                const bool is_uniform = a[32] == a[34] && a[33] == a[35];
                if (is_uniform != uniform) continue;
                std::memcpy(b, a, sizeof a);
                uint8_t want[8], got[8];
                if (quality == 2) {
                  comp_cocg_norm_c(&pdsp, want, a);
                  comp_cocg_norm_c(&vdsp, got, b);
                } else {
                  comp_cocg_high_c(&pdsp, want, a);
                  comp_cocg_high_c(&vdsp, got, b);
                }
                ++cases;
                differing += std::memcmp(want, got, 8) != 0 ? 1 : 0;
                c.same(kind, n, {}, {}, {});
              }
            c.note(std::to_string(differing) + " of " + std::to_string(cases) + " Co/Cg halves differ from the portable slots");
            // Constant chroma ties often (collinear candidates), the search rarely.
            if (differing * (uniform ? 2 : 20) > cases)
              c.fail(Kind::Random, 0, {}, "too many halves differ: " + std::to_string(differing), {}, {});
          }};
}

const Register kYcocgSearch{{
    step_check(kNormal, 0), step_check(kNormal, 1), step_check(kNormal, 2),
    step_check(kSlow, 0), step_check(kSlow, 1), step_check(kSlow, 2),
    unif_check(0), unif_check(1), unif_check(2),
    driver_check(2, false), driver_check(3, false), driver_check(2, true),
}};

}  // namespace
}  // namespace checkvec
