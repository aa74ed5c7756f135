// Compile-time records of the cluster-fit candidate lists: each generated triple becomes the byte
// offsets of its cluster rows, its cross term and (16 colours) its factor in the range sums.
#include <array>

#include "dxtenc/partition_rules.h"
#include "dxtenc/partition_tables.h"

namespace {

constexpr int kMaxDenominator = 543;

// Maps the denominators D that occur among the 16-colour splits to dense entries in ascending
// order. Splits with equal D share one entry.
struct FactorLayout {
  int index_of[kMaxDenominator + 1] = {};  // entry of each D that occurs, -1 otherwise
  int denominator[CF_FACTOR_AB16_ENTRIES] = {};
  int distinct = 0;
};

// Every split of 16 colours that a factor list holds: not one cluster, not i = j = k.
constexpr FactorLayout make_factor_layout() {
  FactorLayout f;
  bool seen[kMaxDenominator + 1] = {};
  for (int i = 0; i <= 16; ++i)
    for (int j = i; j <= 16; ++j)
      for (int k = j; k <= 16; ++k) {
        if (i == j && j == k) continue;
        // With i <= j <= k these are (0, 0, 16) and (0, 16, 16), all colours in cluster 2 or in
        // cluster 1. All in cluster 0 or in cluster 3 is (16, 16, 16) or (0, 0, 0), already
        // skipped as i = j = k.
        if ((i == 0 && j == 0 && k == 16) || (i == 0 && j == 16)) continue;
        const int d = cf_factor_denominator(i, j, k);
        // kFactors is constexpr, so reaching a throw in this function is a build error, not a
        // run-time exception. This check also keeps d inside seen and index_of.
        if (d < 0 || d > kMaxDenominator) throw "factor denominator out of range";
        seen[d] = true;
      }
  for (int d = 0; d <= kMaxDenominator; ++d) {
    f.index_of[d] = -1;
    if (!seen[d]) continue;
    if (f.distinct == CF_FACTOR_AB16_ENTRIES - 1) throw "too many factors";
    f.index_of[d] = f.distinct;
    f.denominator[f.distinct++] = d;
  }
  // The count must match exactly, so a change that alters the number of distinct denominators
  // stops the build until the table size is adjusted.
  if (f.distinct != CF_FACTOR_AB16_ENTRIES - 1) throw "factor count";
  return f;
}

constexpr FactorLayout kFactors = make_factor_layout();

constexpr std::array<float, CF_FACTOR_AB16_ENTRIES> make_factor_ab16() {
  std::array<float, CF_FACTOR_AB16_ENTRIES> t{};
  // A float division of exact operands rounds once: the float nearest 9/D.
  for (int e = 0; e < kFactors.distinct; ++e) t[e] = 9.0f / static_cast<float>(kFactors.denominator[e]);
  // distinct is one below the table size, so the last entry keeps its initial 0.
  return t;
}

// The clusters a record names, from its list kind and its place in the list.
constexpr unsigned record_mask(const PartitionLists& lists, PartitionKind kind, int index) {
  if (kind == CF_LIST_2Z) return cf_two_empty_sections[index / lists.two_empty_section];
  if (kind == CF_LIST_1Z) {
    for (int s = 0; s < 4; ++s) {
      // index becomes relative to each section in turn. With lengths 3 and 4, index 5 fails the
      // first test, drops to 2 and lands in section 1.
      if (index < lists.one_empty_section[s]) return cf_one_empty_sections[s];
      index -= lists.one_empty_section[s];
    }
    throw "record beyond the one-empty sections";
  }
  return CF_C0 | CF_C1 | CF_C2 | CF_C3;
}

constexpr const PartitionTripleList& list_of(const PartitionLists& lists, PartitionKind kind) {
  return kind == CF_LIST_2Z ? lists.two_empty
                            : kind == CF_LIST_1Z ? lists.one_empty
                                                 : kind == CF_LIST_0Z ? lists.no_empty : lists.rest;
}

// One entry per named cluster plus the cross term: 2 + 1, 3 + 1 and 4 + 1.
constexpr int base_record_length(PartitionKind kind) {
  return kind == CF_LIST_2Z ? 3 : kind == CF_LIST_1Z ? 4 : 5;
}

template <int N, PartitionKind K>
struct Records {
  static constexpr const PartitionLists& lists = PartitionLayout<N>::lists;
  static constexpr int count = list_of(lists, K).n;
  static constexpr int length = base_record_length(K) + (N == 16 ? 1 : 0);

