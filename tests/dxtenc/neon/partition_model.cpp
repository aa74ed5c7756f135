// The scalar model of the fifteen- and sixteen-colour partition kernels. Row forms, counts and
// offsets come from the listed tables, not from the library's rules or kernels.
#include "partition_model.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace cfmodel {

namespace {

// A sum of one to three range entries: entry e of the row, plus 16 bytes for the second half of
// a pair. Three terms add as (t0 + t1) + t2.
struct Term {
  int entry, plus;
};
struct Sum {
  int count;
  Term t[3];
};
struct Form {
  Sum ax, bx;
  int scalar;  // row entry of the cross term; sixteen colours: the factor's follows
};

const Form kGeneral = {{3, {{1, 16}, {2, 0}, {0, 0}}}, {3, {{1, 0}, {2, 16}, {3, 0}}}, 4};
const Form kTwoEmpty[5] = {
    {{1, {{0, 0}}}, {2, {{0, 16}, {1, 0}}}, 2},           // 00xx: pair c2, full c3
    {{1, {{0, 16}}}, {2, {{0, 0}, {1, 0}}}, 2},           // 0x0x: pair c1, full c3
    {{2, {{0, 16}, {1, 0}}}, {2, {{0, 0}, {1, 16}}}, 2},  // 0xx0: pair c1, pair c2
    {{2, {{0, 0}, {1, 0}}}, {1, {{1, 16}}}, 2},           // x0x0: full c0, pair c2
    {{2, {{0, 0}, {1, 16}}}, {1, {{1, 0}}}, 2},           // xx00: full c0, pair c1
};
const Form kOneEmpty[4] = {
    {{2, {{0, 0}, {1, 0}}}, {2, {{1, 16}, {2, 0}}}, 3},            // x0xx: full c0, pair c2, full c3
    {{2, {{0, 0}, {1, 16}}}, {2, {{1, 0}, {2, 0}}}, 3},            // xx0x: full c0, pair c1, full c3
    {{2, {{0, 16}, {1, 0}}}, {3, {{0, 0}, {1, 16}, {2, 0}}}, 3},   // 0xxx: pair c1, pair c2, full c3
    {{3, {{1, 16}, {2, 0}, {0, 0}}}, {2, {{1, 0}, {2, 16}}}, 3},   // xxx0: full c0, pair c1, pair c2
};

struct Section {
  const Form* form;
  int rows;
};

std::vector<Section> sections(int n, List list) {
  switch (list) {
    case List::TwoEmpty: {
      std::vector<Section> s;
      for (const Form& f : kTwoEmpty) s.push_back({&f, 12});
      return s;
    }
    case List::OneEmpty:
      if (n == 15) return {{&kOneEmpty[0], 88}, {&kOneEmpty[1], 88}, {&kOneEmpty[2], 88}, {&kOneEmpty[3], 88}};
      return {{&kOneEmpty[0], 104}, {&kOneEmpty[1], 104}, {&kOneEmpty[2], 104}, {&kOneEmpty[3], 100}};
    case List::General: return {{&kGeneral, n == 15 ? 384 : 476}};
    case List::Rest: return {{&kGeneral, 2}};
    case List::Eq: break;
  }
  return {};
}

struct Lanes {
  float v[4];
};
Lanes load(const uint8_t* table, int64_t offset) {
  Lanes l;
  std::memcpy(l.v, table + offset, sizeof l.v);
  return l;
}
float load_float(const uint8_t* table, int64_t offset) {
  float f;
  std::memcpy(&f, table + offset, sizeof f);
  return f;
}
Lanes add(const Lanes& x, const Lanes& y) {
  Lanes r;
  for (int c = 0; c < 4; ++c) r.v[c] = x.v[c] + y.v[c];
  return r;
}
Lanes sum_of(const Sum& s, const uint8_t* sums, const int64_t* row) {
  Lanes r = load(sums, row[s.t[0].entry] + s.t[0].plus);
  for (int k = 1; k < s.count; ++k) r = add(r, load(sums, row[s.t[k].entry] + s.t[k].plus));
  return r;
}

// Minimum with 1, then maximum with 0, as the vector instructions do: a NaN stays a NaN, and the
// maximum of -0 and +0 is +0.
float min_one(float x) { return std::isnan(x) ? x : (x < 1.0f ? x : 1.0f); }
float max_zero(float x) { return std::isnan(x) ? x : (x > 0.0f ? x : 0.0f); }

const float kGrid[4] = {31.0f, 63.0f, 31.0f, 0.0f};
const float kInverse[4] = {1.0f / 31.0f, 1.0f / 63.0f, 1.0f / 31.0f, 0.0f};
float snap(float x, int c) { return std::round(x * kGrid[c]) * kInverse[c]; }

float lane_sum(const float* t) { return (t[0] + t[1]) + (t[2] + t[3]); }

Fit fit_general(const Lanes& ax, const Lanes& bx, float ab, float f) {
  const float a2 = ax.v[3], b2 = bx.v[3];
  Fit r;
  float t1[4];
  for (int c = 0; c < 4; ++c) {
    r.a[c] = snap(max_zero(min_one(std::fma(-bx.v[c], ab, ax.v[c] * b2) * f)), c);
    r.b[c] = snap(max_zero(min_one(std::fma(-ax.v[c], ab, bx.v[c] * a2) * f)), c);
    const float a = r.a[c], b = r.b[c];
    t1[c] = (b * b) * b2;
    float t2 = (a * b) * ab;
    t2 = std::fma(-ax.v[c], a, t2);
    t1[c] = std::fma(a * a, a2, t1[c]);
    t2 = std::fma(-bx.v[c], b, t2);
    t1[c] = std::fma(t2, 2.0f, t1[c]);
  }
  r.error = lane_sum(t1);
  return r;
}

// Byte offset of the full vector of [s, e), s < e, e - s < n, in the range sums of n points.
int64_t full_offset(int n, int s, int e) {
  const int group = s == 0 ? e : n * s - s * (s - 1) / 2 + (e - s) - 1;
  return 48 * group;
}

// The i = j = k candidates in the kernel's order.
std::vector<int> equal_order(int n) {
  std::vector<int> order;
  if (n == 16) order = {1, 15};
  for (int i = n == 16 ? 2 : 1; i <= 14; ++i) order.push_back(i);
  return order;
}

Fit fit_equal(int n, int i, const uint8_t* sums) {
  const Lanes ax = load(sums, full_offset(n, 0, i)), bx = load(sums, full_offset(n, i, n));
  Fit r;
  float t1[4];
  for (int c = 0; c < 4; ++c) {
    float a, b, a2, b2;
    bool unit_a = false;
    if (n == 15) {
      a2 = ax.v[3];
      b2 = bx.v[3];
      a = snap(min_one(ax.v[c] / a2), c);
      b = snap(min_one(bx.v[c] / b2), c);
    } else {
      a2 = static_cast<float>(i);
      b2 = static_cast<float>(16 - i);
      // The single colour of i = 1 (start) or i = 15 (end) is snapped as it is.
      a = snap(i == 1 ? ax.v[c] : min_one(ax.v[c] * (1.0f / a2)), c);
      b = snap(i == 15 ? bx.v[c] : min_one(bx.v[c] * (1.0f / b2)), c);
      unit_a = i == 1;
    }
    r.a[c] = a;
    r.b[c] = b;
    t1[c] = n == 16 && i == 15 ? b * b : (b * b) * b2;
    t1[c] = unit_a ? std::fma(a, a, t1[c]) : std::fma(a * a, a2, t1[c]);
    float t2 = std::fma(-ax.v[c], a, 0.0f);
    t2 = std::fma(-bx.v[c], b, t2);
    t1[c] = std::fma(t2, 2.0f, t1[c]);
  }
  r.error = lane_sum(t1);
  return r;
}

void take(State& s, const Fit& f, const uint8_t* triple) {
  if (!(f.error < s.v[8])) return;
  std::memcpy(s.v, f.a, 16);
  std::memcpy(s.v + 4, f.b, 16);
  s.v[8] = f.error;
  std::memcpy(s.ijk, triple, 3);
}

}  // namespace

