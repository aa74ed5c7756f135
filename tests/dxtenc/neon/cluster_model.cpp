// The scalar models of the vector cluster-fit kernels.
#include "cluster_model.h"

#include <cmath>
#include <cstring>

namespace cfmodel {

namespace {

// Works out cluster-fit candidates one float at a time, with each rounding and fused step in a
// fixed order. The main path starts from a table of range sums addressed by byte offset: form_sums
// adds the rows that an entry names into ax, bx and ab, and fit solves, clamps, snaps and scores
// them. list_candidates walks a whole list this way, while equal_candidates derives its offsets
// from the layout that range_sums writes. Separately, axis finds the main direction of a point set
// by repeated matrix products, and project measures points along it. No state is kept between
// calls.
struct V4 {
  float v[4];
};
V4 load4(const uint8_t* sums, int64_t o) {
  V4 r;
  std::memcpy(r.v, sums + o, sizeof r.v);
  return r;
}
float load1(const uint8_t* sums, int64_t o) {
  float f;
  std::memcpy(&f, sums + o, sizeof f);
  return f;
}
V4 add(const V4& x, const V4& y) {
  V4 r;
  for (int l = 0; l < 4; ++l) r.v[l] = x.v[l] + y.v[l];
  return r;
}

// Lane 3 carries a weight, not a colour: its zero grid and step snap any finite value there to 0,
// so it adds nothing to the error.
constexpr float kGrid[4] = {31.0f, 63.0f, 31.0f, 0.0f};
constexpr float kStep[4] = {1.0f / 31.0f, 1.0f / 63.0f, 1.0f / 31.0f, 0.0f};

// Halves round away from zero: 0.5 in lane 0 is 15.5 steps, becomes 16 and returns as 16/31, about
// 0.516. NaN passes through.
float snap(float v, int lane) { return std::round(v * kGrid[lane]) * kStep[lane]; }

// The error terms of one lane; `cross` false leaves the a·b·ab term out (equal splits).
float error_lane(float a, float b, float ax, float bx, float alpha2, float beta2, float ab, bool cross) {
  // The result is a²·alpha2 + b²·beta2 + 2(a·b·ab - a·ax - b·bx). The points' own squares do not
  // depend on the split and are left out, so an error can be negative and serves only for
  // comparison.
  float t = (b * b) * beta2;
  float q = cross ? std::fma(-ax, a, (a * b) * ab) : -(ax * a);
  t = std::fma(a * a, alpha2, t);
  q = std::fma(-bx, b, q);
  return std::fma(q, 2.0f, t);
}

// Float addition is not associative, so this pairing is part of the result; adding left to right
// could change the last bit.
float lanes(const float* e) { return (e[0] + e[1]) + (e[2] + e[3]); }

}  // namespace

// One offset per non-empty cluster plus one for ab, so General has 4 + 1. list_candidates steps by
// this length, which must stay one more than the highest index form_sums reads.
int row_length(Form form) {
  switch (form) {
    case Form::General: return 5;
    case Form::Ox0xx: case Form::Oxx0x: case Form::O0xxx: case Form::Oxxx0: return 4;
    default: return 3;
  }
}

const char* form_name(Form form) {
  // The order must follow the Form enumerators, because the enum value is the index.
  static const char* kNames[] = {"general", "00xx", "0x0x", "0xx0", "x0x0", "xx00",
                                 "x0xx",    "xx0x", "0xxx", "xxx0"};
  return kNames[static_cast<int>(form)];
}

Sums form_sums(Form form, const uint8_t* s, const int64_t* o) {
  V4 ax{}, bx{};
  float ab = 0;
  switch (form) {
    case Form::General:
      // An end cluster goes whole to one side and a middle one to both. A middle cluster's offset
      // has to stand on its one-third row, so that 16 bytes on is the two-thirds row. The brackets
      // fix the rounding and differ between ax and bx.
      ax = add(load4(s, o[0]), add(load4(s, o[1] + 16), load4(s, o[2])));
      bx = add(add(load4(s, o[1]), load4(s, o[2] + 16)), load4(s, o[3]));
      ab = load1(s, o[4]);
      break;
    case Form::Z00xx: ax = load4(s, o[0]); bx = add(load4(s, o[0] + 16), load4(s, o[1])); ab = load1(s, o[2]); break;
    case Form::Z0x0x: ax = load4(s, o[0] + 16); bx = add(load4(s, o[0]), load4(s, o[1])); ab = load1(s, o[2]); break;
    case Form::Z0xx0:
      ax = add(load4(s, o[0] + 16), load4(s, o[1]));
      bx = add(load4(s, o[0]), load4(s, o[1] + 16));
      ab = load1(s, o[2]);
      break;
    case Form::Zx0x0: ax = add(load4(s, o[0]), load4(s, o[1])); bx = load4(s, o[1] + 16); ab = load1(s, o[2]); break;
    case Form::Zxx00: ax = add(load4(s, o[0]), load4(s, o[1] + 16)); bx = load4(s, o[1]); ab = load1(s, o[2]); break;
    case Form::Ox0xx:
      ax = add(load4(s, o[0]), load4(s, o[1]));
      bx = add(load4(s, o[1] + 16), load4(s, o[2]));
      ab = load1(s, o[3]);
      break;
    case Form::Oxx0x:
      ax = add(load4(s, o[0]), load4(s, o[1] + 16));
      bx = add(load4(s, o[1]), load4(s, o[2]));
      ab = load1(s, o[3]);
      break;
    case Form::O0xxx:
      ax = add(load4(s, o[0] + 16), load4(s, o[1]));
      bx = add(add(load4(s, o[0]), load4(s, o[1] + 16)), load4(s, o[2]));
      ab = load1(s, o[3]);
      break;
    case Form::Oxxx0:
      ax = add(load4(s, o[0]), add(load4(s, o[1] + 16), load4(s, o[2])));
      bx = add(load4(s, o[1]), load4(s, o[2] + 16));
      ab = load1(s, o[3]);
      break;
  }
  Sums r;
  std::memcpy(r.ax, ax.v, sizeof r.ax);
  std::memcpy(r.bx, bx.v, sizeof r.bx);
  r.ab = ab;
  return r;
}

Candidate fit(const Sums& s, const uint8_t* triple) {
  const float alpha2 = s.ax[3], beta2 = s.bx[3], ab = s.ab;
  // The determinant is shared by both endpoints. If one side has no weight, say beta2 = 0 and ab =
  // 0, it is 0, f is infinite and the zero numerators turn a and b into NaN.
  const float f = 1.0f / std::fma(-ab, ab, alpha2 * beta2);
  Candidate c{};
  float e[4];
  for (int l = 0; l < 4; ++l) {
    // Cramer's rule on the 2 by 2 normal equations: alpha2 = beta2 = 2 and ab = 0 give f = 0.25,
    // so ax = 1 yields a = 2 · 0.25 = 0.5.
    float a = std::fma(-s.bx[l], ab, s.ax[l] * beta2) * f;
    float b = std::fma(-s.ax[l], ab, s.bx[l] * alpha2) * f;
    // At most 1, then at least 0 (-0 becoming +0); a NaN fails every test and stays.
    if (a > 1.0f) a = 1.0f;
    if (b > 1.0f) b = 1.0f;
    if (a < 0.0f || a == 0.0f) a = 0.0f;
    if (b < 0.0f || b == 0.0f) b = 0.0f;
    c.a[l] = snap(a, l);
    c.b[l] = snap(b, l);
    // The error is taken at the snapped endpoints, so it includes the loss from the grid.
    e[l] = error_lane(c.a[l], c.b[l], s.ax[l], s.bx[l], alpha2, beta2, ab, true);
  }
  c.error = lanes(e);
  std::memcpy(c.ijk, triple, 3);
  return c;
}

Candidate fit_equal(const uint8_t* sums, int64_t cluster0, int64_t cluster3, uint8_t i) {
  const V4 ax = load4(sums, cluster0), bx = load4(sums, cluster3);
  const float alpha2 = ax.v[3], beta2 = bx.v[3];
  Candidate c{};
  float e[4];
  for (int l = 0; l < 4; ++l) {
    // With no middle clusters ab is 0 and the system falls apart into two weighted means. A range
    // of zero sums and zero weight gives 0/0, a NaN.
    float a = ax.v[l] / alpha2, b = bx.v[l] / beta2;
    if (a > 1.0f) a = 1.0f;  // no lower bound
    if (b > 1.0f) b = 1.0f;
    c.a[l] = snap(a, l);
    c.b[l] = snap(b, l);
    e[l] = error_lane(c.a[l], c.b[l], ax.v[l], bx.v[l], alpha2, beta2, 0.0f, false);
  }
  c.error = lanes(e);
  c.ijk[0] = c.ijk[1] = c.ijk[2] = i;
  return c;
}

std::vector<Candidate> list_candidates(const std::vector<Run>& runs, const uint8_t* sums,
                                       const int64_t* offsets, const uint8_t* triples) {
  std::vector<Candidate> out;
  for (const Run& r : runs)
    for (int c = 0; c < r.count; ++c) {
      // Offsets and triples advance in step across run borders, so the runs must be in table order
      // and their counts must not exceed the entries in either array.
      out.push_back(fit(form_sums(r.form, sums, offsets), triples));
      offsets += row_length(r.form);
      triples += 3;
    }
  return out;
}

std::vector<Candidate> equal_candidates(int n, const uint8_t* sums) {
  std::vector<Candidate> out;
  for (int i = 1; i < n; ++i) {
    const int64_t lower = 48 * i;                                      // [0, i)
    // This is 48 bytes times group_of(n, i, n). For n = 4 and i = 1 it is 48 · (8 - 1 - 1) = 288,
    // the start of group 6.
    const int64_t upper = 48 * ((i + 1) * n - i * (i + 1) / 2 - 1);    // [i, N)
    out.push_back(fit_equal(sums, lower, upper, static_cast<uint8_t>(i)));
  }
  return out;
}

namespace {

// Group 0 is the empty range and [0, b) is group b. For n = 4 the ranges from 1 take groups 4 to
// 6, those from 2 take 7 and 8, and [3, 4) takes 9.
int group_of(int n, int a, int b) { return a == 0 ? b : a * n - a * (a + 1) / 2 + b - 1; }
// Unlike the groups, the scalars have a slot for [0, n), so ranges with a > 0 sit one place later.
int scalar_of(int n, int a, int b) { return a * n - a * (a + 1) / 2 + b; }

// Returns the length of the left part. The exceptions for 15 and 16 points match only whole table
// ranges, because row_sum passes n = 0 for sub-ranges: length 13 normally splits 7 + 6, but row 0
// of [3, 16) splits 6 + 7.
int group_split(int n, int row, int a, int b) {
  const int length = b - a;
  if (n == 15 && row == 2 && a == 1 && b == 15) return 8;
  if (n == 16 && row == 0 && a == 3 && b == 16) return 6;
  if (n == 16 && row != 0 && a == 1 && b == 16) return 7;
  if (n == 16 && row == 2 && a == 2 && b == 16) return 8;
  if (length == 2) return 1;
  if (length <= 4) return 2;
  if (length <= 8) return 4;
  return (length + 1) / 2;
}
// Scalars have their own split, used at every depth: length 11 goes 6 + 5, then the 5 goes 4 + 1.
int scalar_split(int length) {
  if (length == 2) return 1;
  if (length <= 4) return 2;
  if (length <= 7) return 4;
  if (length <= 12) return 6;
  if (length <= 14) return 7;
  return 8;
}

// The row of [a, b) from the points' own terms, split by the rule (sub-ranges by the plain rule).
V4 row_sum(int n, int row, int a, int b, const V4* terms, bool top) {
  // The recursion ends only at length 1, so b must be greater than a.
  if (b - a == 1) return terms[a];
  const int h = top ? group_split(n, row, a, b) : group_split(0, row, a, b);
  return add(row_sum(n, row, a, a + h, terms, false), row_sum(n, row, a + h, b, terms, false));
}
float scalar_sum(int a, int b, const float* s) {
  if (b - a == 1) return s[a];
  const int h = scalar_split(b - a);
  return scalar_sum(a, a + h, s) + scalar_sum(a + h, b, s);
}

}  // namespace

void range_sums(int n, const float* points, float* table) {
  const float kThird = 1.0f / 3.0f, kNinth = 1.0f / 9.0f, kTwoThirds = 2.0f / 3.0f, kFourNinths = 4.0f / 9.0f;
  V4 terms[3][16];
  float s[16];
  for (int p = 0; p < n; ++p) {
    for (int l = 0; l < 4; ++l) terms[0][p].v[l] = points[4 * p + l];
    for (int l = 0; l < 4; ++l) {
      // Colours scale by the cluster's share and lane 3 by its square, as it becomes alpha2 or
      // beta2. Scaling each point before summing fixes where rounding happens.
      terms[1][p].v[l] = points[4 * p + l] * (l == 3 ? kNinth : kThird);
      terms[2][p].v[l] = points[4 * p + l] * (l == 3 ? kFourNinths : kTwoThirds);
    }
    const float w = points[4 * p + 3];
    // The cross weight of a middle point is 1/3 · 2/3 = 2/9 of its weight.
    s[p] = (w + w) / 9.0f;
  }
  const int groups = n * (n + 1) / 2;
  for (int f = 0; f < 12; ++f) table[f] = 0.0f;
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b <= n; ++b) {
      // The full range has no group: its index would be n, which belongs to [1, 2).
      if (a == 0 && b == n) continue;
      for (int row = 0; row < 3; ++row) {
        const V4 v = row_sum(n, row, a, b, terms[row], true);
        std::memcpy(table + 12 * group_of(n, a, b) + 4 * row, v.v, sizeof v.v);
      }
    }
  // The scalars follow the groups directly: for n = 4 they start at float 12 · 10 = 120.
  float* scalars = table + 12 * groups;
  scalars[0] = 0.0f;
  if (n == 16) {
    // With 16 points the scalar depends only on the point count, taking each weight as 1: three
    // points give 6/9. Just 17 scalars are written.
    for (int c = 1; c <= 16; ++c) scalars[c] = static_cast<float>(2 * c) / 9.0f;
    return;
  }
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b <= n; ++b) scalars[scalar_of(n, a, b)] = scalar_sum(a, b, s);
}