  static constexpr std::array<int64_t, count * length> make_offsets() {
    std::array<int64_t, count * length> t{};
    const PartitionTripleList& list = list_of(lists, K);
    for (int r = 0; r < count; ++r) {
      const int i = list.v[r].i, j = list.v[r].j, k = list.v[r].k;
      const unsigned mask = record_mask(lists, K, r);
      int e = r * length;
      // Rows are packed without gaps for empty clusters, so a reader needs the same mask to know
      // which entry belongs to which cluster. The mask must name as many clusters as
      // base_record_length assumes, or records would overlap or leave holes.
      if (mask & CF_C0) t[e++] = cf_row_offset(N, 0, i, 0);
      if (mask & CF_C1) t[e++] = cf_row_offset(N, i, j, 1);
      if (mask & CF_C2) t[e++] = cf_row_offset(N, j, k, 1);
      if (mask & CF_C3) t[e++] = cf_row_offset(N, k, N, 0);
      t[e++] = cf_cross_offset(N, i, k);
      // Byte offset of a 4-byte float in factor_ab16: index 5 becomes 20. A split whose D was not
      // collected by make_factor_layout would have index -1 and give -4.
      if (N == 16) t[e++] = 4 * kFactors.index_of[cf_factor_denominator(i, j, k)];
    }
    return t;
  }
  static constexpr std::array<uint8_t, 3 * count> make_triples() {
    std::array<uint8_t, 3 * count> t{};
    const PartitionTripleList& list = list_of(lists, K);
    for (int r = 0; r < count; ++r) {
      t[3 * r] = list.v[r].i;
      t[3 * r + 1] = list.v[r].j;
      t[3 * r + 2] = list.v[r].k;
    }
    return t;
  }
  // Static storage keeps the pointers handed out by table() valid for the whole run.
  static constexpr std::array<int64_t, count * length> offsets = make_offsets();
  static constexpr std::array<uint8_t, 3 * count> triples = make_triples();

  static PartitionTable table() { return {offsets.data(), triples.data(), count, length}; }
};

template <int N>
PartitionTable table_of(PartitionKind kind) {
  switch (kind) {
    case CF_LIST_2Z: return Records<N, CF_LIST_2Z>::table();
    case CF_LIST_1Z: return Records<N, CF_LIST_1Z>::table();
    case CF_LIST_0Z: return Records<N, CF_LIST_0Z>::table();
    case CF_LIST_R: return Records<N, CF_LIST_R>::table();
  }
  return {nullptr, nullptr, 0, 0};
}

using TableFn = PartitionTable (*)(PartitionKind);
// Indexed directly by colour count. Slots 0 and 1 are null and must not be called; partition_table
// turns those counts away first.
constexpr TableFn kTables[17] = {nullptr,     nullptr,     table_of<2>,  table_of<3>,  table_of<4>,
                                 table_of<5>, table_of<6>, table_of<7>,  table_of<8>,  table_of<9>,
                                 table_of<10>, table_of<11>, table_of<12>, table_of<13>, table_of<14>,
                                 table_of<15>, table_of<16>};

// Slot pairs for i and 16 - i; neither is 0, as i runs from 1 to 15. i = 3 fills slots 4 and 5
// with 1/3 and 1/13.
constexpr std::array<float, 30> make_inverse_sizes() {
  std::array<float, 30> t{};
  for (int i = 1; i <= 15; ++i) {
    t[2 * (i - 1)] = 1.0f / static_cast<float>(i);
    t[2 * (i - 1) + 1] = 1.0f / static_cast<float>(16 - i);
  }
  return t;
}
// Same slot order as make_inverse_sizes, so equal indices refer to the same part of the same
// split.
constexpr std::array<float, 30> make_sizes() {
  std::array<float, 30> t{};
  for (int i = 1; i <= 15; ++i) {
    t[2 * (i - 1)] = static_cast<float>(i);
    t[2 * (i - 1) + 1] = static_cast<float>(16 - i);
  }
  return t;
}
constexpr std::array<int64_t, 30> make_equal_offsets() {
  std::array<int64_t, 30> t{};
  for (int i = 1; i <= 15; ++i) {
    t[2 * (i - 1)] = cf_equal_split_offset(16, i, 0);
    t[2 * (i - 1) + 1] = cf_equal_split_offset(16, i, 1);
  }
  return t;
}
}  // namespace

// constexpr at namespace scope means internal linkage unless an earlier declaration says extern,
// so other files can use these names only through such a declaration in an included header.
constexpr std::array<float, CF_FACTOR_AB16_ENTRIES> factor_ab16 = make_factor_ab16();
constexpr std::array<float, 30> factor_a_b_ijk_equal = make_inverse_sizes();
constexpr std::array<float, 30> alpha2_beta2_ijk_equal = make_sizes();
constexpr std::array<int64_t, 30> indices_part0_3_ijk_equal = make_equal_offsets();

