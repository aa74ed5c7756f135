// The YCoCg vector kernels on the cases their definitions single out: colours of known record values,
// known end bytes and colours, the scale boundaries, and the search steps' update rules at the
// ends of the code range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dxtenc/neon/ycocg_neon.h"
#include "dxtenc/ycocg.h"
#include "dxtenc/ycocg_math.h"

namespace {

constexpr float kH = ycocg::kHalfRange;

struct Packed {
  alignas(32) float rec[60];
  int64_t flag;
};

// One argb8 block of a single colour (R, G, B in `rgb`), with alpha 77.
Packed pack8(const uint8_t* rgb) {
  uint8_t px[64];
  for (int k = 0; k < 16; ++k) {
    px[4 * k] = 77;
    std::memcpy(px + 4 * k + 1, rgb, 3);
  }
  Packed p;
  std::memset(p.rec, 0xC3, sizeof p.rec);
  p.flag = 5;
  pack_to_ycocg_argb8_neonr(p.rec, px, 16, &p.flag);
  return p;
}

TEST(YcocgPackNeon, KnownColours) {
  struct Case {
    uint8_t rgb[3];
    float y, co, cg;
  };
  const Case cases[] = {
      {{255, 255, 255}, 1.0f, 128.5f / 255.0f, 128.5f / 255.0f},
      {{100, 100, 100}, 100.5f / 255.0f, 128.5f / 255.0f, 128.5f / 255.0f},
      {{255, 0, 0}, 64.25f / 255.0f, 1.0f, 64.75f / 255.0f},
      {{0, 0, 255}, 64.25f / 255.0f, 1.0f / 255.0f, 64.75f / 255.0f},
      {{0, 255, 0}, 128.0f / 255.0f, 128.5f / 255.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.rgb[0]) << " " << int(c.rgb[1]) << " " << int(c.rgb[2]));
    const Packed p = pack8(c.rgb);
    EXPECT_EQ(p.flag, 0);
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(p.rec[k], c.y);
      EXPECT_EQ(p.rec[24 + k], c.co);
      EXPECT_EQ(p.rec[40 + k], c.cg);
    }
    EXPECT_EQ(p.rec[16], c.y);
    EXPECT_EQ(p.rec[17], c.y);
    EXPECT_EQ(p.rec[56], c.co);
    EXPECT_EQ(p.rec[58], c.co);
    EXPECT_EQ(p.rec[57], c.cg);
    EXPECT_EQ(p.rec[59], c.cg);
  }
}

TEST(YcocgPackNeon, BlackBlockLeavesTheRecord) {
  const uint8_t black[3] = {0, 0, 0};
  const Packed p = pack8(black);
  EXPECT_EQ(p.flag, 1);
  for (float v : p.rec) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    EXPECT_EQ(bits, 0xC3C3C3C3u);
  }
}

// argb15_1_le: 32768 is the 8-bit 255; 65535 drives the limits.
TEST(YcocgPackNeon, FifteenBitFullScaleAndBeyond) {
  auto pack = [](uint16_t r, uint16_t g, uint16_t b) {
    uint16_t px[64];
    for (int k = 0; k < 16; ++k) {
      px[4 * k] = 0x1234;
      px[4 * k + 1] = r;
      px[4 * k + 2] = g;
      px[4 * k + 3] = b;
    }
    Packed p;
    p.flag = 5;
    pack_to_ycocg_argb15_1_le_neonr(p.rec, reinterpret_cast<const uint8_t*>(px), 32, &p.flag);
    return p;
  };
  const uint8_t red[3] = {255, 0, 0};
  const Packed full = pack(32768, 0, 0), eight = pack8(red);
  EXPECT_EQ(std::memcmp(full.rec, eight.rec, 18 * 4), 0);
  EXPECT_EQ(std::memcmp(full.rec + 24, eight.rec + 24, 36 * 4), 0);
  const Packed white = pack(65535, 65535, 65535);
  EXPECT_EQ(white.rec[0], 1.0f);
  EXPECT_EQ(white.rec[24], 128.5f / 255.0f);
  EXPECT_EQ(white.rec[40], 128.5f / 255.0f);
  EXPECT_EQ(pack(65535, 0, 0).rec[24], 1.0f);
  EXPECT_EQ(pack(0, 65535, 0).rec[40], 1.0f);
  EXPECT_EQ(pack(0, 0, 65535).rec[24], 0.0f);
}

