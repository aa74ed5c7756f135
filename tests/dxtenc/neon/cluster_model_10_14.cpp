// The scalar model of the 10- to 14-colour vector cluster-fit kernels: per-lane arithmetic,
// the segment layouts of each list, and the single and pair keep rules.
#include "cluster_model_10_14.h"

#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "dxtenc/partition_tables.h"

namespace cfvec {

namespace {

// Scores the entries of one partition list and keeps the best in a caller-owned ClusterFitBest.
// layout describes a list by count, shapes and pairing; run_on_table then reads the sums through
// byte offsets, while run_on_points builds them from a point model and the partition triples. Both
// feed the same fit functions and the same single and pair keep rules, so their outcomes can be
// set side by side. all_fits returns each table fit without choosing. The best error passed in is
// the bar to beat, so it must be set before a run.
float from_bits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
// The snap's grid G and step H by their bit patterns.
const Lanes kGrid = {from_bits(0x41F80000), from_bits(0x427C0000), from_bits(0x41F80000), 0.0f};
// The zero in lane 3 of grid and step removes the weight lane from the endpoints and, for finite
// sums, from the error.
const Lanes kStep = {from_bits(0x3D042108), from_bits(0x3C820821), from_bits(0x3D042108), 0.0f};

Lanes load(const uint8_t* table, int64_t offset) {
  Lanes v;
  std::memcpy(v.data(), table + offset, sizeof v);
  return v;
}
float load_float(const uint8_t* table, int64_t offset) {
  float f;
  std::memcpy(&f, table + offset, sizeof f);
  return f;
}
Lanes add(const Lanes& x, const Lanes& y) {
  return {x[0] + y[0], x[1] + y[1], x[2] + y[2], x[3] + y[3]};
}
float snap(float v, int lane) { return std::round(v * kGrid[lane]) * kStep[lane]; }

// Error lanes (e_r + e_g) + (e_b + e_4), as the pairwise additions take them.
float lane_sum(const Lanes& e) { return (e[0] + e[1]) + (e[2] + e[3]); }

// The keep rules compare with <, which silently drops a NaN, so NaNs are looked for separately and
// reported in the outcome.
bool has_nan(const Fit& f) {
  bool nan = std::isnan(f.error);
  for (int c = 0; c < 4; ++c) nan = nan || std::isnan(f.a[c]) || std::isnan(f.b[c]);
  return nan;
}

void keep(ClusterFitBest& s, const Fit& f, const uint8_t* split, Outcome& o) {
  for (int c = 0; c < 4; ++c) {
    s.start[c] = f.a[c];
    s.end[c] = f.b[c];
  }
  s.error = f.error;
  std::memcpy(s.ijk, split, 3);
  ++o.kept;
}

// The strict comparison keeps the earlier entry on a tie, and a NaN error is never stored.
void single(ClusterFitBest& s, const Fit& f, const uint8_t* split, Outcome& o) {
  o.nan = o.nan || has_nan(f);
  if (f.error < s.error) keep(s, f, split, o);
}

void pair(ClusterFitBest& s, const Fit& first, const Fit& second, const uint8_t* splits,
          Outcome& o) {
  o.nan = o.nan || has_nan(first) || has_nan(second);
  // The second entry wins unless the first is strictly lower. With a best of 5 and errors 3 and 3,
  // the second is stored with splits + 3. A NaN in either error also selects the second, so errors
  // 2 and NaN store nothing.
  const bool first_wins = first.error < second.error;
  const Fit& w = first_wins ? first : second;
  // A tie counts only when it beats the stored best, since otherwise the choice has no effect.
  if (first.error == second.error && second.error < s.error) o.pair_tie = true;
  if (w.error < s.error) keep(s, w, first_wins ? splits : splits + 3, o);
}

// Row i of the equal-split table by its rule: [0, i) is group i, [i, N) group
// (i + 1)(2N - i)/2 - 1.
std::pair<int64_t, int64_t> equal_row(int n, int i) {
  // The halving is exact, because i + 1 or 2n - i is even. For n = 10 and i = 1 the second offset
  // is 48 · (2 · 19 / 2 - 1) = 864.
  return {48 * i, 48 * ((i + 1) * (2 * n - i) / 2 - 1)};
}

Layout make_layout(int n, int kind) {
  Layout l{n, kind, 0, true, {}};
  // Segments must be added in the list's own order, since an entry's position selects its shape,
  // offsets and triple.
  auto segment = [&l](Shape s, int count) { l.shapes.insert(l.shapes.end(), count, s); };
  switch (kind) {
    case KIND_EQ:
      // Equal splits run from 1 to n - 1 and need no shapes, as their offsets are computed by
      // equal_row.
      l.count = n - 1;
      l.pairs = false;
      break;
    case CF_LIST_2Z: {
      const int p = n <= 12 ? 8 : 12;
      for (Shape s : {Shape::P00xx, Shape::P0x0x, Shape::P0xx0, Shape::Px0x0, Shape::Pxx00}) segment(s, p);
      break;
    }
    case CF_LIST_1Z: {
      // Each segment length is even, so a pair never straddles two shapes. An n outside the map
      // makes at() throw.
      static const std::map<int, std::array<int, 4>> kSegments = {
          {10, {36, 36, 36, 36}}, {11, {44, 44, 44, 44}}, {12, {52, 52, 52, 52}},
          {13, {64, 64, 64, 64}}, {14, {80, 80, 76, 76}}};
      const std::array<int, 4>& c = kSegments.at(n);
      segment(Shape::Px0xx, c[0]);
      segment(Shape::Pxx0x, c[1]);
      segment(Shape::P0xxx, c[2]);
      segment(Shape::Pxxx0, c[3]);
      break;
    }
    case CF_LIST_0Z: {
      static const std::map<int, int> kCounts = {{10, 88}, {11, 132}, {12, 192}, {13, 228}, {14, 292}};
      segment(Shape::General, kCounts.at(n));
      break;
    }
    default:
      segment(Shape::General, n == 10 ? 1 : 2);
      // A lone entry has no partner, so it takes the single rule; paired runs read entry e + 1 and
      // need an even count.
      l.pairs = n != 10;
      break;
  }
  if (kind != KIND_EQ) l.count = static_cast<int>(l.shapes.size());
  return l;
}

}  // namespace

// NaN in either argument gives NaN, where std::fmin would return the other number. Of two zeros
// the negative one counts as smaller.
float lane_min(float x, float y) {
  if (std::isnan(x) || std::isnan(y)) return std::nanf("");
  if (x == y) return std::signbit(x) ? x : y;
  return x < y ? x : y;
}
// Between zeros +0 wins, so clamping -0 against 0 yields +0.
float lane_max(float x, float y) {
  if (std::isnan(x) || std::isnan(y)) return std::nanf("");
  if (x == y) return std::signbit(x) ? y : x;
  return x > y ? x : y;
}

Fit fit_general(const Lanes& alpha, const Lanes& beta, float ab) {
  const float a2 = alpha[3], b2 = beta[3];
  // Only a2·b2 is rounded before the fused subtraction. A zero determinant makes f infinite, and
  // zero numerators then become NaN, which the clamps pass on.
  const float d = std::fma(-ab, ab, a2 * b2);
  const float f = 1.0f / d;
  Fit r{};
  Lanes e{};
  for (int c = 0; c < 4; ++c) {
    // With a2 = 4, b2 = 1, ab = 0, alpha = 2 and beta = 1 in lane 0, f is 0.25, a is 0.5 and b is
    // 1. Snapping moves a to 16/31, and the lane's error is about -1.999 against an exact minimum
    // of -2.
    const float a = std::fma(-beta[c], ab, alpha[c] * b2) * f;
    const float b = std::fma(-alpha[c], ab, beta[c] * a2) * f;
    r.a[c] = snap(lane_max(lane_min(a, 1.0f), 0.0f), c);
    r.b[c] = snap(lane_max(lane_min(b, 1.0f), 0.0f), c);
    const float A = r.a[c], B = r.b[c];
    float t = (A * B) * ab;
    t = std::fma(-alpha[c], A, t);
    t = std::fma(-beta[c], B, t);
    e[c] = std::fma(2.0f, t, std::fma(A * A, a2, (B * B) * b2));
  }
  r.error = lane_sum(e);
  return r;
}

Fit fit_equal(const Lanes& A, const Lanes& B) {
  Fit r{};
  Lanes e{};
  for (int c = 0; c < 4; ++c) {
    // Each endpoint is its cluster's weighted mean, bounded only from above: a negative mean stays
    // negative. A zero sum over a zero weight becomes NaN.
    r.a[c] = snap(lane_min(A[c] / A[3], 1.0f), c);
    r.b[c] = snap(lane_min(B[c] / B[3], 1.0f), c);
    const float a = r.a[c], b = r.b[c];
    const float t = std::fma(-B[c], b, -(A[c] * a));
    e[c] = std::fma(2.0f, t, std::fma(a * a, A[3], (b * b) * B[3]));
  }
  r.error = lane_sum(e);
  return r;
}

// The callers use this as the stride into the offsets, so it must agree with the indexes
// table_sums reads.
int offsets_per_entry(Shape s) {
  switch (s) {
    case Shape::General: return 5;
    case Shape::Px0xx:
    case Shape::Pxx0x:
    case Shape::P0xxx:
    case Shape::Pxxx0: return 4;
    default: return 3;
  }
}

Sums table_sums(Shape s, const uint8_t* t, const int64_t* o) {
  // V of an end cluster at its offset; T of a middle cluster at its offset and U 16 bytes on.
  auto V = [&](int e) { return load(t, o[e]); };
  auto T = [&](int e) { return load(t, o[e]); };
  auto U = [&](int e) { return load(t, o[e] + 16); };
  switch (s) {
    case Shape::General:
      // The first middle cluster gives U to alpha and T to beta, the second the reverse. The other
      // shapes drop the terms of empty clusters, and the offsets close up: P0xxx has its first
      // middle cluster at o[0].
      return {add(V(0), add(U(1), T(2))), add(add(T(1), U(2)), V(3)), load_float(t, o[4])};
    case Shape::P00xx: return {T(0), add(U(0), V(1)), load_float(t, o[2])};
    case Shape::P0x0x: return {U(0), add(T(0), V(1)), load_float(t, o[2])};
    case Shape::P0xx0: return {add(U(0), T(1)), add(T(0), U(1)), load_float(t, o[2])};
    case Shape::Px0x0: return {add(V(0), T(1)), U(1), load_float(t, o[2])};
    case Shape::Pxx00: return {add(V(0), U(1)), T(1), load_float(t, o[2])};
    case Shape::Px0xx: return {add(V(0), T(1)), add(U(1), V(2)), load_float(t, o[3])};
    case Shape::Pxx0x: return {add(V(0), U(1)), add(T(1), V(2)), load_float(t, o[3])};
    case Shape::P0xxx: return {add(U(0), T(1)), add(add(T(0), U(1)), V(2)), load_float(t, o[3])};
    case Shape::Pxxx0: return {add(V(0), add(U(1), T(2))), add(T(1), U(2)), load_float(t, o[3])};
  }
  return {};
}

const Layout& layout(int n, int kind) {
  // Layouts are built once per pair of n and kind. Map nodes do not move, so a returned reference
  // stays valid as more are added.
  static std::map<std::pair<int, int>, Layout> cache;
  auto it = cache.find({n, kind});
  if (it == cache.end()) it = cache.emplace(std::make_pair(n, kind), make_layout(n, kind)).first;
  return it->second;
}

bool in_family(int n, int kind) {
  if (n < 10 || n > 14) return false;
  // Ten colours have no equal or two-zero list here, and CF_LIST_R exists only for 10 and 11; the
  // other two lists cover 10 to 14.
  if (kind == KIND_EQ || kind == CF_LIST_2Z) return n >= 11;
  if (kind == CF_LIST_R) return n <= 11;
  return kind == CF_LIST_1Z || kind == CF_LIST_0Z;
}

Outcome run_on_table(const Layout& l, ClusterFitBest& s, const uint8_t* table,
                     const int64_t* offsets, const uint8_t* splits) {
  Outcome o;
  if (l.kind == KIND_EQ) {
    for (int i = 1; i < l.n; ++i) {
      const auto row = equal_row(l.n, i);
      // Equal splits make their own triple and offsets, so the offsets and splits arguments are
      // not read in this branch.
      const uint8_t split[3] = {uint8_t(i), uint8_t(i), uint8_t(i)};
      single(s, fit_equal(load(table, row.first), load(table, row.second)), split, o);
    }
    return o;
  }
  auto fit_of = [&](int e) {
    const int stride = offsets_per_entry(l.shapes[e]);
    // Multiplying by the entry number works because all shapes in one list have the same stride: 3
    // for CF_LIST_2Z, 4 for CF_LIST_1Z and 5 for General.
    const Sums x = table_sums(l.shapes[e], table, offsets + int64_t(stride) * e);
    return fit_general(x.alpha, x.beta, x.ab);
  };
  if (!l.pairs) {
    for (int e = 0; e < l.count; ++e) single(s, fit_of(e), splits + 3 * e, o);
    return o;
  }
  for (int e = 0; e < l.count; e += 2) pair(s, fit_of(e), fit_of(e + 1), splits + 3 * e, o);
  return o;
}

Outcome run_on_points(const Layout& l, ClusterFitBest& s, const cftest::Model& m) {
  Outcome o;
  const int n = l.n;
  auto lanes = [](const cftest::Row4& r) { return Lanes{r.v[0], r.v[1], r.v[2], r.v[3]}; };
  if (l.kind == KIND_EQ) {
    for (int i = 1; i < n; ++i) {
      const uint8_t split[3] = {uint8_t(i), uint8_t(i), uint8_t(i)};
      single(s, fit_equal(lanes(m.row(0, i, 0)), lanes(m.row(i, n, 0))), split, o);
    }
    return o;
  }
  // The triples come from the partition table, and l.shapes is not used; only the count and
  // pairing of the layout matter here.
  const PartitionTable t = partition_table(n, static_cast<PartitionKind>(l.kind));
  auto fit_of = [&](int e) {
    const int i = t.triples[3 * e], j = t.triples[3 * e + 1], k = t.triples[3 * e + 2];
    // The four-cluster formula serves each shape here, in the association of Shape::General. Row 2
    // of [i, j) goes to alpha and row 1 to beta, swapped for [j, k); the cross term spans both,
    // [i, k).
    const Lanes alpha = add(lanes(m.row(0, i, 0)), add(lanes(m.row(i, j, 2)), lanes(m.row(j, k, 1))));
    const Lanes beta = add(add(lanes(m.row(i, j, 1)), lanes(m.row(j, k, 2))), lanes(m.row(k, n, 0)));
    return fit_general(alpha, beta, m.cross[i][k]);
  };
  if (!l.pairs) {
    for (int e = 0; e < l.count; ++e) single(s, fit_of(e), t.triples + 3 * e, o);
    return o;
  }
  for (int e = 0; e < l.count; e += 2) pair(s, fit_of(e), fit_of(e + 1), t.triples + 3 * e, o);
  return o;
}

std::vector<Fit> all_fits(const Layout& l, const uint8_t* table, const int64_t* offsets) {
  std::vector<Fit> fits;
  for (int e = 0; e < l.count; ++e) {
    if (l.kind == KIND_EQ) {
      // Entry 0 is the split at 1, so e + 1 gives the same order as run_on_table.
      const auto row = equal_row(l.n, e + 1);
      fits.push_back(fit_equal(load(table, row.first), load(table, row.second)));
      continue;
    }
    const int stride = offsets_per_entry(l.shapes[e]);
    const Sums x = table_sums(l.shapes[e], table, offsets + int64_t(stride) * e);
    fits.push_back(fit_general(x.alpha, x.beta, x.ab));
  }
  return fits;
}

}  // namespace cfvec
