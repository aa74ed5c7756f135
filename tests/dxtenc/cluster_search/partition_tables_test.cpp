// The generated candidate lists and their records against the rules: every split once, the
// counts, sections, offsets that decode back to each triple's clusters, and the listed rows.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cluster_test_util.h"

namespace {

using cftest::LIST_EQ;
using cftest::Split;
using Triple = std::tuple<int, int, int>;

// Turns a split into a tuple so that it can be a std::map key and be compared as a whole.
Triple as_tuple(const Split& s) { return {s.i, s.j, s.k}; }

// "i j k" entries separated by commas, a place "a-b" running from a to b together with every
// other place of the same range.
std::vector<Triple> expand(const std::string& text) {
  // Ranges in one entry run in step and are not crossed: "0 13-14 13-14" gives (0, 13, 13) and (0,
  // 14, 14), not four triples. Ranges within one entry must therefore have the same ends. The
  // result keeps the text's order, which the list comparisons depend on.
  std::vector<Triple> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(pos, end - pos);
    pos = end + 1;
    int lo[3], hi[3], place = 0;
    size_t at = 0;
    while (place < 3) {
      while (entry[at] == ' ') ++at;
      size_t used = 0;
      // stoi stops at a dash or a space and reports the characters it used, so "13-14" gives 13
      // here and leaves at on the dash.
      lo[place] = hi[place] = std::stoi(entry.substr(at), &used);
      at += used;
      if (at < entry.size() && entry[at] == '-') {
        hi[place] = std::stoi(entry.substr(at + 1), &used);
        at += used + 1;
      }
      ++place;
    }
    // An entry without a range leaves from and to at 0, so the loop runs once and emits the plain
    // triple.
    int from = 0, to = 0;
    for (int p = 0; p < 3; ++p)
      if (lo[p] != hi[p]) from = lo[p], to = hi[p];
    for (int v = from; v <= to; ++v)
      out.emplace_back(lo[0] != hi[0] ? v : lo[0], lo[1] != hi[1] ? v : lo[1], lo[2] != hi[2] ? v : lo[2]);
  }
  return out;
}

std::vector<Triple> list_of(int n, int kind) {
  std::vector<Triple> v;
  for (const Split& s : cftest::list_splits(n, kind)) v.push_back(as_tuple(s));
  return v;
}

// Bit c is set when cluster c holds colours, the clusters being [0, i), [i, j), [j, k) and [k, n).
// The patterns are written with cluster 0 on the left: (0, 0, 1) of 16 colours fills clusters 2
// and 3, giving 0xC, or 00xx.
unsigned mask_of(int n, const Triple& t) {
  const auto [i, j, k] = t;
  return (i > 0 ? 1u : 0u) | (j > i ? 2u : 0u) | (k > j ? 4u : 0u) | (n > k ? 8u : 0u);
}

// Listed in the order in which the 2z list holds its five sections, so record r belongs to entry r
// / per.
constexpr unsigned kTwoEmpty[5] = {0xC, 0xA, 0x6, 0x5, 0x3};  // 00xx 0x0x 0xx0 x0x0 xx00
constexpr unsigned kOneEmpty[4] = {0xD, 0xB, 0xE, 0x7};       // x0xx xx0x 0xxx xxx0

// The one-empty section a record belongs to: its own pattern, or for a fill (a two-empty split
// with t = N - 1) the section it completes.
int one_empty_section(int n, const Triple& t) {
  const unsigned m = mask_of(n, t);
  for (int s = 0; s < 4; ++s)
    if (m == kOneEmpty[s]) return s;
  // A fill leaves two clusters empty and is filed under one of them. For 16 colours (0, 0, 15) is
  // 0xC and (15, 15, 16) is 0x5; both have cluster 1 empty and so join x0xx. The pattern 0xx0
  // would suit two sections and counts towards 0xxx.
  if (m == 0xC || m == 0x5) return 0;
  if (m == 0xA || m == 0x3) return 1;
  if (m == 0x6) return 2;
  return -1;
}

