// Scalar model of the vector partition search of fifteen and sixteen colours, lane by lane as
// their definitions give it: the row forms of every list, each step's rounding and fused steps, the
// pairwise lane sum, the pair rule and the strict update of the record.
#pragma once

#include <cstdint>
#include <vector>

namespace cfmodel {

// The record the kernels update: start, end, error; then i, j, k.
struct State {
  float v[9];
  uint8_t ijk[3];
};
State initial_state();  // zero colours, the largest finite float, (0, 0, 1)

enum class List { Eq, TwoEmpty, OneEmpty, General, Rest };
inline constexpr List kLists[] = {List::Eq, List::TwoEmpty, List::OneEmpty, List::General,
                                  List::Rest};
const char* list_name(List list);

// Rows and entries per row of a list of N = 15 or 16 (0 for the equal splits, which take no rows).
int row_count(int n, List list);
int row_length(int n, List list);

// The outcome of one candidate.
struct Fit {
  float a[4], b[4];
  float error;
};

// Every candidate of a list in row order, with nothing compared.
std::vector<Fit> candidates(int n, List list, const uint8_t* sums, const uint8_t* factors,
                            const int64_t* rows);
// The triple of candidate c of a list (the equal splits: (i, i, i) in their order).
void triple_of(int n, List list, const uint8_t* triples, int c, uint8_t out[3]);

// One kernel's call: pairs for the lists, one by one for the equal splits.
void run(int n, List list, State& s, const uint8_t* sums, const uint8_t* factors,
         const int64_t* rows, const uint8_t* triples);

}  // namespace cfmodel