TEST(YcocgPackNeon, TenBitPlanesSeeOnlyBitsTwoToNine) {
  uint16_t plane[3][16];
  for (auto& p : plane)
    for (int k = 0; k < 16; ++k) p[k] = static_cast<uint16_t>(k % 2 ? 3 : 1024);
  Packed p;
  p.flag = 5;
  plan_to_ycocg_rgb10_le_p_neonr(p.rec, reinterpret_cast<const uint8_t*>(plane[0]),
                                 reinterpret_cast<const uint8_t*>(plane[1]),
                                 reinterpret_cast<const uint8_t*>(plane[2]), 8, 8, 8, &p.flag);
  EXPECT_EQ(p.flag, 1);
}

// A record whose Y lie between the given ends (pixels 0 and 1 hold them).
void y_record(float* rec, float lo, float hi) {
  for (int k = 0; k < 16; ++k) rec[k] = lo + (hi - lo) * static_cast<float>(k % 5) / 4.0f;
  rec[0] = lo;
  rec[1] = hi;
  rec[16] = lo;
  rec[17] = hi;
}

TEST(YcocgBlockNeon, YEndBytes) {
  alignas(32) float rec[60] = {};
  uint8_t out[8];
  y_record(rec, 0.0f, 1.0f);
  comp_y_neonr(out, rec);
  EXPECT_EQ(out[0], 248);
  EXPECT_EQ(out[1], 7);
  y_record(rec, 128.0f / 255.0f, 129.0f / 255.0f);
  comp_y_neonr(out, rec);
  EXPECT_EQ(out[0], 129);
  EXPECT_EQ(out[1], 128);
}

TEST(YcocgBlockNeon, HpKeepsThePlainPairOfATwoLevelBlock) {
  alignas(32) float rec[60] = {};
  for (int k = 0; k < 16; ++k) rec[k] = k % 3 ? 1.0f : 0.0f;
  rec[16] = 0.0f;
  rec[17] = 1.0f;
  uint8_t out[8];
  comp_y_hp_neon(out, rec);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 0);
  uint64_t half;
  std::memcpy(&half, out, 8);
  for (int k = 0; k < 16; ++k) EXPECT_EQ((half >> (16 + 3 * k)) & 7, rec[k] == 1.0f ? 0u : 1u) << k;
}

// Pixels at the plain ends and at the inset ends, placed so that each lane of the error sum adds
// the same two squares for both pairs: the errors are equal, and the inset pair is encoded.
TEST(YcocgBlockNeon, HpTakesTheInsetPairOnEqualErrors) {
  alignas(32) float rec[60] = {};
  rec[16] = 0.0f;
  rec[17] = 1.0f;
  const float inset = (rec[17] - rec[16]) * (1.0f / 32.0f) - ycocg::kInv510;
  const float value[4] = {rec[16], rec[16] + inset, rec[17], rec[17] - inset};
  for (int k = 0; k < 16; ++k) rec[k] = value[k / 4];
  uint8_t out[8];
  comp_y_hp_neon(out, rec);
  EXPECT_EQ(out[0], 248);  // trunc(255 (1 - inset) + 0.5), not 255
  EXPECT_EQ(out[1], 7);    // trunc(255 inset + 0.5), not 0
  uint64_t half;
  std::memcpy(&half, out, 8);
  for (int k = 0; k < 16; ++k) EXPECT_EQ((half >> (16 + 3 * k)) & 7, k < 8 ? 1u : 0u) << k;
}

uint16_t colour(const uint8_t* out, int i) { return static_cast<uint16_t>(out[2 * i] | out[2 * i + 1] << 8); }

TEST(YcocgBlockNeon, GreyUniformChromaIsTheBlackBlockColour) {
  alignas(32) float cocg[36];
  for (int k = 0; k < 32; ++k) cocg[k] = 128.5f / 255.0f;
  for (int k = 32; k < 36; ++k) cocg[k] = 128.5f / 255.0f;
  uint8_t out[8];
  comp_cocg_unif_neon(out, cocg);
  EXPECT_EQ(colour(out, 0), 0x8403);
  EXPECT_EQ(colour(out, 1), 0x8403);
  EXPECT_EQ(out[4] | out[5] | out[6] | out[7], 0);
}

