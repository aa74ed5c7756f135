// The fifteen- and sixteen-colour partition kernels on the cases their definitions state: the lists
// and offsets they are handed, their own offset table, the tie and pair rules, the rows with
// empty clusters, snapping, and the error that no NaN passes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "dxtenc/cluster_search.h"
#include "dxtenc/neon/partition_15_16_neon.h"

namespace {

using Triple = std::tuple<int, int, int>;
using Row = std::vector<int64_t>;

std::vector<Triple> triples_of(int n, PartitionKind kind) {
  const PartitionTable t = partition_table(n, kind);
  std::vector<Triple> v;
  for (int r = 0; r < t.count; ++r) v.emplace_back(t.triples[3 * r], t.triples[3 * r + 1], t.triples[3 * r + 2]);
  return v;
}
Row row_of(int n, PartitionKind kind, int r) {
  const PartitionTable t = partition_table(n, kind);
  return Row(t.offsets + r * t.record_length, t.offsets + (r + 1) * t.record_length);
}

// The fifteen-colour lists as the vector kernels define them, rule by rule.
std::vector<Triple> listed_15(PartitionKind kind) {
  std::vector<Triple> v;
  if (kind == CF_LIST_2Z) {
    for (int t = 1; t <= 12; ++t) v.emplace_back(0, 0, t);
    for (int t = 1; t <= 12; ++t) v.emplace_back(0, t, t);
    for (int t = 1; t <= 12; ++t) v.emplace_back(0, t, 15);
    for (int t = 1; t <= 12; ++t) v.emplace_back(t, t, 15);
    for (int t = 1; t <= 12; ++t) v.emplace_back(t, 15, 15);
  } else if (kind == CF_LIST_1Z) {
    std::vector<std::pair<int, int>> pq;
    for (int p = 1; p <= 10; ++p)
      for (int q = p + 1; q <= p + 4 * ((14 - p) / 4); ++q) pq.emplace_back(p, q);
    for (auto x : {std::pair{3, 12}, {3, 13}, {4, 13}, {4, 14}, {7, 12}, {7, 13}, {8, 13}, {8, 14},
                   {11, 12}, {11, 13}, {12, 13}, {12, 14}, {1, 14}, {3, 14}, {5, 14}, {7, 14}})
      pq.push_back(x);
    for (auto [p, q] : pq) v.emplace_back(p, p, q);
    for (auto [p, q] : pq) v.emplace_back(p, q, q);
    for (auto [p, q] : pq) v.emplace_back(0, p, q);
    for (auto [p, q] : pq) v.emplace_back(p, q, 15);
  } else if (kind == CF_LIST_0Z) {
    v = {{0, 0, 13}, {0, 0, 14}, {0, 13, 13}, {0, 14, 14}, {0, 13, 15}, {0, 14, 15}, {13, 13, 15},
         {14, 14, 15}, {13, 15, 15}, {14, 15, 15}, {9, 9, 14}, {11, 11, 14}, {9, 14, 14}, {11, 14, 14},
         {0, 9, 14}, {0, 11, 14}, {13, 13, 14}, {13, 14, 14}, {0, 13, 14}, {13, 14, 15}};
    for (int i = 1; i <= 9; ++i)
      for (int j = i + 1; j <= 10; ++j)
        for (int k = j + 1; k <= j + 4 * ((14 - j) / 4); ++k) v.emplace_back(i, j, k);
    for (int j : {11, 13, 5, 7, 9})
      for (int i = 1; i <= 4 * ((j - 1) / 4); ++i) v.emplace_back(i, j, 14);
    const int jk[12][2] = {{3, 12}, {3, 13}, {4, 13}, {4, 14}, {7, 12}, {7, 13},
                           {8, 13}, {8, 14}, {11, 12}, {11, 13}, {12, 13}, {12, 14}};
    for (int i = 1; i <= 10; ++i)
      for (const auto& p : jk)
        if (p[0] > i) v.emplace_back(i, p[0], p[1]);
    for (Triple t : std::vector<Triple>{{9, 11, 14}, {10, 11, 14}, {1, 3, 14}, {2, 3, 14}, {5, 7, 14},
                                        {6, 7, 14}, {9, 14, 15}, {11, 14, 15}})
      v.push_back(t);
  } else {
    v = {{11, 12, 13}, {11, 12, 14}};
  }
  return v;
}

TEST(PartitionTablesOfTheVectorKernels, FifteenColourListsFollowTheirRules) {
  for (PartitionKind kind : {CF_LIST_2Z, CF_LIST_1Z, CF_LIST_0Z, CF_LIST_R})
    EXPECT_EQ(triples_of(15, kind), listed_15(kind)) << "kind " << kind;
  EXPECT_EQ(triples_of(15, CF_LIST_0Z).size(), 384u);
  EXPECT_EQ(triples_of(15, CF_LIST_1Z).size(), 352u);
}

TEST(PartitionTablesOfTheVectorKernels, TellingRows) {
  struct Telling {
    int n;
    PartitionKind kind;
    int r;
    Row offsets;  // sixteen colours: without the factor's offset
  } rows[] = {
      {15, CF_LIST_2Z, 0, {64, 1344, 5764}},       {15, CF_LIST_2Z, 11, {592, 5568, 5808}},
      {15, CF_LIST_2Z, 24, {64, 1360, 5820}},      {15, CF_LIST_2Z, 36, {48, 1360, 5876}},
      {15, CF_LIST_2Z, 59, {576, 5584, 6228}},     {15, CF_LIST_1Z, 0, {48, 736, 1968, 5824}},
      {15, CF_LIST_1Z, 1, {48, 784, 2544, 5828}},  {15, CF_LIST_1Z, 12, {96, 1408, 2544, 5880}},
      {15, CF_LIST_1Z, 84, {48, 1312, 5712, 5872}}, {15, CF_LIST_1Z, 88, {48, 736, 1968, 5824}},
      {15, CF_LIST_1Z, 176, {64, 736, 1968, 5768}}, {15, CF_LIST_1Z, 263, {352, 4336, 5712, 5816}},
      {15, CF_LIST_1Z, 264, {48, 736, 1984, 5876}}, {15, CF_LIST_1Z, 351, {336, 4336, 5728, 6128}},
      {15, CF_LIST_0Z, 0, {0, 16, 640, 5664, 5812}}, {15, CF_LIST_0Z, 4, {0, 640, 5680, 0, 5820}},
      {15, CF_LIST_0Z, 20, {48, 736, 1408, 2544, 5828}}, {15, CF_LIST_0Z, 383, {528, 5392, 5728, 0, 6216}},
      {15, CF_LIST_R, 0, {528, 5296, 5488, 5664, 6208}}, {15, CF_LIST_R, 1, {528, 5296, 5536, 5712, 6212}},
      {16, CF_LIST_2Z, 0, {64, 1440, 6532}},       {16, CF_LIST_2Z, 12, {64, 1440, 6532}},
      {16, CF_LIST_2Z, 24, {64, 1456, 6592}},      {16, CF_LIST_2Z, 36, {48, 1456, 6588}},
      {16, CF_LIST_2Z, 59, {576, 6208, 6544}},     {16, CF_LIST_1Z, 0, {48, 784, 2112, 6532}},
      {16, CF_LIST_1Z, 96, {0, 736, 6480, 6588}},  {16, CF_LIST_1Z, 97, {720, 6496, 0, 6532}},
      {16, CF_LIST_1Z, 104, {48, 784, 2112, 6532}}, {16, CF_LIST_1Z, 304, {736, 6496, 0, 6592}},
      {16, CF_LIST_1Z, 311, {688, 6400, 6480, 6588}}, {16, CF_LIST_1Z, 411, {384, 5104, 6496, 6560}},
      {16, CF_LIST_0Z, 0, {0, 16, 640, 6336, 6580}}, {16, CF_LIST_0Z, 4, {0, 640, 6352, 0, 6592}},
      {16, CF_LIST_0Z, 20, {48, 784, 1504, 2736, 6536}}, {16, CF_LIST_0Z, 475, {144, 2176, 3280, 6480, 6576}},
      {16, CF_LIST_R, 0, {240, 3376, 4288, 6480, 6568}}, {16, CF_LIST_R, 1, {336, 4384, 5104, 6480, 6560}},
  };
  for (const Telling& t : rows) {
    Row r = row_of(t.n, t.kind, t.r);
    if (t.n == 16) {
      // The factor's place in factor_ab16 is ours; the value it designates is the rule's.
      const PartitionTable table = partition_table(16, t.kind);
      const uint8_t* ijk = table.triples + 3 * t.r;
      const float want = 9.0f / static_cast<float>(cf_factor_denominator(ijk[0], ijk[1], ijk[2]));
      EXPECT_EQ(factor_ab16[r.back() / 4], want) << "N 16 kind " << t.kind << " row " << t.r;
      r.pop_back();
    }
    EXPECT_EQ(r, t.offsets) << "N " << t.n << " kind " << t.kind << " row " << t.r;
  }
  // Listed entries: 9/252 for (5, 6, 15), 9/284 for (7, 8, 15), 3/5 and 3/20 for rows 0
  // and 12 of the two-empty list.
  EXPECT_EQ(factor_ab16[row_of(16, CF_LIST_R, 0).back() / 4], 1.0f / 28.0f);
  EXPECT_EQ(factor_ab16[row_of(16, CF_LIST_R, 1).back() / 4], 9.0f / 284.0f);
  EXPECT_EQ(factor_ab16[row_of(16, CF_LIST_2Z, 0).back() / 4], 3.0f / 5.0f);
  EXPECT_EQ(factor_ab16[row_of(16, CF_LIST_2Z, 12).back() / 4], 3.0f / 20.0f);
}

TEST(PartitionTablesOfTheVectorKernels, EqualSplitOffsetsAreTheListedRows) {
  const int64_t listed15[14][2] = {{48, 1344}, {96, 1968}, {144, 2544}, {192, 3072}, {240, 3552},
                                   {288, 3984}, {336, 4368}, {384, 4704}, {432, 4992}, {480, 5232},
                                   {528, 5424}, {576, 5568}, {624, 5664}, {672, 5712}};
  for (int i = 0; i < 14; ++i)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(indices_partalphax_betax_ijk_equal_15[2 * i + c], listed15[i][c]) << i;
  const int64_t listed16[15] = {1440, 2112, 2736, 3312, 3840, 4320, 4752, 5136,
                                5472, 5760, 6000, 6192, 6336, 6432, 6480};
  for (int i = 1; i <= 15; ++i) {
    EXPECT_EQ(indices_part0_3_ijk_equal[2 * (i - 1)], 48 * i);
    EXPECT_EQ(indices_part0_3_ijk_equal[2 * (i - 1) + 1], listed16[i - 1]);
    EXPECT_EQ(factor_a_b_ijk_equal[2 * (i - 1)], 1.0f / static_cast<float>(i));
    EXPECT_EQ(factor_a_b_ijk_equal[2 * (i - 1) + 1], 1.0f / static_cast<float>(16 - i));
    EXPECT_EQ(alpha2_beta2_ijk_equal[2 * (i - 1)], static_cast<float>(i));
    EXPECT_EQ(alpha2_beta2_ijk_equal[2 * (i - 1) + 1], static_cast<float>(16 - i));
  }
}

// A record, a range-sum table and a factor table for one kernel call.
struct Search {
  float best[9];
  uint8_t ijk[3];
  alignas(16) float sums[CF_RANGE_SUMS_BYTES / 4];
  float factors[CF_FACTOR_AB16_ENTRIES];

