// Co/Cg end search of qualities 2 and 3: golden blocks, start ends, the search-step contract,
// the passes and grid the drivers run (counted through recording kernels), and the chosen ends
// against a brute-force scan of every candidate in the stated order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dxtenc/ycocg_math.h"
#include "tests/dxtenc/blocks/ycocg_test_util.h"

namespace {

using blocktest::Argb8Block;
using blocktest::bytes;
using ycocg::kHalfRange;

using ycocgtest::encode_q;

TEST(YcocgSearch, GoldenBlocks) {
  blocktest::SplitMix64 rng{1};
  for (int q = 2; q <= 3; ++q) {
    for (int n = 0; n < 10; ++n) {
      Argb8Block black;
      for (int p = 0; p < 16; ++p) black.set(p, n == 0 ? 0 : rng.byte(), 0, 0, 0);
      EXPECT_EQ(encode_q(q, black),
                bytes<16>({0, 0, 0, 0, 0, 0, 0, 0, 0x23, 0x08, 0xE3, 0xBD, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
    // Uniform grey 128: Y 128.5 written alone. Quality 2 keeps the start ends; quality 3 lowers
    // the Co min end, whose one-third point lies nearer the grey.
    Argb8Block grey;
    for (int p = 0; p < 16; ++p) grey.set_rgb(p, 128, 128, 128);
    EXPECT_EQ(encode_q(q, grey), q == 2 ? bytes<16>({0x81, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x84, 0x03, 0x84, 0, 0, 0, 0})
                                        : bytes<16>({0x81, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x84, 0x03, 0x7C, 0xAA, 0xAA,
                                                     0xAA, 0xAA}));
    // Y of 100 and 100.25 (on the 8-bit scale): different floats, one byte.
    Argb8Block two;
    for (int p = 0; p < 16; ++p) two.set_rgb(p, p % 2 ? 101 : 100, 99, 100);
    const auto out = encode_q(q, two);
    EXPECT_EQ(out[0], 100);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(out[i], 0) << i;
  }
  // The black block decodes to black with the four-colour palette.
  const auto black = bytes<16>({0, 0, 0, 0, 0, 0, 0, 0, 0x23, 0x08, 0xE3, 0xBD, 0xFF, 0xFF, 0xFF, 0xFF});
  uint8_t rgb[48];
  decode_dxt5_ycocg_scaled_block(black.data(), rgb);
  for (uint8_t v : rgb) EXPECT_EQ(v, 0);
}

TEST(YcocgSearch, StartEnds) {
  const float wide[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  int32_t q[4];
  calc_base_min_co_cg_offset_scale_1_c(wide, q);
  EXPECT_EQ(std::vector<int32_t>(q, q + 4), (std::vector<int32_t>{2, 4, 29, 59}));
  const float grey[4] = {kHalfRange, kHalfRange, kHalfRange, kHalfRange};
  calc_base_min_co_cg_offset_scale_1_c(grey, q);
  EXPECT_EQ(std::vector<int32_t>(q, q + 4), (std::vector<int32_t>{16, 32, 16, 32}));
  // Scale 4 spreads a small chroma range four times around h before the inset.
  const float small[4] = {120.0f / 255, 124.0f / 255, 136.0f / 255, 132.0f / 255};
  calc_base_min_co_cg_offset_scale_4_c(small, q);
  EXPECT_EQ(std::vector<int32_t>(q, q + 4), (std::vector<int32_t>{12, 28, 19, 35}));
  // For constant chroma the two families give the same integers at every scale.
  const DxtEncCocgStartFn start[3] = {calc_base_min_co_cg_offset_scale_1_c, calc_base_min_co_cg_offset_scale_2_c,
                                      calc_base_min_co_cg_offset_scale_4_c};
  const DxtEncCocgStartFn unif[3] = {calc_unif_base_min_co_cg_offset_scale_1_c,
                                     calc_unif_base_min_co_cg_offset_scale_2_c,
                                     calc_unif_base_min_co_cg_offset_scale_4_c};
  blocktest::SplitMix64 rng{2};
  for (int n = 0; n < 3000; ++n) {
    const float co = float(rng.below(1021)) / 1020.0f, cg = float(rng.below(1021)) / 1020.0f;
    const float ends[4] = {co, cg, co, cg};
    for (int s = 0; s < 3; ++s) {
      int32_t a[4], b[4];
      start[s](ends, a);
      unif[s](ends, b);
      ASSERT_EQ(std::vector<int32_t>(a, a + 4), std::vector<int32_t>(b, b + 4)) << co << " " << cg << " " << s;
      ASSERT_LE(a[0], a[2]);
      ASSERT_LE(a[2], 31);
      ASSERT_LE(a[3], 63);
    }
  }
}

struct StepKernel {
  DxtEncCocgStepFn fn;
  bool first, slow;
  int offset;  // how far the first candidate lies above the max end on entry
};
const StepKernel kSteps[] = {
    {normal_cocg_it1_scale_1_c, true, false, 0}, {normal_cocg_it1_scale_2_c, true, false, 0},
    {normal_cocg_it1_scale_4_c, true, false, 0}, {normal_cocg_it2_scale_1_c, false, false, 1},
    {normal_cocg_it2_scale_2_c, false, false, 1}, {normal_cocg_it2_scale_4_c, false, false, 1},
    {slow_cocg_it1_scale_1_c, true, true, 0},     {slow_cocg_it1_scale_2_c, true, true, 0},
    {slow_cocg_it1_scale_4_c, true, true, 0},     {slow_cocg_it2_scale_1_c, false, true, 1},
    {slow_cocg_it2_scale_2_c, false, true, 1},    {slow_cocg_it2_scale_4_c, false, true, 1},
};

// A record whose chroma spreads a little around h, and a scratch prepared by a first step.
struct StepFixture {
  YCoCgBlock rec;
  float scratch[YCOCG_SCRATCH_FLOATS];
  float distances[64];
  int32_t best_ends[4];
  StepFixture() {
    std::memset(&rec, 0, sizeof rec);
    for (int i = 0; i < 16; ++i) {
      rec.co[i] = kHalfRange + 0.01f * float(i % 5);
      rec.cg[i] = kHalfRange - 0.02f * float(i % 3);
    }
    std::fill(distances, distances + 64, -1.0f);
    std::fill(best_ends, best_ends + 4, -1);
    std::fill(scratch, scratch + YCOCG_SCRATCH_FLOATS, 0.0f);
  }
  void prime(const StepKernel& k, const int32_t* candidate) {  // the first step of the same family
    int32_t c[4] = {candidate[0], candidate[1], candidate[2], candidate[3]};
    float best = 0.0f;  // nothing improves on 0
    const StepKernel& first = kSteps[(&k - kSteps) - (k.first ? 0 : 3)];
    first.fn(rec.co, &best, c, distances, best_ends, scratch);
  }
};

TEST(YcocgSearch, StepsAlwaysAdvanceAndKeepTheBestOnTies) {
  for (const StepKernel& k : kSteps) {
    SCOPED_TRACE(&k - kSteps);
    for (const auto& start : {std::array<int32_t, 4>{14, 28, 10, 20}, std::array<int32_t, 4>{14, 28, 31, 63},
                              std::array<int32_t, 4>{3, 5, 30, 62}, std::array<int32_t, 4>{14, 28, 31, 40}}) {
      StepFixture f;
      f.prime(k, start.data());
      int32_t c[4] = {start[0], start[1], start[2], start[3]};
      // A best error of 0 cannot be beaten: only the candidate moves.
      float best = 0.0f;
      k.fn(f.rec.co, &best, c, f.distances, f.best_ends, f.scratch);
      const int step = k.offset + 1;
      EXPECT_EQ(c[0], start[0]);
      EXPECT_EQ(c[1], start[1]);
      EXPECT_EQ(c[2], k.slow ? start[2] : std::min(start[2] + step, 31));
      EXPECT_EQ(c[3], std::min(start[3] + step, 63));
      EXPECT_EQ(best, 0.0f);
      EXPECT_EQ(f.best_ends[0], -1);
      EXPECT_EQ(f.distances[0], -1.0f);

      // From the largest error every step improves: the best ends take the min ends and one of
      // the two max ends, and distance row 1 is the min end's, kept in the scratch.
      int32_t c2[4] = {start[0], start[1], start[2], start[3]};
      best = ycocg::kLargest;
      k.fn(f.rec.co, &best, c2, f.distances, f.best_ends, f.scratch);
      EXPECT_LT(best, ycocg::kLargest);
      EXPECT_EQ(f.best_ends[0], start[0]);
      EXPECT_EQ(f.best_ends[1], start[1]);
      const int32_t cg_a = std::min(start[3] + k.offset, 63), cg_b = std::min(start[3] + step, 63);
      EXPECT_TRUE(f.best_ends[3] == cg_a || f.best_ends[3] == cg_b);
      for (int i = 0; i < 16; ++i) EXPECT_EQ(f.distances[16 + i], f.scratch[i]);
      // The same error again is no improvement.
      const float kept = best;
      const int32_t kept_ends[4] = {f.best_ends[0], f.best_ends[1], f.best_ends[2], f.best_ends[3]};
      int32_t c3[4] = {start[0], start[1], start[2], start[3]};
      f.best_ends[2] = -7;
      k.fn(f.rec.co, &best, c3, f.distances, f.best_ends, f.scratch);
      EXPECT_EQ(best, kept);
      EXPECT_EQ(f.best_ends[2], -7);
      EXPECT_EQ(kept_ends[0], start[0]);
    }
  }
}

// Recording kernels: the real kernels of slots 16-25, counted.
int g_step1_calls, g_step2_calls, g_unif_calls;
int32_t g_base[4];
DxtEncDsp g_real;
std::vector<std::array<int32_t, 4>> g_candidates;

void fixed_start(const float*, int32_t* q) { std::copy(g_base, g_base + 4, q); }
void counting_step1(float* a, float* b, int32_t* c, float* d, int32_t* e, float* s) {
  ++g_step1_calls;
  g_candidates.push_back({c[0], c[1], c[2], c[3]});
  g_real.cocg_search_step1[0](a, b, c, d, e, s);
}
void counting_step2(float* a, float* b, int32_t* c, float* d, int32_t* e, float* s) {
  ++g_step2_calls;
  g_real.cocg_search_step2[0](a, b, c, d, e, s);
}
void counting_unif(float* a, float* b, const int32_t* c, float* d, int32_t* e) {
  ++g_unif_calls;
  g_candidates.push_back({c[0], c[1], c[2], c[3]});
  g_real.cocg_unif_pass[0](a, b, c, d, e);
}

struct Counts {
  int step1, step2, unif;
};
Counts run_driver(int quality, const std::array<int32_t, 4>& base, bool uniform) {
  g_real = ycocgtest::dsp_for(uint8_t(quality));
  DxtEncDsp dsp = g_real;
  std::copy(base.begin(), base.end(), g_base);
  for (int s = 0; s < 3; ++s) {
    dsp.cocg_start[s] = dsp.cocg_unif_start[s] = fixed_start;
    dsp.cocg_search_step1[s] = counting_step1;
    dsp.cocg_search_step2[s] = counting_step2;
    dsp.cocg_unif_pass[s] = counting_unif;
  }
  g_step1_calls = g_step2_calls = g_unif_calls = 0;
  g_candidates.clear();
  YCoCgBlock rec;
  std::memset(&rec, 0, sizeof rec);
  for (int i = 0; i < 16; ++i) {  // chroma far from h: scale 1, slot 10 / 13 / 16 / 20 / 23
    rec.co[i] = uniform ? 0.1f : 0.1f + 0.05f * float(i % 4);
    rec.cg[i] = uniform ? 0.9f : 0.9f - 0.04f * float(i % 3);
  }
  rec.co_min = rec.co[0];
  rec.co_max = uniform ? rec.co[0] : 0.25f;
  rec.cg_min = uniform ? rec.cg[0] : 0.82f;
  rec.cg_max = rec.cg[0];
  uint8_t out[8];
  if (quality == 2) comp_cocg_norm_c(&dsp, out, rec.co);
  else comp_cocg_high_c(&dsp, out, rec.co);
  return {g_step1_calls, g_step2_calls, g_unif_calls};
}

TEST(YcocgSearch, PassesAndGridStopAtTheirBounds) {
  const struct {
    int quality;
    std::array<int32_t, 4> base;
    bool uniform;
    int step1, step2, unif;
  } table[] = {
      {2, {0, 0, 20, 30}, false, 1, 2, 0},    // both min ends at 0: one pass
      {2, {3, 2, 20, 30}, false, 4, 8, 0},    // lowered by 0..3, then both stay at 0
      {2, {9, 9, 20, 30}, false, 6, 12, 0},   // six passes
      {2, {5, 5, 30, 62}, false, 6, 0, 0},    // max ends at 31 and 63 after step 1: no step 2
      {2, {5, 5, 31, 50}, false, 6, 12, 0},   // Cg max can still grow
      {2, {1, 4, 20, 30}, true, 0, 0, 5},     // constant chroma: one pass call each
      {3, {0, 0, 31, 62}, false, 1, 0, 0},    // one i, one j, one l; Cg max 63 after step 1
      {3, {2, 1, 29, 10}, false, 18, 36, 0},  // 3 x 2 x 3
      {3, {9, 9, 0, 10}, false, 216, 432, 0},
      {3, {2, 1, 29, 10}, true, 0, 0, 18},
  };
  for (const auto& t : table) {
    SCOPED_TRACE(testing::Message() << "quality " << t.quality << " base " << t.base[0] << " " << t.base[1] << " "
                                    << t.base[2] << " " << t.base[3]);
    const Counts c = run_driver(t.quality, t.base, t.uniform);
    EXPECT_EQ(c.step1, t.step1);
    EXPECT_EQ(c.step2, t.step2);
    EXPECT_EQ(c.unif, t.unif);
    // Every candidate starts from the base max Cg; min ends never below 0, Co max never above 31.
    for (const auto& cand : g_candidates) {
      EXPECT_EQ(cand[3], t.base[3]);
      EXPECT_GE(cand[0], 0);
      EXPECT_GE(cand[1], 0);
      EXPECT_LE(cand[2], 31);
      if (t.quality == 2) {
        EXPECT_EQ(cand[2], t.base[2]);
      }
    }
  }
}

// Reference model of the search: decoding, palette, distances and error as the search defines
// them, and a plain scan of every candidate in the stated order keeping the first strict best.
float ref_decode(int32_t q, float step, int scale) {
  const float v = float(q) * step;
  return scale == 1 ? v : std::fma(v - kHalfRange, 1.0f / float(scale), kHalfRange);
}

struct RefResult {
  float error = ycocg::kLargest;
  std::array<int32_t, 4> ends{};
  std::array<float, 64> rows{};
};

void ref_score(const float* cocg, int pixels, const std::array<int32_t, 4>& e, int scale, RefResult& best) {
  const float p0[2] = {ref_decode(e[2], 1.0f / 31, scale), ref_decode(e[3], 1.0f / 63, scale)};
  const float p1[2] = {ref_decode(e[0], 1.0f / 31, scale), ref_decode(e[1], 1.0f / 63, scale)};
  float p[4][2];
  for (int c = 0; c < 2; ++c) {
    p[0][c] = p0[c];
    p[1][c] = p1[c];
    p[2][c] = std::fma(p1[c] - p0[c], 1.0f / 3, p0[c]);
    p[3][c] = std::fma(p1[c] - p0[c], 2.0f / 3, p0[c]);
  }
  std::array<float, 64> rows{};
  float error = 0.0f;
  for (int i = 0; i < pixels; ++i) {
    float m = ycocg::kLargest;
    for (int j = 0; j < 4; ++j) {
      const float dco = cocg[i] - p[j][0], dcg = cocg[16 + i] - p[j][1];
      rows[16 * j + i] = std::fma(dco, dco, dcg * dcg);
      m = std::min(m, rows[16 * j + i]);
    }
    error += m * m;
  }
  if (error < best.error) best = {error, e, rows};
}

// The half that the reference search writes.
std::array<uint8_t, 8> ref_half(YCoCgBlock rec, int quality) {
  float* ends = &rec.co_min;
  const bool uniform = rec.co_min == rec.co_max && rec.cg_min == rec.cg_max;
  if (!uniform) select_diagonal(rec.co, rec.cg, ends);
  const int scale = ycocg::chroma_scale(ends), s = ycocg::scale_index(scale);
  DxtEncDsp dsp = ycocgtest::dsp_for(uint8_t(quality));
  int32_t b[4];
  (uniform && quality == 2 ? dsp.cocg_unif_start : dsp.cocg_start)[s](ends, b);
  RefResult best;
  const int pixels = uniform ? 1 : 16;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int l = 0; l < 6; ++l)
        for (int t = 0; t < 6; ++t) {
          if (quality == 2 && (j != i || l != t)) continue;  // both min ends together, both max ends together
          const std::array<int32_t, 4> e = {std::max(b[0] - i, 0), std::max(b[1] - j, 0), std::min(b[2] + l, 31),
                                            std::min(b[3] + t, 63)};
          ref_score(rec.co, pixels, e, scale, best);
        }
  std::array<uint8_t, 8> half{};
  const uint32_t bits = uint32_t(scale - 1);
  const uint32_t c0 = uint32_t(best.ends[2]) << 11 | uint32_t(best.ends[3]) << 5 | bits;
  const uint32_t c1 = uint32_t(best.ends[0]) << 11 | uint32_t(best.ends[1]) << 5 | bits;
  uint32_t word = 0;
  for (int i = 0; i < 16; ++i) {
    const int k = uniform ? 0 : i;
    word |= ycocg::chroma_code(best.rows[k], best.rows[16 + k], best.rows[32 + k], best.rows[48 + k]) << (2 * i);
  }
  const uint32_t w[2] = {c0 | c1 << 16, word};
  std::memcpy(half.data(), w, 8);
  return half;
}

TEST(YcocgSearch, ChosenEndsAreTheFirstBestOfEveryCandidate) {
  blocktest::SplitMix64 rng{77};
  int by_scale[3] = {0, 0, 0};
  for (int n = 0; n < 1500; ++n) {
    Argb8Block block;
    const int spread = n % 4 == 0 ? 4 : (n % 4 == 1 ? 24 : (n % 4 == 2 ? 80 : 255));
    const int r = rng.byte(), g = rng.byte(), b = rng.byte();
    const bool uniform = n % 5 == 0;
    for (int p = 0; p < 16; ++p) {
      auto jitter = [&](int v) { return std::clamp(v + int(rng.below(spread + 1)) - spread / 2, 0, 255); };
      if (uniform) block.set_rgb(p, r, g, b);
      else block.set_rgb(p, jitter(r), jitter(g), jitter(b));
    }
    const YCoCgBlock rec = ycocgtest::record_of(block);
    for (int q = 2; q <= 3; ++q) {
      YCoCgBlock work = rec;
      uint8_t half[8];
      const DxtEncDsp dsp = ycocgtest::dsp_for(uint8_t(q));
      if (q == 2) comp_cocg_norm_c(&dsp, half, work.co);
      else comp_cocg_high_c(&dsp, half, work.co);
      const auto want = ref_half(rec, q);
      ASSERT_EQ(std::memcmp(half, want.data(), 8), 0) << "block " << n << " quality " << q;
      by_scale[ycocgtest::colour0(half) & 3 ? ((ycocgtest::colour0(half) & 3) == 1 ? 1 : 2) : 0]++;
    }
  }
  for (int s = 0; s < 3; ++s) EXPECT_GT(by_scale[s], 100) << "scale index " << s;
}

}  // namespace
