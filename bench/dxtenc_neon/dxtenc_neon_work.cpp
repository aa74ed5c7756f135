// A fixed amount of work for the instruction counts of scripts/neon-icount.sh: one kernel, or
// one whole-image encode, run a given number of times on fixed inputs. Counted under the emulator
// as a difference of two runs, so that start-up cancels; it measures no time.
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dxtenc/block_encoders.h"
#include "dxtenc/cluster_search.h"
#include "dxtenc/dxtenc.h"
#include "dxtenc/gather.h"
#include "dxtenc/neon/alpha_neon.h"
#include "dxtenc/neon/cluster_lists_10_14_neon.h"
#include "dxtenc/neon/colour_gather_neon.h"
#include "dxtenc/neon/range_fit_neon.h"
#include "dxtenc/tables.h"

namespace {

constexpr int kInputs = 64;

uint64_t mix(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Blocks like a picture's: a base colour with small variations, some flat, some busy.
struct Inputs {
  uint8_t argb8[kInputs][64];
  uint8_t argb15[kInputs][128];
  uint8_t planar[kInputs][48];
  uint8_t values[kInputs][16];
  uint64_t words[kInputs];
  int32_t stats[kInputs][8];
  Inputs() {
    uint64_t s = 7;
    for (int n = 0; n < kInputs; ++n) {
      const int spread = n % 4 == 0 ? 0 : n % 4 == 1 ? 8 : n % 4 == 2 ? 40 : 255;
      uint8_t base[4] = {uint8_t(mix(s)), uint8_t(mix(s)), uint8_t(mix(s)), uint8_t(mix(s))};
      for (int i = 0; i < 64; ++i) {
        const int v = base[i % 4] + (spread ? int(mix(s) % (spread + 1)) - spread / 2 : 0);
        argb8[n][i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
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
      oc_dxt1(planar[n], &hi, &lo, stats[n]);
      words[n] = 0;
      if (hi != lo) mc_dxt1(planar[n], hi, lo, &words[n], expand_5_6.data());
      if (((words[n] ^ (words[n] << 2)) & 0xFFFFFFFFu) < 4) words[n] = 0x1B1B1B1Bu;
    }
  }
};

template <typename Fn>
void run_planar(Fn fn, const Inputs& in, bool wide, long iterations) {
  uint8_t out[48];
  int64_t summary = 0;
  for (long i = 0; i < iterations; ++i) {
    const uint8_t* src = wide ? in.argb15[i % kInputs] : in.argb8[i % kInputs];
    fn(out, src, nullptr, nullptr, wide ? 32 : 16, 0, 0, &summary);
  }
}
template <typename Fn>
void run_alpha(Fn fn, const Inputs& in, bool wide, long iterations) {
  uint8_t out[16];
  uint64_t mn, mx;
  for (long i = 0; i < iterations; ++i)
    fn(out, wide ? in.argb15[i % kInputs] : in.argb8[i % kInputs], nullptr, wide ? 32 : 16, 0, &mn, &mx);
}
template <typename Fn>
void run_luma(Fn fn, const Inputs& in, bool wide, long iterations) {
  uint8_t out[16];
  uint64_t mn, mx;
  for (long i = 0; i < iterations; ++i)
    fn(out, wide ? in.argb15[i % kInputs] : in.argb8[i % kInputs], nullptr, nullptr, wide ? 32 : 16, 0, 0, &mn, &mx);
}

int run_kernel(const std::string& name, long n) {
  static const Inputs in;
  uint8_t out[16];
  uint64_t a, b, word;
  int32_t stats[8];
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
    for (long i = 0; i < n; ++i) fn(in.planar[i % kInputs], 0xF81F, 0x07E0 + (i & 31), &word, expand_5_6.data());
  } else if (name == "oc_dxt1" || name == "oc_neonr") {
    const auto fn = name == "oc_dxt1" ? oc_dxt1 : oc_neonr;
    for (long i = 0; i < n; ++i) fn(in.planar[i % kInputs], &a, &b, stats);
  } else if (name == "rc_dxt1" || name == "rc_neonr") {
    const auto fn = name == "rc_dxt1" ? rc_dxt1 : rc_neonr;
    for (long i = 0; i < n; ++i)
      fn(in.planar[i % kInputs], &a, &b, in.words[i % kInputs], const_cast<int32_t*>(in.stats[i % kInputs]));
  } else {
    return 1;
  }
  return 0;
}

// Cluster-fit candidate kernels of 10 to 14 colours, portable and vector, each call from the
// driver's initial record on the range sums of one of eight blocks whose colours lie near a
// line, in their order along it, with weights 1 and 2.
constexpr int kCfBlocks = 8;
struct CfInputs {
  ClusterFitRangeSums sums[5][kCfBlocks];
  CfInputs() {
    uint64_t s = 13;
    for (int n = 10; n <= 14; ++n)
      for (int b = 0; b < kCfBlocks; ++b) {
        float points[16][4];
        float base[3], dir[3];
        for (int c = 0; c < 3; ++c) {
          base[c] = float(mix(s) % 64) / 255.0f;
          dir[c] = float(mix(s) % 160) / 255.0f;
        }
        for (int p = 0; p < n; ++p) {
          const float w = float(1 + (p + b) % 2), t = float(p) / float(n - 1);
          for (int c = 0; c < 3; ++c) points[p][c] = w * (base[c] + t * dir[c] + float(mix(s) % 5) / 255.0f);
          points[p][3] = w;
        }
        const auto build = n == 10 ? pc_cfv10 : n == 11 ? pc_cfv11 : n == 12 ? pc_cfv12 : n == 13 ? pc_cfv13 : pc_cfv14;
        build(&points[0][0], sums[n - 10][b].values);
      }
  }
};

struct CfKernel {
  const char* name;
  int n;
  PartitionKind kind;
  CfListKernel* list;
  CfEqualKernel* equal;
};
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
  if (std::sscanf(request.c_str(), "image:%u:%u:%x", &codec, &quality, &features) != 3) return 1;
  const int w = 128, h = 128;
  std::vector<uint8_t> im(size_t{4} * w * h);
  uint64_t s = 11;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c)
        im[(size_t(y) * w + x) * 4 + c] = uint8_t((x * (c + 1) + y * (3 - c)) / 2 + (mix(s) & 7));
  DxtEncodeurContext ctx{};
  if (dxtenc_init_context(&ctx, w, h, DxtEncCodec(codec), uint8_t(quality), 0, DXTENC_PIXFMT_ARGB8,
                          DXTENC_PAD_REPEAT, 1, features) != 0)
    return 1;
  std::vector<uint8_t> out(get_dxt_buffer_size(w, h, ctx.codec, ctx.padding));
  const uint8_t* planes[4] = {im.data(), nullptr, nullptr, nullptr};
  const int64_t strides[4] = {4 * w, 0, 0, 0};
  for (long i = 0; i < n; ++i) dxtenc_compress(&ctx, out.data(), planes, strides);
  return 0;
}

// Three instructions an iteration, to check the counting method itself.
void calibrate(long n) {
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

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s KERNEL|cf:KERNEL|image:CODEC:QUALITY:FEATURES|calibrate ITERATIONS\n", argv[0]);
    return 2;
  }
  const std::string what = argv[1];
  const long n = std::atol(argv[2]);
  // The inputs are built before the work whatever the count, so that both runs of a difference
  // build them.
  if (what == "calibrate") {
    calibrate(n);
    return 0;
  }
  if (what.rfind("image:", 0) == 0) return run_image(what, n);
  if (what.rfind("cf:", 0) == 0) return run_cluster(what.substr(3), n);
  return run_kernel(what, n);
}
