// Harness entries of the partition search of fifteen and sixteen colours (slots 107, 121, 135,
// 149, 163 and 164 to 168). Each kernel is checked bit for bit against the scalar model on range
// sums of real blocks, tie-rich, flat and extreme made-up tables and on records that it must and
// must not replace; against its portable twin on real blocks, where only a tie inside one pair
// may part them; and in the driver's order, the five kernels of one N sharing one record.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "checkvec.h"
#include "dxtenc/cluster_search.h"
#include "dxtenc/neon/partition_15_16_neon.h"
#include "partition_model.h"

namespace checkvec {
namespace {

using cfmodel::List;
using cfmodel::State;

struct Kernel {
  int n;
  List list;
  int slot;
  const char* name;
  const char* twin_name;
  DxtEncPartitionEqFn eq, eq_twin;
  DxtEncPartitionListFn list15, list15_twin;
  DxtEncPartitionList16Fn list16, list16_twin;
};

const Kernel kKernels[] = {
    {15, List::Eq, 163, "lkcfeq_15_neonr", "lkcfeq_15", lkcfeq_15_neonr, lkcfeq_15, nullptr, nullptr, nullptr, nullptr},
    {15, List::TwoEmpty, 107, "lkcf15_2z_neonr", "lkcf15_2z", nullptr, nullptr, lkcf15_2z_neonr, lkcf15_2z, nullptr, nullptr},
    {15, List::OneEmpty, 121, "lkcf15_1z_neonr", "lkcf15_1z", nullptr, nullptr, lkcf15_1z_neonr, lkcf15_1z, nullptr, nullptr},
    {15, List::General, 135, "lkcf15_0z_neonr", "lkcf15_0z", nullptr, nullptr, lkcf15_0z_neonr, lkcf15_0z, nullptr, nullptr},
    {15, List::Rest, 149, "lkcf15_r_neonr", "lkcf15_r", nullptr, nullptr, lkcf15_r_neonr, lkcf15_r, nullptr, nullptr},
    {16, List::Eq, 164, "lkcf16_eq_neonr", "lkcf16_eq", lkcf16_eq_neonr, lkcf16_eq, nullptr, nullptr, nullptr, nullptr},
    {16, List::TwoEmpty, 165, "lkcf16_2z_neonr", "lkcf16_2z", nullptr, nullptr, nullptr, nullptr, lkcf16_2z_neonr, lkcf16_2z},
    {16, List::OneEmpty, 166, "lkcf16_1z_neonr", "lkcf16_1z", nullptr, nullptr, nullptr, nullptr, lkcf16_1z_neonr, lkcf16_1z},
    {16, List::General, 167, "lkcf16_0z_neonr", "lkcf16_0z", nullptr, nullptr, nullptr, nullptr, lkcf16_0z_neonr, lkcf16_0z},
    {16, List::Rest, 168, "lkcf16_r_neonr", "lkcf16_r", nullptr, nullptr, nullptr, nullptr, lkcf16_r_neonr, lkcf16_r},
};

PartitionKind kind_of(List list) {
  switch (list) {
    case List::TwoEmpty: return CF_LIST_2Z;
    case List::OneEmpty: return CF_LIST_1Z;
    case List::General: return CF_LIST_0Z;
    default: return CF_LIST_R;
  }
}

// The tables a kernel reads, each against a guard page: range sums, factors, rows, triples.
struct Guarded {
  GuardedBytes sums{CF_RANGE_SUMS_BYTES}, factors{4 * CF_FACTOR_AB16_ENTRIES};
  GuardedBytes rows{476 * 6 * 8}, triples{476 * 3};
};

struct Input {
  std::vector<uint8_t> sums;
  std::vector<float> factors;  // sixteen colours
  State state;
};

Fields state_fields(const State& s) {
  return {field("start end", s.v, 32), field_of("error", s.v[8]), field("ijk", s.ijk, 3)};
}
Fields input_fields(const Input& in) {
  Fields f = {field("range sums", in.sums.data(), in.sums.size())};
  if (!in.factors.empty()) f.push_back(field("factors", in.factors.data(), 4 * in.factors.size()));
  for (const Field& s : state_fields(in.state)) f.push_back({"record " + s.name, s.bytes});
  return f;
}

// Calls the vector kernel, or its twin, on the guarded copies of the input's tables.
void call(const Kernel& k, bool twin, Guarded& g, const Input& in, State& s) {
  const uint8_t* sums = g.sums.place(in.sums.data(), in.sums.size());
  if (k.list == List::Eq) {
    (twin ? k.eq_twin : k.eq)(s.v, s.ijk, sums);
    return;
  }
  const PartitionTable t = partition_table(k.n, kind_of(k.list));
  const int64_t* rows = reinterpret_cast<const int64_t*>(
      g.rows.place(t.offsets, sizeof(int64_t) * t.count * t.record_length));
  const uint8_t* triples = g.triples.place(t.triples, 3 * t.count);
  if (k.n == 15) {
    (twin ? k.list15_twin : k.list15)(s.v, s.ijk, sums, rows, triples);
  } else {
    const uint8_t* factors = g.factors.place(in.factors.data(), 4 * in.factors.size());
    (twin ? k.list16_twin : k.list16)(s.v, s.ijk, sums, factors, rows, triples);
  }
}

void model(const Kernel& k, const Input& in, State& s) {
  const PartitionTable t = k.list == List::Eq ? PartitionTable{} : partition_table(k.n, kind_of(k.list));
  cfmodel::run(k.n, k.list, s, in.sums.data(), reinterpret_cast<const uint8_t*>(in.factors.data()),
               t.offsets, t.triples);
}

std::vector<float> real_factors() { return std::vector<float>(factor_ab16.begin(), factor_ab16.end()); }

// Range sums of a real block: n distinct colours (uniform, close together, or on few levels),
// their weights (the square roots of pixel counts over 16 pixels; 1 for 16 colours), in an
// order along the grey axis as a sort along the block's own axis would give for most blocks.
// `weightless` puts a point of weight 0 among them: neighbouring splits then read the same sums
// and tie exactly, which no block of the driver does.
std::vector<uint8_t> real_sums(int n, Rng& rng, int style, bool weightless = false) {
  float q[16][4];
  uint32_t keys[16];
  int made = 0;
  const int base[3] = {static_cast<int>(rng.below(200)), static_cast<int>(rng.below(200)),
                       static_cast<int>(rng.below(200))};
  while (made < n) {
    int v[3];
    for (int c = 0; c < 3; ++c)
      v[c] = style == 0 ? rng.below(256) : style == 1 ? base[c] + static_cast<int>(rng.below(40))
                                                      : 51 * static_cast<int>(rng.below(6));
    const uint32_t key = uint32_t(v[0]) << 16 | uint32_t(v[1]) << 8 | uint32_t(v[2]);
    bool seen = false;
    for (int p = 0; p < made; ++p) seen = seen || keys[p] == key;
    if (seen) continue;
    keys[made] = key;
    for (int c = 0; c < 3; ++c) q[made][c] = static_cast<float>(v[c]) / 255.0f;
    ++made;
  }
  int count[16];
  for (int p = 0; p < n; ++p) count[p] = 1;
  for (int extra = 16 - n; extra > 0; --extra) ++count[rng.below(n)];
  for (int p = 0; p < n; ++p)
    for (int e = p + 1; e < n; ++e)
      if (q[e][0] + q[e][1] + q[e][2] < q[p][0] + q[p][1] + q[p][2]) {
        for (int c = 0; c < 3; ++c) std::swap(q[p][c], q[e][c]);
        std::swap(count[p], count[e]);
      }
  alignas(32) float points[16][4];
  for (int p = 0; p < n; ++p) {
    const float w = n == 16 ? 1.0f : std::sqrt(static_cast<float>(count[p]));
    for (int c = 0; c < 3; ++c) points[p][c] = n == 16 ? q[p][c] : q[p][c] * w;
    points[p][3] = w;
  }
  if (weightless) {
    const int p = 1 + static_cast<int>(rng.below(static_cast<uint32_t>(n - 2)));
    for (float& v : points[p]) v = 0.0f;
  }
  ClusterFitRangeSums sums;
  (n == 15 ? pc_cfv15 : pc_cfv16)(&points[0][0], sums.values);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(sums.values);
  return std::vector<uint8_t>(b, b + cf_range_sums_bytes(n));
}

float extreme_float(Rng& rng) {
  static const float kSpecial[] = {NAN, INFINITY, -INFINITY, FLT_MAX, -FLT_MAX, 1e30f, -1e30f,
                                   1e-40f, 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.0f};
  if (rng.below(3) == 0) {
    const uint32_t bits = static_cast<uint32_t>(rng.next());
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  return kSpecial[rng.below(sizeof kSpecial / sizeof kSpecial[0])];
}

// Made-up tables: tie-rich (every vector one of three, every scalar one of two, small binary
// fractions, so that many candidates read identical entries), flat (one value everywhere, the
// zero entries included, or all zero) or extreme (NaN, infinities, huge, tiny, any bit pattern).
Input made_up(int n, Kind kind, int c, Rng& rng) {
  Input in;
  const int bytes = cf_range_sums_bytes(n), scalars_at = cf_scalars_at(n);
  std::vector<float> f(static_cast<size_t>(bytes / 4));
  if (kind == Kind::Edge) {
    float pool[3][4], scalar[2];
    for (auto& v : pool)
      for (int l = 0; l < 4; ++l) v[l] = 0.25f * static_cast<float>(l == 3 ? 2 + rng.below(10) : rng.below(9));
    for (float& s : scalar) s = 0.125f * static_cast<float>(1 + rng.below(8));
    for (int v = 0; v < scalars_at / 16; ++v)
      std::memcpy(&f[4 * v], pool[rng.below(3)], 16);
    for (int s = scalars_at / 4; s < bytes / 4; ++s) f[s] = scalar[rng.below(2)];
    if (c % 2 == 0) std::fill(f.begin(), f.begin() + 12, 0.0f);  // or with empty clusters reading zeros
  } else if (kind == Kind::Flat) {
    static const float kValues[] = {0.0f, 0.5f, 1.0f, 2.0f / 9.0f, 3.0f};
    std::fill(f.begin(), f.end(), kValues[c % 5]);
  } else {
    for (float& x : f) x = extreme_float(rng);
  }
  in.sums.resize(static_cast<size_t>(bytes));
  std::memcpy(in.sums.data(), f.data(), static_cast<size_t>(bytes));
  if (n == 16) {
    if (kind == Kind::Edge && c % 3 == 0) {
      in.factors.assign(CF_FACTOR_AB16_ENTRIES, 0.25f);  // a constant factor
    } else if (kind == Kind::Extreme) {
      for (int e = 0; e < CF_FACTOR_AB16_ENTRIES; ++e) in.factors.push_back(extreme_float(rng));
    } else {
      in.factors = real_factors();
    }
  }
  return in;
}

int count(Kind kind) {
  switch (kind) {
    case Kind::Random: return 300;
    case Kind::Edge: return 300;
    case Kind::Flat: return 40;
    case Kind::Extreme: return 200;
  }
  return 0;
}

// The records a kernel meets: the driver's first, one it must not change (its error equal to or
// below the list's best), one it must (just above the best), or noise in colours and split with a
// middling error.
State some_state(const Kernel& k, const Input& in, int c, Rng& rng) {
  State s = cfmodel::initial_state();
  const PartitionTable t = k.list == List::Eq ? PartitionTable{} : partition_table(k.n, kind_of(k.list));
  const std::vector<cfmodel::Fit> fits = cfmodel::candidates(
      k.n, k.list, in.sums.data(), reinterpret_cast<const uint8_t*>(in.factors.data()), t.offsets);
  std::vector<float> errors;
  for (const cfmodel::Fit& f : fits)
    if (!std::isnan(f.error)) errors.push_back(f.error);
  if (errors.empty() || c % 5 == 0) return s;
  std::sort(errors.begin(), errors.end());
  for (int b = 0; b < 36; ++b) reinterpret_cast<uint8_t*>(s.v)[b] = rng.byte();
  for (uint8_t& b : s.ijk) b = rng.byte();
  switch (c % 5) {
    case 1: s.v[8] = errors.front(); break;
    case 2: s.v[8] = std::nextafter(errors.front(), INFINITY); break;
    case 3: s.v[8] = errors.front() - (std::fabs(errors.front()) + 1.0f); break;
    default: s.v[8] = errors[errors.size() / 2]; break;
  }
  return s;
}

void check_against_model(const Kernel& k, Checker& checker) {
  Rng rng{static_cast<uint64_t>(k.slot) * 7919u};
  Guarded g;
  if (k.list != List::Eq) {
    const PartitionTable t = partition_table(k.n, kind_of(k.list));
    if (t.count != cfmodel::row_count(k.n, k.list) || t.record_length != cfmodel::row_length(k.n, k.list))
      checker.fail(Kind::Random, 0, {}, "the library's table is not the listed one", {}, {});
  }
  for (Kind kind : kKinds)
    for (int c = 0; c < count(kind); ++c) {
      Input in = kind == Kind::Random ? Input{real_sums(k.n, rng, c % 3), {}, {}} : made_up(k.n, kind, c, rng);
      if (kind == Kind::Random && k.n == 16) in.factors = real_factors();
      in.state = some_state(k, in, c, rng);
      State want = in.state, got = in.state;
      model(k, in, want);
      call(k, false, g, in, got);
      checker.same(kind, c, input_fields(in), state_fields(want), state_fields(got));
    }
}

// Two candidates of one pair with the same error: the kernel keeps the second where the twin
// keeps the first.
bool pair_tie(const Kernel& k, const State& twin, const State& vec) {
  if (k.list == List::Eq || twin.v[8] != vec.v[8]) return false;
  const PartitionTable t = partition_table(k.n, kind_of(k.list));
  for (int m = 0; 2 * m + 1 < t.count; ++m)
    if (std::memcmp(t.triples + 6 * m, twin.ijk, 3) == 0 && std::memcmp(t.triples + 6 * m + 3, vec.ijk, 3) == 0)
      return true;
  return false;
}

// The record as the kernels before this one in the driver's order leave it.
State driver_state(const Kernel& k, Guarded& g, const Input& in) {
  State s = cfmodel::initial_state();
  for (const Kernel& before : kKernels)
    if (before.n == k.n && static_cast<int>(before.list) < static_cast<int>(k.list)) call(before, true, g, in, s);
  return s;
}

void check_against_twin(const Kernel& k, Checker& checker) {
  Rng rng{static_cast<uint64_t>(k.slot) * 104729u};
  Guarded g;
  int ties = 0;
  for (Kind kind : {Kind::Random, Kind::Edge})
    for (int c = 0; c < 400; ++c) {
      // Random: uniform and close colours; Edge: colours on six levels, and (fifteen colours)
      // a point of weight 0 in every other case.
      Input in{real_sums(k.n, rng, kind == Kind::Random ? c % 2 : 2, kind == Kind::Edge && k.n == 15 && c % 2 == 1), {}, {}};
      if (k.n == 16) in.factors = real_factors();
      in.state = c % 2 == 0 ? cfmodel::initial_state() : driver_state(k, g, in);
      State want = in.state, got = in.state;
      call(k, true, g, in, want);
      call(k, false, g, in, got);
      if (std::memcmp(&want, &got, sizeof want) != 0 && pair_tie(k, want, got)) {
        ++ties;
        continue;
      }
      checker.same(kind, c, input_fields(in), state_fields(want), state_fields(got));
    }
  checker.note(std::to_string(ties) + " ties inside one pair went to its second candidate");
}

// The five kernels of one N in the driver's order on one record: after each call the record is
// the model's.
void check_sequence(int n, Checker& checker) {
  Rng rng{static_cast<uint64_t>(n) * 15485863u};
  Guarded g;
  for (Kind kind : {Kind::Random, Kind::Edge})
    for (int c = 0; c < 200; ++c) {
      Input in = kind == Kind::Random ? Input{real_sums(n, rng, c % 3), {}, {}} : made_up(n, kind, c, rng);
      if (n == 16 && in.factors.empty()) in.factors = real_factors();
      in.state = cfmodel::initial_state();
      State want = in.state, got = in.state;
      Fields w, v;
      for (const Kernel& k : kKernels) {
        if (k.n != n) continue;
        model(k, in, want);
        call(k, false, g, in, got);
        for (Field f : state_fields(want)) w.push_back({std::string("after ") + k.name + " " + f.name, f.bytes});
        for (Field f : state_fields(got)) v.push_back({std::string("after ") + k.name + " " + f.name, f.bytes});
      }
      checker.same(kind, c, input_fields(in), w, v);
    }
}

std::vector<SlotCheck> entries() {
  std::vector<SlotCheck> e;
  for (const Kernel& k : kKernels) {
    e.push_back({k.slot, k.name, std::string("model of ") + k.name, [&k](Checker& c) { check_against_model(k, c); }});
    e.push_back({k.slot, k.name, k.twin_name, [&k](Checker& c) { check_against_twin(k, c); }});
  }
  e.push_back({149, "lkcf15_r_neonr", "model of the 15-colour search, eq to r on one record",
               [](Checker& c) { check_sequence(15, c); }});
  e.push_back({168, "lkcf16_r_neonr", "model of the 16-colour search, eq to r on one record",
               [](Checker& c) { check_sequence(16, c); }});
  return e;
}

const Register kPartition15And16{entries()};

}  // namespace
}  // namespace checkvec