namespace {

// Lane j collects entries j, j + 4, ...: the first product rounded, the others fused in, then
// (lane 0 + lane 1) + (lane 2 + lane 3). Two entries: the two products added once.
float lane_products(int r, const float* x, const float* y) {
  if (r == 2) return x[0] * y[0] + x[1] * y[1];
  float lane[4];
  for (int j = 0; j < 4; ++j) {
    lane[j] = x[j] * y[j];
    for (int k = j + 4; k < r; k += 4) lane[j] = std::fma(x[k], y[k], lane[j]);
  }
  return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

}  // namespace

void axis(int r, bool unit_weights, const float* points, const float* weights, float* out) {
  float px[16], py[16], pz[16], w[16];
  for (int e = 0; e < r; ++e) {
    px[e] = points[4 * e];
    py[e] = points[4 * e + 1];
    pz[e] = points[4 * e + 2];
    w[e] = unit_weights ? 1.0f : weights[e];
  }
  float cx, cy, cz;
  if (unit_weights) {
    float sum[3];
    const float* ch[3] = {px, py, pz};
    for (int c = 0; c < 3; ++c) {
      float lane[4];
      // This path adds sixteen entries and scales by 1/16, so r must be 16. The weights pointer is
      // never read here.
      for (int j = 0; j < 4; ++j) lane[j] = (ch[c][j] + ch[c][j + 4]) + (ch[c][j + 8] + ch[c][j + 12]);
      sum[c] = ((lane[0] + lane[1]) + (lane[2] + lane[3])) * 0.0625f;
    }
    cx = sum[0];
    cy = sum[1];
    cz = sum[2];
  } else {
    float total;
    if (r == 2) {
      total = w[0] + w[1];
    } else {
      float lane[4];
      for (int j = 0; j < 4; ++j) {
        if (r == 4) lane[j] = w[j];
        if (r == 8) lane[j] = w[j] + w[j + 4];
        // For 12 entries the last four are added to the sum of the first eight; the other sizes
        // pair differently, and the grouping decides the rounding.
        if (r == 12) lane[j] = w[j + 8] + (w[j] + w[j + 4]);
        if (r == 16) lane[j] = (w[j] + w[j + 4]) + (w[j + 8] + w[j + 12]);
      }
      total = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    }
    cx = lane_products(r, px, w) / total;
    cy = lane_products(r, py, w) / total;
    cz = lane_products(r, pz, w) / total;
  }
  float dx[16], dy[16], dz[16], ux[16], uy[16], uz[16];
  for (int e = 0; e < r; ++e) {
    dx[e] = px[e] - cx;
    dy[e] = py[e] - cy;
    dz[e] = pz[e] - cz;
    // The weight goes into one factor only, so each matrix entry below is the sum of w·d·d.
    ux[e] = unit_weights ? dx[e] : w[e] * dx[e];
    uy[e] = unit_weights ? dy[e] : w[e] * dy[e];
    uz[e] = unit_weights ? dz[e] : w[e] * dz[e];
  }
  const float xx = lane_products(r, dx, ux), xy = lane_products(r, dx, uy), xz = lane_products(r, dx, uz);
  const float yy = lane_products(r, dy, uy), yz = lane_products(r, dy, uz), zz = lane_products(r, dz, uz);
  const float row[3][4] = {{xx, xy, xz, 0.0f}, {xy, yy, yz, 0.0f}, {xz, yz, zz, 0.0f}};
  float v[4];
  // Adding the rows equals multiplying the matrix by (1, 1, 1), the starting vector.
  for (int l = 0; l < 4; ++l) v[l] = (row[0][l] + row[1][l]) + row[2][l];
  for (int step = 0; step < 4; ++step) {
    if (step > 0) {
      float n[4];
      // The product goes to a temporary because each lane needs all three old components of v.
      for (int l = 0; l < 4; ++l) n[l] = std::fma(row[2][l], v[2], std::fma(row[1][l], v[1], row[0][l] * v[0]));
      std::memcpy(v, n, sizeof v);
    }
    // The largest signed component is used, not the largest magnitude: (2, 4, 1) becomes (0.5, 1,
    // 0.25), and an all-negative vector changes sign. Equal points give a zero matrix, m = 0 and a
    // NaN axis.
    float m = v[1] < v[2] ? v[2] : v[1];
    m = v[0] < m ? m : v[0];
    const float rec = 1.0f / m;
    for (float& x : v) x *= rec;
  }
  std::memcpy(out, v, sizeof v);
}

// Plain dot products without subtracting the centre; x is rounded first, then y and z are fused
// in. Lane 3 of the points is ignored.
void project(int r, const float* points, const float* axis, float* out) {
  for (int e = 0; e < r; ++e)
    out[e] = std::fma(points[4 * e + 2], axis[2], std::fma(points[4 * e + 1], axis[1], points[4 * e] * axis[0]));
}

}  // namespace cfmodel
