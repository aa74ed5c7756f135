// The kit's BC7 constants against the tests' own decoder tables and against their rules: every
// pattern distinct and complete, quantisation tables nearest by brute force.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "platform/bc7/bc7_tables.h"
#include "tests/bc7_decoder/bc7_decoder.h"

namespace {

TEST(Bc7Tables, PartitionsAndAnchorsAgreeWithTheDecoder) {
  const Bc7Tables& t = bc7_tables();
  for (int p = 0; p < 64; ++p) {
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(t.subset2[p][i], bc7test::bc7_subset_of(2, p, i)) << p << "/" << i;
      EXPECT_EQ(t.subset3[p][i], bc7test::bc7_subset_of(3, p, i)) << p << "/" << i;
      // Pixel 0 anchors subset 0 in every pattern; each further subset has one anchor of its own
      // from the tables.
      EXPECT_EQ(bc7test::bc7_is_anchor(2, p, i), i == 0 || i == kBc7Anchor2[p]) << p << "/" << i;
      EXPECT_EQ(bc7test::bc7_is_anchor(3, p, i),
                i == 0 || i == kBc7Anchor3[p][0] || i == kBc7Anchor3[p][1])
          << p << "/" << i;
    }
  }
}

TEST(Bc7Tables, PatternsAreDistinctAndListEveryPixelOnce) {
  const Bc7Tables& t = bc7_tables();
  std::set<std::string> two, three;
  for (int p = 0; p < 64; ++p) {
    two.insert(kBc7Partitions2[p]);
    three.insert(kBc7Partitions3[p]);
    for (int subsets : {2, 3}) {
      const uint8_t* order = subsets == 2 ? t.order2[p] : t.order3[p];
      const uint8_t* count = subsets == 2 ? t.count2[p] : t.count3[p];
      const uint8_t* subset = subsets == 2 ? t.subset2[p] : t.subset3[p];
      // The order table lists pixels grouped by subset, with count giving the length of each
      // group, so pos runs on across subsets. Sixteen steps that set all sixteen bits of seen
      // leave no room for a repeated or missing pixel.
      int seen = 0, pos = 0;
      for (int s = 0; s < subsets; ++s) {
        EXPECT_GT(count[s], 0) << "empty subset " << s << " of pattern " << p;
        for (int k = 0; k < count[s]; ++k, ++pos) {
          EXPECT_EQ(subset[order[pos]], s);
          seen |= 1 << order[pos];
        }
      }
      EXPECT_EQ(pos, 16);
      EXPECT_EQ(seen, 0xFFFF);
    }
    // Bit i of a mask stands for pixel i. Subset 0 has no mask, being whatever the others leave.
    uint16_t mask = 0, mask3[2] = {0, 0};
    for (int i = 0; i < 16; ++i) {
      mask |= static_cast<uint16_t>(bc7test::bc7_subset_of(2, p, i) << i);
      for (int s = 1; s <= 2; ++s) mask3[s - 1] |= static_cast<uint16_t>((bc7test::bc7_subset_of(3, p, i) == s) << i);
    }
    EXPECT_EQ(t.mask2[p], mask);
    EXPECT_EQ(t.mask3[0][p], mask3[0]);
    EXPECT_EQ(t.mask3[1][p], mask3[1]);
  }
  EXPECT_EQ(two.size(), 64u);
  EXPECT_EQ(three.size(), 64u);
}

TEST(Bc7Tables, ModeBitBudgetsFill128Bits) {
  for (int mode = 0; mode < 8; ++mode) {
    const Bc7ModeInfo& m = kBc7Modes[mode];
    const int endpoints = 2 * m.subsets;
    // The mode number is written as mode + 1 bits, and each anchor index saves one bit. Mode 6,
    // for example, takes 7 bits of mode, 2 * (21 + 7) = 56 of endpoints, 2 p-bits and 64 - 1 = 63
    // of indices, 128 in all. A second index set belongs to single-subset modes, so it saves just
    // one bit.
    const int bits = mode + 1 + m.partition_bits + m.rotation_bits + m.index_selection_bits +
                     endpoints * (3 * m.colour_bits + m.alpha_bits) +
                     endpoints * m.endpoint_pbits + m.subsets * m.shared_pbits +
                     16 * m.index_bits - m.subsets +
                     (m.second_index_bits ? 16 * m.second_index_bits - 1 : 0);
    EXPECT_EQ(bits, 128) << "mode " << mode;
  }
}

