// Partition search of 2 to 15 colours: the list kernels walk their records in table order, two
// candidates per evaluator call, and keep a candidate only when its error is strictly smaller.
#include <cstdio>

#include "dxtenc/cluster_search.h"
#include "dxtenc/partition_eval.h"

using namespace cf_eval;

namespace {

constexpr unsigned kAllClusters = CF_C0 | CF_C1 | CF_C2 | CF_C3;
constexpr uint64_t kFullFields[4] = {0, 1, 2, 3};

// count candidates of one section, all under the section's cluster mask.
template <unsigned Mask>
void walk_section(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t*& records,
                  const uint8_t*& triples, int count) {
  constexpr SectionFields s = section_fields(Mask);
  for (int c = 0; c < count; ++c) {
    evaluate_general(best, best_ijk, sums, records, triples, Mask, s.field, s.ab);
    records += s.stride;
    triples += 3;
  }
}

template <int N>
void list_2z(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
             const uint8_t* triples) {
  constexpr int count = PartitionLayout<N>::lists.two_empty_section;
  walk_section<cf_two_empty_sections[0]>(best, best_ijk, sums, offsets, triples, count);
  walk_section<cf_two_empty_sections[1]>(best, best_ijk, sums, offsets, triples, count);
  walk_section<cf_two_empty_sections[2]>(best, best_ijk, sums, offsets, triples, count);
  walk_section<cf_two_empty_sections[3]>(best, best_ijk, sums, offsets, triples, count);
  walk_section<cf_two_empty_sections[4]>(best, best_ijk, sums, offsets, triples, count);
}

template <int N>
void list_1z(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
             const uint8_t* triples) {
  constexpr const int* count = PartitionLayout<N>::lists.one_empty_section;
  walk_section<cf_one_empty_sections[0]>(best, best_ijk, sums, offsets, triples, count[0]);
  walk_section<cf_one_empty_sections[1]>(best, best_ijk, sums, offsets, triples, count[1]);
  walk_section<cf_one_empty_sections[2]>(best, best_ijk, sums, offsets, triples, count[2]);
  walk_section<cf_one_empty_sections[3]>(best, best_ijk, sums, offsets, triples, count[3]);
}

template <int N>
void list_0z(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
             const uint8_t* triples) {
  constexpr int count = PartitionLayout<N>::lists.no_empty.n;
  static_assert(count % 4 == 0, "the 0z lists hold whole groups of four");
  for (int c = 0; c < count; c += 2) process_2it(best, best_ijk, sums, offsets + 5 * c, triples + 3 * c);
}

template <int N>
void list_r(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
            const uint8_t* triples) {
  constexpr int count = PartitionLayout<N>::lists.rest.n;
  static_assert(count == 1 || count == 2, "the r lists hold one or two candidates");
  if (count == 2) {
    process_2it(best, best_ijk, sums, offsets, triples);
  } else {
    process_1it(best, best_ijk, sums, offsets, triples);
  }
}

// Split (i, i, i): clusters 1 and 2 are empty, so the endpoints are the plain weighted means of
// the two outer clusters (one division per channel, not the general formula with ab = 0, whose
// result can differ in the last bit).
void evaluate_equal(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* record,
                    uint8_t i) {
  const Vec4 alpha = load_row(sums, record[0]), beta = load_row(sums, record[1]);
  const float a2 = alpha.v[3], b2 = beta.v[3];
  float a[3], b[3], e[3];
  for (int c = 0; c < 3; ++c) {
    const float ax = alpha.v[c], bx = beta.v[c];
    const float qa = ax / a2, qb = bx / b2;
    a[c] = snap(qa < 1.0f ? qa : 1.0f, c);  // a NaN becomes 1
    b[c] = snap(qb < 1.0f ? qb : 1.0f, c);
    const float t = std::fma(-b[c], bx, -(a[c] * ax));
    e[c] = std::fma(a[c] * a[c], a2, b2 * (b[c] * b[c])) + (t + t);
  }
  if (take_if_better(best, best_ijk, a, b, e[2] + (e[0] + e[1]), i, i, i)) {
    best[3] = 0.0f;
    best[7] = 0.0f;
  }
}

template <int N>
void list_eq(float* best, uint8_t* best_ijk, const uint8_t* sums) {
  template_ijk_equal(best, best_ijk, sums, indices_partalphax_betax_ijk_equal<N>.data(), N);
}

}  // namespace

void process_1it(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* record,
                 const uint8_t* triple) {
  evaluate_general(best, best_ijk, sums, record, triple, kAllClusters, kFullFields, 4);
}

void process_2it(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* records,
                 const uint8_t* triples) {
  evaluate_general(best, best_ijk, sums, records, triples, kAllClusters, kFullFields, 4);
  evaluate_general(best, best_ijk, sums, records + 5, triples + 3, kAllClusters, kFullFields, 4);
}

void process_3it(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* records,
                 const uint8_t* triples) {
  for (int c = 0; c < 3; ++c) process_1it(best, best_ijk, sums, records + 5 * c, triples + 3 * c);
}

void process_4it(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* records,
                 const uint8_t* triples) {
  process_2it(best, best_ijk, sums, records, triples);
  process_2it(best, best_ijk, sums, records + 10, triples + 6);
}

void template_lkcf_gen_4it(float* best, uint8_t* best_ijk, const uint8_t* sums,
                           const int64_t* records, const uint8_t* triples, uint64_t groups) {
  for (uint64_t g = 0; g < groups; ++g) process_4it(best, best_ijk, sums, records + 20 * g, triples + 12 * g);
}

