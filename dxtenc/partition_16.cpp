// Partition search of 16 distinct colours: with unit weights the least-squares factor of a split
// depends on its cluster sizes alone, so it is read from factor_ab16 instead of divided out, and
// the i = j = k list multiplies by constant reciprocals.
#include <cstdio>

#include "dxtenc/cluster_search.h"
#include "dxtenc/kernel_variants.h"
#include "dxtenc/partition_batch.h"
#include "dxtenc/partition_eval.h"

using namespace cf_eval;

namespace {

// Mask for splits in which all four clusters hold colours; the four cluster bits choose at compile
// time which sums a record supplies and how its fields are laid out.
constexpr unsigned kAllClusters = CF_C0 | CF_C1 | CF_C2 | CF_C3;

// Evaluates one section of a list whose sections lie back to back, then moves records and triples
// past it. Both are references to the caller's pointers, so consecutive calls must follow the
// table's section order; one wrong mask or count would misplace every later section.
template <unsigned Mask>
DXTENC_ALWAYS_INLINE void walk_section_16(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                     const int64_t*& records, const uint8_t*& triples, int count) {
  cf_batch::walk_section<Mask, true>(best, best_ijk, sums, factors, records, triples, count);
  // The field layout does not count the factor offset that 16-colour records carry at their end,
  // hence the extra entry per record.
  records += (section_fields(Mask).stride + 1) * static_cast<uint64_t>(count);
  triples += 3 * count;
}

// The error of an i = j = k split: E = (e_red + e_green) + e_blue, each
// e = a2*A^2 + b2*B^2 - 2(A*ax + B*bx); the first and last splits pass their single-colour
// term through square_a / square_b, whose rounding differs from the scaled one.
struct EqualTerms {
  // Endpoints a and b are filled in by the caller before equal_error, which reads them and writes
  // e.
  float a[3], b[3], e[3];
};

// Leaves out the constant sum of squared colours, so results can be negative and compare only with
// errors that omit it too. With i = 1 and a channel where all sixteen colours are 1, A = B = 1 and
// u = -1 - 15 = -16, giving 1 + 15 - 32 = -16, which is minus the omitted sum.
DXTENC_ALWAYS_INLINE float equal_error(EqualTerms& t, const Vec4& alpha, const Vec4& beta, float a2, float b2,
                         bool single_a, bool single_b) {
  for (int c = 0; c < 3; ++c) {
    const float A = t.a[c], B = t.b[c];
    // There is no A*B term because no colour lies in the two middle clusters. This is half the
    // cross term, and u + u doubles it without rounding.
    const float u = std::fma(-B, beta.v[c], -(A * alpha.v[c]));
    const float bb = single_b ? B * B : b2 * (B * B);
    // For a single start colour the fma squares A with one rounding; the scaled form rounds A * A
    // first, so the two can differ in the last bit even when a2 is 1.
    t.e[c] = (single_a ? std::fma(A, A, bb) : std::fma(A * A, a2, bb)) + (u + u);
  }
  return (t.e[0] + t.e[1]) + t.e[2];
}

// The reciprocal is itself rounded, so the product can land slightly above 1 and is capped before
// snapping. There is no lower bound here: the sum must not be negative.
DXTENC_ALWAYS_INLINE float capped_mean(float sum, float inverse) {
  const float m = sum * inverse;
  return m < 1.0f ? m : 1.0f;  // a NaN becomes 1
}

// With the middle clusters empty the two endpoints are independent, each being the mean of its own
// cluster. For i = 4 the weights are 4 and 12, and the inverses 1/4 and 1/12.
DXTENC_ALWAYS_INLINE void equal_split_16(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                         float inv_a, float inv_b, float a2, float b2,
                                         int64_t offset_a, int64_t offset_b, uint8_t i) {
  // Only the three colour lanes of the rows are used; the weights arrive as a2 and b2.
  const Vec4 alpha = load_row(sums, offset_a), beta = load_row(sums, offset_b);
  EqualTerms t;
  for (int c = 0; c < 3; ++c) {
    t.a[c] = snap(capped_mean(alpha.v[c], inv_a), c);
    t.b[c] = snap(capped_mean(beta.v[c], inv_b), c);
  }
  take_if_better(best, best_ijk, t.a, t.b, equal_error(t, alpha, beta, a2, b2, false, false), i, i, i);
}

// i = 1: the start endpoint is the first colour itself, snapped.
DXTENC_ALWAYS_INLINE void first_equal_split_16(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                               float inv_b, float b2, int64_t offset_a,
                                               int64_t offset_b) {
  const Vec4 alpha = load_row(sums, offset_a), beta = load_row(sums, offset_b);
  EqualTerms t;
  for (int c = 0; c < 3; ++c) {
    // A sum of one colour needs neither division nor cap, so the value must already lie in 0 to 1.
    t.a[c] = snap(alpha.v[c], c);
    t.b[c] = snap(capped_mean(beta.v[c], inv_b), c);
  }
  // The 1.0f is a placeholder: equal_error ignores a2 when single_a is set.
  take_if_better(best, best_ijk, t.a, t.b, equal_error(t, alpha, beta, 1.0f, b2, true, false), 1, 1, 1);
}

// i = 15: the end endpoint is the last colour itself, snapped.
DXTENC_ALWAYS_INLINE void last_equal_split_16(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                              float inv_a, float a2, int64_t offset_a,
                                              int64_t offset_b) {
  const Vec4 alpha = load_row(sums, offset_a), beta = load_row(sums, offset_b);
  EqualTerms t;
  for (int c = 0; c < 3; ++c) {
    t.a[c] = snap(capped_mean(alpha.v[c], inv_a), c);
    t.b[c] = snap(beta.v[c], c);
  }
  // Here b2 is the ignored weight, while the start side keeps the scaled form with its separately
  // rounded square.
  take_if_better(best, best_ijk, t.a, t.b, equal_error(t, alpha, beta, a2, 1.0f, false, true), 15, 15, 15);
}

// The first and the last split first: each has a single colour on one side.
DXTENC_ALWAYS_INLINE void lkcf16_eq_body(float* best, uint8_t* best_ijk, const uint8_t* sums) {
  // Offsets are stored in pairs, start cluster then end cluster, with split i at 2 * (i - 1). The
  // order of evaluation decides which of several splits with equal error is kept.
  const int64_t* offset = indices_part0_3_ijk_equal.data();
  first_equal_split_16(best, best_ijk, sums, 1.0f / 15.0f, 15.0f, offset[0], offset[1]);
  last_equal_split_16(best, best_ijk, sums, 1.0f / 15.0f, 15.0f, offset[28], offset[29]);
  for (int i = 2; i <= 14; ++i) {
    // Runs from 2 to 26; pairs 0 and 28 belong to the two splits handled above.
    const int p = 2 * (i - 1);
    equal_split_16(best, best_ijk, sums, factor_a_b_ijk_equal[p], factor_a_b_ijk_equal[p + 1],
                   alpha2_beta2_ijk_equal[p], alpha2_beta2_ijk_equal[p + 1], offset[p],
                   offset[p + 1], static_cast<uint8_t>(i));
  }
}

}  // namespace

