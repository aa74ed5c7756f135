// A fixed amount of work for the instruction counts of scripts/neon-icount.sh: one kernel, or
// one whole-image encode, run a given number of times on fixed inputs. Counted under the emulator
// as a difference of two runs, so that start-up cancels; it measures no time.
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/aligned_bytes.h"
#include "dxtenc/block_encoders.h"
#include "dxtenc/cluster_search.h"
#include "dxtenc/dxtenc.h"
#include "dxtenc/gather.h"
#include "dxtenc/cluster_search.h"
#include "dxtenc/neon/alpha_neon.h"
#include "dxtenc/neon/cluster_axis_neon.h"
#include "dxtenc/neon/cluster_lists_neon.h"
#include "dxtenc/neon/cluster_lists_10_14_neon.h"
#include "dxtenc/neon/colour_gather_neon.h"
#include "dxtenc/neon/partition_15_16_neon.h"
#include "dxtenc/neon/range_fit_neon.h"
#include "dxtenc/principal_axis.h"
#include "dxtenc/range_sums.h"
#include "dxtenc/neon/ycocg_neon.h"
#include "dxtenc/tables.h"
#include "dxtenc/ycocg.h"

namespace {

// Loops pick their block with i % kInputs, so an iteration count that is a multiple of 64 uses
// every block equally often. Any other count favours the first blocks.
constexpr int kInputs = 64;

// The splitmix64 generator. The caller's state moves on by a fixed step at each call, so a
// constant seed gives the same inputs in every run, which a difference of two counts depends on.
uint64_t mix(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Blocks like a picture's: a base colour with small variations, some flat, some busy.
struct Inputs {
  // Sixteen pixels of four bytes, alpha first. The arrays below are all derived from this one, so
  // a narrow and a wide kernel, or an interleaved and a planar one, work on the same picture.
  uint8_t argb8[kInputs][64];
  // The same pixels as 16-bit samples, low byte first, so a row of four pixels takes 32 bytes
  // instead of 16.
  uint8_t argb15[kInputs][128];
  // Three planes of sixteen bytes, R at 0, G at 16 and B at 32, without the alpha.
  uint8_t planar[kInputs][48];
  // The first byte of each pixel, its alpha, as input for the kernels that take sixteen single
  // values.
  uint8_t values[kInputs][16];
  uint64_t words[kInputs];
  int32_t stats[kInputs][8];
  Inputs() {
    uint64_t s = 7;
    for (int n = 0; n < kInputs; ++n) {
      // The block number modulo 4 sets the variation: 0 is flat, 1 has a range of 8, 2 of 40, and
      // 3 spans the whole byte. Each kind makes up a quarter of the 64 blocks.
      const int spread = n % 4 == 0 ? 0 : n % 4 == 1 ? 8 : n % 4 == 2 ? 40 : 255;
      // A braced list is evaluated from left to right, so the four draws fall to the channels in a
      // fixed order whatever the compiler.
      uint8_t base[4] = {uint8_t(mix(s)), uint8_t(mix(s)), uint8_t(mix(s)), uint8_t(mix(s))};
      for (int i = 0; i < 64; ++i) {
        // With a spread of 8 the offset is 0..8 minus 4, so -4..4; with 255 it is -127..128. The
        // sum can leave the byte range, so the next line clamps it. A flat block draws nothing
        // here.
        const int v = base[i % 4] + (spread ? int(mix(s) % (spread + 1)) - spread / 2 : 0);
        argb8[n][i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        // Full scale is 32768, not 32767 or 65535. A plain shift would take 255 only to 32640, so
        // it is mapped on its own; 128 becomes 16384 and 254 becomes 32512.
        const uint16_t w = argb8[n][i] == 255 ? 32768 : uint16_t(argb8[n][i] << 7);
        argb15[n][2 * i] = uint8_t(w);
        argb15[n][2 * i + 1] = uint8_t(w >> 8);
      }
      for (int i = 0; i < 16; ++i) {
        values[n][i] = argb8[n][4 * i];
        for (int c = 0; c < 3; ++c) planar[n][16 * c + i] = argb8[n][4 * i + 1 + c];
      }
      uint64_t hi = 0, lo = 0;
      std::memset(stats[n], 0, sizeof stats[n]);
      // The endpoints, index word and stats come from the portable kernels, so both twins of a
      // later kernel start from the same prepared data.
      oc_dxt1(planar[n], &hi, &lo, stats[n]);
      words[n] = 0;
      // When both endpoints are equal there is nothing to choose between, and the word stays 0 for
      // the next line to replace.
      if (hi != lo) mc_dxt1(planar[n], hi, lo, &words[n], expand_5_6.data());
      // The xor compares each two-bit index with its lower neighbour, and only the lowest pair has
      // none, so a result below 4 means that all sixteen indices are equal. For 0x55555555 it is
      // 1. Such a word is replaced by 0x1B1B1B1B, which uses each of the four indices four times.
      if (((words[n] ^ (words[n] << 2)) & 0xFFFFFFFFu) < 4) words[n] = 0x1B1B1B1Bu;
    }
  }
};

// Runs a gather kernel that splits a block into three planes. The wide flag must match the
// kernel's sample size, because it selects both the input array and the row stride: 16 bytes for
// four 8-bit pixels, 32 for 16-bit ones.
template <typename Fn>
void run_planar(Fn fn, const Inputs& in, bool wide, long iterations) {
  uint8_t out[48];
  int64_t summary = 0;
  for (long i = 0; i < iterations; ++i) {
    const uint8_t* src = wide ? in.argb15[i % kInputs] : in.argb8[i % kInputs];
    fn(out, src, nullptr, nullptr, wide ? 32 : 16, 0, 0, &summary);
  }
}
// As run_planar, for kernels with one source plane that write sixteen values and a minimum and
// maximum.
template <typename Fn>
void run_alpha(Fn fn, const Inputs& in, bool wide, long iterations) {
  uint8_t out[16];
  uint64_t mn, mx;
  for (long i = 0; i < iterations; ++i)
    fn(out, wide ? in.argb15[i % kInputs] : in.argb8[i % kInputs], nullptr, wide ? 32 : 16, 0, &mn, &mx);
}
// Separate from run_alpha only because these kernels take two more plane pointers and a second
// stride; the inputs are the same.
template <typename Fn>
void run_luma(Fn fn, const Inputs& in, bool wide, long iterations) {
  uint8_t out[16];
  uint64_t mn, mx;
  for (long i = 0; i < iterations; ++i)
    fn(out, wide ? in.argb15[i % kInputs] : in.argb8[i % kInputs], nullptr, nullptr, wide ? 32 : 16, 0, 0, &mn, &mx);
}

// Range sums of blocks of fifteen and of sixteen distinct colours, as the driver builds them.
struct SearchInputs {
  // The first index is the number of colours minus 15, which is also how run_search_kernel looks a
  // block up.
  ClusterFitRangeSums sums[2][kInputs];
  SearchInputs() {
    uint64_t s = 5;
    for (int m = 0; m < 2; ++m)
      for (int b = 0; b < kInputs; ++b) {
        const int count = 15 + m;
        alignas(32) float q[16][4];
        for (int p = 0; p < count; ++p) {
          // Fifteen distinct colours in sixteen pixels mean that one occurs twice. That point gets
          // the square root of 2 as its weight, and its place moves with the block number; with
          // sixteen colours every weight is 1.
          const float w = count == 16 ? 1.0f : (p == b % 15 ? 1.4142135f : 1.0f);
          // Colours are scaled to 0..1 and already multiplied by the weight, which itself goes
          // into the fourth float.
          for (int c = 0; c < 3; ++c) q[p][c] = w * static_cast<float>(mix(s) % 256) / 255.0f;
          q[p][3] = w;
        }
        (count == 15 ? pc_cfv15 : pc_cfv16)(&q[0][0], sums[m][b].values);
      }
  }
};

// One row per kernel. Exactly one of the three function pointers is set, and run_search_kernel
// tests eq, then list, and calls list16 without a test, so a new row must keep to this.
struct SearchKernel {
  const char* name;
  int colours;
  PartitionKind kind;  // unused by the equal splits
  DxtEncPartitionEqFn eq;
  DxtEncPartitionListFn list;
  DxtEncPartitionList16Fn list16;
};
// Each portable kernel is followed by its vector twin with the same colours and kind, so the two
// differ in nothing but the function called. The string is what the command line must give.
const SearchKernel kSearchKernels[] = {
    {"lkcfeq_15", 15, CF_LIST_R, lkcfeq_15, nullptr, nullptr},
    {"lkcfeq_15_neonr", 15, CF_LIST_R, lkcfeq_15_neonr, nullptr, nullptr},
    {"lkcf15_2z", 15, CF_LIST_2Z, nullptr, lkcf15_2z, nullptr},
    {"lkcf15_2z_neonr", 15, CF_LIST_2Z, nullptr, lkcf15_2z_neonr, nullptr},
    {"lkcf15_1z", 15, CF_LIST_1Z, nullptr, lkcf15_1z, nullptr},
    {"lkcf15_1z_neonr", 15, CF_LIST_1Z, nullptr, lkcf15_1z_neonr, nullptr},
    {"lkcf15_0z", 15, CF_LIST_0Z, nullptr, lkcf15_0z, nullptr},
    {"lkcf15_0z_neonr", 15, CF_LIST_0Z, nullptr, lkcf15_0z_neonr, nullptr},
    {"lkcf15_r", 15, CF_LIST_R, nullptr, lkcf15_r, nullptr},
    {"lkcf15_r_neonr", 15, CF_LIST_R, nullptr, lkcf15_r_neonr, nullptr},
    {"lkcf16_eq", 16, CF_LIST_R, lkcf16_eq, nullptr, nullptr},
    {"lkcf16_eq_neonr", 16, CF_LIST_R, lkcf16_eq_neonr, nullptr, nullptr},
    {"lkcf16_2z", 16, CF_LIST_2Z, nullptr, nullptr, lkcf16_2z},
    {"lkcf16_2z_neonr", 16, CF_LIST_2Z, nullptr, nullptr, lkcf16_2z_neonr},
    {"lkcf16_1z", 16, CF_LIST_1Z, nullptr, nullptr, lkcf16_1z},
    {"lkcf16_1z_neonr", 16, CF_LIST_1Z, nullptr, nullptr, lkcf16_1z_neonr},
    {"lkcf16_0z", 16, CF_LIST_0Z, nullptr, nullptr, lkcf16_0z},
    {"lkcf16_0z_neonr", 16, CF_LIST_0Z, nullptr, nullptr, lkcf16_0z_neonr},
    {"lkcf16_r", 16, CF_LIST_R, nullptr, nullptr, lkcf16_r},
    {"lkcf16_r_neonr", 16, CF_LIST_R, nullptr, nullptr, lkcf16_r_neonr},
};

// One list kernel per iteration from the driver's initial record.
bool run_search_kernel(const std::string& name, long n) {
  for (const SearchKernel& k : kSearchKernels) {
    if (name != k.name) continue;
    // Built only once a name has matched, so other kernels do not pay for these inputs.
    static const SearchInputs in;
    // Looked up for the equal splits too, whose kernels do not receive it. It stays outside the
    // loop and so cancels in the difference.
    const PartitionTable t = partition_table(k.colours, k.kind);
    const uint8_t* factors = reinterpret_cast<const uint8_t*>(factor_ab16.data());
    for (long i = 0; i < n; ++i) {
      // The record is set up again for each call, with the largest finite float in its last entry,
      // so that no call starts from the result of an earlier one.
      float best[9] = {0, 0, 0, 0, 0, 0, 0, 0, 3.4028235e38f};
      uint8_t ijk[3] = {0, 0, 1};
      const uint8_t* sums = reinterpret_cast<const uint8_t*>(in.sums[k.colours - 15][i % kInputs].values);
      if (k.eq) k.eq(best, ijk, sums);
      else if (k.list) k.list(best, ijk, sums, t.offsets, t.triples);
      else k.list16(best, ijk, sums, factors, t.offsets, t.triples);
    }
    return true;
  }
  return false;
}

// Cluster-fit blocks of eight colours: points and weights cleared beyond 8, the weighted points
// and their range sums.
struct ClusterInputs {
  alignas(16) float points[kInputs][16][4];
  alignas(16) float weights[kInputs][16];
  alignas(16) float weighted[kInputs][16][4];
  // The constant counts bytes, hence the division by 4 for floats.
  alignas(32) float sums[kInputs][CF_RANGE_SUMS_BYTES / 4];
  ClusterInputs() {
    // This has to come before the filling loops. It leaves the points beyond the eighth, and the
    // fourth float of every point, at zero.
    std::memset(this, 0, sizeof *this);
    uint64_t s = 13;
    for (int n = 0; n < kInputs; ++n)
      for (int i = 0; i < 8; ++i) {
        // Weights are 1, 2 or 3. The weighted copy holds colour times weight and then the weight,
        // the form that the range sums are built from.
        weights[n][i] = float(1 + mix(s) % 3);
        for (int c = 0; c < 3; ++c) {
          points[n][i][c] = float(mix(s) & 0xFF) / 255.0f;
          weighted[n][i][c] = points[n][i][c] * weights[n][i];
        }
        weighted[n][i][3] = weights[n][i];
      }
    for (int n = 0; n < kInputs; ++n) pc_cfv8(&weighted[n][0][0], sums[n]);
  }
};

// Calls a kernel that walks a partition list. The caller looks up the table once, so the loop
// holds only the record's set-up and the call.
template <typename Fn>
void run_list(Fn fn, const ClusterInputs& in, const PartitionTable& t, long iterations) {
  for (long i = 0; i < iterations; ++i) {
    float best[9] = {0, 0, 0, 0, 0, 0, 0, 0, 3.4028235e38f};
    uint8_t ijk[3] = {0, 0, 1};
    fn(best, ijk, reinterpret_cast<const uint8_t*>(in.sums[i % kInputs]), t.offsets, t.triples);
  }
}
// The counterpart for equal splits, whose kernels take no offsets or triples.
template <typename Fn>
void run_equal(Fn fn, const ClusterInputs& in, long iterations) {
  for (long i = 0; i < iterations; ++i) {
    float best[9] = {0, 0, 0, 0, 0, 0, 0, 0, 3.4028235e38f};
    uint8_t ijk[3] = {0, 0, 1};
    fn(best, ijk, reinterpret_cast<const uint8_t*>(in.sums[i % kInputs]));
  }
}

// Returns 0 when the name was found and run, 1 otherwise, the reverse of run_search_kernel's bool.
// The inputs are built even for a name that is not handled here, but equally in both runs of a
// difference.
int run_cluster_kernel(const std::string& name, long n) {
  static ClusterInputs in;
  float axis[4], projections[16];
  static float table[CF_RANGE_SUMS_BYTES / 4];
  if (name == "princc_8" || name == "princc_8_neonr") {
    // Both twins have one signature, so they share the loop and its overhead, and a comparison of
    // their counts shows the kernels alone.
    const auto fn = name == "princc_8" ? princc_8 : princc_8_neonr;
    for (long i = 0; i < n; ++i) fn(axis, &in.points[i % kInputs][0][0], in.weights[i % kInputs]);
  } else if (name == "cf_dot_8" || name == "cf_dot_8_neonr") {
    const auto fn = name == "cf_dot_8" ? cf_dot_8 : cf_dot_8_neonr;
    axis[0] = 0.5f, axis[1] = 1.0f, axis[2] = -0.25f, axis[3] = 0.0f;
    for (long i = 0; i < n; ++i) fn(projections, &in.points[i % kInputs][0][0], axis);
  } else if (name == "pc_cfv8" || name == "pc_cf_8_neonr") {
    const auto fn = name == "pc_cfv8" ? pc_cfv8 : pc_cf_8_neonr;
    for (long i = 0; i < n; ++i) fn(&in.weighted[i % kInputs][0][0], table);
  } else if (name == "lkcf8_0z" || name == "lkcf8_0z_neonr") {
    run_list(name == "lkcf8_0z" ? lkcf8_0z : lkcf8_0z_neonr, in, partition_table(8, CF_LIST_0Z), n);
  } else if (name == "lkcf8_1z" || name == "lkcf8_1z_neonr") {
    run_list(name == "lkcf8_1z" ? lkcf8_1z : lkcf8_1z_neonr, in, partition_table(8, CF_LIST_1Z), n);
  } else if (name == "lkcf8_2z" || name == "lkcf8_2z_neonr") {
    run_list(name == "lkcf8_2z" ? lkcf8_2z : lkcf8_2z_neonr, in, partition_table(8, CF_LIST_2Z), n);
  } else if (name == "lkcfeq_8" || name == "lkcfeq_8_neonr") {
    run_equal(name == "lkcfeq_8" ? lkcfeq_8 : lkcfeq_8_neonr, in, n);
  } else {
    return 1;
  }
  return 0;
}

// The YCoCg kernels over records of the same blocks; kernels that may write into the record
// (the portable twins do) get a fresh copy every call, on both sides alike.
struct Records {
  // Luma starts at float 0, the two chroma planes at 24 and 40 with sixteen floats each, and four
  // summary floats at 56.
  alignas(32) float rec[kInputs][64];
  // Copies of the records with constant chroma, for the kernels that handle uniform blocks.
  alignas(32) float unif[kInputs][64];
  explicit Records(const Inputs& in) {
    for (int n = 0; n < kInputs; ++n) {
      int64_t black = 0;
      argb8_to_ycocg_4x4_c(rec[n], in.argb8[n], 16, &black);
      std::memcpy(unif[n], rec[n], sizeof rec[n]);
      for (int k = 0; k < 16; ++k) {
        // Every pixel takes the chroma of the first. The four floats from 56 on must follow, or
        // they would still describe the varied block.
        unif[n][24 + k] = unif[n][24];
        unif[n][40 + k] = unif[n][40];
      }
      unif[n][56] = unif[n][58] = unif[n][24];
      unif[n][57] = unif[n][59] = unif[n][40];
    }
  }
};

// Tries the half-block encoders, the conversions, the endpoint offsets, the search steps and the
// uniform case in turn. Returns 1 when no name matches, which becomes the exit status.
int run_ycocg(const std::string& name, const Inputs& in, long n) {
  static const Records r(in);
  struct Half {
    const char* name;
    void (*fn)(uint8_t*, float*);
    // chroma moves the kernel's pointer to float 24 of the record; uniform takes the record from
    // the constant-chroma copies.
    bool chroma, uniform;
  };
  static const Half halves[] = {
      {"comp_y_c", comp_y_c, false, false},           {"comp_y_neonr", comp_y_neonr, false, false},
      {"comp_y_hp_c", comp_y_hp_c, false, false},     {"comp_y_hp_neon", comp_y_hp_neon, false, false},
      {"comp_cocg_c", comp_cocg_c, true, false},      {"comp_cocg_neonr", comp_cocg_neonr, true, false},
      {"comp_cocg_unif_c", comp_cocg_unif_c, true, true}, {"comp_cocg_unif_neon", comp_cocg_unif_neon, true, true},
  };
  alignas(32) float rec[64];
  uint8_t out[8];
  for (const Half& h : halves) {
    if (name != h.name) continue;
    for (long i = 0; i < n; ++i) {
      // This copy of 256 bytes is part of every iteration's count, the same for a portable kernel
      // and its vector twin.
      std::memcpy(rec, h.uniform ? r.unif[i % kInputs] : r.rec[i % kInputs], sizeof rec);
      h.fn(out, rec + (h.chroma ? 24 : 0));
    }
    return 0;
  }
  if (name == "argb8_to_ycocg_4x4_c" || name == "pack_to_ycocg_argb8_neonr" ||
      name == "argb15_1_le_to_ycocg_4x4_c" || name == "pack_to_ycocg_argb15_1_le_neonr") {
    // The input width is read from the name, so a 16-bit conversion added here needs "15" in its
    // name and an 8-bit one must not have it.
    const bool wide = name.find("15") != std::string::npos;
    const auto fn = name == "argb8_to_ycocg_4x4_c" ? argb8_to_ycocg_4x4_c
                    : name == "pack_to_ycocg_argb8_neonr" ? pack_to_ycocg_argb8_neonr
                    : name == "argb15_1_le_to_ycocg_4x4_c" ? argb15_1_le_to_ycocg_4x4_c
                                                           : pack_to_ycocg_argb15_1_le_neonr;
    int64_t black = 0;
    for (long i = 0; i < n; ++i) fn(rec, wide ? in.argb15[i % kInputs] : in.argb8[i % kInputs], wide ? 32 : 16, &black);
    return 0;
  }
  if (name == "calc_base_min_co_cg_offset_scale_1_c" || name == "calc_base_min_co_cg_offset_s1_neon") {
    const auto fn = name == "calc_base_min_co_cg_offset_s1_neon" ? calc_base_min_co_cg_offset_s1_neon
                                                                  : calc_base_min_co_cg_offset_scale_1_c;
    int32_t q[4];
    for (long i = 0; i < n; ++i) fn(r.rec[i % kInputs] + 56, q);
    return 0;
  }
  // One first step and two second steps from a fresh search state, at scale 2.
  struct Steps {
    const char* name;
    DxtEncCocgStepFn it1, it2;
  };
  static const Steps steps[] = {
      {"normal_cocg_scale_2_c", normal_cocg_it1_scale_2_c, normal_cocg_it2_scale_2_c},
      {"normal_cocg_s2_neon", normal_cocg_it1_s2_neon, normal_cocg_it2_s2_neon},
      {"slow_cocg_scale_2_c", slow_cocg_it1_scale_2_c, slow_cocg_it2_scale_2_c},
      {"slow_cocg_s2_neon", slow_cocg_it1_s2_neon, slow_cocg_it2_s2_neon},
  };
  alignas(32) float distances[64], scratch[YCOCG_SCRATCH_FLOATS];
  int32_t best_ends[4];
  for (const Steps& st : steps) {
    if (name != st.name) continue;
    for (long i = 0; i < n; ++i) {
      // A high starting error and new endpoints in every iteration make each search start afresh.
      float best = 3.0e38f;
      // The first pair stays at 0..6 and 0..12, below the second at 20..28 and 40..56, so the ends
      // never cross. Iteration 20 gives 6, 7, 22 and 43. The four periods have no common factor,
      // so the combinations repeat only after 13923 iterations.
      int32_t ends[4] = {int32_t(i % 7), int32_t(i % 13), 20 + int32_t(i % 9), 40 + int32_t(i % 17)};
      // The cast removes const and no copy is made, so a step kernel listed here must leave the
      // record unchanged for later iterations.
      float* cocg = const_cast<float*>(r.rec[i % kInputs]) + 24;
      // The three calls share the error, endpoints, distances and scratch, so the second steps go
      // on from what the first one left and the order matters.
      st.it1(cocg, &best, ends, distances, best_ends, scratch);
      st.it2(cocg, &best, ends, distances, best_ends, scratch);
      st.it2(cocg, &best, ends, distances, best_ends, scratch);
    }
    return 0;
  }
  if (name == "reconst_and_mse_co_cg_unif_normal_scale_2_c_loop" || name == "reconst_and_co_cg_unif_normal_s2_neon") {
    const auto fn = name == "reconst_and_co_cg_unif_normal_s2_neon" ? reconst_and_co_cg_unif_normal_s2_neon
                                                                     : reconst_and_mse_co_cg_unif_normal_scale_2_c_loop;
    float d[4];
    for (long i = 0; i < n; ++i) {
      float best = 3.0e38f;
      const int32_t ends[4] = {int32_t(i % 7), int32_t(i % 13), 20 + int32_t(i % 9), 40 + int32_t(i % 17)};
      // The uniform case is a single call with endpoints that stay constant, on the records with
      // constant chroma.
      fn(const_cast<float*>(r.unif[i % kInputs]) + 24, &best, ends, d, best_ends);
    }
    return 0;
  }
  return 1;
}

// Finds the kernel by name: first the searches of 15 and 16 colours, then the gather and block
// kernels below, then the eight-colour cluster kernels, and last the YCoCg ones, whose result is
// returned for an unknown name.
int run_kernel(const std::string& name, long n) {
  if (run_search_kernel(name, n)) return 0;
  static const Inputs in;
  uint8_t out[16];
  uint64_t a, b, word;
  int32_t stats[8];
  // An alpha palette whose first end is the smaller one: 10 and 200, four steps of 38 between them
  // (48, 86, 124, 162), then 0 and 255.
  const uint8_t codes[8] = {10, 200, 48, 86, 124, 162, 0, 255};
  if (name == "to_p_rgb_argb8") run_planar(to_p_rgb_argb8, in, false, n);
  else if (name == "to_p_rgb_argb8_neonr") run_planar(to_p_rgb_argb8_neonr, in, false, n);
  else if (name == "to_p_rgb_argb15_1_le") run_planar(to_p_rgb_argb15_1_le, in, true, n);
  else if (name == "to_p_rgb_argb15_1_le_neonr") run_planar(to_p_rgb_argb15_1_le_neonr, in, true, n);
  else if (name == "to_p_rgb_2_argb8") run_planar(to_p_rgb_2_argb8, in, false, n);
  else if (name == "to_p_rgb_2_argb8_neonr") run_planar(to_p_rgb_2_argb8_neonr, in, false, n);
  else if (name == "to_alpha_argb8") run_alpha(to_alpha_argb8, in, false, n);
  else if (name == "to_a_argb8_neonr") run_alpha(to_a_argb8_neonr, in, false, n);
  else if (name == "to_alpha_argb15_1_le") run_alpha(to_alpha_argb15_1_le, in, true, n);
  else if (name == "to_a_argb15_1_le_neonr") run_alpha(to_a_argb15_1_le_neonr, in, true, n);
  else if (name == "to_alpha_argb8_luma") run_luma(to_alpha_argb8_luma, in, false, n);
  else if (name == "to_a_from_l_argb8_neonr") run_luma(to_a_from_l_argb8_neonr, in, false, n);
  else if (name == "get_min_max_5_c" || name == "get_min_max_5_neonr") {
    const auto fn = name == "get_min_max_5_c" ? get_min_max_5_c : get_min_max_5_neonr;
    for (long i = 0; i < n; ++i) fn(const_cast<uint8_t*>(in.values[i % kInputs]), &a, &b);
  } else if (name == "fit_codes_full_block_c" || name == "fit_codes_full_block_neonr") {
    const auto fn = name == "fit_codes_full_block_c" ? fit_codes_full_block_c : fit_codes_full_block_neonr;
    for (long i = 0; i < n; ++i) fn(const_cast<uint8_t*>(in.values[i % kInputs]), codes, out, &a);
  } else if (name == "mc_dxt1" || name == "mc_neonr") {
    const auto fn = name == "mc_dxt1" ? mc_dxt1 : mc_neonr;
    // The second endpoint runs through 0x07E0..0x07FF, changing only the five blue bits, so it
    // stays below 0xF81F and the two are never equal.
    for (long i = 0; i < n; ++i) fn(in.planar[i % kInputs], 0xF81F, 0x07E0 + (i & 31), &word, expand_5_6.data());
  } else if (name == "oc_dxt1" || name == "oc_neonr") {
    const auto fn = name == "oc_dxt1" ? oc_dxt1 : oc_neonr;
    for (long i = 0; i < n; ++i) fn(in.planar[i % kInputs], &a, &b, stats);
  } else if (name == "rc_dxt1" || name == "rc_neonr") {
    const auto fn = name == "rc_dxt1" ? rc_dxt1 : rc_neonr;
    // Words and stats were prepared by Inputs, so the cost of making them stays out of the loop.
    for (long i = 0; i < n; ++i)
      fn(in.planar[i % kInputs], &a, &b, in.words[i % kInputs], const_cast<int32_t*>(in.stats[i % kInputs]));
  } else {
    if (run_cluster_kernel(name, n) == 0) return 0;
    return run_ycocg(name, in, n);
  }
  return 0;
}

// Cluster-fit candidate kernels of 10 to 14 colours, portable and vector, each call from the
// driver's initial record on the range sums of one of eight blocks whose colours lie near a
// line, in their order along it, with weights 1 and 2.
constexpr int kCfBlocks = 8;
struct CfInputs {
  // The first index is the number of colours minus 10.
  ClusterFitRangeSums sums[5][kCfBlocks];
  CfInputs() {
    uint64_t s = 13;
    for (int n = 10; n <= 14; ++n)
      for (int b = 0; b < kCfBlocks; ++b) {
        float points[16][4];
        float base[3], dir[3];
        for (int c = 0; c < 3; ++c) {
          // The base is at most 63, the direction 159 and the noise 4, all over 255, so a colour
          // reaches at most 226/255 and needs no clamp.
          base[c] = float(mix(s) % 64) / 255.0f;
          dir[c] = float(mix(s) % 160) / 255.0f;
        }
        for (int p = 0; p < n; ++p) {
          // Weights alternate between 1 and 2, and b decides which comes first. t runs from 0 at
          // the first point to 1 at the last, so with 11 colours point 5 lies at 0.5.
          const float w = float(1 + (p + b) % 2), t = float(p) / float(n - 1);
          for (int c = 0; c < 3; ++c) points[p][c] = w * (base[c] + t * dir[c] + float(mix(s) % 5) / 255.0f);
          points[p][3] = w;
        }
        const auto build = n == 10 ? pc_cfv10 : n == 11 ? pc_cfv11 : n == 12 ? pc_cfv12 : n == 13 ? pc_cfv13 : pc_cfv14;
        build(&points[0][0], sums[n - 10][b].values);
      }
  }
};

// Either list or equal is set, never both; run_cluster tests equal first.
struct CfKernel {
  const char* name;
  int n;
  PartitionKind kind;
  CfListKernel* list;
  CfEqualKernel* equal;
};
// One use makes two rows, the portable kernel and its _neonr twin, with names taken from the
// identifiers. lkcf10_r gives "lkcf10_r" and "lkcf10_r_neonr", so name and function cannot drift
// apart.
#define CF_LIST(n, kind, k) {#k, n, kind, k, nullptr}, {#k "_neonr", n, kind, k##_neonr, nullptr}
#define CF_EQUAL(n, k) {#k, n, CF_LIST_R, nullptr, k}, {#k "_neonr", n, CF_LIST_R, nullptr, k##_neonr}
const CfKernel kCfKernels[] = {
    CF_LIST(10, CF_LIST_R, lkcf10_r),   CF_LIST(11, CF_LIST_R, lkcf11_r),   CF_EQUAL(11, lkcfeq_11),
    CF_EQUAL(12, lkcfeq_12),            CF_EQUAL(13, lkcfeq_13),            CF_EQUAL(14, lkcfeq_14),
    CF_LIST(11, CF_LIST_2Z, lkcf11_2z), CF_LIST(12, CF_LIST_2Z, lkcf12_2z), CF_LIST(13, CF_LIST_2Z, lkcf13_2z),
    CF_LIST(14, CF_LIST_2Z, lkcf14_2z), CF_LIST(10, CF_LIST_1Z, lkcf10_1z), CF_LIST(11, CF_LIST_1Z, lkcf11_1z),
    CF_LIST(12, CF_LIST_1Z, lkcf12_1z), CF_LIST(13, CF_LIST_1Z, lkcf13_1z), CF_LIST(14, CF_LIST_1Z, lkcf14_1z),
    CF_LIST(10, CF_LIST_0Z, lkcf10_0z), CF_LIST(11, CF_LIST_0Z, lkcf11_0z), CF_LIST(12, CF_LIST_0Z, lkcf12_0z),
    CF_LIST(13, CF_LIST_0Z, lkcf13_0z), CF_LIST(14, CF_LIST_0Z, lkcf14_0z),
};
#undef CF_LIST
#undef CF_EQUAL

// "cf:KERNEL": one call of a cluster-fit kernel of 10 to 14 colours per iteration.
int run_cluster(const std::string& name, long n) {
  static const CfInputs in;
  for (const CfKernel& k : kCfKernels) {
    if (name != k.name) continue;
    // Equal splits have no list, so they get an empty table and the lookup is skipped.
    const PartitionTable t = k.equal ? PartitionTable{} : partition_table(k.n, k.kind);
    for (long i = 0; i < n; ++i) {
      float best[9] = {0, 0, 0, 0, 0, 0, 0, 0, FLT_MAX};
      uint8_t split[3] = {0, 0, 1};
      const uint8_t* sums = reinterpret_cast<const uint8_t*>(in.sums[k.n - 10][i % kCfBlocks].values);
      if (k.equal) k.equal(best, split, sums);
      else k.list(best, split, sums, t.offsets, t.triples);
    }
    return 0;
  }
  return 1;
}

// "image:CODEC:QUALITY:FEATURES": one 128 x 128 picture through dxtenc_compress per iteration.
int run_image(const std::string& request, long n) {
  unsigned codec = 0, quality = 0, features = 0;
  // Codec and quality are decimal and the features hexadecimal, so "f8" means 248. A request
  // without all three fields is refused.
  if (std::sscanf(request.c_str(), "image:%u:%u:%x", &codec, &quality, &features) != 3) return 1;
  const int w = 128, h = 128;
  benchbuf::Bytes im(size_t{4} * w * h);
  uint64_t s = 11;
  // Four gradients in different directions with noise of 0..7. Each gradient reaches 254 in the
  // last corner, where the noise can carry past 255 and wrap: 261 is stored as 5.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c)
        im[(size_t(y) * w + x) * 4 + c] = uint8_t((x * (c + 1) + y * (3 - c)) / 2 + (mix(s) & 7));
  DxtEncodeurContext ctx{};
  if (dxtenc_init_context(&ctx, w, h, DxtEncCodec(codec), uint8_t(quality), 0, DXTENC_PIXFMT_ARGB8,
                          DXTENC_PAD_REPEAT, 1, features) != 0)
    return 1;
  // Codec and padding are read back from the context, so the buffer can be sized only after the
  // initialisation.
  std::vector<uint8_t> out(get_dxt_buffer_size(w, h, ctx.codec, ctx.padding));
  const uint8_t* planes[4] = {im.data(), nullptr, nullptr, nullptr};
  const int64_t strides[4] = {4 * w, 0, 0, 0};
  for (long i = 0; i < n; ++i) dxtenc_compress(&ctx, out.data(), planes, strides);
  return 0;
}

// Three instructions an iteration, to check the counting method itself.
void calibrate(long n) {
  // The count goes to a register first, and cbz skips the loop for 0, where subs would wrap round
  // and run on almost without end. Each pass is add, subs and b.ne, so runs of 1000 and 2000
  // iterations should differ by 3000 instructions. volatile keeps the block although its result is
  // unused.
  long r = 0;
  __asm__ volatile(
      "mov x9, %1\n"
      "cbz x9, 2f\n"
      "1: add %0, %0, #1\n"
      "subs x9, x9, #1\n"
      "b.ne 1b\n"
      "2:\n"
      : "+r"(r)
      : "r"(n)
      : "x9", "cc");
}

}  // namespace

// Exit status 2 means wrong usage and 1 an unknown name or a refused request. Nothing is printed
// for the latter, so a script has to check the status.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s KERNEL|cf:KERNEL|image:CODEC:QUALITY:FEATURES|calibrate ITERATIONS\n", argv[0]);
    return 2;
  }
  const std::string what = argv[1];
  // Text that is not a number gives 0, which builds the inputs and runs no iterations, like an
  // explicit 0.
  const long n = std::atol(argv[2]);
  // The inputs are built before the work whatever the count, so that both runs of a difference
  // build them.
  if (what == "calibrate") {
    calibrate(n);
    return 0;
  }
  if (what.rfind("image:", 0) == 0) return run_image(what, n);
  // The prefix is cut off before the lookup. Kernels of 10 to 14 colours are found only through
  // it, as run_kernel does not search their table.
  if (what.rfind("cf:", 0) == 0) return run_cluster(what.substr(3), n);
  return run_kernel(what, n);
}