// Ranges of the layout in their defining order: groups numbered from 1, skipping [0, N).
struct Layout {
  // Number 0 is left to the empty range in both maps. The whole range has no group, as no split
  // puts every colour in one cluster, but it keeps a scalar because [i, k) can span all colours.
  // From [0, N) on, the two numberings therefore differ by one.
  std::map<int, std::pair<int, int>> group_range;   // group -> [a, b)
  std::map<int, std::pair<int, int>> scalar_range;  // scalar index -> [a, b)
  explicit Layout(int n) {
    // With 3 colours the groups are 1 [0, 1), 2 [0, 2), 3 [1, 2), 4 [1, 3) and 5 [2, 3), while [0,
    // 3) takes scalar 3 and moves [1, 2) to scalar 4.
    int g = 1, s = 1;
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b <= n; ++b) {
        if (!(a == 0 && b == n)) group_range[g++] = {a, b};
        scalar_range[s++] = {a, b};
      }
  }
};

// The range and row an offset names, or [x, x) for the empty group.
std::tuple<int, int, int> decode_row(const Layout& l, int64_t offset) {
  // A group is 48 bytes in rows of 16. Offset 64 is group 1, row 1; at() throws on a group number
  // outside the layout, so a stray offset fails the test.
  const int g = static_cast<int>(offset / 48), row = static_cast<int>(offset % 48) / 16;
  if (g == 0) return {0, 0, row};
  const auto r = l.group_range.at(g);
  return {r.first, r.second, row};
}

struct Cluster {
  int first, last, row;
};
// An empty cluster has no position of its own, so the empty group matches it wherever it lies, but
// the row must still be right.
bool names(const std::tuple<int, int, int>& decoded, const Cluster& c) {
  const auto [a, b, row] = decoded;
  if (row != c.row) return false;
  return c.first == c.last ? a == b : (a == c.first && b == c.last);
}

// Indexed directly by colour count, hence the two blank rows. A row adds up to the number of
// splits plus repeats: 5 colours give 4 + 20 + 16 + 12 = 52, and 6 colours give 81 for 80 splits.
const int kCounts[17][5] = {
    // eq, 2z, 1z, 0z, r
    {}, {},
    {0, 0, 0, 4, 2},   {2, 0, 0, 12, 2},   {3, 0, 0, 28, 0},    {4, 20, 16, 12, 0},
    {5, 20, 40, 16, 0}, {6, 20, 48, 40, 2}, {7, 20, 76, 56, 2},  {8, 40, 112, 56, 0},
    {9, 40, 144, 88, 1}, {10, 40, 176, 132, 2}, {11, 40, 208, 192, 0}, {12, 60, 256, 228, 0},
    {13, 60, 312, 292, 0}, {14, 60, 352, 384, 2}, {15, 60, 412, 476, 2},
};

TEST(PartitionLists, EverySplitOnceWithTheStatedCountsAndRepeats) {
  for (int n = 2; n <= 16; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(int(list_of(n, LIST_EQ).size()), kCounts[n][0]);
    for (int kind = 0; kind < 4; ++kind) {
      const PartitionTable t = partition_table(n, static_cast<PartitionKind>(kind));
      EXPECT_EQ(t.count, kCounts[n][kind + 1]) << "kind " << kind;
      // A record holds one offset for each cluster its section names (two, three or four) and one
      // for the cross term; 16 colours add the offset of the factor.
      EXPECT_EQ(t.record_length, (kind == 0 ? 3 : kind == 1 ? 4 : 5) + (n == 16 ? 1 : 0));
      if (kind < 3) {
        EXPECT_EQ(t.count % 4, 0) << "whole groups of four";
      }
    }
    std::map<Triple, int> seen;
    for (int kind : {int(LIST_EQ), 0, 1, 2, 3})
      for (const Triple& t : list_of(n, kind)) ++seen[t];
    const std::vector<Split> all = cftest::every_split(n);
    // There are (n + 3)(n + 2)(n + 1) / 6 triples with 0 <= i <= j <= k <= n, and four of them put
    // everything in one cluster. For 2 colours that is 10 - 4 = 6.
    EXPECT_EQ(all.size(), size_t((n + 3) * (n + 2) * (n + 1) / 6 - 4));
    for (const Split& s : all) {
      const bool repeated = (n == 6 && as_tuple(s) == Triple{2, 3, 5}) || (n == 14 && as_tuple(s) == Triple{10, 11, 13});
      EXPECT_EQ(seen[as_tuple(s)], repeated ? 2 : 1) << s.i << " " << s.j << " " << s.k;
    }
    // The lookups above insert a missing split with count 0, where the count check reports it, so
    // a larger map here means the lists hold a triple that every_split does not.
    EXPECT_EQ(seen.size(), all.size()) << "no split outside the range, no one-cluster split";
  }
  // The repeat closes the last group of the 0z list.
  for (const auto& [n, t] : {std::pair<int, Triple>{6, {2, 3, 5}}, {14, {10, 11, 13}}}) {
    // Both lists are one split short of a multiple of four, so the last split is entered twice: 15
    // different splits make 16 records for 6 colours.
    const std::vector<Triple> z0 = list_of(n, 2);
    EXPECT_EQ(z0[z0.size() - 1], t);
    EXPECT_EQ(z0[z0.size() - 2], t);
  }
}

