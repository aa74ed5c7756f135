// NEON lists whose rows have five offsets: the general lists of two to nine colours, the
// remainder lists of two, three, seven and eight, and the one-candidate step. The count of a
// list is fixed here, never read from its tables (some hold filler rows behind it).
#include "dxtenc/neon/cluster_eval_neon.h"
#include "dxtenc/neon/cluster_lists_neon.h"

using namespace dxtenc_neon::cf;

namespace {

template <int Count>
inline void general_list(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* rows,
                         const uint8_t* triples) {
  static_assert(Count % 2 == 0, "walked in pairs");
  run<Form::General>(best, best_ijk, sums, rows, triples, Count);
}

}  // namespace

void lkcf2_0z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                    const uint8_t* triples) {
  general_list<4>(best, best_ijk, sums, offsets, triples);
}
void lkcf3_0z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                    const uint8_t* triples) {
  general_list<12>(best, best_ijk, sums, offsets, triples);
}
void lkcf4_0z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                    const uint8_t* triples) {
  general_list<28>(best, best_ijk, sums, offsets, triples);
}
// The twelve candidates of the five-colour list, as many as three colours have.
void lkcf5_0z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                    const uint8_t* triples) {
  general_list<12>(best, best_ijk, sums, offsets, triples);
}
// Its last pair compares (2, 3, 5) with itself.
void lkcf6_0z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                    const uint8_t* triples) {
  general_list<16>(best, best_ijk, sums, offsets, triples);
}
void lkcf7_0z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                    const uint8_t* triples) {
  general_list<40>(best, best_ijk, sums, offsets, triples);
}
void lkcf8_0z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                    const uint8_t* triples) {
  general_list<56>(best, best_ijk, sums, offsets, triples);
}
void lkcf9_0z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                    const uint8_t* triples) {
  general_list<56>(best, best_ijk, sums, offsets, triples);
}

// The remainder lists of two candidates share one body; their tables make them what they are.
void lkcf2_r_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                   const uint8_t* triples) {
  step2<Form::General>(best, best_ijk, sums, offsets, triples);
}
void lkcf3_r_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                   const uint8_t* triples) {
  step2<Form::General>(best, best_ijk, sums, offsets, triples);
}
void lkcf7_r_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                   const uint8_t* triples) {
  step2<Form::General>(best, best_ijk, sums, offsets, triples);
}
void lkcf8_r_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                   const uint8_t* triples) {
  step2<Form::General>(best, best_ijk, sums, offsets, triples);
}

void process_1it_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, int64_t* offsets,
                       uint8_t* triples) {
  step1<Form::General>(best, best_ijk, sums, offsets, triples);
}
