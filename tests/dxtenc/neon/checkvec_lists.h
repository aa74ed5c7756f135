// The harness for stateful kernels: list kernels that share one running best (ClusterFitBest's
// nine floats and split, replaced together on a strictly smaller error) across a sequence of
// calls over the same range sums. Each list under test comes with a scalar model (its candidates
// in table order and the step rule that walks them) and, where it has one, its portable twin.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "checkvec.h"
#include "cluster_model.h"

namespace checkvec {

// The running best as the lists see it: a, b, error, the split and a byte nobody writes; then
// bytes that must stay as they are.
struct ListState {
  float best[9];
  uint8_t ijk[4];
  uint8_t guard[12];
};
// What the driver starts a block with: zero endpoints, the largest finite float, (0, 0, 1).
ListState driver_state();
ListState state_with_error(float error);
Fields state_fields(const ListState& s);

// The tables a list is given (rows of row_length offsets and packed triples), or none.
struct ListTables {
  const int64_t* offsets = nullptr;
  const uint8_t* triples = nullptr;
  const uint8_t* factors = nullptr;  // lists that read a factor table
  int rows = 0;
  int row_length = 0;
};

// How the model walks its candidates: pairs whose later candidate takes ties and NaNs, then the
// strict test against the stored error; or each candidate alone (the earlier of equals stays).
enum class Steps { LaterOfPair, OneAtATime };
void walk(const std::vector<cfmodel::Candidate>& candidates, Steps steps, ListState& state);

using ListCall = std::function<void(float* best, uint8_t* ijk, const uint8_t* sums, const ListTables& t)>;
using ListModel = std::function<std::vector<cfmodel::Candidate>(const uint8_t* sums, const ListTables& t)>;

struct ListKernel {
  int slot;
  std::string name;
  ListCall kernel;
  ListModel candidates;  // in table order, on the given tables
  Steps steps;
  ListTables tables;     // the list's own
  std::string twin_name;  // empty: no portable twin
  ListCall twin;          // walks the same candidates, the earlier of equals staying
};

// Range sums of one block and the ordered weighted points they came from.
struct ClusterCase {
  int colours;
  float points[16][4];
  std::vector<uint8_t> sums;
  Fields describe() const;
};
// A block of `colours` distinct colours drawn by kind, ordered along its axis, its range sums
// written by the portable or the vector writer (alternately).
ClusterCase make_cluster_case(int colours, Kind kind, int n, Rng& rng,
                              void (*vector_sums)(float*, float*));
int list_cases(Kind kind);

// The checks, each case compared with the model bit for bit:
// - every list of a sequence from the driver's state, each call on the state the calls before it
//   left, compared after every call;
void check_sequence(Checker& c, Kind kind, int n, const ClusterCase& k,
                    const std::vector<const ListKernel*>& lists);
// - one list from stored errors at its least candidate error (nothing may be written) and one
//   unit in the last place above it, and against its twin from the driver's state: the same
//   result except where two candidates of one pair tie, the kernel keeping the later;
void check_list(Checker& c, Kind kind, int n, const ClusterCase& k, const ListKernel& list);
// - the step rule at every pair of the list: all rows but one pair's turned into zero rows
//   (whose error is not a number), that pair given one row twice (the later triple must be
//   stored), or one valid row and one zero row (stored only when the valid row is the later).
void check_pairs(Checker& c, const ClusterCase& k, const ListKernel& list);

// Bytes placed so that their last byte is the last before a page that cannot be read; arena 0
// to 3 each hold one placement at a time.
const uint8_t* guarded_copy(int arena, const void* data, size_t size);

}  // namespace checkvec
