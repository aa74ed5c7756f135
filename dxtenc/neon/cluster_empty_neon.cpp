// NEON lists of candidates with empty clusters: the two-empty lists of five to ten colours (five
// runs, one per pattern, of 4 or 8 positions) and the one-empty lists of five to nine (four
// runs). The pattern of a position comes from its run, never from its row.
#include "dxtenc/neon/cluster_eval_neon.h"
#include "dxtenc/neon/cluster_lists_neon.h"

using namespace dxtenc_neon::cf;

namespace {

// Runs 00xx, 0x0x, 0xx0, x0x0, xx00 of split points 1 to Run; nothing depends on the colour count.
template <int Run>
inline void two_empty_list(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* rows,
                           const uint8_t* triples) {
  run<Form::Z00xx>(best, best_ijk, sums, rows, triples, Run);
  run<Form::Z0x0x>(best, best_ijk, sums, rows, triples, Run);
  run<Form::Z0xx0>(best, best_ijk, sums, rows, triples, Run);
  run<Form::Zx0x0>(best, best_ijk, sums, rows, triples, Run);
  run<Form::Zxx00>(best, best_ijk, sums, rows, triples, Run);
}

// Runs x0xx, xx0x, 0xxx, xxx0 of the given lengths (all even).
template <int X0xx, int Xx0x, int O0xxx, int Xxx0>
inline void one_empty_list(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* rows,
                           const uint8_t* triples) {
  static_assert(X0xx % 2 == 0 && Xx0x % 2 == 0 && O0xxx % 2 == 0 && Xxx0 % 2 == 0, "pairs in runs");
  run<Form::Ox0xx>(best, best_ijk, sums, rows, triples, X0xx);
  run<Form::Oxx0x>(best, best_ijk, sums, rows, triples, Xx0x);
  run<Form::O0xxx>(best, best_ijk, sums, rows, triples, O0xxx);
  run<Form::Oxxx0>(best, best_ijk, sums, rows, triples, Xxx0);
}

}  // namespace

#define DXTENC_NEON_LIST_BODY(name, body)                                                     \
  void name(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,      \
            const uint8_t* triples) {                                                         \
    body(best, best_ijk, sums, offsets, triples);                                             \
  }
DXTENC_NEON_LIST_BODY(lkcf5_2z_neonr, two_empty_list<4>)
DXTENC_NEON_LIST_BODY(lkcf6_2z_neonr, two_empty_list<4>)
DXTENC_NEON_LIST_BODY(lkcf7_2z_neonr, two_empty_list<4>)
DXTENC_NEON_LIST_BODY(lkcf8_2z_neonr, two_empty_list<4>)
DXTENC_NEON_LIST_BODY(lkcf9_2z_neonr, two_empty_list<8>)
DXTENC_NEON_LIST_BODY(lkcf10_2z_neonr, two_empty_list<8>)
#define DXTENC_ONE_EMPTY(a, b, c, d) one_empty_list<a, b, c, d>
DXTENC_NEON_LIST_BODY(lkcf5_1z_neonr, DXTENC_ONE_EMPTY(4, 4, 4, 4))
DXTENC_NEON_LIST_BODY(lkcf6_1z_neonr, DXTENC_ONE_EMPTY(12, 12, 8, 8))
DXTENC_NEON_LIST_BODY(lkcf7_1z_neonr, DXTENC_ONE_EMPTY(12, 12, 12, 12))
DXTENC_NEON_LIST_BODY(lkcf8_1z_neonr, DXTENC_ONE_EMPTY(20, 20, 20, 16))
DXTENC_NEON_LIST_BODY(lkcf9_1z_neonr, DXTENC_ONE_EMPTY(28, 28, 28, 28))
#undef DXTENC_ONE_EMPTY
#undef DXTENC_NEON_LIST_BODY
