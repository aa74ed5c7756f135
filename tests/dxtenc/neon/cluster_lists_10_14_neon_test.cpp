// The 10- to 14-colour vector cluster-fit kernels on the cases their definitions state with values
// (keep rules, NaN, snap, fourth lanes, clamps), the lists laid out as the kernels read them,
// and the driver's whole sequence of lists on one record against the model and the portable set.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cluster_model_10_14.h"
#include "cluster_slots_10_14.h"
#include "dxtenc/cluster_search.h"
#include "dxtenc/partition_rules.h"

namespace {

// Copying the bits gives the exact float without breaking the aliasing rules.
float from_bits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
// The floats nearest to 1/31 and 1/63, given by their bits because the tests compare snapped
// endpoints for exact equality.
const float kH31 = from_bits(0x3D042108), kH63 = from_bits(0x3C820821);

// A zeroed table with vectors and scalars put at byte offsets.
struct Table {
  // Starts at zero, so offsets a test does not fill read as zero sums.
  alignas(32) uint8_t bytes[CF_RANGE_SUMS_BYTES] = {};
  void vec(int64_t at, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    std::memcpy(bytes + at, v, 16);
  }
  void scalar(int64_t at, float f) { std::memcpy(bytes + at, &f, 4); }
};

// The odd values are markers: 7 in the fourth lanes shows whether a kernel wrote its 0 there, and
// 0xAB shows a stray write to the fourth index byte. `error` is the value a candidate has to beat.
ClusterFitBest state(float error) {
  ClusterFitBest s{};
  s.start[3] = s.end[3] = 7.0f;  // the kernels write 0 there
  s.error = error;
  s.ijk[2] = 1;
  s.ijk[3] = 0xAB;  // never written
  return s;
}
// Compares bytes and not floats, so a record whose error is NaN still equals its untouched copy,
// which == on the float would deny.
bool same(const ClusterFitBest& a, const ClusterFitBest& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A general-shape entry reading V0 at 48, T1/U1 at 112, T2/U2 at 160, V3 at 192 and ab at 240;
// the second entry of a pair may read the same layout 256 bytes on.
constexpr int64_t kEntry[5] = {48, 112, 160, 192, 240};
// Fills one entry of five offsets. Callers place the second entry of a pair at o + 5.
void entry_at(int64_t* o, int64_t shift) {
  for (int e = 0; e < 5; ++e) o[e] = kEntry[e] + shift;
}

// Runs the single-entry kernel on a fit whose result can be worked out by hand, then uses the
// error it returns as the threshold to beat, from both sides.
TEST(ClusterLists10To14Neon, RemainderKernelKeepsSnapsAndClamps) {
  Table t;
  t.vec(48, 0.5f, 0.5f, 0.5f, 1.0f);     // V0: alphax = (0.5, 0.5, 0.5, 1)
  t.vec(192, 1.5f, -0.25f, 0.2f, 1.0f);  // V3: betax; ab = 0, so a = alphax and b = betax
  int64_t o[5];
  entry_at(o, 0);
  const uint8_t split[3] = {5, 6, 9};
  ClusterFitBest s = state(FLT_MAX);
  lkcf10_r_neonr(s.start, s.ijk, t.bytes, o, split);
  // Halves away from zero: 15.5 and 31.5 round up; the end clamps to 1 above and 0 below.
  EXPECT_EQ(s.start[0], 16.0f * kH31);
  // The second channel snaps to 63 steps and the others to 31: 0.5 * 63 = 31.5 goes to 32, and 0.2
  // * 31 = 6.2 in the end's third channel goes to 6.
  EXPECT_EQ(s.start[1], 32.0f * kH63);
  EXPECT_EQ(s.start[2], 16.0f * kH31);
  EXPECT_EQ(s.end[0], 31.0f * kH31);
  EXPECT_EQ(s.end[1], 0.0f);
  EXPECT_EQ(s.end[2], 6.0f * kH31);
  EXPECT_EQ(s.start[3], 0.0f);
  EXPECT_EQ(s.end[3], 0.0f);
  EXPECT_EQ(s.ijk[0], 5);
  EXPECT_EQ(s.ijk[1], 6);
  EXPECT_EQ(s.ijk[2], 9);
  EXPECT_EQ(s.ijk[3], 0xAB);
  const cfvec::Fit model = cfvec::fit_general({0.5f, 0.5f, 0.5f, 1.0f}, {1.5f, -0.25f, 0.2f, 1.0f}, 0.0f);
  EXPECT_EQ(s.error, model.error);
  // The rows below rely on this sign: nextafter towards 0 gives a value just above the error only
  // when the error is negative. A comparison of magnitudes would also go unnoticed with a positive
  // one.
  ASSERT_LT(s.error, 0.0f) << "the error less the constant term is negative here";

  // The same error again is not kept; the comparison is on the signed value.
  const float err = s.error;
  // None of these may be replaced: the equal error because the comparison is strict, the lower
  // ones because they are better, and NaN because a comparison with it is false.
  for (float incoming : {err, std::nextafter(err, -FLT_MAX), -1e30f, -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()}) {
    ClusterFitBest before = state(incoming);
    ClusterFitBest after = before;
    lkcf10_r_neonr(after.start, after.ijk, t.bytes, o, split);
    EXPECT_TRUE(same(before, after)) << incoming;
  }
  // One float step above the error is enough for the candidate to be kept.
  ClusterFitBest above = state(std::nextafter(err, 0.0f));
  lkcf10_r_neonr(above.start, above.ijk, t.bytes, o, split);
  EXPECT_EQ(above.error, err);

  // An entry of zero groups and scalar 0: d = 0, NaN lanes, nothing written even from the top.
  const int64_t zeros[5] = {0, 16, 16, 0, cf_scalars_at(10)};
  Table empty;
  // FLT_MAX gives way to any smaller finite error, so an unchanged record shows that the NaN
  // itself was refused.
  ClusterFitBest top = state(FLT_MAX), untouched = top;
  lkcf10_r_neonr(top.start, top.ijk, empty.bytes, zeros, split);
  EXPECT_TRUE(same(top, untouched));
}

// All rows follow from one rule: the first entry is chosen only if its error is less than the
// second's, otherwise the second, and the chosen one is then compared with the best. A NaN second
// is therefore chosen and fails against the best, which loses a good first entry too.
TEST(ClusterLists10To14Neon, PairRuleOfTheRemainderPair) {
  Table t;
  t.vec(48, 0.5f, 0.5f, 0.5f, 1.0f);
  t.vec(192, 0.55f, 0.5f, 0.5f, 1.0f);
  t.vec(48 + 256, 0.5f, 0.5f, 0.5f, 1.0f);
  t.vec(192 + 256, 1.0f, 0.25f, 0.2f, 1.0f);  // a smaller error
  // The two splits differ only in i, 9 against 10, so that one byte tells which entry was written.
  const uint8_t splits[6] = {9, 11, 11, 10, 11, 11};
  // Points at the zero group and a zero scalar, which makes the entry's error NaN.
  const int64_t zero_entry[5] = {0, 16, 16, 0, cf_scalars_at(11)};
  int64_t same_twice[10], better_second[10], nan_second[10], nan_first[10], worse_second[10];
  entry_at(same_twice, 0);
  entry_at(same_twice + 5, 0);
  entry_at(better_second, 0);
  entry_at(better_second + 5, 256);
  entry_at(nan_second, 0);
  std::memcpy(nan_second + 5, zero_entry, sizeof zero_entry);
  std::memcpy(nan_first, zero_entry, sizeof zero_entry);
  entry_at(nan_first + 5, 0);
  // The same two layouts in the opposite order, so that the smaller error comes first.
  entry_at(worse_second, 256);
  entry_at(worse_second + 5, 0);
  const cfvec::Fit e0 = cfvec::fit_general({0.5f, 0.5f, 0.5f, 1.0f}, {0.55f, 0.5f, 0.5f, 1.0f}, 0.0f);
  const cfvec::Fit e1 = cfvec::fit_general({0.5f, 0.5f, 0.5f, 1.0f}, {1.0f, 0.25f, 0.2f, 1.0f}, 0.0f);
  // The expected winners in the rows below hold only if the second layout really has the smaller
  // error.
  ASSERT_LT(e1.error, e0.error);

  struct Row {
    const char* what;
    const int64_t* offsets;
    float incoming;
    int kept;  // -1 none, else the entry whose split is written
    float error;
  } rows[] = {
      {"equal errors: the second", same_twice, FLT_MAX, 1, e0.error},
      {"the second beats the first that beats the best", better_second, FLT_MAX, 1, e1.error},
      {"the first beats the best, the second is NaN", nan_second, FLT_MAX, -1, 0},
      {"the first is NaN, the second beats the best", nan_first, FLT_MAX, 1, e0.error},
      {"the first is smaller", worse_second, FLT_MAX, 0, e1.error},
      {"equal errors, neither below the best", same_twice, e0.error, -1, 0},
  };
  for (const Row& r : rows) {
    ClusterFitBest s = state(r.incoming);
    const ClusterFitBest before = s;
    lkcf11_r_neonr(s.start, s.ijk, t.bytes, r.offsets, splits);
    // When neither entry is kept the whole record must be untouched, fourth lanes included.
    if (r.kept < 0) {
      EXPECT_TRUE(same(s, before)) << r.what;
      continue;
    }
    EXPECT_EQ(s.error, r.error) << r.what;
    // Splits are stored three bytes per entry, so entry 1 starts at splits[3], whose i is 10.
    EXPECT_EQ(s.ijk[0], splits[3 * r.kept]) << r.what;
    EXPECT_EQ(s.start[3], 0.0f) << r.what;
    EXPECT_EQ(s.end[3], 0.0f) << r.what;
  }
}

TEST(ClusterLists10To14Neon, EqualSplitsClampFromAboveOnlyAndKeepTheSmallestI) {
  // Every group holds the same full vector: every i has the same error, so i = 1 stays.
  Table t;
  // Group 0 stays zero because it stands for the empty range. The other groups get a weight of 2
  // in the fourth lane, which turns (3, -0.5, 1) into quotients (1.5, -0.25, 0.5).
  for (int g = 1; g < cf_group_count(11); ++g) t.vec(48 * g, 3.0f, -0.5f, 1.0f, 2.0f);
  ClusterFitBest s = state(FLT_MAX);
  lkcfeq_11_neonr(s.start, s.ijk, t.bytes);
  // Quotients (1.5, -0.25, 0.5): 1.5 clamps to 1, -0.25 snaps as it is (-15.75 to -16).
  const float want[4] = {31.0f * kH31, -16.0f * kH63, 16.0f * kH31, 0.0f};
  // Start and end come from the groups on either side of the split. Both hold the same vector
  // here, so both endpoints must match `want`.
  for (int l = 0; l < 4; ++l) {
    EXPECT_EQ(s.start[l], want[l]) << l;
    EXPECT_EQ(s.end[l], want[l]) << l;
  }
  // With i = j = k the three index bytes carry the same number. A later i with an equal error does
  // not replace the first.
  EXPECT_EQ(s.ijk[0], 1);
  EXPECT_EQ(s.ijk[1], 1);
  EXPECT_EQ(s.ijk[2], 1);
  EXPECT_EQ(s.ijk[3], 0xAB);
  EXPECT_EQ(s.error, cfvec::fit_equal({3.0f, -0.5f, 1.0f, 2.0f}, {3.0f, -0.5f, 1.0f, 2.0f}).error);

  // An incoming error one float step below the kernel's own result must survive.
  ClusterFitBest below = state(std::nextafter(s.error, -FLT_MAX)), before = below;
  lkcfeq_11_neonr(below.start, below.ijk, t.bytes);
  EXPECT_TRUE(same(below, before));

  // A range of weight 0 divides 0 by 0: NaN in every lane, never kept.
  Table zero;
  ClusterFitBest top = state(FLT_MAX), untouched = top;
  // The same record passes through all four kernels, so a write by any of them shows up in the
  // comparison.
  for (auto kernel : {lkcfeq_11_neonr, lkcfeq_12_neonr, lkcfeq_13_neonr, lkcfeq_14_neonr}) {
    kernel(top.start, top.ijk, zero.bytes);
    EXPECT_TRUE(same(top, untouched));
  }
}

// ---- The lists as the kernels read them (data of the encoder library). ----

// Group and scalar numbers as the range-sum layout defines them.
int group(int n, int s, int e) { return s == 0 ? e : (n - 1) + (s - 1) * n - s * (s - 1) / 2 + (e - s); }
// Scalars follow the n(n + 1)/2 groups of 48 bytes. Unlike the groups they include the whole
// range, so later ranges are numbered one higher: for n = 11, (0, 11) is scalar 11 at 3168 + 44 =
// 3212, and (1, 11) is scalar 21 at 3252.
int64_t scalar_at(int n, int s, int e) {
  const int x = s == e ? 0 : s == 0 ? e : n + (s - 1) * n - s * (s - 1) / 2 + (e - s);
  return 48 * (n * (n + 1) / 2) + 4 * x;
}
int64_t full(int n, int s, int e) { return s == e ? 0 : 48 * group(n, s, e); }
// The second vector of a group lies 16 bytes into it. An empty range therefore reads byte 16 of
// the zero group, where full() reads byte 0.
int64_t third(int n, int s, int e) { return s == e ? 16 : 48 * group(n, s, e) + 16; }

using Triple = std::tuple<int, int, int>;
Triple split_of(const PartitionTable& t, int e) {
  return {t.triples[3 * e], t.triples[3 * e + 1], t.triples[3 * e + 2]};
}
// Offsets are stored flat, record_length per entry; the length is 3, 4 or 5 depending on the list.
std::vector<int64_t> offsets_of(const PartitionTable& t, int e) {
  return std::vector<int64_t>(t.offsets + e * t.record_length, t.offsets + (e + 1) * t.record_length);
}
// One letter per cluster, with x for a cluster that holds points and 0 for an empty one. For n =
// 10, (0, 8, 9) gives 0xxx and (5, 6, 9) gives xxxx.
std::string pattern(int n, const Triple& t) {
  const auto [i, j, k] = t;
  return std::string() + (i > 0 ? 'x' : '0') + (j > i ? 'x' : '0') + (k > j ? 'x' : '0') + (n > k ? 'x' : '0');
}

TEST(ClusterLists10To14Layout, TableSizesAndEqualSplitRows) {
  // With g = n(n + 1)/2 groups, a table takes 48g bytes of vectors and 4(g + 1) bytes of scalars.
  // For n = 10 that is 2640 + 224 = 2864.
  const int bytes[5] = {2864, 3436, 4060, 4736, 5464};
  for (int n = 10; n <= 14; ++n) EXPECT_EQ(cf_range_sums_bytes(n), bytes[n - 10]) << n;
  auto check = [](int n, const int64_t* rows, size_t size, std::pair<int64_t, int64_t> first,
                  std::pair<int64_t, int64_t> last) {
    // Checked before any row is read, since the loop and the last-row check index up to 2n - 3.
    ASSERT_EQ(size, size_t(2 * (n - 1)));
    for (int i = 1; i < n; ++i) {
      EXPECT_EQ(rows[2 * (i - 1)], 48 * i) << n << " " << i;
      // A closed form for the range from i to n, held against the general numbering on the next
      // line. For n = 11 and i = 1 it gives 2 * 21 / 2 - 1 = 20, so 960.
      EXPECT_EQ(rows[2 * (i - 1) + 1], 48 * ((i + 1) * (2 * n - i) / 2 - 1)) << n << " " << i;
      EXPECT_EQ(rows[2 * (i - 1) + 1], full(n, i, n));
    }
    EXPECT_EQ(std::make_pair(rows[0], rows[1]), first);
    EXPECT_EQ(std::make_pair(rows[2 * n - 4], rows[2 * n - 3]), last);
  };
  check(11, indices_partalphax_betax_ijk_equal<11>.data(), indices_partalphax_betax_ijk_equal<11>.size(),
        {48, 960}, {480, 3120});
  check(12, indices_partalphax_betax_ijk_equal<12>.data(), indices_partalphax_betax_ijk_equal<12>.size(),
        {48, 1056}, {528, 3696});
  check(13, indices_partalphax_betax_ijk_equal<13>.data(), indices_partalphax_betax_ijk_equal<13>.size(),
        {48, 1152}, {576, 4320});
  check(14, indices_partalphax_betax_ijk_equal<14>.data(), indices_partalphax_betax_ijk_equal<14>.size(),
        {48, 1248}, {624, 4992});
}

TEST(ClusterLists10To14Layout, RemainderLists) {
  const PartitionTable r10 = partition_table(10, CF_LIST_R), r11 = partition_table(11, CF_LIST_R);
  ASSERT_EQ(r10.count, 1);
  ASSERT_EQ(r11.count, 2);
  EXPECT_EQ(split_of(r10, 0), Triple(5, 6, 9));
  // In order: points 0 to 5 at 48 * 5, the thirds of (5, 6) and (6, 9) in groups 40 and 47, the
  // range (9, 10) in group 54, and the scalar of (5, 9) at 2640 + 4 * 44 = 2816.
  EXPECT_EQ(offsets_of(r10, 0), (std::vector<int64_t>{240, 1936, 2272, 2592, 2816}));
  EXPECT_EQ(split_of(r11, 0), Triple(9, 11, 11));
  // The last two clusters are empty, so they read the zero group: 16 for the third and 0 for the
  // full vector.
  EXPECT_EQ(offsets_of(r11, 0), (std::vector<int64_t>{432, 3088, 16, 0, 3428}));
  EXPECT_EQ(split_of(r11, 1), Triple(10, 11, 11));
  EXPECT_EQ(offsets_of(r11, 1), (std::vector<int64_t>{480, 3136, 16, 0, 3432}));
}

// Segment s, split position p: the candidate and its three offsets by the pattern's roles.
Triple two_empty_split(int s, int p, int n) {
  const Triple t[5] = {{0, 0, p}, {0, p, p}, {0, p, n}, {p, p, n}, {p, n, n}};
  return t[s];
}
// Two segments share a layout when they differ only in which inner cluster holds the points, as
// 00xx and 0x0x do. The scalar spans the points of the inner clusters, which is all of them for
// 0xx0.
std::vector<int64_t> two_empty_offsets(int s, int p, int n) {
  switch (s) {
    case 0:
    case 1: return {third(n, 0, p), full(n, p, n), scalar_at(n, 0, p)};
    case 2: return {third(n, 0, p), third(n, p, n), scalar_at(n, 0, n)};
    default: return {full(n, 0, p), third(n, p, n), scalar_at(n, p, n)};
  }
}

TEST(ClusterLists10To14Layout, TwoEmptySegments) {
  for (int n = 11; n <= 14; ++n) {
    SCOPED_TRACE(n);
    const PartitionTable t = partition_table(n, CF_LIST_2Z);
    // Split positions beyond p_max turn up in other lists. For n = 11, positions 9 and 10 of the
    // xx00 pattern are the two remainder entries, and for n = 14, position 13 is among the
    // one-empty entries.
    const int p_max = n <= 12 ? 8 : 12;
    ASSERT_EQ(t.count, 5 * p_max);
    ASSERT_EQ(t.record_length, 3);
    for (int s = 0; s < 5; ++s)
      for (int p = 1; p <= p_max; ++p) {
        // Segments lie one after another, p_max entries each: for n = 11, segment 2 with p = 1 is
        // entry 16.
        const int e = s * p_max + p - 1;
        EXPECT_EQ(split_of(t, e), two_empty_split(s, p, n)) << e;
        EXPECT_EQ(offsets_of(t, e), two_empty_offsets(s, p, n)) << e;
      }
  }
  // Listed rows, first and last entry of each segment.
  struct Sample {
    int n, e;
    Triple split;
    std::vector<int64_t> offsets;
  } samples[] = {
      {11, 0, {0, 0, 1}, {64, 960, 3172}},    {11, 7, {0, 0, 8}, {400, 2976, 3200}},
      {11, 8, {0, 1, 1}, {64, 960, 3172}},    {11, 15, {0, 8, 8}, {400, 2976, 3200}},
      {11, 16, {0, 1, 11}, {64, 976, 3212}},  {11, 23, {0, 8, 11}, {400, 2992, 3212}},
      {11, 24, {1, 1, 11}, {48, 976, 3252}},  {11, 31, {8, 8, 11}, {384, 2992, 3420}},
      {11, 32, {1, 11, 11}, {48, 976, 3252}}, {11, 39, {8, 11, 11}, {384, 2992, 3420}},
      {14, 0, {0, 0, 1}, {64, 1248, 5044}},   {14, 11, {0, 0, 12}, {592, 4944, 5088}},
      {14, 12, {0, 1, 1}, {64, 1248, 5044}},  {14, 23, {0, 12, 12}, {592, 4944, 5088}},
      {14, 24, {0, 1, 14}, {64, 1264, 5096}}, {14, 35, {0, 12, 14}, {592, 4960, 5096}},
      {14, 36, {1, 1, 14}, {48, 1264, 5148}}, {14, 47, {12, 12, 14}, {576, 4960, 5456}},
      {14, 48, {1, 14, 14}, {48, 1264, 5148}}, {14, 59, {12, 14, 14}, {576, 4960, 5456}},
  };
  for (const Sample& s : samples) {
    const PartitionTable t = partition_table(s.n, CF_LIST_2Z);
    EXPECT_EQ(split_of(t, s.e), s.split) << s.n << " " << s.e;
    EXPECT_EQ(offsets_of(t, s.e), s.offsets) << s.n << " " << s.e;
  }
}

// The offsets of a one-empty entry by its segment's roles; a second empty cluster (always an
// end cluster) reads the zero group's full vector.
std::vector<int64_t> one_empty_offsets(int segment, const Triple& sp, int n) {
  const auto [i, j, k] = sp;
  switch (segment) {
    case 0: return {full(n, 0, i), third(n, j, k), full(n, k, n), scalar_at(n, i, k)};
    case 1: return {full(n, 0, i), third(n, i, j), full(n, k, n), scalar_at(n, i, k)};
    case 2: return {third(n, i, j), third(n, j, k), full(n, k, n), scalar_at(n, 0, k)};
    default: return {full(n, 0, i), third(n, i, j), third(n, j, k), scalar_at(n, i, n)};
  }
}

TEST(ClusterLists10To14Layout, OneEmptySegments) {
  // There are (n - 1)(n - 2)/2 splits of each one-empty pattern, 36 for n = 10. Two of the 36
  // entries in its first segment have a second empty cluster, which fits with (6, 6, 9) and (8, 8,
  // 9) being held by the no-empty list.
  const std::map<int, std::vector<int>> segments = {
      {10, {36, 36, 36, 36}}, {11, {44, 44, 44, 44}}, {12, {52, 52, 52, 52}}, {13, {64, 64, 64, 64}},
      {14, {80, 80, 76, 76}}};
  // Entries with a second empty cluster, by list position.
  const std::map<int, std::map<int, Triple>> two_empty = {
      {10, {{32, {0, 0, 9}}, {33, {9, 9, 10}}, {68, {0, 9, 9}}, {69, {9, 10, 10}}, {104, {0, 9, 10}}}},
      {11, {}},
      {12, {{48, {0, 0, 11}}, {49, {11, 11, 12}}, {100, {0, 11, 11}}, {101, {11, 12, 12}}, {152, {0, 11, 12}}}},
      {13, {}},
      {14, {{72, {0, 0, 13}}, {73, {13, 13, 14}}, {152, {0, 13, 13}}, {153, {13, 14, 14}}, {232, {0, 13, 14}}}}};
  const char* kShapes[4] = {"x0xx", "xx0x", "0xxx", "xxx0"};
  for (int n = 10; n <= 14; ++n) {
    SCOPED_TRACE(n);
    const PartitionTable t = partition_table(n, CF_LIST_1Z);
    ASSERT_EQ(t.record_length, 4);
    // Not reset between segments, so the final comparison with t.count shows that the segment
    // lengths cover the whole list.
    int e = 0;
    for (int s = 0; s < 4; ++s)
      for (int c = 0; c < segments.at(n)[s]; ++c, ++e) {
        // Stops the test before an entry beyond the end of the table is read.
        ASSERT_LT(e, t.count);
        const Triple sp = split_of(t, e);
        const auto listed = two_empty.at(n).find(e);
        if (listed != two_empty.at(n).end()) {
          EXPECT_EQ(sp, listed->second) << e;
        } else {
          EXPECT_EQ(pattern(n, sp), kShapes[s]) << e;
        }
        // Holds for entries with two empty clusters as well, because full() gives 0 for an empty
        // range.
        EXPECT_EQ(offsets_of(t, e), one_empty_offsets(s, sp, n)) << e;
      }
    EXPECT_EQ(e, t.count);
  }
  const PartitionTable t14 = partition_table(14, CF_LIST_1Z);
  EXPECT_EQ(split_of(t14, 0), Triple(1, 1, 2));
  EXPECT_EQ(split_of(t14, 80), Triple(1, 2, 2));
  EXPECT_EQ(offsets_of(t14, 0), (std::vector<int64_t>{48, 688, 1824, 5100}));
  // Splits (1, 1, 2) and (1, 2, 2) put the same points in different inner clusters. They read the
  // same sums, and only the segment an entry lies in tells the kernel which cluster is meant.
  EXPECT_EQ(offsets_of(t14, 80), offsets_of(t14, 0));
}

TEST(ClusterLists10To14Layout, NoEmptyPatternsByPosition) {
  struct Run {
    const char* pattern;
    int first, last;
  };
  // First and last positions are both included, and the runs of one list join without gaps up to
  // its count less one: 87 for the 88 entries of n = 10.
  const std::map<int, std::vector<Run>> runs = {
      {10, {{"x0xx", 0, 1}, {"xx0x", 2, 3}, {"xxxx", 4, 47}, {"0xxx", 48, 48}, {"xxxx", 49, 87}}},
      {11, {{"00xx", 0, 1}, {"0x0x", 2, 3}, {"0xx0", 4, 5}, {"x0x0", 6, 7}, {"x0xx", 8, 8}, {"xx0x", 9, 9},
            {"0xxx", 10, 10}, {"xxx0", 11, 11}, {"xxxx", 12, 131}}},
      {12, {{"00xx", 0, 1}, {"0x0x", 2, 3}, {"0xx0", 4, 5}, {"x0x0", 6, 7}, {"xx00", 8, 9}, {"x0xx", 10, 11},
            {"xx0x", 12, 13}, {"0xxx", 14, 15}, {"xxx0", 16, 17}, {"x0xx", 18, 19}, {"xx0x", 20, 21},
            {"0xxx", 22, 23}, {"xxxx", 24, 119}, {"x0xx", 120, 120}, {"xxxx", 121, 135}, {"xx0x", 136, 136},
            {"xxx0", 137, 137}, {"xxxx", 138, 191}}},
      {13, {{"x0xx", 0, 1}, {"xx0x", 2, 3}, {"0xxx", 4, 5}, {"xxx0", 6, 7}, {"xxxx", 8, 227}}},
      {14, {{"0xxx", 0, 1}, {"xxx0", 2, 3}, {"xxxx", 4, 195}, {"0xxx", 196, 196}, {"xxxx", 197, 291}}}};
  // What the one-empty segments leave to this list.
  const std::map<int, std::vector<Triple>> left = {
      {10, {{6, 6, 9}, {8, 8, 9}, {6, 9, 9}, {8, 9, 9}, {0, 8, 9}}},
      {11, {{9, 9, 10}, {9, 10, 10}, {0, 9, 10}, {9, 10, 11}}},
      {12, {{6, 6, 11}, {8, 8, 11}, {9, 9, 10}, {9, 9, 11}, {10, 10, 11}, {6, 11, 11}, {8, 11, 11},
            {9, 10, 10}, {9, 11, 11}, {10, 11, 11}, {0, 8, 11}, {0, 9, 10}, {0, 9, 11}, {0, 10, 11},
            {9, 10, 12}, {9, 11, 12}, {10, 11, 12}}},
      {13, {{9, 9, 12}, {11, 11, 12}, {9, 12, 12}, {11, 12, 12}, {0, 9, 12}, {0, 11, 12}, {9, 12, 13},
            {11, 12, 13}}},
      {14, {{0, 8, 13}, {0, 10, 13}, {0, 12, 13}, {10, 13, 14}, {12, 13, 14}}}};
  const int counts[5] = {88, 132, 192, 228, 292};
  for (int n = 10; n <= 14; ++n) {
    SCOPED_TRACE(n);
    const PartitionTable t = partition_table(n, CF_LIST_0Z);
    ASSERT_EQ(t.count, counts[n - 10]);
    ASSERT_EQ(t.record_length, 5);
    // Collects the splits so that membership can be checked whatever their position; repeated
    // entries count once.
    std::set<Triple> held;
    for (const Run& r : runs.at(n))
      for (int e = r.first; e <= r.last; ++e) {
        const Triple sp = split_of(t, e);
        held.insert(sp);
        EXPECT_EQ(pattern(n, sp), r.pattern) << e;
        const auto [i, j, k] = sp;
        // One formula serves all patterns here, since an empty cluster falls back to the zero
        // group.
        EXPECT_EQ(offsets_of(t, e), (std::vector<int64_t>{full(n, 0, i), third(n, i, j), third(n, j, k),
                                                          full(n, k, n), scalar_at(n, i, k)}))
            << e;
        // i = k would leave both inner clusters empty. Such splits have i = j = k and belong to
        // the equal-split kernels.
        EXPECT_NE(i, k) << "the cross term is never scalar 0";
      }
    for (const Triple& sp : left.at(n)) EXPECT_EQ(held.count(sp), 1u);
  }
  const PartitionTable t14 = partition_table(14, CF_LIST_0Z);
  EXPECT_EQ(split_of(t14, 290), Triple(10, 11, 13));
  EXPECT_EQ(split_of(t14, 291), Triple(10, 11, 13));
  // The last split is listed twice, so the two entries must agree in their offsets too.
  EXPECT_EQ(offsets_of(t14, 290), offsets_of(t14, 291));
  // Single entries of another pattern inside or next to long xxxx runs, where a shift by one
  // position would show.
  EXPECT_EQ(split_of(partition_table(10, CF_LIST_0Z), 48), Triple(0, 8, 9));
  EXPECT_EQ(split_of(partition_table(12, CF_LIST_0Z), 120), Triple(10, 10, 11));
  EXPECT_EQ(split_of(partition_table(12, CF_LIST_0Z), 136), Triple(10, 11, 11));
  EXPECT_EQ(split_of(partition_table(12, CF_LIST_0Z), 137), Triple(10, 11, 12));
  EXPECT_EQ(split_of(partition_table(14, CF_LIST_0Z), 196), Triple(0, 12, 13));
}

// ---- The driver's sequence of lists on one record. ----

using WholeSearch = void (*)(DxtEncDsp, float*, float*, uint8_t*);
// Indexed by n - 10.
constexpr WholeSearch kWholeSearch[5] = {gcf_10, gcf_11, gcf_12, gcf_13, gcf_14};

// Every list of N in the driver's order on one record: with the vector kernels in their slots
// (the two of 10 colours outside this family stay portable), bit for bit the model's chain; and
// the same error as the portable chain, whose split differs only where a pair tied.
TEST(ClusterLists10To14Neon, DriverSequenceOnOneRecord) {
  // Both sets start as the same copy, so they differ only in the slots filled on the next line.
  DxtEncDsp portable = cftest::portable_dsp(), vector = portable;
  put_cluster_kernels_10_14(vector);
  static const cftest::Style kStyles[4] = {cftest::Style::Uniform, cftest::Style::Close,
                                           cftest::Style::FewLevels, cftest::Style::Grey};
  cftest::Rng rng{1014};
  int blocks = 0, ties = 0, other_splits = 0, kept_by[5] = {};
  for (int n = 10; n <= 14; ++n) {
    SCOPED_TRACE(n);
    for (int trial = 0; trial < 160; ++trial) {
      cftest::Block b = cftest::make_block(rng, n, kStyles[trial % 4]);
      // The three records start out identical, unused bytes included, since they are later
      // compared as raw bytes.
      ClusterFitBest got{}, want{}, portable_state{};
      got.error = want.error = portable_state.error = FLT_MAX;
      got.ijk[2] = want.ijk[2] = portable_state.ijk[2] = 1;
      kWholeSearch[n - 10](vector, &b.q[0][0], got.start, got.ijk);
      kWholeSearch[n - 10](portable, &b.q[0][0], portable_state.start, portable_state.ijk);

      // The model gets its own range sums for the same block, made by the portable kernels, and
      // reads them by byte offset as the kernels do.
      ClusterFitRangeSums sums;
      cftest::fill_range_sums(portable, b, sums);
      const uint8_t* table = cftest::bytes_of(sums);
      bool tie = false;
      // The order is part of the result: a later candidate with an equal error does not replace an
      // earlier one, so swapping lists could change the final split.
      for (int kind : {int(cfvec::KIND_EQ), int(CF_LIST_2Z), int(CF_LIST_1Z), int(CF_LIST_0Z), int(CF_LIST_R)}) {
        // Equal splits have no partition table, so an empty one stands in and the count is tested
        // only for the other kinds.
        const PartitionTable t = kind == cfvec::KIND_EQ ? PartitionTable{} : partition_table(n, PartitionKind(kind));
        if (kind != cfvec::KIND_EQ && t.count == 0) continue;
        if (!cfvec::in_family(n, kind)) {
          cftest::SearchState s{};
          // The portable list has to continue from the model's record and hand its result back, or
          // the chain would break at the lists outside this family.
          std::memcpy(s.v, want.start, sizeof s.v);
          std::memcpy(s.ijk, want.ijk, 4);
          cftest::run_list(portable, n, kind, s, table);
          std::memcpy(want.start, s.v, sizeof s.v);
          std::memcpy(want.ijk, s.ijk, 4);
          continue;
        }
        const float before = want.error;
        const cfvec::Outcome o = cfvec::run_on_table(cfvec::layout(n, kind), want, table, t.offsets, t.triples);
        // Gathered over all lists of the block, since a tie in any of them can lead to another
        // split at the end.
        tie = tie || o.pair_tie;
        ASSERT_FALSE(o.nan);
        // A strictly lower error means that this list supplied a new best. A later list may still
        // replace it.
        if (want.error < before) ++kept_by[kind];
      }
      ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "trial " << trial;
      // Must hold for tied blocks too, because a tie leaves a choice between splits of equal
      // error.
      EXPECT_EQ(got.error, portable_state.error) << "trial " << trial;
      ++blocks;
      ties += tie ? 1 : 0;
      // Compares i, j and k only. A tie need not change the final split, so this count can be
      // lower than `ties`.
      other_splits += std::memcmp(got.ijk, portable_state.ijk, 3) != 0 ? 1 : 0;
      // Without a tie there is no choice to make, so the split must be the portable one.
      if (!tie) {
        EXPECT_EQ(std::memcmp(got.ijk, portable_state.ijk, 3), 0) << "trial " << trial;
      }
    }
  }
  // Each list but the short remainder lists lowers the error in some block, so its writes reach
  // the end of the chain.
  for (int kind : {int(cfvec::KIND_EQ), int(CF_LIST_2Z), int(CF_LIST_1Z), int(CF_LIST_0Z)})
    EXPECT_GT(kept_by[kind], 0) << "kind " << kind;
  // The remainder lists' count is printed and not required, as they hold just one or two splits
  // and may win in no block.
  std::printf("%d blocks, %d with a tied pair, %d ending in another split than the portable kernels, %d won by a "
              "remainder list\n",
              blocks, ties, other_splits, kept_by[CF_LIST_R]);
}

}  // namespace