TEST(PartitionLists, SectionsHoldTheirPatterns) {
  // Below 5 colours the 2z list is empty and there is no section to check.
  for (int n = 5; n <= 16; ++n) {
    SCOPED_TRACE(n);
    const std::vector<Triple> z2 = list_of(n, 0);
    const size_t per = z2.size() / 5;
    // A two-empty pattern has n - 1 splits, and the 2z list takes whole groups of four of them: 12
    // of 15 for 16 colours. The others go to later lists, such as (0, 0, 13) to 0z and (0, 0, 15)
    // to 1z as a fill.
    EXPECT_EQ(per, size_t(4 * ((n - 1) / 4)));
    for (size_t r = 0; r < z2.size(); ++r) EXPECT_EQ(mask_of(n, z2[r]), kTwoEmpty[r / per]) << r;

    const std::vector<Triple> z1 = list_of(n, 1);
    int section = 0, in_section = 0;
    for (const Triple& t : z1) {
      const int s = one_empty_section(n, t);
      // The section number may stay or rise but not fall; this also stops on the -1 of a split
      // that fits no section.
      ASSERT_GE(s, section) << "sections in the order x0xx, xx0x, 0xxx, xxx0";
      if (s != section) {
        EXPECT_EQ(in_section % 4, 0);
        section = s;
        in_section = 0;
      }
      ++in_section;
      if (mask_of(n, t) != kOneEmpty[s]) {
        EXPECT_TRUE((n - 1) % 4 == 1 || (n - 1) % 4 == 3) << "fills only where N - 1 is odd";
        EXPECT_TRUE(std::get<0>(t) == n - 1 || std::get<1>(t) == n - 1 || std::get<2>(t) == n - 1);
      }
    }
    // The loop checks a section when the next one begins, so the last one is checked here.
    EXPECT_EQ(in_section % 4, 0);
  }
}