void intern_process_2it_general(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                const int64_t* records, const uint8_t* triples, bool c0, bool c1,
                                bool c2, bool c3, uint64_t stride, uint64_t field_c0,
                                uint64_t field_c1, uint64_t field_c2, uint64_t field_c3,
                                uint64_t field_ab) {
  if (!c1 && !c2) {
    std::printf("ERREUR : ALPHAX need part 1 et 2\n");
    return;
  }
  const unsigned mask = (c0 ? CF_C0 : 0u) | (c1 ? CF_C1 : 0u) | (c2 ? CF_C2 : 0u) | (c3 ? CF_C3 : 0u);
  const uint64_t field[4] = {field_c0, field_c1, field_c2, field_c3};
  evaluate_general(best, best_ijk, sums, records, triples, mask, field, field_ab);
  evaluate_general(best, best_ijk, sums, records + stride, triples + 3, mask, field, field_ab);
}

void template_ijk_equal(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* table,
                        uint64_t n) {
  for (uint64_t i = 1; i < n; ++i)
    evaluate_equal(best, best_ijk, sums, table + 2 * (i - 1), static_cast<uint8_t>(i));
}

#define CF_LIST_KERNEL(name, walker, N)                                                   \
  void name(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets, \
            const uint8_t* triples) {                                                     \
    walker<N>(best, best_ijk, sums, offsets, triples);                                    \
  }
#define CF_EQ_KERNEL(N) \
  void lkcfeq_##N(float* best, uint8_t* best_ijk, const uint8_t* sums) { list_eq<N>(best, best_ijk, sums); }

CF_LIST_KERNEL(lkcf5_2z, list_2z, 5)
CF_LIST_KERNEL(lkcf6_2z, list_2z, 6)
CF_LIST_KERNEL(lkcf7_2z, list_2z, 7)
CF_LIST_KERNEL(lkcf8_2z, list_2z, 8)
CF_LIST_KERNEL(lkcf9_2z, list_2z, 9)
CF_LIST_KERNEL(lkcf10_2z, list_2z, 10)
CF_LIST_KERNEL(lkcf11_2z, list_2z, 11)
CF_LIST_KERNEL(lkcf12_2z, list_2z, 12)
CF_LIST_KERNEL(lkcf13_2z, list_2z, 13)
CF_LIST_KERNEL(lkcf14_2z, list_2z, 14)
CF_LIST_KERNEL(lkcf15_2z, list_2z, 15)
CF_LIST_KERNEL(lkcf5_1z, list_1z, 5)
CF_LIST_KERNEL(lkcf6_1z, list_1z, 6)
CF_LIST_KERNEL(lkcf7_1z, list_1z, 7)
CF_LIST_KERNEL(lkcf8_1z, list_1z, 8)
CF_LIST_KERNEL(lkcf9_1z, list_1z, 9)
CF_LIST_KERNEL(lkcf10_1z, list_1z, 10)
CF_LIST_KERNEL(lkcf11_1z, list_1z, 11)
CF_LIST_KERNEL(lkcf12_1z, list_1z, 12)
CF_LIST_KERNEL(lkcf13_1z, list_1z, 13)
CF_LIST_KERNEL(lkcf14_1z, list_1z, 14)
CF_LIST_KERNEL(lkcf15_1z, list_1z, 15)
CF_LIST_KERNEL(lkcf2_0z, list_0z, 2)
CF_LIST_KERNEL(lkcf3_0z, list_0z, 3)
CF_LIST_KERNEL(lkcf4_0z, list_0z, 4)
CF_LIST_KERNEL(lkcf5_0z, list_0z, 5)
CF_LIST_KERNEL(lkcf6_0z, list_0z, 6)
CF_LIST_KERNEL(lkcf7_0z, list_0z, 7)
CF_LIST_KERNEL(lkcf8_0z, list_0z, 8)
CF_LIST_KERNEL(lkcf9_0z, list_0z, 9)
CF_LIST_KERNEL(lkcf10_0z, list_0z, 10)
CF_LIST_KERNEL(lkcf11_0z, list_0z, 11)
CF_LIST_KERNEL(lkcf12_0z, list_0z, 12)
CF_LIST_KERNEL(lkcf13_0z, list_0z, 13)
CF_LIST_KERNEL(lkcf14_0z, list_0z, 14)
CF_LIST_KERNEL(lkcf15_0z, list_0z, 15)
CF_LIST_KERNEL(lkcf2_r, list_r, 2)
CF_LIST_KERNEL(lkcf3_r, list_r, 3)
CF_LIST_KERNEL(lkcf7_r, list_r, 7)
CF_LIST_KERNEL(lkcf8_r, list_r, 8)
CF_LIST_KERNEL(lkcf10_r, list_r, 10)
CF_LIST_KERNEL(lkcf11_r, list_r, 11)
CF_LIST_KERNEL(lkcf15_r, list_r, 15)
CF_EQ_KERNEL(3)
CF_EQ_KERNEL(4)
CF_EQ_KERNEL(5)
CF_EQ_KERNEL(6)
CF_EQ_KERNEL(7)
CF_EQ_KERNEL(8)
CF_EQ_KERNEL(9)
CF_EQ_KERNEL(10)
CF_EQ_KERNEL(11)
CF_EQ_KERNEL(12)
CF_EQ_KERNEL(13)
CF_EQ_KERNEL(14)
CF_EQ_KERNEL(15)
#undef CF_LIST_KERNEL
#undef CF_EQ_KERNEL