  explicit Search(float stored = FLT_MAX) {
    for (float& v : best) v = -7.0f;  // colours that only a write replaces
    best[8] = stored;
    ijk[0] = ijk[1] = ijk[2] = 99;
    std::fill(std::begin(sums), std::end(sums), 0.0f);
    std::copy(factor_ab16.begin(), factor_ab16.end(), factors);
  }
  const uint8_t* s() const { return reinterpret_cast<const uint8_t*>(sums); }
  const uint8_t* f() const { return reinterpret_cast<const uint8_t*>(factors); }
  void fill(float v) { std::fill(std::begin(sums), std::end(sums), v); }
  void set(int64_t offset, float v) { sums[offset / 4] = v; }
  void vec(int64_t offset, float r, float g, float b, float w) {
    set(offset, r), set(offset + 4, g), set(offset + 8, b), set(offset + 12, w);
  }
  Triple split() const { return {ijk[0], ijk[1], ijk[2]}; }
  bool untouched() const {
    for (int c = 0; c < 8; ++c)
      if (best[c] != -7.0f) return false;
    return ijk[0] == 99 && ijk[1] == 99 && ijk[2] == 99;
  }
  bool lanes3_zero() const {
    return std::signbit(best[3]) == 0 && best[3] == 0.0f && std::signbit(best[7]) == 0 && best[7] == 0.0f;
  }
};

void run15(Search& s, DxtEncPartitionListFn k, PartitionKind kind) {
  const PartitionTable t = partition_table(15, kind);
  k(s.best, s.ijk, s.s(), t.offsets, t.triples);
}
void run16(Search& s, DxtEncPartitionList16Fn k, PartitionKind kind) {
  const PartitionTable t = partition_table(16, kind);
  k(s.best, s.ijk, s.s(), s.f(), t.offsets, t.triples);
}

// Sums of n points of one colour: the sums of every range are exact.
void uniform_points(Search& s, int n, float colour) {
  alignas(32) float q[16][4];
  for (int p = 0; p < n; ++p) q[p][0] = q[p][1] = q[p][2] = colour, q[p][3] = 1.0f;
  (n == 15 ? pc_cfv15 : pc_cfv16)(&q[0][0], s.sums);
}

TEST(PartitionKernelsNeon, EveryCandidateAlikeKeepsTheSecondRowOfTheFirstPair) {
  // Every entry, the zero ones included, holds the same values: each list's candidates tie.
  {
    Search s;
    s.fill(0.5f);
    run15(s, lkcf15_0z_neonr, CF_LIST_0Z);
    EXPECT_EQ(s.split(), Triple(0, 0, 14));
    EXPECT_TRUE(s.lanes3_zero());
  }
  {
    Search s;
    s.fill(0.5f);
    std::fill(std::begin(s.factors), std::end(s.factors), 0.25f);
    run16(s, lkcf16_0z_neonr, CF_LIST_0Z);
    EXPECT_EQ(s.split(), Triple(0, 0, 14));
  }
  {  // Range sums of zeros: every error of the sixteen-colour lists is +0.
    Search s(1.0f);
    run16(s, lkcf16_2z_neonr, CF_LIST_2Z);
    EXPECT_EQ(s.split(), Triple(0, 0, 2));
    EXPECT_EQ(s.best[8], 0.0f);
    EXPECT_FALSE(std::signbit(s.best[8]));
    for (int c = 0; c < 8; ++c) EXPECT_EQ(s.best[c], 0.0f) << c;
    Search t(1.0f);
    run16(t, lkcf16_1z_neonr, CF_LIST_1Z);
    EXPECT_EQ(t.split(), Triple(1, 1, 3));
    EXPECT_EQ(t.best[8], 0.0f);
    EXPECT_FALSE(std::signbit(t.best[8]));
  }
  {  // The two remainder candidates of each N read alike.
    Search s;
    s.fill(0.5f);
    run15(s, lkcf15_r_neonr, CF_LIST_R);
    EXPECT_EQ(s.split(), Triple(11, 12, 14));
    Search t;
    t.fill(0.5f);
    std::fill(std::begin(t.factors), std::end(t.factors), 0.25f);
    run16(t, lkcf16_r_neonr, CF_LIST_R);
    EXPECT_EQ(t.split(), Triple(7, 8, 15));
  }
}

TEST(PartitionKernelsNeon, PairsOfEqualErrorsAndTheStrictRecord) {
  // One-empty list of fifteen: only the entries of rows 0 and 1, (1, 1, 2) and (1, 1, 3), are
  // numbers, alike for both rows. Rows 88 and 89, (1, 2, 2) and (1, 3, 3), read the same
  // entries; with equal thirds they give the same error again, which does not replace it.
  Search base;
  base.fill(NAN);
  base.vec(48, 0.5f, 0.25f, 0.75f, 1.0f);
  for (int64_t pair : {736, 752, 784, 800}) base.vec(pair, 0.2f, 0.1f, 0.3f, 0.5f);
  for (int64_t full : {1968, 2544}) base.vec(full, 5.0f, 4.0f, 6.0f, 12.0f);
  base.set(5824, 0.3f);
  base.set(5828, 0.3f);
  Search s = base;
  run15(s, lkcf15_1z_neonr, CF_LIST_1Z);
  EXPECT_EQ(s.split(), Triple(1, 1, 3));
  EXPECT_TRUE(s.lanes3_zero());
  const float best = s.best[8];
  ASSERT_TRUE(std::isfinite(best));
  // Equal to the stored error: nothing written; just above it: the same candidate again.
  Search equal = base;
  equal.best[8] = best;
  run15(equal, lkcf15_1z_neonr, CF_LIST_1Z);
  EXPECT_TRUE(equal.untouched());
  Search above = base;
  above.best[8] = std::nextafter(best, INFINITY);
  run15(above, lkcf15_1z_neonr, CF_LIST_1Z);
  EXPECT_EQ(above.split(), Triple(1, 1, 3));
  EXPECT_EQ(above.best[8], best);

  // Two-empty list of fifteen: rows 0 and 1, (0, 0, 1) and (0, 0, 2), and rows 12 and 13, which
  // read the same entries.
  Search z;
  z.fill(NAN);
  for (int64_t pair : {64, 80, 112, 128}) z.vec(pair, 0.2f, 0.1f, 0.3f, 0.5f);
  for (int64_t full : {1344, 1968}) z.vec(full, 5.0f, 4.0f, 6.0f, 12.0f);
  z.set(5764, 0.3f);
  z.set(5768, 0.3f);
  run15(z, lkcf15_2z_neonr, CF_LIST_2Z);
  EXPECT_EQ(z.split(), Triple(0, 0, 2));
}

TEST(PartitionKernelsNeon, NotANumberInTheSecondOfAPairDiscardsThePair) {
  Search base;
  base.fill(0.5f);
  base.best[8] = 1000.0f;
  Search second = base;
  second.set(6212, NAN);  // the cross term of (11, 12, 14)
  run15(second, lkcf15_r_neonr, CF_LIST_R);
  EXPECT_TRUE(second.untouched());
  Search first = base;
  first.set(6208, NAN);  // the cross term of (11, 12, 13): the second is measured as usual
  run15(first, lkcf15_r_neonr, CF_LIST_R);
  EXPECT_EQ(first.split(), Triple(11, 12, 14));
  // Sixteen colours: a NaN factor of the second remainder row.
  Search f = base;
  std::fill(std::begin(f.factors), std::end(f.factors), 0.25f);
  f.factors[row_of(16, CF_LIST_R, 1).back() / 4] = NAN;
  run16(f, lkcf16_r_neonr, CF_LIST_R);
  EXPECT_TRUE(f.untouched());
  // Every error a NaN: the driver's record stays as it was.
  Search all;
  all.fill(NAN);
  all.best[0] = all.best[1] = all.best[2] = all.best[3] = 0.0f;
  run15(all, lkcf15_0z_neonr, CF_LIST_0Z);
  EXPECT_EQ(all.best[8], FLT_MAX);
  EXPECT_EQ(all.ijk[0], 99);
}

TEST(PartitionKernelsNeon, EqualSplitsOfFifteen) {
  // A flat table: every split's mean is 1/2 and every error the same; the smallest i stays.
  // Each channel is halfway between two steps (15.5 and 31.5) and snaps up.
  Search s;
  s.fill(0.5f);
  for (int i = 1; i <= 15; ++i) s.set(48 * i + 12, 1.0f);  // weight lanes of [0, i)
  for (int64_t o : indices_partalphax_betax_ijk_equal_15) s.set(o + 12, 1.0f);
  lkcfeq_15_neonr(s.best, s.ijk, s.s());
  EXPECT_EQ(s.split(), Triple(1, 1, 1));
  EXPECT_EQ(s.best[0], 16.0f * (1.0f / 31.0f));
  EXPECT_EQ(s.best[1], 32.0f * (1.0f / 63.0f));
  EXPECT_EQ(s.best[4], 16.0f * (1.0f / 31.0f));
  EXPECT_TRUE(s.lanes3_zero());
  // Equal to the stored error: unchanged.
  Search again = s;
  for (float& v : again.best) v = -7.0f;
  again.best[8] = s.best[8];
  again.ijk[0] = again.ijk[1] = again.ijk[2] = 99;
  lkcfeq_15_neonr(again.best, again.ijk, again.s());
  EXPECT_TRUE(again.untouched());
  // A mean that rounds above 1 is clamped; step 17 is 17 times the float nearest 1/31.
  Search c;
  c.vec(48, 3.0f, 17.0f / 31.0f, 0.0f, 1.0f);  // [0, 1)
  c.vec(1344, 14.0f, 14.0f, 14.0f, 14.0f);     // [1, 15)
  c.best[8] = 0.0f;
  lkcfeq_15_neonr(c.best, c.ijk, c.s());
  ASSERT_EQ(c.split(), Triple(1, 1, 1));
  EXPECT_EQ(c.best[0], 1.0f);
  EXPECT_EQ(c.best[1], 35.0f * (1.0f / 63.0f));
  EXPECT_EQ(c.best[4], 1.0f);
  const float step17 = 17.0f * (1.0f / 31.0f);
  EXPECT_NE(step17, 17.0f / 31.0f);
  Search d;
  d.vec(48, 17.0f / 31.0f, 0.0f, 0.0f, 1.0f);
  d.vec(1344, 14.0f, 14.0f, 14.0f, 14.0f);
  d.best[8] = 0.0f;
  lkcfeq_15_neonr(d.best, d.ijk, d.s());
  EXPECT_EQ(d.best[0], step17);
}

TEST(PartitionKernelsNeon, EqualSplitsOfSixteenInTheirOrder) {
  // Sixteen white points: every split's error is exactly -48, so i = 1 is kept.
  Search s;
  uniform_points(s, 16, 1.0f);
  lkcf16_eq_neonr(s.best, s.ijk, s.s());
  EXPECT_EQ(s.split(), Triple(1, 1, 1));
  EXPECT_EQ(s.best[8], -48.0f);
  EXPECT_TRUE(s.lanes3_zero());
  // A grey first point makes i = 1 worse: i = 15 comes next in the order.
  Search t;
  uniform_points(t, 16, 1.0f);
  t.vec(48, 0.5f, 0.5f, 0.5f, 1.0f);
  lkcf16_eq_neonr(t.best, t.ijk, t.s());
  EXPECT_EQ(t.split(), Triple(15, 15, 15));
  // And a grey last point: then i = 2.
  t.best[8] = FLT_MAX;
  t.vec(6480, 0.5f, 0.5f, 0.5f, 1.0f);
  lkcf16_eq_neonr(t.best, t.ijk, t.s());
  EXPECT_EQ(t.split(), Triple(2, 2, 2));
  // The single points of i = 1 and 15 are snapped unclamped: a start above 1 stays above it.
  Search u;
  uniform_points(u, 16, 0.0f);
  u.vec(48, 2.0f, 0.0f, 0.0f, 1.0f);
  u.best[8] = FLT_MAX;
  lkcf16_eq_neonr(u.best, u.ijk, u.s());
  EXPECT_EQ(u.split(), Triple(1, 1, 1));
  EXPECT_EQ(u.best[0], 62.0f * (1.0f / 31.0f));
}

}  // namespace