TEST(PartitionRecords, EveryOffsetNamesTheClustersOfItsTriple) {
  for (int n = 2; n <= 16; ++n) {
    SCOPED_TRACE(n);
    const Layout layout(n);
    for (int kind = 0; kind < 4; ++kind) {
      const PartitionTable t = partition_table(n, static_cast<PartitionKind>(kind));
      const std::vector<Triple> triples = list_of(n, kind);
      const int per = kind == 0 ? t.count / 5 : 0;
      for (int r = 0; r < t.count; ++r) {
        const auto [i, j, k] = triples[r];
        const Cluster clusters[4] = {{0, i, 0}, {i, j, 1}, {j, k, 1}, {k, n, 0}};
        // The section's pattern, not the split's own, decides which clusters have an offset. The
        // fill (0, 0, 15) sits in x0xx, so its record still names cluster 0, through the empty
        // group.
        const unsigned named = kind == 0 ? kTwoEmpty[r / per] : kind == 1 ? kOneEmpty[one_empty_section(n, triples[r])] : 0xFu;
        const int64_t* rec = t.offsets + int64_t(r) * t.record_length;
        int e = 0;
        for (int c = 0; c < 4; ++c) {
          if (!(named & (1u << c))) continue;
          EXPECT_TRUE(names(decode_row(layout, rec[e]), clusters[c]))
              << "kind " << kind << " record " << r << " cluster " << c << " offset " << rec[e];
          ++e;
        }
        // The scalars are 4-byte floats placed after the groups. With 5 colours there are 15
        // groups, so they begin at byte 720 and offset 724 is scalar 1, the range [0, 1).
        const int64_t scalar = (rec[e++] - 48 * int64_t(cf_group_count(n))) / 4;
        if (n == 16) {
          // With 16 colours the scalar depends on the length of the middle range alone: (0, 0, 13)
          // has offset 6580, and (6580 - 6528) / 4 = 13.
          EXPECT_EQ(scalar, k - i);
          const int s0 = i, s1 = j - i, s2 = k - j, s3 = 16 - k;
          // This is nine times the determinant of the least-squares fit with cluster weights 1,
          // 2/3, 1/3 and 0, which makes it an integer. For (0, 0, 1) the sizes are 0, 0, 1 and 15,
          // d is 15 and the factor is 0.6.
          const int d = 9 * s0 * s3 + s0 * (s1 + 4 * s2) + s3 * (4 * s1 + s2) + s1 * s2;
          ASSERT_EQ(rec[e] % 4, 0);
          ASSERT_LT(rec[e] / 4, CF_FACTOR_AB16_ENTRIES - 1) << "the last entry is named by no record";
          EXPECT_EQ(factor_ab16[rec[e] / 4], 9.0f / float(d));
          ++e;
        } else if (i == k) {
          // Clusters 1 and 2 are both empty, so the cross term reads the scalar kept for the empty
          // range.
          EXPECT_EQ(scalar, 0);
        } else {
          EXPECT_EQ(layout.scalar_range.at(int(scalar)), std::make_pair(i, k));
        }
        EXPECT_EQ(e, t.record_length);
      }
    }
    // 2 colours have no equal-split list, and the offsets for 16 colours come from a table of
    // their own that the factor test checks.
    if (n < 3 || n == 16) continue;
    for (int i = 1; i < n; ++i) {
      EXPECT_TRUE(names(decode_row(layout, cf_equal_split_offset(n, i, 0)), {0, i, 0}));
      EXPECT_TRUE(names(decode_row(layout, cf_equal_split_offset(n, i, 1)), {i, n, 0}));
    }
  }
  // The layout helpers number groups and scalars as the defining order does.
  for (int n = 2; n <= 15; ++n) {
    const Layout layout(n);
    for (const auto& [g, r] : layout.group_range) EXPECT_EQ(cf_range_group(n, r.first, r.second), g);
    // The added one is the empty range's entry: 3 colours have 5 numbered groups and a group count
    // of 6.
    EXPECT_EQ(int(layout.group_range.size()) + 1, cf_group_count(n));
    EXPECT_EQ(int(layout.scalar_range.size()) + 1, cf_scalar_count(n));
  }
}