PartitionTable partition_table(int colours, PartitionKind kind) {
  // An unsupported count yields null pointers and count 0, so a caller has to look at count before
  // reading.
  if (colours < 2 || colours > 16) return {nullptr, nullptr, 0, 0};
  return kTables[colours](kind);
}

// The pointers refer to the same arrays that partition_table returns. The last declaration has no
// semicolon; the use supplies it.
#define CF_NAMED_TABLES(N, kind, suffix)                                                 \
  const int64_t* const indices_pc_##N##_##suffix = Records<N, kind>::offsets.data(); \
  const uint8_t* const val_it_##N##_##suffix = Records<N, kind>::triples.data()

CF_NAMED_TABLES(5, CF_LIST_2Z, 2z);
CF_NAMED_TABLES(6, CF_LIST_2Z, 2z);
CF_NAMED_TABLES(7, CF_LIST_2Z, 2z);
CF_NAMED_TABLES(8, CF_LIST_2Z, 2z);
CF_NAMED_TABLES(9, CF_LIST_2Z, 2z);
CF_NAMED_TABLES(10, CF_LIST_2Z, 2z);
CF_NAMED_TABLES(11, CF_LIST_2Z, 2z);
CF_NAMED_TABLES(12, CF_LIST_2Z, 2z);
CF_NAMED_TABLES(13, CF_LIST_2Z, 2z);
CF_NAMED_TABLES(14, CF_LIST_2Z, 2z);
CF_NAMED_TABLES(15, CF_LIST_2Z, 2z);
CF_NAMED_TABLES(16, CF_LIST_2Z, 2z);
CF_NAMED_TABLES(5, CF_LIST_1Z, 1z);
CF_NAMED_TABLES(6, CF_LIST_1Z, 1z);
CF_NAMED_TABLES(7, CF_LIST_1Z, 1z);
CF_NAMED_TABLES(8, CF_LIST_1Z, 1z);
CF_NAMED_TABLES(9, CF_LIST_1Z, 1z);
CF_NAMED_TABLES(10, CF_LIST_1Z, 1z);
CF_NAMED_TABLES(11, CF_LIST_1Z, 1z);
CF_NAMED_TABLES(12, CF_LIST_1Z, 1z);
CF_NAMED_TABLES(13, CF_LIST_1Z, 1z);
CF_NAMED_TABLES(14, CF_LIST_1Z, 1z);
CF_NAMED_TABLES(15, CF_LIST_1Z, 1z);
CF_NAMED_TABLES(16, CF_LIST_1Z, 1z);
// No-empty tables start at 2 colours; the two lists with empty clusters are named only from 5.
CF_NAMED_TABLES(2, CF_LIST_0Z, 0z);
CF_NAMED_TABLES(3, CF_LIST_0Z, 0z);
CF_NAMED_TABLES(4, CF_LIST_0Z, 0z);
CF_NAMED_TABLES(5, CF_LIST_0Z, 0z);
CF_NAMED_TABLES(6, CF_LIST_0Z, 0z);
CF_NAMED_TABLES(7, CF_LIST_0Z, 0z);
CF_NAMED_TABLES(8, CF_LIST_0Z, 0z);
CF_NAMED_TABLES(9, CF_LIST_0Z, 0z);
CF_NAMED_TABLES(10, CF_LIST_0Z, 0z);
CF_NAMED_TABLES(11, CF_LIST_0Z, 0z);
CF_NAMED_TABLES(12, CF_LIST_0Z, 0z);
CF_NAMED_TABLES(13, CF_LIST_0Z, 0z);
CF_NAMED_TABLES(14, CF_LIST_0Z, 0z);
CF_NAMED_TABLES(15, CF_LIST_0Z, 0z);
CF_NAMED_TABLES(16, CF_LIST_0Z, 0z);
// Only these colour counts get a named r table. 6 colours has none: its CF_SECTION_REST is taken
// from the no-empty list instead.
CF_NAMED_TABLES(2, CF_LIST_R, r);
CF_NAMED_TABLES(3, CF_LIST_R, r);
CF_NAMED_TABLES(7, CF_LIST_R, r);
CF_NAMED_TABLES(8, CF_LIST_R, r);
CF_NAMED_TABLES(10, CF_LIST_R, r);
CF_NAMED_TABLES(11, CF_LIST_R, r);
CF_NAMED_TABLES(15, CF_LIST_R, r);
CF_NAMED_TABLES(16, CF_LIST_R, r);
#undef CF_NAMED_TABLES
