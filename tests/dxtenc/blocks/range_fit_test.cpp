// Fast DXT1/DXT5 encoders: golden bytes, exact round trips of two-colour blocks, the bounds the
// linear alpha quantiser implies, and one digest over many random blocks that every platform
// must reproduce.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "block_test_util.h"
#include "dxtenc/range_fit.h"

namespace {

using blocktest::Argb8Block;
using blocktest::bytes;

Argb8Block flat(int r, int g, int b, int a = 255) {
  Argb8Block blk;
  for (int p = 0; p < 16; ++p) blk.set(p, uint8_t(a), uint8_t(r), uint8_t(g), uint8_t(b));
  return blk;
}

using blocktest::vec;

struct GoldenCase {
  const char* name;
  Argb8Block block;
  std::array<uint8_t, 8> want;
};

std::vector<GoldenCase> dxt1_cases() {
  std::vector<GoldenCase> cases = {
      {"black", flat(0, 0, 0), bytes<8>({0, 0, 0, 0, 0, 0, 0, 0})},
      {"white", flat(255, 255, 255), bytes<8>({0xff, 0xff, 0, 0, 0, 0, 0, 0})},
      {"(8,4,8)", flat(8, 4, 8), bytes<8>({0x21, 0x08, 0x21, 0x08, 0xaa, 0xaa, 0xaa, 0xaa})},
      {"red", flat(255, 0, 0), bytes<8>({0x00, 0xf8, 0x00, 0xf8, 0xaa, 0xaa, 0xaa, 0xaa})},
      {"grey 128", flat(128, 128, 128), bytes<8>({0x71, 0x8b, 0x4f, 0x7c, 0xff, 0xff, 0xff, 0xff})},
  };
  Argb8Block top_black = flat(255, 255, 255), top_white = flat(0, 0, 0);
  for (int p = 0; p < 8; ++p) {
    top_black.set_rgb(p, 0, 0, 0);
    top_white.set_rgb(p, 255, 255, 255);
  }
  cases.push_back({"black then white", top_black, bytes<8>({0xff, 0xff, 0, 0, 0x55, 0x55, 0, 0})});
  cases.push_back({"white then black", top_white, bytes<8>({0xff, 0xff, 0, 0, 0, 0, 0x55, 0x55})});
  Argb8Block near = flat(100, 100, 100);
  near.set_rgb(9, 101, 100, 100);
  cases.push_back({"one step off grey", near, bytes<8>({0xcd, 0x6b, 0xeb, 0x59, 0xaa, 0xaa, 0xaa, 0xaa})});
  return cases;
}

TEST(CompressDxt1Low, GoldenBytes) {
  const DxtEncDsp dsp = blocktest::portable_dsp();
  for (const auto& c : dxt1_cases()) {
    const auto out = blocktest::encode<8>(compress_dxt1_low, dsp, c.block);
    EXPECT_EQ(vec(out.data(), 8), vec(c.want.data(), 8)) << c.name;
    // the DXT5 colour half is the same block
    const auto out5 = blocktest::encode<16>(compress_dxt5_low, dsp, c.block);
    EXPECT_EQ(vec(out5.data() + 8, 8), vec(c.want.data(), 8)) << c.name;
  }
}

// Endpoints are the two extreme pixels, quantised by rounding; the statistics hold the sums
// and rounded means and leave their fourth entries alone.
TEST(EstimateEndpoints, ExtremesAndStatistics) {
  uint8_t planar[48];
  for (int i = 0; i < 16; ++i) {
    const int v = i % 2 ? 200 : 40;
    planar[i] = uint8_t(v);
    planar[16 + i] = uint8_t(v / 2);
    planar[32 + i] = uint8_t(255 - v);
  }
  uint64_t a = 0, b = 0;
  int32_t stats[8] = {0, 0, 0, -7, 0, 0, 0, -7};
  oc_dxt1(planar, &a, &b, stats);
  auto q = [](int v, int n) { int t = v * n + 128; return (t + (t >> 8)) >> 8; };
  const uint64_t hi = uint64_t(q(200, 31) << 11 | q(100, 63) << 5 | q(55, 31));
  const uint64_t lo = uint64_t(q(40, 31) << 11 | q(20, 63) << 5 | q(215, 31));
  EXPECT_TRUE((a == hi && b == lo) || (a == lo && b == hi));
  const int32_t want[8] = {1920, 960, 2160, -7, 120, 60, 135, -7};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(stats[k], want[k]) << k;
}

uint16_t random_565(blocktest::SplitMix64& rng) { return uint16_t(rng.next() & 0xFFFF); }

int expand5(int v) { return v << 3 | v >> 2; }
int expand6(int v) { return v << 2 | v >> 4; }

// Two colours that the format holds exactly come back exactly, in any arrangement.
TEST(CompressDxt1Low, TwoColourBlocksAreExact) {
  const DxtEncDsp dsp = blocktest::portable_dsp();
  blocktest::SplitMix64 rng{42};
  for (int n = 0; n < 3000; ++n) {
    uint16_t c[2] = {random_565(rng), random_565(rng)};
    if (c[0] == c[1]) continue;
    Argb8Block blk;
    uint32_t mask = static_cast<uint32_t>(rng.next() & 0xFFFF);
    if (mask == 0 || mask == 0xFFFF) mask = 0x0F0F;
    for (int p = 0; p < 16; ++p) {
      const uint16_t w = c[(mask >> p) & 1];
      blk.set(p, uint8_t(rng.byte()), uint8_t(expand5(w >> 11)), uint8_t(expand6((w >> 5) & 63)),
              uint8_t(expand5(w & 31)));
    }
    const auto out = blocktest::encode<8>(compress_dxt1_low, dsp, blk);
    uint8_t rgb[48];
    decode_dxt1_block(out.data(), rgb);
    for (int p = 0; p < 16; ++p)
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_EQ(rgb[3 * p + ch], blk.ch(p, ch)) << std::hex << c[0] << " " << c[1] << " mask " << mask;
  }
}

// Random blocks, smooth gradients and flat blocks: never transparent black, and a decoded
// error no worse than the two-endpoint estimate of each block allows.
TEST(CompressDxt1Low, RandomBlocksDecodeOpaque) {
  const DxtEncDsp dsp = blocktest::portable_dsp();
  blocktest::SplitMix64 rng{3};
  double total_sq = 0;
  int pixels = 0;
  for (int n = 0; n < 5000; ++n) {
    Argb8Block blk;
    const int kind = n % 3;
    const int base[3] = {rng.byte(), rng.byte(), rng.byte()};
    for (int p = 0; p < 16; ++p) {
      for (int ch = 0; ch < 3; ++ch) {
        int v = kind == 0 ? rng.byte() : kind == 1 ? base[ch] + (p % 4) * 6 + (p / 4) * 3 : base[ch] + int(rng.below(5));
        v = v > 255 ? 255 : v;
        blk.px[4 * p + 1 + ch] = uint8_t(v);
      }
      blk.px[4 * p] = 255;
    }
    const auto out = blocktest::encode<8>(compress_dxt1_low, dsp, blk);
    ASSERT_FALSE(blocktest::uses_transparent_black(out.data())) << n;
    uint8_t rgb[48];
    decode_dxt1_block(out.data(), rgb);
    int max_err = 0;
    for (int p = 0; p < 16; ++p)
      for (int ch = 0; ch < 3; ++ch) {
        const int d = rgb[3 * p + ch] - blk.ch(p, ch);
        total_sq += d * d;
        max_err = std::max(max_err, std::abs(d));
      }
    pixels += 16;
    if (kind != 0) {
      EXPECT_LE(max_err, 16) << "smooth block " << n;
    }
  }
  const double rms = std::sqrt(total_sq / (pixels * 3));
  EXPECT_LT(rms, 40.0);
}

// The linear quantiser puts every value on its nearest of eight steps between min and max,
// up to the truncation of the decoder's palette: at most dist / 14 + 1 away.
TEST(CompressDxt5Low, AlphaWithinHalfAStep) {
  const DxtEncDsp dsp = blocktest::portable_dsp();
  blocktest::SplitMix64 rng{11};
  for (int n = 0; n < 5000; ++n) {
    Argb8Block blk = flat(10, 20, 30);
    const int lo = rng.byte(), span = int(rng.below(256 - lo));
    for (int p = 0; p < 16; ++p) blk.px[4 * p] = uint8_t(lo + (span ? int(rng.below(span + 1)) : 0));
    const auto out = blocktest::encode<16>(compress_dxt5_low, dsp, blk);
    uint8_t alpha[16];
    uncompress_dxt5_alpha_bloc(out.data(), alpha);
    int mn = 255, mx = 0;
    for (int p = 0; p < 16; ++p) {
      mn = std::min(mn, blk.a(p));
      mx = std::max(mx, blk.a(p));
    }
    if (mn != mx) {
      EXPECT_GT(out[0], out[1]);  // always the eight-value palette
    }
    for (int p = 0; p < 16; ++p)
      ASSERT_LE(std::abs(alpha[p] - blk.a(p)), (mx - mn) / 14 + 1) << n << " p" << p;
  }
}

TEST(CompressDxt5Low, AlphaGoldenBytes) {
  const DxtEncDsp dsp = blocktest::portable_dsp();
  struct Case {
    const char* name;
    int alpha[16];
    std::array<uint8_t, 8> want;
  } cases[] = {
      {"flat 77", {77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77}, bytes<8>({77, 0, 0, 0, 0, 0, 0, 0})},
      {"0 then 255", {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255},
       bytes<8>({0xff, 0x00, 0x49, 0x92, 0x24, 0x00, 0x00, 0x00})},
      {"10..17 twice", {10, 11, 12, 13, 14, 15, 16, 17, 10, 11, 12, 13, 14, 15, 16, 17},
       bytes<8>({0x11, 0x0a, 0xb9, 0xcb, 0x09, 0xb9, 0xcb, 0x09})},
  };
  for (const auto& c : cases) {
    Argb8Block blk = flat(1, 2, 3);
    for (int p = 0; p < 16; ++p) blk.px[4 * p] = uint8_t(c.alpha[p]);
    const auto out = blocktest::encode<16>(compress_dxt5_low, dsp, blk);
    EXPECT_EQ(vec(out.data(), 8), vec(c.want.data(), 8)) << c.name;
  }
  DxtEncDsp opaque = dsp;
  opaque.gather_alpha = blocktest::gather_opaque_ref;
  const auto out = blocktest::encode<16>(compress_dxt5_low, opaque, flat(1, 2, 3, 0));
  EXPECT_EQ(vec(out.data(), 8), vec(bytes<8>({0xff, 0, 0, 0, 0, 0, 0, 0}).data(), 8));
}

// One digest over many random and structured blocks, recorded once: the x86-64 and aarch64
// builds must both give it, bit for bit (fma, float rounding and integer shifts included).
TEST(CompressDxt5Low, SameBytesOnEveryPlatform) {
  const DxtEncDsp dsp = blocktest::portable_dsp();
  blocktest::SplitMix64 rng{2024};
  uint64_t h = 0xcbf29ce484222325ull;
  for (int n = 0; n < 20000; ++n) {
    Argb8Block blk;
    const int spread = 1 << (n % 9);
    const int base[3] = {rng.byte(), rng.byte(), rng.byte()};
    for (int p = 0; p < 16; ++p) {
      for (int ch = 0; ch < 3; ++ch) {
        const int v = base[ch] + int(rng.below(uint32_t(spread))) - spread / 2;
        blk.px[4 * p + 1 + ch] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      blk.px[4 * p] = rng.byte();
    }
    const auto out = blocktest::encode<16>(compress_dxt5_low, dsp, blk);
    h = blocktest::fnv1a(h, out.data(), out.size());
  }
  EXPECT_EQ(h, 15167763258149109082ull);
}

}  // namespace

namespace {

// The refit divides by a determinant that is zero when all 16 indices are equal, and neither
// refit guards against it: the range fit must never hand it such an index word. A spy in slot
// 30 sees every call over blocks built to give one index for every pixel.
int refits_seen = 0, all_equal_refits = 0;
void spy_refit(const uint8_t* block, uint64_t* c0, uint64_t* c1, uint64_t word, int32_t* stats) {
  ++refits_seen;
  if (((word ^ (word << 2)) & 0xFFFFFFFFu) < 4) ++all_equal_refits;
  rc_dxt1(block, c0, c1, word, stats);
}
int matches_with_distinct_colours = 0, single_index_words = 0;
void spy_match(const uint8_t* block, uint64_t c0, uint64_t c1, uint64_t* word, const uint8_t* expand) {
  mc_dxt1(block, c0, c1, word, expand);
  if (c0 != c1) ++matches_with_distinct_colours;
  if (c0 != c1 && ((*word ^ (*word << 2)) & 0xFFFFFFFFu) < 4) ++single_index_words;
}

TEST(RangeFitDriver, NeverRefitsAWordOfOneIndex) {
  DxtEncDsp dsp = blocktest::portable_dsp();
  dsp.refine_endpoints = spy_refit;
  dsp.match_colours = spy_match;
  blocktest::SplitMix64 rng{19};
  for (int n = 0; n < 20000; ++n) {
    uint8_t planar[48];
    // Nearly flat blocks: most pixels one colour, a few a step or two away, so that the two
    // endpoints differ while every pixel still falls to one index.
    const int base[3] = {rng.byte(), rng.byte(), rng.byte()};
    for (int i = 0; i < 16; ++i)
      for (int c = 0; c < 3; ++c) {
        const int v = base[c] + (rng.below(6) == 0 ? int(rng.below(5)) - 2 : 0);
        planar[16 * c + i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    dxt1_range_fit_block(dsp, planar);
  }
  EXPECT_GT(refits_seen, 1000);
  EXPECT_GT(matches_with_distinct_colours, 1000);
  EXPECT_GT(single_index_words, 0);  // the case does occur ...
  EXPECT_EQ(all_equal_refits, 0);    // ... and never reaches the refit
}

// The portable estimate on the cases where its definition sets it apart from the rounded vector form.
TEST(EstimateEndpoints, FusedPowerStepsOnTheVectorFormsCases) {
  uint8_t red_green[48] = {};
  for (int i = 0; i < 16; ++i) {
    red_green[i] = i < 6 ? 255 : 0;
    red_green[16 + i] = i < 6 ? 0 : 255;
  }
  uint64_t hi = 0, lo = 0;
  int32_t stats[8] = {};
  oc_dxt1(red_green, &hi, &lo, stats);
  EXPECT_EQ(hi, 0xF800u);  // exchanged against the rounded form's 0x07E0 / 0xF800
  EXPECT_EQ(lo, 0x07E0u);

  const int r[16] = {138, 141, 141, 140, 143, 139, 141, 143, 142, 145, 149, 135, 140, 141, 136, 140};
  const int g[16] = {162, 163, 163, 171, 165, 164, 163, 160, 166, 169, 161, 167, 163, 167, 166, 165};
  const int b[16] = {163, 163, 167, 168, 158, 171, 161, 166, 160, 166, 162, 164, 167, 169, 166, 168};
  uint8_t threshold[48];
  for (int i = 0; i < 16; ++i) {
    threshold[i] = uint8_t(r[i]);
    threshold[16 + i] = uint8_t(g[i]);
    threshold[32 + i] = uint8_t(b[i]);
  }
  oc_dxt1(threshold, &hi, &lo, stats);  // magnitude exactly 4.0: the scaled direction
  EXPECT_EQ((std::array<uint64_t, 2>{hi, lo}), (std::array<uint64_t, 2>{0x8D35u, 0x9514u}));
}

}  // namespace