TEST(PartitionLists, ListedListsAreReproduced) {
  const std::string z16 =
      "0 0 13-14, 0 13-14 13-14, 0 13-14 16, 13-14 13-14 16, 13-14 16 16, 13 13 14-15, "
      "13 14-15 14-15, 0 13 14-15, 13 14-15 16, 10 15 16, 12 15 16";
  std::vector<Triple> z0_16 = expand(z16);
  // For each (i, j) this takes k in whole groups of four from j + 1 up. With j = 4 the bound is 4
  // * (11 / 4) + 4 = 12, so k runs from 5 to 12 and 13 to 15 are left for the pairs and singles
  // below.
  for (int i = 1; i <= 10; ++i)
    for (int j = i + 1; j <= 11; ++j)
      for (int k = j + 1; k <= 4 * ((15 - j) / 4) + j; ++k) z0_16.emplace_back(i, j, k);
  for (const Triple& t : expand("1-8 10 15, 1-8 12 15, 14 14 15, 1-11 14 15, 1-4 6 15, 1-4 8 15, 14 15 15-16"))
    z0_16.push_back(t);
  for (int i = 1; i <= 12; ++i)
    for (int j : {4, 5, 8, 9, 12, 13})
      if (j > i) {
        // The pair starts where the groups of four ended: k = 13 and 14 for j = 4, 8 and 12, which
        // leaves 15 to the singles, and k = 14 and 15 for j = 5, 9 and 13.
        const int b = (j == 4 || j == 8 || j == 12) ? 13 : 14;
        z0_16.emplace_back(i, j, b);
        z0_16.emplace_back(i, j, b + 1);
      }
  for (const Triple& t : expand("9-10 12 15, 12-13 14 15, 1-2 4 15, 5-6 8 15, 9 10 15, 11 12 15, 1 2 15, 3 4 15"))
    z0_16.push_back(t);

  // The one-empty sections of 16 colours share their (a, b) order, read through each pattern.
  const std::string ab16 =
      "1 1 2-13, 2 2 3-14, 3 3 4-15, 4 4 5-12, 5 5 6-13, 6 6 7-14, 7 7 8-15, 8 8 9-12, 9 9 10-13, "
      "10 10 11-14, 11 11 12-15, 1 1 14-15, 4 4 13-14, 5 5 14-15, 8 8 13-14, 9 9 14-15, 12 12 13-14";
  std::vector<Triple> z1_16;
  const std::vector<Triple> rows = expand(ab16);
  // The row (1, 1, 2) stands for a = 1, b = 2 and becomes (1, 1, 2), (1, 2, 2), (0, 1, 2) and (1,
  // 2, 16) in the four sections. The eight or four triples after each run close that section.
  for (const Triple& t : rows) z1_16.emplace_back(std::get<0>(t), std::get<0>(t), std::get<2>(t));
  for (const Triple& t : expand("0 0 15, 15 15 16, 2 2 15, 4 4 15, 6 6 15, 8 8 15, 10 10 15, 12 12 15")) z1_16.push_back(t);
  for (const Triple& t : rows) z1_16.emplace_back(std::get<0>(t), std::get<2>(t), std::get<2>(t));
  for (const Triple& t : expand("0 15 15, 15 16 16, 2 15 15, 4 15 15, 6 15 15, 8 15 15, 10 15 15, 12 15 15")) z1_16.push_back(t);
  for (const Triple& t : rows) z1_16.emplace_back(0, std::get<0>(t), std::get<2>(t));
  for (const Triple& t : expand("0 15 16, 0 2 15, 0 4 15, 0 6 15, 0 8 15, 0 10 15, 0 12 15, 0 14 15")) z1_16.push_back(t);
  for (const Triple& t : rows) z1_16.emplace_back(std::get<0>(t), std::get<2>(t), 16);
  for (const Triple& t : expand("2 15 16, 4 15 16, 6 15 16, 8 15 16")) z1_16.push_back(t);

  struct Listed {
    int n, kind;
    std::vector<Triple> triples;
  } listed[] = {
      {2, 2, expand("0 0 1, 1 1 2, 0 1 1, 1 2 2")},
      {2, 3, expand("0 1 2, 1 1 1")},
      {3, LIST_EQ, expand("1 1 1, 2 2 2")},
      {3, 2, expand("0 0 1, 0 0 2, 0 1 1, 0 2 2, 0 1 3, 0 2 3, 1 1 3, 2 2 3, 1 1 2, 1 2 2, 0 1 2, 1 2 3")},
      {3, 3, expand("1 3 3, 2 3 3")},
      {4, LIST_EQ, expand("1 1 1, 2 2 2, 3 3 3")},
      {4, 2, expand("0 0 1, 0 0 2, 0 1 1, 0 2 2, 0 1 4, 0 2 4, 1 1 4, 2 2 4, 1 4 4, 2 4 4, 1 1 2, "
                    "1 1 3, 1 2 2, 1 3 3, 0 1 2, 0 1 3, 1 2 4, 1 3 4, 0 0 3, 3 3 4, 0 3 3, 3 4 4, "
                    "0 3 4, 0 2 3, 2 2 3, 1 2 3, 2 3 3, 2 3 4")},
      {5, 0, expand("0 0 1-4, 0 1-4 1-4, 0 1-4 5, 1-4 1-4 5, 1-4 5 5")},
      {5, 1, expand("1 1 2, 1 1 3, 2 2 3, 2 2 4, 1 2 2, 1 3 3, 2 3 3, 2 4 4, 0 1 2, 0 1 3, 0 2 3, "
                    "0 2 4, 1 2 5, 1 3 5, 2 3 5, 2 4 5")},
      {5, 2, expand("1 1 4, 3 3 4, 1 4 4, 3 4 4, 0 1 4, 0 3 4, 1 4 5, 3 4 5, 1 3 4, 2 3 4, 1 2 3, 1 2 4")},
      {9, 2, expand("1 2 3-6, 1 3 4-7, 1 4 5-8, 2 3 4-7, 2 4 5-8, 3 4 5-8, 1-4 5 8, 1-4 7 8, "
                    "1 2 7-8, 1 5 6-7, 1 6 7-8, 2 5 6-7, 2 6 7-8, 3 5 6-7, 3 6 7-8, 4 5 6-7, "
                    "4 6 7-8, 5 6 7-8, 1 3 8, 2 3 8, 5 7 8, 6 7 8")},
      {16, LIST_EQ, expand("1 1 1, 15 15 15, 2-14 2-14 2-14")},
      {16, 0, expand("0 0 1-12, 0 1-12 1-12, 0 1-12 16, 1-12 1-12 16, 1-12 16 16")},
      {16, 1, z1_16},
      {16, 2, z0_16},
      {16, 3, expand("5 6 15, 7 8 15")},
  };
  // Comparing whole vectors checks the order as well as the contents.
  for (const Listed& l : listed) EXPECT_EQ(list_of(l.n, l.kind), l.triples) << "N " << l.n << " kind " << l.kind;

  // Stretches of longer lists.
  const std::vector<Triple> z1_9 = list_of(9, 1);
  EXPECT_EQ(std::vector<Triple>(z1_9.begin(), z1_9.begin() + 28),
            expand("1 1 2-5, 2 2 3-6, 3 3 4-7, 4 4 5-8, 1 1 6-7, 2 2 7-8, 5 5 6-7, 6 6 7-8, "
                   "1 1 8, 3 3 8, 5 5 8, 7 7 8"));
  const std::vector<Triple> z1_8 = list_of(8, 1);
  // Records 16 to 19 form one group of four that mixes the two fills of x0xx with two splits of
  // that pattern.
  EXPECT_EQ(std::vector<Triple>(z1_8.begin() + 16, z1_8.begin() + 20), expand("0 0 7, 7 7 8, 2 2 7, 4 4 7"));
  EXPECT_EQ(list_of(11, 3), expand("9 11 11, 10 11 11"));
}