TEST(YcocgBlockNeon, FallingCgExchangesTheCgEnds) {
  alignas(32) float cocg[36];
  for (int k = 0; k < 16; ++k) {
    cocg[k] = (20.0f + 12.0f * k) / 255.0f;
    cocg[16 + k] = (230.0f - 12.0f * k) / 255.0f;
  }
  cocg[32] = cocg[0];
  cocg[34] = cocg[15];
  cocg[33] = cocg[31];
  cocg[35] = cocg[16];
  uint8_t out[8];
  comp_cocg_neonr(out, cocg);
  const uint16_t c0 = colour(out, 0), c1 = colour(out, 1);
  EXPECT_GT(c0 >> 11, c1 >> 11);                  // c0: the largest Co
  EXPECT_LT((c0 >> 5) & 63, (c1 >> 5) & 63);      // with the smallest Cg
}

// The scale from m = the largest |end - 128/255|: 4 below 32/255, 2 below 64/255, else 1, with
// strict comparisons. Ends on either side of each boundary, and (where a float end gives it)
// m exactly 64/255.
int uniform_scale(float e) {
  alignas(32) float cocg[36];
  for (int i = 0; i < 16; ++i) {
    cocg[i] = e;
    cocg[16 + i] = kH;
  }
  cocg[32] = cocg[34] = e;
  cocg[33] = cocg[35] = kH;
  uint8_t out[8];
  comp_cocg_unif_neon(out, cocg);
  return (colour(out, 0) & 31) + 1;
}

TEST(YcocgBlockNeon, ScaleBoundaries) {
  for (const float k : {ycocg::k32, ycocg::k64}) {
    float below = kH + k;
    while (below - kH >= k) below = std::nextafter(below, 0.0f);
    float above = below;
    while (above - kH < k) above = std::nextafter(above, 1.0f);
    EXPECT_EQ(uniform_scale(below), k == ycocg::k32 ? 4 : 2);
    EXPECT_EQ(uniform_scale(above), k == ycocg::k32 ? 2 : 1);
  }
  // Near 64/255 = 128/255 / 2 the difference rounds, and some ends give m = 64/255 exactly.
  int exact = 0;
  for (float e = std::nextafter(kH / 2, 0.0f), i = 0; i < 64; ++i, e = std::nextafter(e, 0.0f))
    if (std::fabs(e - kH) == ycocg::k64) {
      ++exact;
      EXPECT_EQ(uniform_scale(e), 1) << e;
    }
  for (float e = kH / 2, i = 0; i < 64; ++i, e = std::nextafter(e, 1.0f))
    if (std::fabs(e - kH) == ycocg::k64) {
      ++exact;
      EXPECT_EQ(uniform_scale(e), 1) << e;
    }
  EXPECT_GT(exact, 0);
}

