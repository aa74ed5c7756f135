// Harness entries of the cluster-fit kernels of 10 to 14 colours: each bit for bit against the
// scalar model of its contract (on the range sums of real blocks, on tables that make ties and
// on raw tables with infinities and NaNs), against that model fed from the block's points, and
// against its portable twin wherever their rules agree. Tables and lists end at a guard page.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "checkvec.h"
#include "cluster_model_10_14.h"
#include "dxtenc/cluster_search.h"
#include "dxtenc/neon/cluster_lists_10_14_neon.h"

namespace checkvec {
namespace {

using cfvec::KIND_EQ;
using cfvec::Layout;

struct Kernel {
  int n, kind, slot;
  const char* name;
  const char* twin_name;
  DxtEncPartitionListFn list, twin_list;
  DxtEncPartitionEqFn eq, twin_eq;
};

#define LIST(n, kind, slot, v, p) {n, kind, slot, #v, #p, v, p, nullptr, nullptr}
#define EQ(n, slot, v, p) {n, KIND_EQ, slot, #v, #p, nullptr, nullptr, v, p}
const Kernel kKernels[] = {
    LIST(10, CF_LIST_R, 144, lkcf10_r_neonr, lkcf10_r),
    LIST(11, CF_LIST_R, 145, lkcf11_r_neonr, lkcf11_r),
    EQ(11, 159, lkcfeq_11_neonr, lkcfeq_11),
    EQ(12, 160, lkcfeq_12_neonr, lkcfeq_12),
    EQ(13, 161, lkcfeq_13_neonr, lkcfeq_13),
    EQ(14, 162, lkcfeq_14_neonr, lkcfeq_14),
    LIST(11, CF_LIST_2Z, 103, lkcf11_2z_neonr, lkcf11_2z),
    LIST(12, CF_LIST_2Z, 104, lkcf12_2z_neonr, lkcf12_2z),
    LIST(13, CF_LIST_2Z, 105, lkcf13_2z_neonr, lkcf13_2z),
    LIST(14, CF_LIST_2Z, 106, lkcf14_2z_neonr, lkcf14_2z),
    LIST(10, CF_LIST_1Z, 116, lkcf10_1z_neonr, lkcf10_1z),
    LIST(11, CF_LIST_1Z, 117, lkcf11_1z_neonr, lkcf11_1z),
    LIST(12, CF_LIST_1Z, 118, lkcf12_1z_neonr, lkcf12_1z),
    LIST(13, CF_LIST_1Z, 119, lkcf13_1z_neonr, lkcf13_1z),
    LIST(14, CF_LIST_1Z, 120, lkcf14_1z_neonr, lkcf14_1z),
    LIST(10, CF_LIST_0Z, 130, lkcf10_0z_neonr, lkcf10_0z),
    LIST(11, CF_LIST_0Z, 131, lkcf11_0z_neonr, lkcf11_0z),
    LIST(12, CF_LIST_0Z, 132, lkcf12_0z_neonr, lkcf12_0z),
    LIST(13, CF_LIST_0Z, 133, lkcf13_0z_neonr, lkcf13_0z),
    LIST(14, CF_LIST_0Z, 134, lkcf14_0z_neonr, lkcf14_0z),
};
#undef LIST
#undef EQ

// Bytes placed so that they end where an unreadable page begins.
class Guarded {
 public:
  Guarded() {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t data = (kBytes + page - 1) / page * page;
    void* m = mmap(nullptr, data + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();
    end_ = static_cast<uint8_t*>(m) + data;
    if (mprotect(end_, page, PROT_NONE) != 0) std::abort();
  }
  template <typename T>
  const T* place(const T* src, size_t count) {
    uint8_t* p = end_ - count * sizeof(T);
    std::memcpy(p, src, count * sizeof(T));
    return reinterpret_cast<const T*>(p);
  }
  const uint8_t* unreadable() const { return end_; }

 private:
  static constexpr size_t kBytes = 16384;
  uint8_t* end_;
};
Guarded& guarded(int role) {  // 0: range sums, 1: offsets, 2: splits
  static Guarded g[3];
  return g[role];
}

int cases_of(Kind kind) {
  switch (kind) {
    case Kind::Random: return 240;
    case Kind::Edge: return 120;
    case Kind::Flat: return 60;
    case Kind::Extreme: return 120;
  }
  return 0;
}

const DxtEncDsp& portable() {
  static const DxtEncDsp dsp = cftest::portable_dsp();
  return dsp;
}

// One case: a range-sum table of the kernel's N, the block it came from (natural tables only)
// and the record the kernel starts from.
struct Case {
  std::vector<uint8_t> table;
  bool natural = false;
  cftest::Block block;
  ClusterFitBest incoming{};
};

void table_of_block(Case& c, int n) {
  ClusterFitRangeSums sums;
  cftest::fill_range_sums(portable(), c.block, sums);
  c.table.assign(cftest::bytes_of(sums), cftest::bytes_of(sums) + cf_range_sums_bytes(n));
  c.natural = true;
}

float float_at(const std::vector<uint8_t>& t, size_t at) {
  float f;
  std::memcpy(&f, t.data() + at, 4);
  return f;
}

// A natural table whose groups (and scalars) all repeat one range's: every candidate of one
// shape then has the same error, so every pair ties.
void make_uniform(Case& c, int n, Rng& rng) {
  const int groups = cf_group_count(n), scalars = cf_scalar_count(n);
  const int g = 1 + static_cast<int>(rng.below(groups - 1));
  const int s = 1 + static_cast<int>(rng.below(scalars - 1));
  const float scalar = float_at(c.table, cf_scalars_at(n) + 4 * s);
  for (int q = 1; q < groups; ++q) std::memmove(c.table.data() + 48 * q, c.table.data() + 48 * g, 48);
  for (int q = 1; q < scalars; ++q) std::memcpy(c.table.data() + cf_scalars_at(n) + 4 * q, &scalar, 4);
  c.natural = false;
}

float special_float(Rng& rng) {
  static const float kSpecial[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, FLT_MIN / 4, FLT_MAX,
                                   -FLT_MAX, std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN(), 1e-20f, 1e20f};
  const uint32_t pick = rng.below(20);
  if (pick < 13) return kSpecial[pick];
  const uint32_t bits = static_cast<uint32_t>(rng.next());
  float f;
  std::memcpy(&f, &bits, 4);
  return pick < 16 ? f : static_cast<float>(rng.below(2001)) / 1000.0f - 1.0f;
}

ClusterFitBest initial_state() {
  ClusterFitBest s{};
  s.error = FLT_MAX;
  s.ijk[2] = 1;
  return s;
}

// The record a kernel starts from: the driver's initial one, one between the candidates'
// errors, one equal to the smallest error (so nothing is kept), one with noise in the endpoints
// and the fourth lanes, or an error no candidate can pass (-infinity, NaN).
ClusterFitBest incoming_state(const Kernel& k, const Case& c, int n, Rng& rng, const int64_t* offsets) {
  ClusterFitBest s = initial_state();
  std::vector<float> errors;
  for (const cfvec::Fit& f : cfvec::all_fits(cfvec::layout(k.n, k.kind), c.table.data(), offsets))
    if (!std::isnan(f.error)) errors.push_back(f.error);
  std::sort(errors.begin(), errors.end());
  switch (n % 6) {
    case 0: break;
    case 1:
      if (!errors.empty()) s.error = errors[errors.size() / 2];
      break;
    case 2:
      if (!errors.empty()) s.error = errors.front();
      break;
    case 3:
      for (int l = 0; l < 4; ++l) {
        s.start[l] = special_float(rng);
        s.end[l] = special_float(rng);
      }
      for (int b = 0; b < 4; ++b) s.ijk[b] = rng.byte();
      if (!errors.empty()) s.error = errors[errors.size() / 4];
      break;
    case 4: s.error = -std::numeric_limits<float>::infinity(); break;
    default: s.error = n % 12 == 5 ? std::numeric_limits<float>::quiet_NaN() : FLT_MAX; break;
  }
  return s;
}

Case make_case(const Kernel& k, Kind kind, int n, Rng& rng, cftest::Rng& block_rng, const int64_t* offsets) {
  static const cftest::Style kStyles[4] = {cftest::Style::Uniform, cftest::Style::Close,
                                           cftest::Style::FewLevels, cftest::Style::Grey};
  Case c;
  switch (kind) {
    case Kind::Random:
      c.block = cftest::make_block(block_rng, k.n, kStyles[n % 4]);
      table_of_block(c, k.n);
      break;
    case Kind::Edge:
      c.block = cftest::make_block(block_rng, k.n, kStyles[n % 4]);
      table_of_block(c, k.n);
      make_uniform(c, k.n, rng);
      break;
    case Kind::Flat: {
      // One colour at every position: every split fits it, and many errors tie.
      c.block = cftest::make_block(block_rng, k.n, cftest::Style::Uniform);
      for (int p = 1; p < k.n; ++p) {
        for (int ch = 0; ch < 3; ++ch) {
          c.block.x[p][ch] = c.block.x[0][ch];
          c.block.q[p][ch] = c.block.x[0][ch] * c.block.w[p];
        }
      }
      table_of_block(c, k.n);
      break;
    }
    case Kind::Extreme:
      c.table.resize(cf_range_sums_bytes(k.n));
      for (size_t at = 0; at < c.table.size(); at += 4) {
        const float f = special_float(rng);
        std::memcpy(c.table.data() + at, &f, 4);
      }
      break;
  }
  c.incoming = incoming_state(k, c, n, rng, offsets);
  return c;
}

struct Lists {
  const int64_t* offsets = nullptr;
  const uint8_t* splits = nullptr;
  int offset_count = 0;
};
Lists lists_of(const Kernel& k) {
  if (k.kind == KIND_EQ) return {};
  const PartitionTable t = partition_table(k.n, static_cast<PartitionKind>(k.kind));
  return {t.offsets, t.triples, t.count * t.record_length};
}

// Runs the kernel (vector or twin) on guarded copies of the table and lists.
ClusterFitBest run(const Kernel& k, bool twin, const Case& c, const Lists& l, bool splits_unreadable) {
  ClusterFitBest s = c.incoming;
  const uint8_t* table = guarded(0).place(c.table.data(), c.table.size());
  if (k.kind == KIND_EQ) {
    (twin ? k.twin_eq : k.eq)(s.start, s.ijk, table);
    return s;
  }
  const int count = cfvec::layout(k.n, k.kind).count;
  const int64_t* offsets = guarded(1).place(l.offsets, l.offset_count);
  const uint8_t* splits = splits_unreadable ? guarded(2).unreadable() : guarded(2).place(l.splits, 3 * count);
  (twin ? k.twin_list : k.list)(s.start, s.ijk, table, offsets, splits);
  return s;
}

Fields record(const ClusterFitBest& s) { return {field_of("best record", s)}; }
Fields inputs(const Case& c) {
  return {field_of("incoming record", c.incoming), field("range sums", c.table.data(), c.table.size())};
}

// Bit for bit against the model, fed from the table through the lists and, for tables of real
// blocks, from the points split by split; a case that keeps nothing runs again with split bytes
// that cannot be read.
void check_model(const Kernel& k, Checker& checker) {
  Rng rng{static_cast<uint64_t>(k.slot) * 7919};
  cftest::Rng block_rng{static_cast<uint64_t>(k.slot)};
  const Layout& layout = cfvec::layout(k.n, k.kind);
  const Lists l = lists_of(k);
  for (Kind kind : kKinds)
    for (int n = 0; n < cases_of(kind); ++n) {
      const Case c = make_case(k, kind, n, rng, block_rng, l.offsets);
      ClusterFitBest want = c.incoming;
      const cfvec::Outcome o = cfvec::run_on_table(layout, want, c.table.data(), l.offsets, l.splits);
      const ClusterFitBest got = run(k, false, c, l, false);
      if (!checker.same(kind, n, inputs(c), record(want), record(got))) continue;
      if (c.natural) {
        ClusterFitBest from_points = c.incoming;
        cfvec::run_on_points(layout, from_points, cftest::Model(c.block));
        checker.same(kind, n, inputs(c), record(from_points), record(got));
      }
      if (o.kept == 0 && k.kind != KIND_EQ) {
        checker.same(kind, n, inputs(c), record(c.incoming), record(run(k, false, c, l, true)));
      }
    }
}

// Against the portable twin on the tables of real blocks from records with zero fourth lanes
// (the twins leave them as they are): the same record unless the model met a pair of equal
// errors or a NaN, and then still the same error.
void check_twin(const Kernel& k, Checker& checker) {
  Rng rng{static_cast<uint64_t>(k.slot) * 104729};
  cftest::Rng block_rng{static_cast<uint64_t>(k.slot) + 1000};
  const Layout& layout = cfvec::layout(k.n, k.kind);
  const Lists l = lists_of(k);
  int ties = 0, differing = 0;
  for (Kind kind : {Kind::Random, Kind::Flat, Kind::Edge})
    for (int n = 0; n < cases_of(kind); ++n) {
      Case c = make_case(k, kind, n, rng, block_rng, l.offsets);
      for (int lane = 0; lane < 4; ++lane) {
        if (std::isnan(c.incoming.start[lane]) || std::isnan(c.incoming.end[lane])) c.incoming = initial_state();
      }
      c.incoming.start[3] = c.incoming.end[3] = 0.0f;
      if (std::isnan(c.incoming.error)) c.incoming.error = FLT_MAX;
      ClusterFitBest modelled = c.incoming;
      const cfvec::Outcome o = cfvec::run_on_table(layout, modelled, c.table.data(), l.offsets, l.splits);
      const ClusterFitBest got = run(k, false, c, l, false), want = run(k, true, c, l, false);
      if (o.nan) continue;  // the rules part on NaN by design
      if (!o.pair_tie) {
        checker.same(kind, n, inputs(c), record(want), record(got));
        continue;
      }
      ++ties;
      differing += std::memcmp(&want, &got, sizeof want) != 0 ? 1 : 0;
      checker.same(kind, n, inputs(c), {field_of("error", want.error)}, {field_of("error", got.error)});
    }
  checker.note(std::to_string(ties) + " cases with a pair of equal errors, " + std::to_string(differing) +
               " of them keeping another split than the twin");
}

std::vector<SlotCheck> entries() {
  std::vector<SlotCheck> v;
  for (const Kernel& k : kKernels) {
    v.push_back({k.slot, k.name, "model of its rules", [&k](Checker& c) { check_model(k, c); }});
    v.push_back({k.slot, k.name, k.twin_name, [&k](Checker& c) { check_twin(k, c); }});
  }
  return v;
}

const Register kClusterLists10To14{entries()};

}  // namespace
}  // namespace checkvec
