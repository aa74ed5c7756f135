// Colour block writers and the single-colour fit: golden bytes, and the colour of every pixel
// kept when the writer swaps the endpoints.
#include <gtest/gtest.h>

#include "block_test_util.h"
#include "dxtenc/single_colour.h"
#include "dxtenc/tables.h"

namespace {

using blocktest::bytes;

struct FloatWriterCase {
  const char* name;
  float start[4], end[4];
  int index_mode;  // 0: all 0, 1: p mod 4
  std::array<uint8_t, 8> want;
};

TEST(WriteColourBlock, FloatEndpoints) {
  const FloatWriterCase cases[] = {
      {"both white", {1, 1, 1, 0}, {1, 1, 1, 0}, 1, bytes<8>({0xff, 0xff, 0, 0, 0, 0, 0, 0})},
      {"start below end", {0, 0, 0, 0}, {1, 1, 1, 0}, 0, bytes<8>({0xff, 0xff, 0, 0, 0x55, 0x55, 0x55, 0x55})},
      {"red over blue", {1, 0, 0, 0}, {0, 0, 1, 0}, 1, bytes<8>({0x00, 0xf8, 0x1f, 0x00, 0xe4, 0xe4, 0xe4, 0xe4})},
      // -0.2 * 31 + 0.5 = -5.7 truncates to -5, clamps to 0; 1.3 clamps to 31 (red) / 63 (green)
      {"clamped", {1.3f, 1.3f, -0.2f, 0}, {-0.2f, 0, 0, 0}, 0, bytes<8>({0xe0, 0xff, 0, 0, 0, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    float ends[8];
    std::copy(c.start, c.start + 4, ends);
    std::copy(c.end, c.end + 4, ends + 4);
    uint8_t idx[16], out[8];
    for (int p = 0; p < 16; ++p) idx[p] = c.index_mode ? uint8_t(p % 4) : 0;
    write_colour_block_c(ends, idx, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(c.want.begin(), c.want.end())) << c.name;
  }
}

// The split i, j, k of the ordered points names the palette index of each point, and every pixel
// takes its point's index through the remap.
TEST(WriteColourBlock, ClusterSplitToPixels) {
  ColourSet set{};
  set.count = 4;
  for (int t = 0; t < 16; ++t) set.remap[t] = t % 4;
  const uint8_t order[16] = {2, 0, 3, 1};  // ascending projection: point 2 first
  float ends[8] = {1, 0, 0, 0, 0, 0, 1, 0};  // red over blue: indices kept as given
  struct Case { uint8_t i, j, k; uint8_t want; };
  // Point indices for pixels t % 4 = 0, 1, 2, 3 packed as one index byte of four pixels.
  const Case cases[] = {
      {1, 2, 3, 2 | 1 << 2 | 0 << 4 | 3 << 6},  // point 2 → 0, 0 → 2, 3 → 3, 1 → 1
      {0, 0, 0, 0x55},                            // every point in the last cluster: index 1
      {4, 4, 4, 0x00},                            // every point in the first: index 0
      {0, 4, 4, 0xAA},                            // every point in [i, j): index 2
  };
  for (const Case& c : cases) {
    uint8_t out[8];
    write_cluster_fit_2(blocktest::portable_dsp(), &set, out, ends, c.i, c.j, c.k, 4, order);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8),
              (std::vector<uint8_t>{0x00, 0xf8, 0x1f, 0x00, c.want, c.want, c.want, c.want}))
        << int(c.i) << int(c.j) << int(c.k);
  }
}

// Whatever the order of the endpoints, every pixel decodes to the palette entry it asked for.
TEST(WriteColourBlock, SwapKeepsEveryPixelColour) {
  blocktest::SplitMix64 rng{7};
  for (int n = 0; n < 2000; ++n) {
    uint8_t ends[7] = {uint8_t(rng.below(32)), uint8_t(rng.below(64)), uint8_t(rng.below(32)), 0,
                       uint8_t(rng.below(32)), uint8_t(rng.below(64)), uint8_t(rng.below(32))};
    uint8_t idx[16], out[8];
    for (auto& i : idx) i = uint8_t(rng.below(4));
    write_colour_block_sf_c(ends, idx, out);
    const uint32_t a = ends[0] << 11 | ends[1] << 5 | ends[2], b = ends[4] << 11 | ends[5] << 5 | ends[6];
    uint8_t rgb[48];
    decode_dxt1_block(out, rgb);
    if (a == b) {
      EXPECT_EQ(std::vector<uint8_t>(out + 2, out + 8), std::vector<uint8_t>(6, 0));
      continue;
    }
    ASSERT_FALSE(blocktest::uses_transparent_black(out));
    auto ex = [](uint32_t c, int ch) {
      const int v = ch == 0 ? c >> 11 : ch == 1 ? (c >> 5) & 63 : c & 31;
      return ch == 1 ? (v << 2 | v >> 4) : (v << 3 | v >> 2);
    };
    for (int p = 0; p < 16; ++p)
      for (int ch = 0; ch < 3; ++ch) {
        const int s = ex(a, ch), e = ex(b, ch);
        // entries 2 and 3 from the decoder's own colour0, colour1 order
        const int c0 = a > b ? s : e, c1 = a > b ? e : s;
        const int pal[4] = {s, e, a > b ? (2 * c0 + c1) / 3 : (c0 + 2 * c1) / 3,
                            a > b ? (c0 + 2 * c1) / 3 : (2 * c0 + c1) / 3};
        EXPECT_EQ(rgb[3 * p + ch], pal[idx[p]]);
      }
  }
}

struct SingleColourCase {
  int r, g, b;
  std::array<uint8_t, 8> want;
};

TEST(SingleColourFit, GoldenBytes) {
  const SingleColourCase cases[] = {
      {255, 255, 255, bytes<8>({0xff, 0xff, 0, 0, 0, 0, 0, 0})},
      {0, 0, 0, bytes<8>({0, 0, 0, 0, 0, 0, 0, 0})},
      {128, 128, 128, bytes<8>({0xfb, 0xdf, 0x0a, 0x52, 0xff, 0xff, 0xff, 0xff})},
      {254, 254, 254, bytes<8>({0xff, 0xff, 0, 0, 0, 0, 0, 0})},  // tie keeps source 0
  };
  const DxtEncDsp dsp = blocktest::portable_dsp();
  for (const auto& c : cases) {
    uint8_t out[8];
    fit_single_colour(dsp, uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(c.want.begin(), c.want.end()))
        << c.r << "," << c.g << "," << c.b;
  }
}

// Every grey and every pure channel value: the decoded colour is within the tables' own
// bounds (4/2 from index 0, 1 from index 2) and never transparent.
TEST(SingleColourFit, DecodedErrorWithinTableBounds) {
  const DxtEncDsp dsp = blocktest::portable_dsp();
  for (int v = 0; v < 256; ++v) {
    for (int mask = 1; mask < 8; ++mask) {
      const int r = mask & 1 ? v : 0, g = mask & 2 ? v : 0, b = mask & 4 ? v : 0;
      uint8_t out[8], rgb[48];
      fit_single_colour(dsp, uint8_t(r), uint8_t(g), uint8_t(b), out);
      ASSERT_FALSE(blocktest::uses_transparent_black(out)) << v;
      decode_dxt1_block(out, rgb);
      const int want[3] = {r, g, b};
      int sq = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const int d = rgb[ch] - want[ch];
        EXPECT_LE(std::abs(d), ch == 1 ? 2 : 4) << v << " mask " << mask;
        sq += d * d;
      }
      // the chosen source is the better of the two: at most three channels of error 1
      // when source 1 wins, else the source-0 errors
      const auto& er = lookup_5_4[r];
      const auto& eg = lookup_6_4[g];
      const auto& eb = lookup_5_4[b];
      const int e0 = er[2] * er[2] + eg[2] * eg[2] + eb[2] * eb[2];
      const int e1 = er[5] * er[5] + eg[5] * eg[5] + eb[5] * eb[5];
      EXPECT_EQ(sq, std::min(e0, e1)) << v << " mask " << mask;
    }
  }
}

}  // namespace