TEST(YcocgBlockNeon, BaseEnds) {
  int32_t q[4];
  const float wide[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  calc_base_min_co_cg_offset_s1_neon(wide, q);
  EXPECT_EQ(q[0], 2);
  EXPECT_EQ(q[1], 4);
  EXPECT_EQ(q[2], 29);
  EXPECT_EQ(q[3], 59);
  const float centre[4] = {kH, kH, kH, kH};
  calc_base_min_co_cg_offset_s1_neon(centre, q);
  EXPECT_EQ(q[0], 16);
  EXPECT_EQ(q[1], 32);
  EXPECT_EQ(q[2], 16);
  EXPECT_EQ(q[3], 32);
}

struct Search {
  alignas(32) float cocg[36];
  float best = ycocg::kLargest;
  int32_t ends[4];
  alignas(32) float distances[64];
  int32_t best_ends[4] = {-1, -1, -1, -1};
  alignas(32) float scratch[24];
};

TEST(YcocgSearchNeon, TopEndsStayAndTheFirstCandidateWins) {
  Search s;
  for (int k = 0; k < 32; ++k) s.cocg[k] = 0.3f + 0.01f * static_cast<float>(k % 7);
  const int32_t e[4] = {3, 5, 31, 63};
  std::memcpy(s.ends, e, 16);
  normal_cocg_it1_s1_neon(s.cocg, &s.best, s.ends, s.distances, s.best_ends, s.scratch);
  EXPECT_EQ(std::memcmp(s.ends, e, 16), 0);
  EXPECT_EQ(std::memcmp(s.best_ends, e, 16), 0);
  // The same error again is no improvement: only the end record may be written.
  const float best = s.best;
  s.best_ends[0] = -9;
  normal_cocg_it2_s1_neon(s.cocg, &s.best, s.ends, s.distances, s.best_ends, s.scratch);
  EXPECT_EQ(s.best, best);
  EXPECT_EQ(s.best_ends[0], -9);
}

TEST(YcocgSearchNeon, NormalStepsHoldCoAtItsTop) {
  Search s;
  for (int k = 0; k < 32; ++k) s.cocg[k] = 0.5f;
  const int32_t e[4] = {10, 20, 31, 40};
  std::memcpy(s.ends, e, 16);
  normal_cocg_it1_s2_neon(s.cocg, &s.best, s.ends, s.distances, s.best_ends, s.scratch);
  EXPECT_EQ(s.ends[2], 31);
  EXPECT_EQ(s.ends[3], 41);
  normal_cocg_it2_s2_neon(s.cocg, &s.best, s.ends, s.distances, s.best_ends, s.scratch);
  EXPECT_EQ(s.ends[2], 31);
  EXPECT_EQ(s.ends[3], 43);
}

// Every pixel at the minimum end: both candidates score 0; the first is recorded over a best
// above 0, and the end record advances all the same.
TEST(YcocgSearchNeon, PixelsOnTheMinimumEnd) {
  Search s;
  const float co = 7.0f * ycocg::kInv31, cg = 9.0f * ycocg::kInv63;
  for (int k = 0; k < 16; ++k) {
    s.cocg[k] = co;
    s.cocg[16 + k] = cg;
  }
  const int32_t e[4] = {7, 9, 20, 30};
  std::memcpy(s.ends, e, 16);
  s.best = 1e-3f;
  slow_cocg_it1_s1_neon(s.cocg, &s.best, s.ends, s.distances, s.best_ends, s.scratch);
  EXPECT_EQ(s.best, 0.0f);
  EXPECT_EQ(s.best_ends[2], 20);
  EXPECT_EQ(s.best_ends[3], 30);
  EXPECT_EQ(s.ends[2], 20);
  EXPECT_EQ(s.ends[3], 31);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(s.distances[16 + k], 0.0f);
}

struct Unif {
  alignas(32) float cocg[32];
  float best = ycocg::kLargest;
  float distances[4] = {-1, -1, -1, -1};
  int32_t ends[4] = {-1, -1, -1, -1};
};

TEST(YcocgUnifNeon, TopEndsAtScaleOne) {
  Unif u;
  u.cocg[0] = 1.0f;
  u.cocg[16] = 1.0f;
  const int32_t e[4] = {31, 63, 31, 63};
  reconst_and_co_cg_unif_normal_s1_neon(u.cocg, &u.best, e, u.distances, u.ends);
  EXPECT_EQ(std::memcmp(u.ends, e, 16), 0);
  for (float d : u.distances) EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(u.best, 0.0f);
  // The same call again changes nothing.
  u.ends[0] = -5;
  reconst_and_co_cg_unif_normal_s1_neon(u.cocg, &u.best, e, u.distances, u.ends);
  EXPECT_EQ(u.ends[0], -5);
}

TEST(YcocgUnifNeon, RaisedEndsStopAtTheirTops) {
  Unif u;
  u.cocg[0] = 1.0f;
  u.cocg[16] = 1.0f;
  const int32_t e[4] = {0, 0, 29, 62};
  reconst_and_co_cg_unif_normal_s1_neon(u.cocg, &u.best, e, u.distances, u.ends);
  EXPECT_EQ(u.ends[2], 31);
  EXPECT_EQ(u.ends[3], 63);
}

// Collinear candidates tie up to rounding: the vector kernel keeps candidate 0 where its
// portable twin keeps candidate 1.
TEST(YcocgUnifNeon, ScaleTwoTieGoesToCandidateZero) {
  Unif u, t;
  u.cocg[0] = t.cocg[0] = 66.5f / 255.0f;
  u.cocg[16] = t.cocg[16] = 134.5f / 255.0f;
  const int32_t e[4] = {0, 34, 1, 35};
  reconst_and_co_cg_unif_normal_s2_neon(u.cocg, &u.best, e, u.distances, u.ends);
  EXPECT_EQ(u.ends[2], 1);
  EXPECT_EQ(u.ends[3], 35);
  reconst_and_mse_co_cg_unif_normal_scale_2_c_loop(t.cocg, &t.best, e, t.distances, t.ends);
  EXPECT_EQ(t.ends[2], 2);
  EXPECT_EQ(t.ends[3], 36);
}

}  // namespace
