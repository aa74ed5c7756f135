// The candidate splits of the cluster fit, per colour count and list kind, generated at compile
// time from their rules: the order of each list decides which split wins a tie.
#pragma once

#include <cstdint>

// A split (i, j, k) of N ordered colours into [0, i), [i, j), [j, k), [k, N).
struct PartitionTriple {
  uint8_t i, j, k;
};

// Cluster masks: bit c set when cluster c is not empty.
enum : unsigned { CF_C0 = 1, CF_C1 = 2, CF_C2 = 4, CF_C3 = 8 };
// Sections of the list with two empty clusters, in list order: 00xx, 0x0x, 0xx0, x0x0, xx00.
constexpr unsigned cf_two_empty_sections[5] = {CF_C2 | CF_C3, CF_C1 | CF_C3, CF_C1 | CF_C2,
                                               CF_C0 | CF_C2, CF_C0 | CF_C1};
// Sections of the list with one empty cluster: x0xx, xx0x, 0xxx, xxx0.
constexpr unsigned cf_one_empty_sections[4] = {CF_C0 | CF_C2 | CF_C3, CF_C0 | CF_C1 | CF_C3,
                                               CF_C1 | CF_C2 | CF_C3, CF_C0 | CF_C1 | CF_C2};

constexpr unsigned cf_split_mask(int n, int i, int j, int k) {
  return (i > 0 ? CF_C0 : 0u) | (j > i ? CF_C1 : 0u) | (k > j ? CF_C2 : 0u) | (n > k ? CF_C3 : 0u);
}

enum : int { CF_LIST_CAPACITY = 476 };  // the longest list: 16 colours, no empty cluster

struct PartitionTripleList {
  PartitionTriple v[CF_LIST_CAPACITY] = {};
  int n = 0;
  constexpr void push(int i, int j, int k) {
    if (n == CF_LIST_CAPACITY) throw "partition list overflow";
    v[n] = {static_cast<uint8_t>(i), static_cast<uint8_t>(j), static_cast<uint8_t>(k)};
    ++n;
  }
  constexpr void push(PartitionTriple t) { push(t.i, t.j, t.k); }
};

// The lists of one colour count, each in evaluation order.
struct PartitionLists {
  PartitionTripleList eq, two_empty, one_empty, no_empty, rest;
  int two_empty_section = 0;       // candidates in each of the five sections
  int one_empty_section[4] = {};  // candidates in each of the four sections
  // Each one-empty section's runs of four, pairs and single-group, in list order.
  int one_empty_part[4][3] = {};
  // The no-empty list's opening, runs along k, runs along i, row pairs and singles (whole
  // groups, a completed one included), in list order.
  int no_empty_part[5] = {};
};