TEST(PartitionRecords, ListedRecords) {
  auto record = [](int n, int kind, int r) {
    const PartitionTable t = partition_table(n, static_cast<PartitionKind>(kind));
    return std::vector<int64_t>(t.offsets + r * t.record_length, t.offsets + (r + 1) * t.record_length);
  };
  using V = std::vector<int64_t>;
  EXPECT_EQ(record(2, 2, 0), (V{0, 16, 64, 96, 148}));
  EXPECT_EQ(record(5, 0, 0), (V{64, 384, 724}));
  // This is the split (1, 1, 2): 48 is [0, 1) in row 0, 256 is group 5, [1, 2), in row 1, and 528
  // is group 11, [2, 5), in row 0. The last, 744, is 720 + 4 * 6, the scalar of [1, 2).
  EXPECT_EQ(record(5, 1, 0), (V{48, 256, 528, 744}));
  EXPECT_EQ(cf_equal_split_offset(3, 1, 0), 48);
  EXPECT_EQ(cf_equal_split_offset(3, 1, 1), 192);
  EXPECT_EQ(cf_equal_split_offset(3, 2, 0), 96);
  EXPECT_EQ(cf_equal_split_offset(3, 2, 1), 240);
  // 16 colours: the factor entry is ours to place; its value is what the record must give.
  struct Row16 {
    int kind, r;
    V offsets;
    float factor;
  } rows16[] = {
      {0, 0, {64, 1440, 6532}, 9.0f / 15.0f},
      {1, 0, {48, 784, 2112, 6532}, 9.0f / 144.0f},
      {2, 0, {0, 16, 640, 6336, 6580}, 9.0f / 39.0f},
      {3, 0, {240, 3376, 4288, 6480, 6568}, 9.0f / 252.0f},
      {3, 1, {336, 4384, 5104, 6480, 6560}, 9.0f / 284.0f},
  };
  for (const Row16& row : rows16) {
    V rec = record(16, row.kind, row.r);
    // The factor offset is the last of the record; it is taken off so that the rest can be
    // compared exactly, and it counts bytes, hence the division by 4.
    const int64_t factor = rec.back();
    rec.pop_back();
    EXPECT_EQ(rec, row.offsets) << "kind " << row.kind;
    EXPECT_EQ(factor_ab16[factor / 4], row.factor) << "kind " << row.kind;
  }
  EXPECT_EQ(record(16, 0, 0).back(), 0) << "(0, 0, 1) has the first entry";
}

