// The section functions: each walks its stretch of a list's table under the section's cluster
// pattern, with the evaluators of the list kernels, so that a list's sections called in list
// order leave the state its list kernel leaves.
#include "dxtenc/partition_sections.h"

#include "dxtenc/partition_batch.h"

namespace {

// One copy of the walk per pattern; the stretch's length is the entry point's constant.
template <unsigned Mask, bool Sixteen>
[[gnu::noinline]] void walk_stretch(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                    const uint8_t* factors, const int64_t* records,
                                    const uint8_t* triples, int count) {
  cf_batch::walk_section<Mask, Sixteen>(best, best_ijk, sums, factors, records, triples, count);
}

template <int N, CfSection S>
void run_section(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                 const int64_t* records, const uint8_t* triples) {
  constexpr CfStretch stretch = cf_section_stretch<N>(S);
  static_assert(stretch.count > 0, "only a section that holds candidates has a function");
  walk_stretch<stretch.mask, N == 16>(best, best_ijk, sums, factors, records, triples,
                                      stretch.count);
}

}  // namespace

#define CF_DEFINE_SECTION(name, colours, section)                                         \
  void name(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets, \
            const uint8_t* triples) {                                                     \
    run_section<colours, section>(best, best_ijk, sums, nullptr, offsets, triples);       \
  }
#define CF_DEFINE_SECTION_16(name, section)                                               \
  void name(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors, \
            const int64_t* records, const uint8_t* triples) {                             \
    run_section<16, section>(best, best_ijk, sums, factors, records, triples);            \
  }
CF_SECTION_KERNELS(CF_DEFINE_SECTION)
CF_SECTION_KERNELS_16(CF_DEFINE_SECTION_16)
#undef CF_DEFINE_SECTION
#undef CF_DEFINE_SECTION_16