State initial_state() {
  State s{};
  s.v[8] = FLT_MAX;
  s.ijk[2] = 1;
  return s;
}

const char* list_name(List list) {
  switch (list) {
    case List::Eq: return "eq";
    case List::TwoEmpty: return "2z";
    case List::OneEmpty: return "1z";
    case List::General: return "0z";
    case List::Rest: return "r";
  }
  return "?";
}

int row_count(int n, List list) {
  int rows = 0;
  for (const Section& s : sections(n, list)) rows += s.rows;
  return rows;
}

int row_length(int n, List list) {
  const std::vector<Section> s = sections(n, list);
  return s.empty() ? 0 : s[0].form->scalar + (n == 16 ? 2 : 1);
}

std::vector<Fit> candidates(int n, List list, const uint8_t* sums, const uint8_t* factors,
                            const int64_t* rows) {
  std::vector<Fit> out;
  if (list == List::Eq) {
    for (int i : equal_order(n)) out.push_back(fit_equal(n, i, sums));
    return out;
  }
  const int length = row_length(n, list);
  for (const Section& sec : sections(n, list))
    for (int r = 0; r < sec.rows; ++r, rows += length) {
      const float ab = load_float(sums, rows[sec.form->scalar]);
      const Lanes ax = sum_of(sec.form->ax, sums, rows), bx = sum_of(sec.form->bx, sums, rows);
      const float f = n == 16 ? load_float(factors, rows[sec.form->scalar + 1])
                              : 1.0f / std::fma(-ab, ab, ax.v[3] * bx.v[3]);
      out.push_back(fit_general(ax, bx, ab, f));
    }
  return out;
}

void triple_of(int n, List list, const uint8_t* triples, int c, uint8_t out[3]) {
  if (list == List::Eq) {
    const uint8_t i = static_cast<uint8_t>(equal_order(n)[c]);
    out[0] = out[1] = out[2] = i;
    return;
  }
  std::memcpy(out, triples + 3 * c, 3);
}

void run(int n, List list, State& s, const uint8_t* sums, const uint8_t* factors,
         const int64_t* rows, const uint8_t* triples) {
  const std::vector<Fit> fits = candidates(n, list, sums, factors, rows);
  uint8_t t[3];
  if (list == List::Eq) {
    for (size_t c = 0; c < fits.size(); ++c) {
      triple_of(n, list, triples, static_cast<int>(c), t);
      take(s, fits[c], t);
    }
    return;
  }
  for (size_t c = 0; c + 1 < fits.size(); c += 2) {
    const size_t w = fits[c].error < fits[c + 1].error ? c : c + 1;
    triple_of(n, list, triples, static_cast<int>(w), t);
    take(s, fits[w], t);
  }
}

}  // namespace cfmodel