namespace partition_rules {

// Triples written as "i j k" with a place "a-b" running from a to b; places with the same range
// run together ("0 5-6 5-6" is 0 5 5, 0 6 6). Entries are separated by commas.
constexpr void append_triples(PartitionTripleList& out, const char* s) {
  int lo[3] = {}, hi[3] = {}, place = 0;
  while (*s != '\0') {
    if (*s == ' ' || *s == ',') {
      ++s;
      continue;
    }
    if (*s < '0' || *s > '9') throw "bad triple notation";
    int v = 0;
    while (*s >= '0' && *s <= '9') v = 10 * v + (*s++ - '0');
    lo[place] = hi[place] = v;
    if (*s == '-') {
      ++s;
      if (*s < '0' || *s > '9') throw "bad triple range";
      int w = 0;
      while (*s >= '0' && *s <= '9') w = 10 * w + (*s++ - '0');
      hi[place] = w;
    }
    if (++place < 3) continue;
    place = 0;
    int from = 0, to = 0;
    bool ranged = false;
    for (int p = 0; p < 3; ++p) {
      if (lo[p] == hi[p]) continue;
      if (ranged && (lo[p] != from || hi[p] != to)) throw "two different ranges in one triple";
      ranged = true;
      from = lo[p];
      to = hi[p];
    }
    for (int x = from; x <= to; ++x) {
      int t[3] = {};
      for (int p = 0; p < 3; ++p) t[p] = lo[p] == hi[p] ? lo[p] : x;
      out.push(t[0], t[1], t[2]);
    }
  }
  if (place != 0) throw "incomplete triple";
}

// Where the candidates that the two- and one-empty lists pass on are placed in the list with no
// empty cluster (beyond what its own rules place there).
struct LeftoverPlacement {
  bool whole;               // 2 to 4 colours: the lists below are the whole 0z and r lists
  const char* opening;      // head of the 0z list
  PartitionTriple column_head;
  int head_column;          // the column that column_head leads (0: none)
  const char* pair_head;    // leading pair of the row pairs
  const char* extra_pair;   // placed in the singles ahead of a moved row pair
  const char* rest_tail;    // appended to the r list
};

constexpr LeftoverPlacement kPlacement[17] = {
    {}, {},
    {true, "0 0 1, 1 1 2, 0 1 1, 1 2 2", {}, 0, "", "", "0 1 2, 1 1 1"},
    {true,
     "0 0 1, 0 0 2, 0 1 1, 0 2 2, 0 1 3, 0 2 3, 1 1 3, 2 2 3, 1 1 2, 1 2 2, 0 1 2, 1 2 3", {}, 0,
     "", "", "1 3 3, 2 3 3"},
    {true,
     "0 0 1, 0 0 2, 0 1 1, 0 2 2, 0 1 4, 0 2 4, 1 1 4, 2 2 4, 1 4 4, 2 4 4, 1 1 2, 1 1 3, "
     "1 2 2, 1 3 3, 0 1 2, 0 1 3, 1 2 4, 1 3 4, 0 0 3, 3 3 4, 0 3 3, 3 4 4, 0 3 4, 0 2 3, "
     "2 2 3, 1 2 3, 2 3 3, 2 3 4",
     {}, 0, "", "", ""},
    {false, "1 1 4, 3 3 4, 1 4 4, 3 4 4, 0 1 4, 0 3 4, 1 4 5, 3 4 5", {}, 0, "", "", ""},
    {false, "0 5 6, 0 2 5, 2 5 6, 4 5 6", {0, 4, 5}, 4, "", "", ""},
    {false,
     "0 0 5-6, 0 5-6 5-6, 0 5-6 7, 5-6 5-6 7, 5-6 7 7, 1 1 6, 3 3 6, 1 6 6, 3 6 6, 0 1 6, "
     "0 3 6, 5 5 6, 5 6 6, 0 5 6, 5 6 7",
     {}, 0, "", "1 6 7, 3 6 7", ""},
    {false,
     "0 0 5-6, 0 5-6 5-6, 0 5-6 8, 5-6 5-6 8, 5-6 8 8, 5 5 6-7, 5 6-7 6-7, 0 5 6-7, 5 6-7 8, "
     "2 7 8, 4 7 8",
     {6, 6, 7}, 6, "6 7 7, 6 7 8", "", ""},
    {false, "", {}, 0, "", "", ""},
    {false, "6 6 9, 8 8 9, 6 9 9, 8 9 9", {0, 8, 9}, 8, "", "", ""},
    {false,
     "0 0 9-10, 0 9-10 9-10, 0 9-10 11, 9-10 9-10 11, 9 9 10, 9 10 10, 0 9 10, 9 10 11", {}, 0,
     "", "", "9 11 11, 10 11 11"},
    {false,
     "0 0 9-10, 0 9-10 9-10, 0 9-10 12, 9-10 9-10 12, 9-10 12 12, 9 9 10-11, 9 10-11 10-11, "
     "0 9 10-11, 9 10-11 12, 6 6 11, 8 8 11, 6 11 11, 8 11 11, 0 8 11, 0 10 11",
     {10, 10, 11}, 10, "10 11 11, 10 11 12", "", ""},
    {false, "9 9 12, 11 11 12, 9 12 12, 11 12 12, 0 9 12, 0 11 12, 9 12 13, 11 12 13", {}, 0, "",
     "", ""},
    {false, "0 8 13, 0 10 13, 10 13 14, 12 13 14", {0, 12, 13}, 12, "", "", ""},
    {false,
     "0 0 13-14, 0 13-14 13-14, 0 13-14 15, 13-14 13-14 15, 13-14 15 15, 9 9 14, 11 11 14, "
     "9 14 14, 11 14 14, 0 9 14, 0 11 14, 13 13 14, 13 14 14, 0 13 14, 13 14 15",
     {}, 0, "", "9 14 15, 11 14 15", ""},
    {false,
     "0 0 13-14, 0 13-14 13-14, 0 13-14 16, 13-14 13-14 16, 13-14 16 16, 13 13 14-15, "
     "13 14-15 14-15, 0 13 14-15, 13 14-15 16, 10 15 16, 12 15 16",
     {14, 14, 15}, 14, "14 15 15, 14 15 16", "", ""},
};

// Free index t of a two-empty section.
constexpr PartitionTriple two_empty_split(unsigned section, int t, int n) {
  const uint8_t u = static_cast<uint8_t>(t), m = static_cast<uint8_t>(n);
  switch (section) {
    case CF_C2 | CF_C3: return {0, 0, u};
    case CF_C1 | CF_C3: return {0, u, u};
    case CF_C1 | CF_C2: return {0, u, m};
    case CF_C0 | CF_C2: return {u, u, m};
    default: return {u, m, m};  // xx00
  }
}

// Free indices a < b of a one-empty section.
constexpr PartitionTriple one_empty_split(unsigned section, int a, int b, int n) {
  const uint8_t x = static_cast<uint8_t>(a), y = static_cast<uint8_t>(b);
  switch (section) {
    case CF_C0 | CF_C2 | CF_C3: return {x, x, y};
    case CF_C0 | CF_C1 | CF_C3: return {x, y, y};
    case CF_C1 | CF_C2 | CF_C3: return {0, x, y};
    default: return {x, y, static_cast<uint8_t>(n)};  // xxx0
  }
}

// The two-empty candidates of t = N - 1 that complete a one-empty section's singles.
constexpr int fill_sections(int s, unsigned out[2]) {
  switch (s) {
    case 0: out[0] = CF_C2 | CF_C3; out[1] = CF_C0 | CF_C2; return 2;  // 00xx, x0x0
    case 1: out[0] = CF_C1 | CF_C3; out[1] = CF_C0 | CF_C1; return 2;  // 0x0x, xx00
    case 2: out[0] = CF_C1 | CF_C2; return 1;                          // 0xx0
    default: return 0;
  }
}

struct SmallList {
  PartitionTriple v[16] = {};
  int n = 0;
  constexpr void push(PartitionTriple t) {
    if (n == 16) throw "column overflow";
    v[n++] = t;
  }
};

constexpr bool is_pair_remainder(int r) { return r == 2 || r == 3; }
constexpr bool is_column_remainder(int r) { return r == 1 || r == 3; }

// One section of the one-empty list: runs of four along each row, then pairs of rows, then the
// singles at b = N - 1; what does not fill a group of four goes to the no-empty list.
constexpr int append_one_empty_section(PartitionTripleList& out, int s, int n, int part[3]) {
  const unsigned section = cf_one_empty_sections[s];
  const int start = out.n;
  int next[17] = {};  // the first b not yet placed in row a (rows hold b = a + 1 .. n - 1)
  for (int a = 1; a <= n - 2; ++a) next[a] = a + 1;
  for (int a = 1; a <= n - 2; ++a) {
    const int run = 4 * ((n - 1 - a) / 4);
    for (int c = 0; c < run; ++c) out.push(one_empty_split(section, a, next[a]++, n));
  }
  part[0] = out.n - start;
  int rows[16] = {}, row_count = 0;
  for (int a = 1; a <= n - 2; ++a)
    if (is_pair_remainder((n - 1 - a) % 4)) rows[row_count++] = a;
  for (int r = 0; r + 1 < row_count; r += 2) {
    for (int c = 0; c < 2; ++c) out.push(one_empty_split(section, rows[r], next[rows[r]]++, n));
    for (int c = 0; c < 2; ++c)
      out.push(one_empty_split(section, rows[r + 1], next[rows[r + 1]]++, n));
  }
  if (row_count % 2 == 1) next[rows[row_count - 1]] = n;  // an unpaired row goes whole
  part[1] = out.n - start - part[0];
  PartitionTripleList singles;
  if ((n - 1) % 4 == 1 || (n - 1) % 4 == 3) {
    unsigned fills[2] = {};
    const int count = fill_sections(s, fills);
    for (int f = 0; f < count; ++f) singles.push(two_empty_split(fills[f], n - 1, n));
  }
  for (int a = 1; a <= n - 2; ++a)
    while (next[a] <= n - 1) singles.push(one_empty_split(section, a, next[a]++, n));
  for (int c = 0; c < 4 * (singles.n / 4); ++c) out.push(singles.v[c]);
  part[2] = 4 * (singles.n / 4);
  return out.n - start;
}

// The list with no empty cluster for N >= 5: opening, runs along k, runs along i (columns at
// k = N - 1), row pairs, singles; the remainder of the singles forms the r list.
constexpr void append_no_empty(PartitionLists& lists, int n, const LeftoverPlacement& place) {
  PartitionTripleList& out = lists.no_empty;
  append_triples(out, place.opening);
  int* part = lists.no_empty_part;
  part[0] = out.n;
  for (int i = 1; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      for (int k = j + 1; k <= j + 4 * ((n - 1 - j) / 4); ++k) out.push(i, j, k);
  part[1] = out.n - part[0];

  int columns[16] = {}, column_count = 0;
  for (int pass = 0; pass < 2; ++pass)  // columns from 10 on first, then the others
    for (int j = 2; j <= n - 2; ++j)
      if (is_column_remainder((n - 1 - j) % 4) && (j >= 10) == (pass == 0))
        columns[column_count++] = j;
  SmallList left[16] = {};
  for (int c = 0; c < column_count; ++c) {
    const int j = columns[c];
    SmallList column;
    if (place.head_column == j) column.push(place.column_head);
    for (int i = 1; i < j; ++i)
      column.push({static_cast<uint8_t>(i), static_cast<uint8_t>(j), static_cast<uint8_t>(n - 1)});
    const int whole = 4 * (column.n / 4);
    for (int e = 0; e < column.n; ++e) {
      if (e < whole) {
        out.push(column.v[e]);
      } else {
        left[c].push(column.v[e]);
      }
    }
  }
  part[2] = out.n - part[0] - part[1];

  PartitionTripleList pairs;
  append_triples(pairs, place.pair_head);
  for (int i = 1; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (is_pair_remainder((n - 1 - j) % 4)) {
        const int k = j + 4 * ((n - 1 - j) / 4) + 1;  // the smallest k the runs along k left
        pairs.push(i, j, k);
        pairs.push(i, j, k + 1);
      }
  const bool move_last = (pairs.n / 2) % 2 == 1;
  const int kept = move_last ? pairs.n - 2 : pairs.n;
  for (int e = 0; e < kept; ++e) out.push(pairs.v[e]);
  part[3] = kept;
  const int singles_start = out.n;

  PartitionTripleList singles;
  int taken[16] = {};
  for (int c = 0; c < column_count; ++c)
    if (left[c].n >= 2) {
      singles.push(left[c].v[0]);
      singles.push(left[c].v[1]);
      taken[c] = 2;
    }
  for (int c = 0; c < column_count; ++c)
    for (int e = taken[c]; e < left[c].n; ++e) singles.push(left[c].v[e]);
  append_triples(singles, place.extra_pair);
  for (int e = kept; e < pairs.n; ++e) singles.push(pairs.v[e]);

  const int whole = 4 * (singles.n / 4), remainder = singles.n - whole;
  for (int e = 0; e < whole; ++e) out.push(singles.v[e]);
  if (remainder == 3) {
    // Three left: the last is repeated to complete a group, evaluated twice.
    for (int e = whole; e < singles.n; ++e) out.push(singles.v[e]);
    out.push(singles.v[singles.n - 1]);
  } else {
    for (int e = whole; e < singles.n; ++e) lists.rest.push(singles.v[e]);
  }
  part[4] = out.n - singles_start;
}

}  // namespace partition_rules

// Every list of N = 2 to 16 colours.
constexpr PartitionLists make_partition_lists(int n) {
  using namespace partition_rules;
  PartitionLists lists;
  if (n >= 3)
    for (int i = 1; i < n; ++i) lists.eq.push(i, i, i);

  const int m = (n - 1) / 4;
  lists.two_empty_section = 4 * m;
  for (unsigned section : cf_two_empty_sections)
    for (int t = 1; t <= 4 * m; ++t) lists.two_empty.push(two_empty_split(section, t, n));

  for (int s = 0; s < 4; ++s)
    lists.one_empty_section[s] = append_one_empty_section(lists.one_empty, s, n, lists.one_empty_part[s]);

  const LeftoverPlacement& place = kPlacement[n];
  if (place.whole) {
    append_triples(lists.no_empty, place.opening);
    // The listed lists of 2 to 4 colours: the leading groups whose every split has an empty
    // cluster are the opening, the groups from the first split without one the singles.
    int opening = 0;
    while (opening < lists.no_empty.n && cf_split_mask(n, lists.no_empty.v[opening].i, lists.no_empty.v[opening].j,
                                                       lists.no_empty.v[opening].k) != (CF_C0 | CF_C1 | CF_C2 | CF_C3))
      ++opening;
    lists.no_empty_part[0] = 4 * (opening / 4);
    lists.no_empty_part[4] = lists.no_empty.n - lists.no_empty_part[0];
  } else {
    append_no_empty(lists, n, place);
  }
  append_triples(lists.rest, place.rest_tail);
  return lists;
}

// The lists of one colour count, evaluated once per translation unit that asks for them.
template <int N>
struct PartitionLayout {
  static constexpr PartitionLists lists = make_partition_lists(N);
};
