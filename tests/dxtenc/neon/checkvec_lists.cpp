// The stateful harness: range-sum cases, the model's walk, and the sequence, list and pair
// checks of list kernels that share one running best.
#include "checkvec_lists.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "dxtenc/principal_axis.h"
#include "dxtenc/range_sums.h"

namespace checkvec {

namespace {

constexpr uint8_t kGuardByte = 0xA5;
constexpr size_t kArenaBytes = 32 * 1024;

struct GuardedArena {
  uint8_t* end = nullptr;
  GuardedArena() {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t data = (kArenaBytes + page - 1) / page * page;
    void* m = mmap(nullptr, data + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();
    end = static_cast<uint8_t*>(m) + data;
    if (mprotect(end, page, PROT_NONE) != 0) std::abort();
  }
};

// Endpoints go to best[0..3] and best[4..7], the error to best[8]. Just three bytes of ijk are
// written; the fourth stays as it was, so a kernel that changes it differs from the model.
void store(const cfmodel::Candidate& c, ListState& s) {
  std::memcpy(s.best, c.a, sizeof c.a);
  std::memcpy(s.best + 4, c.b, sizeof c.b);
  s.best[8] = c.error;
  std::memcpy(s.ijk, c.ijk, 3);
}

// Compares bits, not values: 0.0f and -0.0f differ, while identical NaNs match. The struct is 52
// bytes of floats and bytes without padding, so no undefined byte enters the comparison.
bool same_state(const ListState& x, const ListState& y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// A NaN error fails the comparison and is passed over; an empty or all-NaN list gives infinity.
float least_error(const std::vector<cfmodel::Candidate>& cands) {
  float e = std::numeric_limits<float>::infinity();
  for (const cfmodel::Candidate& c : cands)
    if (c.error < e) e = c.error;
  return e;
}

// The range sums with 48 bytes of NaN behind them: what a dead row's offsets point at.
std::vector<uint8_t> sums_with_dead_block(const ClusterCase& k) {
  std::vector<uint8_t> s = k.sums;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int i = 0; i < 12; ++i) {
    const size_t at = s.size();
    s.resize(at + 4);
    std::memcpy(s.data() + at, &nan, 4);
  }
  return s;
}

// Runs a list on guarded copies of the sums and tables.
void run_guarded(const ListCall& call, ListState& state, const std::vector<uint8_t>& sums,
                 const ListTables& t) {
  // Each table needs an arena of its own, because placements in one arena end at the same address
  // and would overwrite one another. The offsets' size is a multiple of eight and ends on a page
  // boundary, so the copy is aligned for int64_t. factors is passed on uncopied.
  ListTables g = t;
  if (t.offsets) g.offsets = reinterpret_cast<const int64_t*>(guarded_copy(1, t.offsets, sizeof(int64_t) * t.rows * t.row_length));
  if (t.triples) g.triples = guarded_copy(2, t.triples, 3 * static_cast<size_t>(t.rows));
  call(state.best, state.ijk, guarded_copy(0, sums.data(), sums.size()), g);
}

}  // namespace

const uint8_t* guarded_copy(int arena, const void* data, size_t size) {
  static GuardedArena arenas[4];
  if (size > kArenaBytes) std::abort();
  uint8_t* at = arenas[arena].end - size;
  std::memcpy(at, data, size);
  return at;
}

ListState driver_state() {
  ListState s;
  std::memset(&s, 0, sizeof s);
  // A finite start, so under the strict test neither an infinite nor a NaN error can replace it.
  s.best[8] = FLT_MAX;
  s.ijk[2] = 1;
  std::memset(s.guard, kGuardByte, sizeof s.guard);
  return s;
}

ListState state_with_error(float error) {
  ListState s = driver_state();
  // Endpoints and a split that no list would store, so that a write shows.
  for (int l = 0; l < 8; ++l) s.best[l] = 0.5f + 0.125f * l;
  s.best[8] = error;
  s.ijk[0] = 0xEE;
  s.ijk[1] = 0xEE;
  s.ijk[2] = 0xEE;
  // driver_state leaves this byte zero; the non-zero value here shows up a kernel that stores a
  // zero fourth byte along with the split.
  s.ijk[3] = 0x5A;
  return s;
}

Fields state_fields(const ListState& s) {
  return {field("a", s.best, 16), field("b", s.best + 4, 16), field("error", s.best + 8, 4),
          field("ijk and the byte after", s.ijk, 4), field("bytes behind the state", s.guard, sizeof s.guard)};
}

void walk(const std::vector<cfmodel::Candidate>& cands, Steps steps, ListState& state) {
  const size_t n = cands.size();
  size_t c = 0;
  if (steps == Steps::LaterOfPair) {
    for (; c + 1 < n; c += 2) {
      // The test is false for equal errors and for NaN, which picks the later: 2 and 2 take the
      // second, NaN and 3 take 3, but 3 and NaN take NaN, which then fails against the stored
      // error, so the 3 is lost.
      const cfmodel::Candidate& w = cands[c].error < cands[c + 1].error ? cands[c] : cands[c + 1];
      if (w.error < state.best[8]) store(w, state);
    }
  }
  for (; c < n; ++c)  // one at a time, or a list of one candidate
    if (cands[c].error < state.best[8]) store(cands[c], state);
}

int list_cases(Kind kind) {
  switch (kind) {
    case Kind::Random: return 160;
    case Kind::Edge: return 120;
    case Kind::Flat: return 50;
    case Kind::Extreme: return 40;
  }
  return 0;
}

Fields ClusterCase::describe() const {
  return {field_of("colours", colours), field("ordered weighted points", points, sizeof(float) * 4 * colours)};
}

namespace {

using AxisFn = void (*)(float*, const float*, const float*);
using DotFn = void (*)(float*, const float*, float*);
using SortFn = void (*)(float*, uint8_t*);
using SumsFn = void (*)(float*, float*);
// These four tables are indexed by colour count. Entries 0 and 1 are null, so make_cluster_case
// needs n from 2 to 16.
constexpr AxisFn kAxis[17] = {nullptr, nullptr, princc_2, princc_3, princc_4, princc_5, princc_6,
                              princc_7, princc_8, princc_9, princc_10, princc_11, princc_12,
                              princc_13, princc_14, princc_15, princc_16};
constexpr DotFn kDot[17] = {nullptr, nullptr, cf_dot_2, cf_dot_3, cf_dot_4, cf_dot_5, cf_dot_6,
                            cf_dot_7, cf_dot_8, cf_dot_9, cf_dot_10, cf_dot_11, cf_dot_12,
                            cf_dot_13, cf_dot_14, cf_dot_15, cf_dot_16};
constexpr SortFn kSort[17] = {nullptr, nullptr, s_2, s_3, s_4, s_5, s_6, s_7, s_8, s_9,
                              s_10, s_11, s_12, s_13, s_14, s_15, s_16};
constexpr SumsFn kSums[17] = {nullptr, nullptr, pc_cfv2, pc_cfv3, pc_cfv4, pc_cfv5, pc_cfv6,
                              pc_cfv7, pc_cfv8, pc_cfv9, pc_cfv10, pc_cfv11, pc_cfv12,
                              pc_cfv13, pc_cfv14, pc_cfv15, pc_cfv16};

// Levels where the snap meets a half (k + 0.5 of 31 or 63 steps), the grid itself, and the ends.
uint8_t edge_level(Rng& rng) {
  static const uint8_t kLevels[] = {0, 1, 4, 8, 12, 25, 33, 37, 62, 66, 99, 123, 127, 128,
                                    132, 156, 189, 222, 230, 247, 251, 254, 255};
  return kLevels[rng.below(sizeof kLevels)];
}

// Pixel counts of N colours: a random split of 16 (or of fewer pixels, which the lists do not
// mind), one colour taking the rest, or every colour one pixel.
void draw_counts(int n, Kind kind, int index, Rng& rng, int* counts) {
  for (int i = 0; i < n; ++i) counts[i] = 1;
  if (n == 16) return;
  int left = 16 - n;
  if (kind == Kind::Extreme) {
    counts[rng.below(n)] += left;
    return;
  }
  if (kind == Kind::Edge && index % 3 == 0) return;  // unit weights
  while (left > 0) {
    ++counts[rng.below(n)];
    --left;
  }
}

}  // namespace

// Draws distinct colours and their pixel counts, then runs axis, dot and sort in that order, each
// on the output of the one before, to order the weighted points for the range sums. Adding or
// moving a draw from rng changes the cases after it.
ClusterCase make_cluster_case(int n, Kind kind, int index, Rng& rng, void (*vector_sums)(float*, float*)) {
  uint8_t rgb[16][3];
  int made = 0;
  const uint8_t base[3] = {rng.byte(), rng.byte(), rng.byte()};
  const bool line = kind == Kind::Edge && index % 4 == 1;  // colours along one line
  while (made < n) {
    uint8_t c[3];
    for (int ch = 0; ch < 3; ++ch) {
      switch (kind) {
        case Kind::Random: c[ch] = rng.byte(); break;
        // On the line, colour 3 is (51, 102, 153). Each channel has a one in eight chance of
        // adding 16 to the index, which moves it off after wrapping modulo 256: 17 * 19 = 323
        // becomes 67.
        case Kind::Edge: c[ch] = line ? static_cast<uint8_t>((17 * (made + (rng.below(8) == 0 ? 16 : 0)) * (ch + 1)) & 0xFF)
                                      : edge_level(rng);
          break;
        // Adds below 252 and subtracts from there up, so the byte never wraps: 251 goes to at most
        // 254, 252 to at least 249.
        case Kind::Flat: c[ch] = static_cast<uint8_t>(base[ch] < 252 ? base[ch] + rng.below(4) : base[ch] - rng.below(4)); break;
        case Kind::Extreme: {
          static const uint8_t kEnds[4] = {0, 255, 1, 254};
          // Two levels in three channels give just 8 distinct colours; with more than 8 wanted,
          // the loop would never end without the other two levels.
          c[ch] = kEnds[rng.below(n > 8 ? 4 : 2)];
          break;
        }
      }
    }
    if (kind == Kind::Edge && n == 2 && index % 5 == 2) {  // black and white
      const uint8_t v = made == 0 ? 0 : 255;
      c[0] = c[1] = c[2] = v;
    }
    bool fresh = true;
    for (int i = 0; i < made && fresh; ++i) fresh = std::memcmp(rgb[i], c, 3) != 0;
    if (fresh) std::memcpy(rgb[made++], c, 3);
  }
  int counts[16];
  draw_counts(n, kind, index, rng, counts);

  alignas(16) float points[16][4] = {}, weights[16] = {}, axis[4] = {}, projections[16] = {};
  for (int i = 0; i < n; ++i) {
    for (int ch = 0; ch < 3; ++ch) points[i][ch] = static_cast<float>(rgb[i][ch]) / 255.0f;
    weights[i] = std::sqrt(static_cast<float>(counts[i]));
  }
  uint8_t order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  kAxis[n](axis, &points[0][0], weights);
  kDot[n](projections, &points[0][0], axis);
  kSort[n](projections, order);

  ClusterCase k{};
  k.colours = n;
  for (int p = 0; p < n; ++p) {
    const float* q = points[order[p]];
    const float w = n == 16 ? 1.0f : weights[order[p]];
    // The colour is multiplied by its weight and the weight fills the fourth lane: a count of 4
    // has weight 2, so a channel of 255 is stored as 2.0.
    for (int ch = 0; ch < 3; ++ch) k.points[p][ch] = q[ch] * w;
    k.points[p][3] = w;
  }
  // The portable writer serves even indices and a null vector_sums. Only the first
  // cf_range_sums_bytes(n) bytes are kept, so a guarded copy ends right where the sums do.
  alignas(32) float table[CF_RANGE_SUMS_BYTES / 4] = {};
  ((vector_sums && index % 2 == 1) ? vector_sums : kSums[n])(&k.points[0][0], table);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(table);
  k.sums.assign(bytes, bytes + cf_range_sums_bytes(n));
  return k;
}

void check_sequence(Checker& c, Kind kind, int n, const ClusterCase& k,
                    const std::vector<const ListKernel*>& lists) {
  ListState model = driver_state(), got = driver_state();
  for (const ListKernel* l : lists) {
    walk(l->candidates(k.sums.data(), l->tables), l->steps, model);
    run_guarded(l->kernel, got, k.sums, l->tables);
    Fields in = k.describe();
    in.push_back({"after " + l->name, {}});
    // Once the states part, later lists would start from different bests, so the sequence ends at
    // its first mismatch.
    if (!c.same(kind, n, in, state_fields(model), state_fields(got))) return;
  }
}

void check_list(Checker& c, Kind kind, int n, const ClusterCase& k, const ListKernel& l) {
  const std::vector<cfmodel::Candidate> cands = l.candidates(k.sums.data(), l.tables);
  const float least = least_error(cands);
  Fields in = k.describe();
  // At the least error nothing is written; one unit above it, the list's best is.
  for (const float bar : {least, std::nextafter(least, std::numeric_limits<float>::infinity())}) {
    ListState model = state_with_error(bar), got = model;
    walk(cands, l.steps, model);
    run_guarded(l.kernel, got, k.sums, l.tables);
    Fields at = in;
    at.push_back(field_of("stored error", bar));
    c.same(kind, n, at, state_fields(model), state_fields(got));
  }
  if (l.twin_name.empty()) return;
  ListState model = driver_state(), got = model, twin = model;
  walk(cands, l.steps, model);
  run_guarded(l.kernel, got, k.sums, l.tables);
  run_guarded(l.twin, twin, k.sums, l.tables);
  if (same_state(got, twin)) {
    c.same(kind, n, in, state_fields(twin), state_fields(got));
    return;
  }
  // Only a tie inside one pair may part them: the twin keeps the earlier, the kernel the later.
  bool explained = false;
  // m steps by two to follow the pairs of walk(). Both errors must equal the stored one, and the
  // two triples must show that the twin took the earlier candidate and the kernel the later.
  if (l.steps == Steps::LaterOfPair && got.best[8] == twin.best[8])
    for (size_t m = 0; m + 1 < cands.size() && !explained; m += 2)
      explained = cands[m].error == got.best[8] && cands[m + 1].error == got.best[8] &&
                  std::memcmp(twin.ijk, cands[m].ijk, 3) == 0 && std::memcmp(got.ijk, cands[m + 1].ijk, 3) == 0;
  if (explained) {
    c.note("tie inside a pair at error " + std::to_string(got.best[8]) + ": " + l.twin_name +
           " keeps the earlier, " + l.name + " the later");
    c.same(kind, n, in, state_fields(model), state_fields(got));
  } else {
    c.fail(kind, n, in, "differs from " + l.twin_name + " other than by a tie inside a pair",
           state_fields(twin), state_fields(got));
  }
}

void check_pairs(Checker& c, const ClusterCase& k, const ListKernel& l) {
  const std::vector<uint8_t> sums = sums_with_dead_block(k);
  const int64_t dead = static_cast<int64_t>(k.sums.size());
  const int len = l.tables.row_length;
  const std::vector<int64_t> original(l.tables.offsets, l.tables.offsets + l.tables.rows * len);
  for (int m = 0; 2 * m + 1 < l.tables.rows; ++m) {
    // 0: the pair holds row 2m twice; 1: row 2m, then a dead row; 2: a dead row, then row 2m + 1.
    for (int variant = 0; variant < 3; ++variant) {
      // All rows start dead; put() brings back one row's offsets at a time, while triples stay
      // with their position. Variant 0 thus ties two rows with equal offsets, and the stored
      // triple tells which one won.
      std::vector<int64_t> rows(original.size(), dead);
      auto put = [&](int to, int from) {
        std::memcpy(rows.data() + to * len, original.data() + from * len, sizeof(int64_t) * len);
      };
      if (variant == 0) {
        put(2 * m, 2 * m);
        put(2 * m + 1, 2 * m);
      } else if (variant == 1) {
        put(2 * m, 2 * m);
      } else {
        put(2 * m + 1, 2 * m + 1);
      }
      ListTables t = l.tables;
      t.offsets = rows.data();
      ListState model = driver_state(), got = model;
      walk(l.candidates(sums.data(), t), l.steps, model);
      run_guarded(l.kernel, got, sums, t);
      Fields in = k.describe();
      in.push_back(field_of("pair", m));
      in.push_back(field_of("variant", variant));
      // Case numbers overlap (pair 0 variant 2 and pair 1 variant 0 are both 2), so the pair and
      // variant fields identify the case. After a mismatch the checks below are skipped, as the
      // case is already reported.
      if (!c.same(Kind::Edge, 2 * m + variant, in, state_fields(model), state_fields(got))) continue;
      // Row 2m + 1 has its triple at byte 3 * (2m + 1), 15 for m = 2. The error test is needed
      // because the starting split (0, 0, 1) could equal that triple with nothing stored.
      const bool stored = std::memcmp(got.ijk, l.tables.triples + 3 * (2 * m + 1), 3) == 0 && got.best[8] < FLT_MAX;
      const bool untouched = same_state(got, driver_state());
      // same() shows only that kernel and model agree; this holds them to the outcome itself. In
      // variant 1 the dead later row wins its pair with a NaN, which fails the strict test, so the
      // state must be as it began.
      if (variant == 1 ? !untouched : !stored)
        c.fail(Kind::Edge, 2 * m + variant, in,
               variant == 1 ? "a dead later row must keep its partner out" : "the later row's triple must be stored",
               state_fields(model), state_fields(got));
    }
  }
}

}  // namespace checkvec
