// Scalar models of the vector cluster-fit kernels, written from their rounding rules
// (every fused step an explicit fma, every sum in the stated association): the candidate
// arithmetic and its forms, the equal split, the range sums, the axis and the projections.
#pragma once

#include <cstdint>
#include <vector>

namespace cfmodel {

// A candidate as a vector kernel would store it: a and b in four lanes, its error and triple.
struct Candidate {
  float a[4], b[4];
  float error;
  uint8_t ijk[3];
};

// How a row is read, by the pattern of its list position (the vector kernels' forms).
enum class Form { General, Z00xx, Z0x0x, Z0xx0, Zx0x0, Zxx00, Ox0xx, Oxx0x, O0xxx, Oxxx0 };
int row_length(Form form);
const char* form_name(Form form);

// ax, bx (lane 3 alpha2, beta2) and ab of one row.
struct Sums {
  float ax[4], bx[4], ab;
};
Sums form_sums(Form form, const uint8_t* sums, const int64_t* row);

// Least squares, clamp to at most 1 then at least 0 (NaN stays), 5:6:5 snap, error.
Candidate fit(const Sums& s, const uint8_t* triple);
// The equal split (i, i, i) from the sum vectors of [0, i) and [i, N).
Candidate fit_equal(const uint8_t* sums, int64_t cluster0, int64_t cluster3, uint8_t i);

// A list position's form, given as runs of one form.
struct Run {
  Form form;
  int count;
};
// Every candidate of a list, in table order.
std::vector<Candidate> list_candidates(const std::vector<Run>& runs, const uint8_t* sums,
                                       const int64_t* offsets, const uint8_t* triples);
std::vector<Candidate> equal_candidates(int n, const uint8_t* sums);

// The vector range sums of N points (the layout of pc_cfvN, the splits of the vector form).
void range_sums(int n, const float* points, float* table);

// The vector axis of R entries (R = 2, 4, 8, 12, 16; weighted unless unit_weights) and the
// projections of R entries.
void axis(int r, bool unit_weights, const float* points, const float* weights, float* out);
void project(int r, const float* points, const float* axis, float* out);

}  // namespace cfmodel