// i only labels the result, so the offsets, inverses and weights passed in must describe that same
// split.
void process_1it16_ijke(float* best, uint8_t* best_ijk, const uint8_t* sums, float inv_a,
                        float inv_b, float a2, float b2, int64_t offset_a, int64_t offset_b,
                        uint8_t i) {
  equal_split_16(best, best_ijk, sums, inv_a, inv_b, a2, b2, offset_a, offset_b, i);
}

void process_1it16_ijke_first(float* best, uint8_t* best_ijk, const uint8_t* sums, float inv_b,
                              float b2, int64_t offset_a, int64_t offset_b) {
  first_equal_split_16(best, best_ijk, sums, inv_b, b2, offset_a, offset_b);
}

void process_1it16_ijke_last(float* best, uint8_t* best_ijk, const uint8_t* sums, float inv_a,
                             float a2, int64_t offset_a, int64_t offset_b) {
  last_equal_split_16(best, best_ijk, sums, inv_a, a2, offset_a, offset_b);
}

// Two candidates are fewer than a vector step holds, so they go through as one partial step with
// the spare lanes zeroed.
void process_2it16(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                   const int64_t* records, const uint8_t* triples) {
  cf_batch::walk_section<kAllClusters, true>(best, best_ijk, sums, factors, records, triples, 2);
}

void process_4it_16(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                    const int64_t* records, const uint8_t* triples) {
  cf_batch::walk_section<kAllClusters, true>(best, best_ijk, sums, factors, records, triples, 4);
}

// Groups run in table order against the same best state, so a later group must beat what earlier
// ones left. Zero groups change nothing.
void template_lkcf_gen_4it_16(float* best, uint8_t* best_ijk, const uint8_t* sums,
                              const uint8_t* factors, const int64_t* records,
                              const uint8_t* triples, uint64_t groups) {
  // Four candidates take 24 record entries, six each, and 12 triple bytes, three each.
  for (uint64_t g = 0; g < groups; ++g)
    process_4it_16(best, best_ijk, sums, factors, records + 24 * g, triples + 12 * g);
}

// Takes the cluster mask and record layout at run time. Unlike walk_section, it uses stride as
// given, so the caller must already have counted the factor entry.
void intern_process_2it16(float* best, uint8_t* best_ijk, const uint8_t* sums,
                          const uint8_t* factors, const int64_t* records, const uint8_t* triples,
                          bool c0, bool c1, bool c2, bool c3, uint64_t stride, uint64_t field_c1,
                          uint64_t field_c2, uint64_t field_c3, uint64_t field_ab,
                          uint64_t field_factor, uint64_t /*unused*/) {
  // With both middle clusters absent nothing is evaluated, and best and best_ijk keep their
  // values.
  if (!c1 && !c2) {
    std::printf("ERREUR : ALPHAX need part 1 et 2\n");
    return;
  }
  const unsigned mask = (c0 ? CF_C0 : 0u) | (c1 ? CF_C1 : 0u) | (c2 ? CF_C2 : 0u) | (c3 ? CF_C3 : 0u);
  // Cluster 0's offset, when used, must be the first entry of the record. Fields of absent
  // clusters are not read.
  const uint64_t field[4] = {0, field_c1, field_c2, field_c3};
  cf_batch::evaluate_general<true>(best, best_ijk, sums, factors, records, triples, stride, 2,
                                   mask, field, field_ab, field_factor);
}