TEST(FactorTables, EachFactorIsTheNearestFloat) {
  EXPECT_EQ(factor_ab16[0], 0.6f);
  EXPECT_EQ(factor_ab16.back(), 0.0f);
  std::set<float> distinct;
  // The last entry is zero and is left out, since the check divides by the factor.
  for (int e = 0; e + 1 < CF_FACTOR_AB16_ENTRIES; ++e) {
    const float f = factor_ab16[e];
    ASSERT_GT(f, 0.0f);
    distinct.insert(f);
    // Rounding 9 / f recovers the integer the entry was made from; f is then the nearest float if
    // neither neighbouring float lies closer to the exact quotient.
    const double d = std::round(9.0 / f);  // D is an integer
    const double exact = 9.0 / d;
    EXPECT_LE(std::fabs(f - exact), std::fabs(std::nextafter(f, 1.0f) - exact)) << e;
    EXPECT_LE(std::fabs(f - exact), std::fabs(std::nextafter(f, 0.0f) - exact)) << e;
  }
  EXPECT_EQ(distinct.size(), 112u);
  // Listed factors, found through the records of their splits.
  const PartitionTable z2 = partition_table(16, CF_LIST_2Z);
  auto factor_of = [&](int i, int j, int k) {
    for (int r = 0; r < z2.count; ++r)
      if (z2.triples[3 * r] == i && z2.triples[3 * r + 1] == j && z2.triples[3 * r + 2] == k)
        return factor_ab16[z2.offsets[4 * r + 3] / 4];
    // No factor is negative, so a split missing from the list fails the comparison.
    return -1.0f;
  };
  EXPECT_EQ(factor_of(0, 0, 1), 0.6f);
  EXPECT_EQ(factor_of(0, 0, 8), 0.140625f);
  EXPECT_EQ(factor_of(0, 1, 1), 0.15f);
  EXPECT_EQ(factor_of(0, 0, 2), float(9.0 / 28.0));

  for (int i = 1; i <= 15; ++i) {
    // The tables hold two entries for each i, first for the i colours of [0, i), then for the 16 -
    // i colours of [i, 16). Group i is [0, i), so its offset is simply 48 * i.
    const int p = 2 * (i - 1);
    EXPECT_EQ(factor_a_b_ijk_equal[p], float(1.0 / i)) << i;
    EXPECT_EQ(factor_a_b_ijk_equal[p + 1], float(1.0 / (16 - i))) << i;
    EXPECT_EQ(alpha2_beta2_ijk_equal[p], float(i));
    EXPECT_EQ(alpha2_beta2_ijk_equal[p + 1], float(16 - i));
    EXPECT_EQ(indices_part0_3_ijk_equal[p], 48 * i);
    EXPECT_EQ(indices_part0_3_ijk_equal[p + 1], 48 * cf_range_group(16, i, 16));
  }
}

TEST(PartitionTables, NamedTablesAreTheListTables) {
  // These compare addresses, so a named table must be the very array the lookup returns, not an
  // equal copy.
  EXPECT_EQ(indices_pc_7_1z, partition_table(7, CF_LIST_1Z).offsets);
  EXPECT_EQ(val_it_7_1z, partition_table(7, CF_LIST_1Z).triples);
  EXPECT_EQ(indices_pc_2_0z, partition_table(2, CF_LIST_0Z).offsets);
  EXPECT_EQ(val_it_10_r, partition_table(10, CF_LIST_R).triples);
  EXPECT_EQ(indices_pc_16_0z, partition_table(16, CF_LIST_0Z).offsets);
  EXPECT_EQ(val_it_16_r, partition_table(16, CF_LIST_R).triples);
  EXPECT_EQ(partition_table(4, CF_LIST_2Z).count, 0);
  EXPECT_EQ(partition_table(9, CF_LIST_R).count, 0);
  // A colour count beyond 16 gives an empty table, just as an empty list does.
  EXPECT_EQ(partition_table(17, CF_LIST_0Z).count, 0);
}

}  // namespace