// The weights and nearest indices by arithmetic, as the per-lane loops use them, against the
// published weights and a brute-force search (the lower index on a tie).
template <int B>
void check_weights_by_arithmetic() {
  const uint8_t* w = bc7_weights(B);
  for (int k = 0; k < (1 << B); ++k) EXPECT_EQ(bc7_weight_of<B>(k), w[k]) << B << "/" << k;
  for (int x = 0; x <= 64; ++x) {
    int best = 0;
    for (int k = 1; k < (1 << B); ++k) {
      // The strict comparison keeps the lower index on a tie. With 2-bit weights 0, 21, 43 and 64,
      // x = 32 is 11 away from both 21 and 43, and index 1 wins.
      if (std::abs(w[k] - x) < std::abs(w[best] - x)) best = k;
    }
    EXPECT_EQ(bc7_nearest_index<B>(x), best) << B << "/" << x;
  }
}

TEST(Bc7Tables, WeightsAndNearestIndicesByArithmetic) {
  check_weights_by_arithmetic<2>();
  check_weights_by_arithmetic<3>();
  check_weights_by_arithmetic<4>();
}

TEST(Bc7Tables, QuantisationIsNearestByBruteForce) {
  const Bc7Tables& t = bc7_tables();
  struct Config { int bits, pbit; };  // pbit 2: none
  const Config configs[] = {{4, 0}, {4, 1}, {5, 0}, {5, 1}, {5, 2}, {6, 0}, {6, 1}, {6, 2},
                            {7, 0}, {7, 1}, {7, 2}, {8, 2}};
  for (const Config& c : configs) {
    for (int v = 0; v < 256; ++v) {
      int best = 1 << 30;
      for (int s = 0; s < (1 << c.bits); ++s) {
        // With a fixed p-bit only values of one parity can be reached, so the nearest value may be
        // further off than without it.
        const int raw = c.pbit == 2 ? s : (s << 1 | c.pbit);
        const int n = c.pbit == 2 ? c.bits : c.bits + 1;
        const int e = n == 8 ? raw : bc7_expand(raw, n);
        // Only the smallest distance is kept, not the code that gives it. For 7 bits, p-bit 1 and
        // v = 100, both 99 and 101 are at distance 1 and either passes this search.
        best = std::min(best, std::abs(e - v));
      }
      const Bc7Quant& q = t.quant[c.bits - 4][c.pbit][v];
      int32_t stored, expanded;
      bc7_quantise(v, c.bits, c.pbit, &stored, &expanded);
      // The table and the arithmetic must agree on the code itself, ties included, which is
      // stricter than both being nearest.
      EXPECT_EQ(stored, q.stored) << "arithmetic " << c.bits << "/" << c.pbit << "/" << v;
      EXPECT_EQ(expanded, q.expanded) << "arithmetic " << c.bits << "/" << c.pbit << "/" << v;
      const int raw = c.pbit == 2 ? q.stored : (q.stored << 1 | c.pbit);
      const int n = c.pbit == 2 ? c.bits : c.bits + 1;
      // The expanded value must be what the stored code decodes to, or errors measured with it
      // would not match the decoded block.
      EXPECT_EQ(q.expanded, n == 8 ? raw : bc7_expand(raw, n));
      EXPECT_EQ(std::abs(q.expanded - v), best) << c.bits << "/" << c.pbit << "/" << v;
    }
  }
}

}  // namespace
