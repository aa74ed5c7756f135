// The section functions of the partition lists: their stretches tile each list, called in list
// order on one state they leave the list kernel's state bit for bit, and each reads only its
// own stretch of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cluster_test_util.h"
#include "dxtenc/partition_sections.h"

namespace {

using cftest::SearchState;

struct Section {
  const char* name;
  int colours;
  CfListKernel* run;      // 2 to 15 colours
  CfList16Kernel* run16;  // 16 colours
  CfStretch stretch;
};

#define CF_SECTION_ENTRY(name, colours, section) \
  {#name, colours, name, nullptr, cf_section_stretch<colours>(section)},
#define CF_SECTION_ENTRY_16(name, section) {#name, 16, nullptr, name, cf_section_stretch<16>(section)},
const Section kSections[] = {CF_SECTION_KERNELS(CF_SECTION_ENTRY) CF_SECTION_KERNELS_16(CF_SECTION_ENTRY_16)};
#undef CF_SECTION_ENTRY
#undef CF_SECTION_ENTRY_16

constexpr PartitionKind kKinds[4] = {CF_LIST_2Z, CF_LIST_1Z, CF_LIST_0Z, CF_LIST_R};

// The sections of one list in the order they hold its records.
std::vector<const Section*> sections_of(int n, PartitionKind kind) {
  std::vector<const Section*> out;
  for (const Section& s : kSections)
    if (s.colours == n && s.stretch.kind == kind) out.push_back(&s);
  std::stable_sort(out.begin(), out.end(),
                   [](const Section* a, const Section* b) { return a->stretch.first < b->stretch.first; });
  return out;
}

void call(const Section& s, SearchState& state, const uint8_t* sums, const int64_t* offsets, const uint8_t* triples) {
  const int length = partition_table(s.colours, s.stretch.kind).record_length;
  const int64_t* records = offsets + static_cast<ptrdiff_t>(length) * s.stretch.first;
  const uint8_t* splits = triples + 3 * s.stretch.first;
  if (s.colours == 16) {
    s.run16(state.v, state.ijk, sums, reinterpret_cast<const uint8_t*>(factor_ab16.data()), records, splits);
  } else {
    s.run(state.v, state.ijk, sums, records, splits);
  }
}

// The stretches follow one another from the first record to the last, in the order the list
// names them; only the repeated last split of 6 colours is left to no section.
TEST(PartitionSections, StretchesTileEachList) {
  for (int n = 2; n <= 16; ++n) {
    for (PartitionKind kind : kKinds) {
      SCOPED_TRACE(testing::Message() << n << " colours, list " << kind);
      const PartitionTable t = partition_table(n, kind);
      int next = 0;
      for (const Section* s : sections_of(n, kind)) {
        EXPECT_EQ(s->stretch.first, next) << s->name;
        EXPECT_GT(s->stretch.count, 0) << s->name;
        next = s->stretch.first + s->stretch.count;
      }
      if (n == 6 && kind == CF_LIST_0Z) {
        ASSERT_EQ(next, t.count - 1);
        EXPECT_EQ(std::memcmp(t.triples + 3 * (t.count - 1), t.triples + 3 * (t.count - 2), 3), 0);
      } else {
        EXPECT_EQ(next, t.count);
      }
    }
  }
  // The list of section functions runs in list order for each colour count.
  for (size_t e = 1; e < std::size(kSections); ++e) {
    const Section &a = kSections[e - 1], &b = kSections[e];
    if (a.colours != b.colours) continue;
    EXPECT_TRUE(a.stretch.kind < b.stretch.kind || (a.stretch.kind == b.stretch.kind && a.stretch.first < b.stretch.first))
        << a.name << " before " << b.name;
  }
}

// The sections of 16 colours hold the counts their kernels are known by; the sp1 group of 3, 7,
// 11 and 15 colours is one single of each one-empty section, (N - 2, N - 1) in its pattern.
TEST(PartitionSections, KnownSectionSizes) {
  const std::pair<const char*, int> sizes[] = {
      {"lkcf16_00xx", 12},   {"lkcf16_xx00", 12},    {"lkcf16_x0xx", 84},    {"lkcf16_xxx0", 84},
      {"lkcf16_0xxx2", 12},  {"lkcf16_x0xx1", 8},    {"lkcf16_0xxx1", 8},    {"lkcf16_xxx01", 4},
      {"lkcf16_sp2", 20},    {"lkcf16_xxxx401", 316}, {"lkcf16_xxxx42", 36}, {"lkcf16_xxxx201", 92},
      {"lkcf16_xxxx1", 12},  {"kcf216_xxxx1", 2},    {"kcf_10_xxxx1", 1},    {"kcf_6_xxxx1", 3},
      {"lkcf_4_sp2", 24},    {"lkcf_4_xxxx1", 4},    {"lkcf_5_00xx", 4},     {"lkcf_9_xx0x", 16},
      {"lkcf_15_xxxx401", 244}, {"lkcf_15_xxxx42", 36}, {"lkcf_15_xxxx201", 76}, {"lkcf_15_xxxx1", 8}};
  for (const auto& [name, count] : sizes) {
    const auto s =
        std::find_if(std::begin(kSections), std::end(kSections),
                     [&name = name](const Section& e) { return std::string(e.name) == name; });
    ASSERT_NE(s, std::end(kSections)) << name;
    EXPECT_EQ(s->stretch.count, count) << name;
  }
  for (int n : {3, 7, 11, 15}) {
    const auto s = std::find_if(std::begin(kSections), std::end(kSections), [&](const Section& e) {
      return e.colours == n && std::string(e.name).find("_sp1") != std::string::npos;
    });
    ASSERT_NE(s, std::end(kSections)) << n;
    const uint8_t* t = partition_table(n, CF_LIST_0Z).triples + 3 * s->stretch.first;
    const int a = n - 2, b = n - 1;
    const int want[12] = {a, a, b, a, b, b, 0, a, b, a, b, n};
    for (int e = 0; e < 12; ++e) EXPECT_EQ(t[e], want[e]) << n << " entry " << e;
  }
}

// Each list from the initial state and the lists chained in the driver's order: the sections,
// one after the other on one state, against the list kernel.
TEST(PartitionSections, SectionsInListOrderGiveTheListKernelsState) {
  const DxtEncDsp dsp = cftest::portable_dsp();
  const cftest::Style styles[4] = {cftest::Style::Uniform, cftest::Style::Close, cftest::Style::FewLevels,
                                   cftest::Style::Grey};
  cftest::Rng rng{1717};
  for (int n = 2; n <= 16; ++n) {
    SCOPED_TRACE(n);
    for (int trial = 0; trial < 12; ++trial) {
      cftest::Block b = cftest::make_block(rng, n, styles[trial % 4]);
      ClusterFitRangeSums sums;
      cftest::fill_range_sums(dsp, b, sums);
      const uint8_t* s = cftest::bytes_of(sums);
      SearchState chained = cftest::initial_state(), chained_sections = chained;
      for (PartitionKind kind : kKinds) {
        const PartitionTable t = partition_table(n, kind);
        if (t.count == 0) continue;
        SearchState by_list = cftest::initial_state(), by_sections = by_list;
        cftest::run_list(dsp, n, kind, by_list, s);
        cftest::run_list(dsp, n, kind, chained, s);
        for (const Section* section : sections_of(n, kind)) {
          call(*section, by_sections, s, t.offsets, t.triples);
          call(*section, chained_sections, s, t.offsets, t.triples);
        }
        ASSERT_TRUE(cftest::same_state(by_sections, by_list)) << "list " << kind;
        ASSERT_TRUE(cftest::same_state(chained_sections, chained)) << "after list " << kind;
      }
    }
  }
}

// A copy of a list's table in which every record leads to a candidate of enormous negative error
// that grows in table order, those outside the stretch beyond all inside it, each with its own
// triple: a section that reads its whole stretch and nothing else ends on its last record.
TEST(PartitionSections, EachSectionReadsItsStretchAndNothingElse) {
  const DxtEncDsp dsp = cftest::portable_dsp();
  cftest::Rng rng{4};
  for (const Section& section : kSections) {
    SCOPED_TRACE(section.name);
    const PartitionTable t = partition_table(section.colours, section.stretch.kind);
    const int length = t.record_length, cross = section.colours == 16 ? length - 2 : length - 1;
    // The block's own range sums (offset 0 reads zeros), then one group of 48 bytes per record.
    cftest::Block b = cftest::make_block(rng, section.colours, cftest::Style::Uniform);
    ClusterFitRangeSums real;
    cftest::fill_range_sums(dsp, b, real);
    const size_t base = sizeof real.values;
    std::vector<float> sums(base / sizeof(float) + 12 * static_cast<size_t>(t.count));
    std::memcpy(sums.data(), real.values, base);
    std::vector<int64_t> offsets(t.offsets, t.offsets + length * t.count);
    std::vector<uint8_t> triples(3 * static_cast<size_t>(t.count));
    const int end = section.stretch.first + section.stretch.count;
    for (int r = 0; r < t.count; ++r) {
      const float size = r < section.stretch.first || r >= end ? 1e9f : 1e3f * static_cast<float>(r + 1);
      float* group = sums.data() + base / sizeof(float) + 12 * r;
      for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) group[4 * row + c] = size;
        group[4 * row + 3] = 1.0f;
      }
      // Every row of the record starts 16 bytes into its group, so that its row 2 stays there.
      for (int e = 0; e < cross; ++e) offsets[length * r + e] = static_cast<int64_t>(base + 48 * r + 16);
      offsets[length * r + cross] = 0;  // no cross term (the empty group's scalar)
      triples[3 * r] = static_cast<uint8_t>(r);
      triples[3 * r + 1] = static_cast<uint8_t>(r >> 8);
      triples[3 * r + 2] = 0xEE;
    }
    SearchState state = cftest::initial_state();
    call(section, state, reinterpret_cast<const uint8_t*>(sums.data()), offsets.data(), triples.data());
    EXPECT_EQ(state.ijk[0] | state.ijk[1] << 8, end - 1);
    EXPECT_EQ(state.ijk[2], 0xEE);
  }
}

}  // namespace
