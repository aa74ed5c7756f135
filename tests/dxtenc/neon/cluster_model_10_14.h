// Scalar model of the vector cluster-fit kernels of 10 to 14 colours, lane by lane as their
// contract gives it (clamp that keeps NaN, pair rule), fed from a range-sum table through the
// lists' offsets or from the block's points split by split.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dxtenc/cluster_fit.h"
#include "tests/dxtenc/cluster_search/cluster_test_util.h"

namespace cfvec {

using Lanes = std::array<float, 4>;

// Minimum and maximum as the vector instructions take them: NaN when either side is NaN, and
// -0 below +0.
float lane_min(float x, float y);
float lane_max(float x, float y);

struct Fit {
  Lanes a, b;
  float error;
};
// Steps 3 to 7 of the general candidate from its start sum, end sum and cross term.
Fit fit_general(const Lanes& alpha, const Lanes& beta, float ab);
// The split (i, i, i) from the full vectors of [0, i) and [i, N).
Fit fit_equal(const Lanes& A, const Lanes& B);

// How an entry's offsets are read: the general shape or a segment's reduced one (pattern of
// the clusters, cluster 0 first, 0 for an empty one).
enum class Shape { General, P00xx, P0x0x, P0xx0, Px0x0, Pxx00, Px0xx, Pxx0x, P0xxx, Pxxx0 };
int offsets_per_entry(Shape s);
struct Sums {
  Lanes alpha, beta;
  float ab;
};
// The sums of one entry as the shape's formulas form them from the table.
Sums table_sums(Shape s, const uint8_t* table, const int64_t* offsets);

enum : int { KIND_EQ = 4 };  // beside CF_LIST_2Z .. CF_LIST_R

// The kernels of the family, as each list is laid out.
struct Layout {
  int n;
  int kind;
  int count;
  bool pairs;                 // false: each candidate alone
  std::vector<Shape> shapes;  // per entry (empty for the equal splits)
};
const Layout& layout(int n, int kind);
bool in_family(int n, int kind);

// What a run met that the portable twins decide otherwise: a pair of equal errors below the
// best (the portable kernels keep the first), or a NaN anywhere (their clamp drops it).
struct Outcome {
  bool pair_tie = false;
  bool nan = false;
  int kept = 0;
};

// One kernel on a table through the lists it is given.
Outcome run_on_table(const Layout& l, ClusterFitBest& s, const uint8_t* table,
                     const int64_t* offsets, const uint8_t* splits);
// The same splits, in the same order and by the same rules, with every sum formed from the
// block's points in the general shape (empty clusters as zero rows), not from the table.
Outcome run_on_points(const Layout& l, ClusterFitBest& s, const cftest::Model& m);

// Every candidate's fit from the table, in list order (for choosing incoming best errors).
std::vector<Fit> all_fits(const Layout& l, const uint8_t* table, const int64_t* offsets);

}  // namespace cfvec
