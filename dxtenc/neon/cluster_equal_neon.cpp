// NEON equal-split lists (i, i, i), i = 1 to N - 1, each candidate alone against the stored
// error, so that of equal errors the smallest i stays. Three to five colours carry their
// offsets as constants, six to ten loop over their records.
#include <utility>

#include "dxtenc/neon/cluster_eval_neon.h"
#include "dxtenc/neon/cluster_lists_neon.h"
#include "dxtenc/partition_tables.h"

using namespace dxtenc_neon::cf;

namespace {

// Clusters [0, i) and [i, N): their sum vectors are ax and bx.
inline void equal_split(float* best, uint8_t* best_ijk, const uint8_t* sums, int64_t cluster0,
                        int64_t cluster3, uint8_t i) {
  const uint8_t triple[3] = {i, i, i};
  keep_if_better(best, best_ijk, fit_equal(sum_at(sums, cluster0), sum_at(sums, cluster3)), triple);
}

template <int N, size_t... I>
inline void equal_splits_written_out(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                     std::index_sequence<I...>) {
  (equal_split(best, best_ijk, sums, cf_equal_split_offset(N, I + 1, 0), cf_equal_split_offset(N, I + 1, 1),
               static_cast<uint8_t>(I + 1)),
   ...);
}
template <int N>
inline void equal_list_constants(float* best, uint8_t* best_ijk, const uint8_t* sums) {
  equal_splits_written_out<N>(best, best_ijk, sums, std::make_index_sequence<N - 1>{});
}

template <int N>
inline void equal_list_table(float* best, uint8_t* best_ijk, const uint8_t* sums) {
  const int64_t* records = indices_partalphax_betax_ijk_equal<N>.data();
  for (int i = 1; i < N; ++i, records += 2)
    equal_split(best, best_ijk, sums, records[0], records[1], static_cast<uint8_t>(i));
}

}  // namespace

void lkcfeq_3_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums) { equal_list_constants<3>(best, best_ijk, sums); }
void lkcfeq_4_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums) { equal_list_constants<4>(best, best_ijk, sums); }
void lkcfeq_5_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums) { equal_list_constants<5>(best, best_ijk, sums); }
void lkcfeq_6_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums) { equal_list_table<6>(best, best_ijk, sums); }
void lkcfeq_7_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums) { equal_list_table<7>(best, best_ijk, sums); }
void lkcfeq_8_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums) { equal_list_table<8>(best, best_ijk, sums); }
void lkcfeq_9_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums) { equal_list_table<9>(best, best_ijk, sums); }
void lkcfeq_10_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums) { equal_list_table<10>(best, best_ijk, sums); }
