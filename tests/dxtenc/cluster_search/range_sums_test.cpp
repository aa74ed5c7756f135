// Range sums against the definition: every cell bit for bit against left-to-right float sums and
// close to a double evaluation, the whole table and nothing beyond it written, exact zeros for
// the empty range, and the 16-colour scalars.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cluster_test_util.h"

namespace {

using cftest::Block;

// Marks a cell nobody has written: cells inside the table must have lost it after the fill and
// cells past the table must still hold it.
constexpr float kSentinel = -12345.0f;

void fill_sentinel(ClusterFitRangeSums& s) {
  for (float& v : s.values) v = kSentinel;
}

// One colour's share of a cell, evaluated in double. Lane 3 takes the square of the factor the
// other lanes take, so row 1 pairs 1/3 with 1/9 and row 2 pairs 2/3 with 4/9.
double row_term(const Block& b, int p, int row, int c) {
  const double scale[3][2] = {{1.0, 1.0}, {1.0 / 3.0, 1.0 / 9.0}, {2.0 / 3.0, 4.0 / 9.0}};
  return b.q[p][c] * scale[row][c == 3 ? 1 : 0];
}

TEST(RangeSums, EveryCellIsItsRangeSum) {
  const DxtEncDsp dsp = cftest::portable_dsp();
  cftest::Rng rng{7};
  for (int n = 2; n <= 16; ++n) {
    SCOPED_TRACE(n);
    for (int trial = 0; trial < 20; ++trial) {
      Block b = cftest::make_block(rng, n, trial % 2 ? cftest::Style::Uniform : cftest::Style::FewLevels);
      ClusterFitRangeSums s;
      fill_sentinel(s);
      cftest::fill_range_sums(dsp, b, s);
      const int size = cf_range_sums_bytes(n) / 4;
      for (int f = size; f < CF_RANGE_SUMS_BYTES / 4; ++f) ASSERT_EQ(s.values[f], kSentinel) << "beyond the table";
      // Comparing bytes instead of values also rejects a negative zero, which == would accept.
      for (int f = 0; f < 12; ++f) ASSERT_EQ(std::memcmp(&s.values[f], "\0\0\0\0", 4), 0) << "group 0";
      const int scalars = cf_scalars_at(n) / 4;
      ASSERT_EQ(std::memcmp(&s.values[scalars], "\0\0\0\0", 4), 0) << "scalar 0";
      // Starts at the 12 floats of group 0 plus scalar 0, both checked above. For n = 2 the loops
      // add two groups and three scalars: 13 + 24 + 3 = 40 floats, or 160 bytes.
      int written = 13;
      for (int a = 0; a < n; ++a)
        for (int e = a + 1; e <= n; ++e) {
          // The full range [0, n) has no group, only a scalar, so asking for its group would be
          // meaningless.
          if (!(a == 0 && e == n)) {
            const float* g = s.values + 12 * cf_range_group(n, a, e);
            for (int row = 0; row < 3; ++row) {
              const cftest::Row4 exact = cftest::model_row(b, a, e, row);
              for (int c = 0; c < 4; ++c) {
                ASSERT_EQ(g[4 * row + c], exact.v[c]) << a << " " << e << " row " << row << " lane " << c;
                double d = 0.0;
                for (int p = a; p < e; ++p) d += row_term(b, p, row, c);
                // The tolerance grows with the number of terms and with the sum; the added 1.0
                // keeps it above zero for tiny sums. Four terms adding up to 3 may be off by
                // 1.6e-5.
                ASSERT_NEAR(g[4 * row + c], d, 1e-6 * (e - a) * (1.0 + d));
              }
            }
            written += 12;
          }
          if (n < 16) {
            const float v = s.values[cf_cross_offset(n, a, e) / 4];
            ASSERT_EQ(v, cftest::model_cross(b, a, e));
            double d = 0.0;
            // 2/9 is the product of the factors 1/3 and 2/3 of rows 1 and 2.
            for (int p = a; p < e; ++p) d += b.q[p][3] * (2.0 / 9.0);
            ASSERT_NEAR(v, d, 1e-6 * (e - a) * (1.0 + d));
            ++written;
          }
        }
      // With 16 colours the scalars go by range length, 0 to 16, and length 0 is already counted:
      // 13 + 135 * 12 + 16 = 1649 floats, or 6596 bytes.
      if (n == 16) written += 16;
      EXPECT_EQ(written, size) << "every cell of the table has its range";
      for (int f = 0; f < size; ++f) ASSERT_NE(s.values[f], kSentinel) << f;
    }
  }
}

TEST(RangeSums, SixteenColoursUseTheScalarTable) {
  // Entry c is c * 2/9 as a float.
  const float listed[17] = {0.0f,      0.22222222f, 0.44444445f, 0.6666667f, 0.8888889f, 1.1111112f,
                            1.3333334f, 1.5555556f,  1.7777778f,  2.0f,       2.2222223f, 2.4444444f,
                            2.6666667f, 2.8888888f,  3.1111112f,  3.3333333f, 3.5555556f};
  cftest::Rng rng{11};
  Block b = cftest::make_block(rng, 16, cftest::Style::Uniform);
  ClusterFitRangeSums s;
  cftest::fill_range_sums(cftest::portable_dsp(), b, s);
  for (int c = 0; c <= 16; ++c) {
    EXPECT_EQ(cf_two_ninths_by_length[c], listed[c]) << c;
    EXPECT_EQ(s.values[cf_scalars_at(16) / 4 + c], listed[c]) << c;
  }
  // Ties the decimal literals to exact bit patterns. Entry 2 is twice entry 1, so only its
  // exponent differs, by 0x00800000.
  uint32_t bits[3];
  std::memcpy(&bits[0], &listed[1], 4);
  std::memcpy(&bits[1], &listed[2], 4);
  std::memcpy(&bits[2], &listed[3], 4);
  EXPECT_EQ(bits[0], 0x3E638E39u);
  EXPECT_EQ(bits[1], 0x3EE38E39u);
  EXPECT_EQ(bits[2], 0x3F2AAAABu);
  // Row 0's weight lane of a range of length c holds exactly c.
  for (int a = 0; a < 16; ++a)
    for (int e = a + 1; e <= 16; ++e)
      if (!(a == 0 && e == 16)) {
        EXPECT_EQ(s.values[12 * cf_range_group(16, a, e) + 3], float(e - a));
      }
}

// (1 + 2^-24) + 2^-24 rounds to 1 twice; 1 + (2^-24 + 2^-24) would not.
TEST(RangeSums, SumsAssociateLeftToRight) {
  Block b;
  b.n = 4;
  const float tiny = std::ldexp(1.0f, -24);
  const float x[4] = {0.5f, 1.0f, tiny, tiny};
  for (int p = 0; p < 4; ++p) {
    b.q[p][0] = x[p];
    b.q[p][3] = 1.0f;
  }
  ClusterFitRangeSums s;
  cftest::fill_range_sums(cftest::portable_dsp(), b, s);
  EXPECT_EQ(s.values[12 * cf_range_group(4, 1, 4)], 1.0f);
  EXPECT_NE(1.0f + (tiny + tiny), 1.0f);
  // Subtracting prefix sums would give 0 here, since the prefixes ending at 2 and at 4 both round
  // to 1.5. Adding from the start of the range keeps 2^-23.
  EXPECT_EQ(s.values[12 * cf_range_group(4, 2, 4)], 2 * tiny);
  // [0, 4) has no group; its scalar is the left-to-right sum of w * 2/9.
  const float t = 2.0f / 9.0f;
  EXPECT_EQ(s.values[cf_cross_offset(4, 0, 4) / 4], ((t + t) + t) + t);
}

TEST(RangeSums, SizesOfTheLayout) {
  // A table is n(n+1)/2 groups of 48 bytes, group 0 taking the place of the full range, then the
  // scalars. For n = 3 that is 6 * 48 + 7 * 4 = 316; for n = 16 it is 136 * 48 + 17 * 4 = 6596.
  const int sizes[17] = {0, 0, 160, 316, 524, 784, 1096, 1460, 1876, 2344, 2864, 3436, 4060, 4736, 5464, 6244, 6596};
  for (int n = 2; n <= 16; ++n) EXPECT_EQ(cf_range_sums_bytes(n), sizes[n]) << n;
  EXPECT_EQ(cf_scalars_at(3), 288);
  EXPECT_EQ(cf_scalars_at(16), 6528);
  EXPECT_EQ(alignof(ClusterFitRangeSums), 32u);
  // One float more than the largest table, the 6596 bytes of n = 16.
  EXPECT_EQ(sizeof(ClusterFitRangeSums::values), 6600u);
}

}  // namespace