void add_3_vec4x(float* out, const float* a, const float* b, const float* c, bool use_a,
                 bool use_b, bool use_c) {
  if (!use_a && !use_b && !use_c) {
    std::printf("ERROR : add_3_vec4x : erreur all 3 false\n");
    return;
  }
  // Each lane is read from all enabled inputs before it is written, so out may be the same array
  // as one of them.
  for (int lane = 0; lane < 4; ++lane) {
    float sum = 0.0f;
    bool first = true;
    const float* terms[3] = {use_a ? a : nullptr, use_b ? b : nullptr, use_c ? c : nullptr};
    for (const float* t : terms) {
      if (t == nullptr) continue;
      // The first term is copied rather than added to zero, because 0.0f + -0.0f would lose the
      // sign of a negative zero.
      sum = first ? t[lane] : sum + t[lane];
      first = false;
    }
    out[lane] = sum;
  }
}

DXTENC_KERNEL_VARIANTS(lkcf16_eq, (float* best, uint8_t* best_ijk, const uint8_t* sums), (best, best_ijk, sums))

DXTENC_ALWAYS_INLINE void lkcf16_2z_body(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
               const int64_t* records, const uint8_t* triples) {
  // Two of four clusters can be empty in six ways; the i = j = k list covers the pair 1 and 2,
  // leaving five sections, all of one length.
  constexpr int count = PartitionLayout<16>::lists.two_empty_section;
  walk_section_16<cf_two_empty_sections[0]>(best, best_ijk, sums, factors, records, triples, count);
  walk_section_16<cf_two_empty_sections[1]>(best, best_ijk, sums, factors, records, triples, count);
  walk_section_16<cf_two_empty_sections[2]>(best, best_ijk, sums, factors, records, triples, count);
  walk_section_16<cf_two_empty_sections[3]>(best, best_ijk, sums, factors, records, triples, count);
  walk_section_16<cf_two_empty_sections[4]>(best, best_ijk, sums, factors, records, triples, count);
}

DXTENC_ALWAYS_INLINE void lkcf16_1z_body(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
               const int64_t* records, const uint8_t* triples) {
  // Section lengths differ here, so each mask must be paired with the count of the same index.
  constexpr const int* count = PartitionLayout<16>::lists.one_empty_section;
  walk_section_16<cf_one_empty_sections[0]>(best, best_ijk, sums, factors, records, triples, count[0]);
  walk_section_16<cf_one_empty_sections[1]>(best, best_ijk, sums, factors, records, triples, count[1]);
  walk_section_16<cf_one_empty_sections[2]>(best, best_ijk, sums, factors, records, triples, count[2]);
  walk_section_16<cf_one_empty_sections[3]>(best, best_ijk, sums, factors, records, triples, count[3]);
}

DXTENC_ALWAYS_INLINE void lkcf16_0z_body(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
               const int64_t* records, const uint8_t* triples) {
  // A multiple of four fills every step on four-lane targets; with eight lanes the last step may
  // be half full.
  constexpr int count = PartitionLayout<16>::lists.no_empty.n;
  static_assert(count % 4 == 0, "the 0z list holds whole groups of four");
  cf_batch::walk_section<kAllClusters, true>(best, best_ijk, sums, factors, records, triples, count);
}

DXTENC_ALWAYS_INLINE void lkcf16_r_body(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
              const int64_t* records, const uint8_t* triples) {
  // The call below passes a literal 2, and this check ties it to the table's length.
  static_assert(PartitionLayout<16>::lists.rest.n == 2, "two candidates remain");
  cf_batch::walk_section<kAllClusters, true>(best, best_ijk, sums, factors, records, triples, 2);
}

// These four kernels share one signature; lkcf16_eq is declared apart because it takes no factors,
// records or triples.
#define CF_LIST16_KERNEL(name)                                                                    \
  DXTENC_KERNEL_VARIANTS(name,                                                                    \
                         (float* best, uint8_t* best_ijk, const uint8_t* sums,                    \
                          const uint8_t* factors, const int64_t* records, const uint8_t* triples), \
                         (best, best_ijk, sums, factors, records, triples))
CF_LIST16_KERNEL(lkcf16_2z)
CF_LIST16_KERNEL(lkcf16_1z)
CF_LIST16_KERNEL(lkcf16_0z)
CF_LIST16_KERNEL(lkcf16_r)
#undef CF_LIST16_KERNEL
