// Digests of the scaled YCoCg-DXT5 road's kernels and of the alpha fit behind Hap Q Alpha, each
// over the varied block set in both pixel formats: every output and every piece of search state
// after every call is hashed, so a faster kernel must give exactly the bytes of the one it
// replaces, and x86-64 and aarch64 must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "block_test_util.h"
#include "dxtenc/block_encoders.h"
#include "dxtenc/gather.h"
#include "dxtenc/kernel_variants.h"
#include "dxtenc/ycocg.h"
#include "kernel_digest_rows.h"
#include "varied_blocks.h"

#define CONVERT_PARAMS (float*, const uint8_t*, int64_t, int64_t*)
DXTENC_DECLARE_VARIANTS(void, argb8_to_ycocg_4x4_c, CONVERT_PARAMS)
DXTENC_DECLARE_VARIANTS(void, argb15_1_le_to_ycocg_4x4_c, CONVERT_PARAMS)
#undef CONVERT_PARAMS
DXTENC_DECLARE_VARIANTS(void, comp_y_c, (uint8_t*, float*))
DXTENC_DECLARE_VARIANTS(void, comp_y_hp_c, (uint8_t*, float*))
DXTENC_DECLARE_VARIANTS(void, comp_cocg_c, (uint8_t*, float*))
DXTENC_DECLARE_VARIANTS(void, comp_cocg_unif_c, (uint8_t*, float*))
DXTENC_DECLARE_VARIANTS(void, select_diagonal, (const float*, const float*, float*))
DXTENC_DECLARE_VARIANTS(void, emit_indices_co_cg_from_dist_c, (const float*, uint64_t*))
#define START_PARAMS (const float*, int32_t*)
DXTENC_DECLARE_VARIANTS(void, calc_base_min_co_cg_offset_scale_1_c, START_PARAMS)
DXTENC_DECLARE_VARIANTS(void, calc_base_min_co_cg_offset_scale_2_c, START_PARAMS)
DXTENC_DECLARE_VARIANTS(void, calc_base_min_co_cg_offset_scale_4_c, START_PARAMS)
DXTENC_DECLARE_VARIANTS(void, calc_unif_base_min_co_cg_offset_scale_1_c, START_PARAMS)
DXTENC_DECLARE_VARIANTS(void, calc_unif_base_min_co_cg_offset_scale_2_c, START_PARAMS)
DXTENC_DECLARE_VARIANTS(void, calc_unif_base_min_co_cg_offset_scale_4_c, START_PARAMS)
#undef START_PARAMS
#define UNIF_PARAMS (float*, float*, const int32_t*, float*, int32_t*)
DXTENC_DECLARE_VARIANTS(void, reconst_and_mse_co_cg_unif_normal_scale_1_loop_c_optim, UNIF_PARAMS)
DXTENC_DECLARE_VARIANTS(void, reconst_and_mse_co_cg_unif_normal_scale_2_c_loop, UNIF_PARAMS)
DXTENC_DECLARE_VARIANTS(void, reconst_and_mse_co_cg_unif_normal_scale_4_c_loop, UNIF_PARAMS)
DXTENC_DECLARE_VARIANTS(void, reconst_and_mse_co_cg_unif_slow_scale_1_loop_c_optim, UNIF_PARAMS)
DXTENC_DECLARE_VARIANTS(void, reconst_and_mse_co_cg_unif_slow_scale_2_c_loop, UNIF_PARAMS)
DXTENC_DECLARE_VARIANTS(void, reconst_and_mse_co_cg_unif_slow_scale_4_c_loop, UNIF_PARAMS)
DXTENC_DECLARE_VARIANTS(void, reconst_and_mse_co_cg_unif_scale_2_c, UNIF_PARAMS)
DXTENC_DECLARE_VARIANTS(void, reconst_and_mse_co_cg_unif_scale_4_c, UNIF_PARAMS)
#undef UNIF_PARAMS
#define STEP_PARAMS (float*, float*, int32_t*, float*, int32_t*, float*)
DXTENC_DECLARE_VARIANTS(void, normal_cocg_it1_scale_1_c, STEP_PARAMS)
DXTENC_DECLARE_VARIANTS(void, normal_cocg_it1_scale_2_c, STEP_PARAMS)
DXTENC_DECLARE_VARIANTS(void, normal_cocg_it1_scale_4_c, STEP_PARAMS)
DXTENC_DECLARE_VARIANTS(void, normal_cocg_it2_scale_1_c, STEP_PARAMS)
DXTENC_DECLARE_VARIANTS(void, normal_cocg_it2_scale_2_c, STEP_PARAMS)
DXTENC_DECLARE_VARIANTS(void, normal_cocg_it2_scale_4_c, STEP_PARAMS)
DXTENC_DECLARE_VARIANTS(void, slow_cocg_it1_scale_1_c, STEP_PARAMS)
DXTENC_DECLARE_VARIANTS(void, slow_cocg_it1_scale_2_c, STEP_PARAMS)
DXTENC_DECLARE_VARIANTS(void, slow_cocg_it1_scale_4_c, STEP_PARAMS)
DXTENC_DECLARE_VARIANTS(void, slow_cocg_it2_scale_1_c, STEP_PARAMS)
DXTENC_DECLARE_VARIANTS(void, slow_cocg_it2_scale_2_c, STEP_PARAMS)
DXTENC_DECLARE_VARIANTS(void, slow_cocg_it2_scale_4_c, STEP_PARAMS)
#undef STEP_PARAMS
#define ENCODER_PARAMS (const DxtEncDsp&, uint8_t*, const uint8_t* const*, const int64_t*)
DXTENC_DECLARE_VARIANTS(void, compress_packed_dxt5_ycocg, ENCODER_PARAMS)
DXTENC_DECLARE_VARIANTS(void, compress_packed_dxt5_ycocg_norm, ENCODER_PARAMS)
DXTENC_DECLARE_VARIANTS(void, compress_packed_dxt5_ycocg_slow, ENCODER_PARAMS)
DXTENC_DECLARE_VARIANTS(void, compress_alpha_squish, ENCODER_PARAMS)
#undef ENCODER_PARAMS
DXTENC_DECLARE_VARIANTS(void, get_min_max_5_c, (uint8_t*, uint64_t*, uint64_t*))
DXTENC_DECLARE_VARIANTS(void, fit_codes_full_block_c, (uint8_t*, const uint8_t*, uint8_t*, uint64_t*))

namespace {

using blocktest::Argb8Block;
using blocktest::SourceBlock;
using blocktest::varied_blocks;

constexpr uint64_t kFnvStart = 0xcbf29ce484222325ull;

// FNV-1a over 32-bit words: the search state is hashed after every call, so the hash is kept
// cheap (under qemu above all).
uint64_t hash_words(uint64_t h, const void* p, size_t bytes) {
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    uint32_t w;
    std::memcpy(&w, static_cast<const uint8_t*>(p) + i, 4);
    h = (h ^ w) * 0x100000001B3ull;
  }
  return h;
}
template <typename T>
uint64_t hash_value(uint64_t h, const T& v) {
  static_assert(sizeof(T) % 4 == 0, "whole words");
  return hash_words(h, &v, sizeof v);
}
uint64_t hash_floats(uint64_t h, const float* f, size_t n) { return hash_words(h, f, n * sizeof(float)); }
uint64_t hash_bytes(uint64_t h, const uint8_t* p, size_t n) { return hash_words(h, p, n); }

// The fields a conversion writes: the Y values and ends, the chroma values and ends.
uint64_t hash_record(uint64_t h, const YCoCgBlock& r) {
  h = hash_floats(h, r.y, 18);
  return hash_floats(h, r.co, 36);
}

// Every block of the set as the source of one of the two formats (the 16-bit form spreads
// each value over its 128 source values and above full scale), top-down and bottom-up.
template <typename Call>
void for_each_source(bool wide, Call call) {
  blocktest::SplitMix64 rng{81};
  int n = 0;
  for (const Argb8Block& b : varied_blocks()) call(SourceBlock(b, wide, (n++ & 1) == 1, rng));
}

// The records of the set, as the conversion of either format makes them.
const std::vector<YCoCgBlock>& records() {
  static const std::vector<YCoCgBlock> recs = [] {
    std::vector<YCoCgBlock> v;
    for (bool wide : {false, true}) {
      for_each_source(wide, [&](const SourceBlock& s) {
        YCoCgBlock r;
        std::memset(&r, 0, sizeof r);
        int64_t black = 0;
        (wide ? argb15_1_le_to_ycocg_4x4_c : argb8_to_ycocg_4x4_c)(r.y, s.plane0, s.stride, &black);
        v.push_back(r);
      });
    }
    return v;
  }();
  return recs;
}

bool uniform_chroma(const YCoCgBlock& r) { return r.co_min == r.co_max && r.cg_min == r.cg_max; }

// The record with every pixel's chroma set to pixel 0's: constant-chroma input for every block.
YCoCgBlock with_uniform_chroma(YCoCgBlock r) {
  for (int i = 0; i < 16; ++i) {
    r.co[i] = r.co[0];
    r.cg[i] = r.cg[0];
  }
  r.co_min = r.co_max = r.co[0];
  r.cg_min = r.cg_max = r.cg[0];
  return r;
}

// Varying chroma as the search drivers see it: after the diagonal selection.
YCoCgBlock diagonal_record(YCoCgBlock r) {
  select_diagonal(r.co, r.cg, &r.co_min);
  return r;
}

uint64_t digest_convert(DxtEncYcocgPackedFn fn, bool wide) {
  uint64_t h = kFnvStart;
  for_each_source(wide, [&](const SourceBlock& s) {
    YCoCgBlock r;
    std::memset(&r, 0, sizeof r);
    int64_t black = -7;
    fn(r.y, s.plane0, s.stride, &black);
    h = hash_value(hash_record(h, r), black);
  });
  return h;
}

// The Y half and the record's Y ends as the kernel leaves them.
uint64_t digest_convert_8(DxtEncYcocgPackedFn fn) { return digest_convert(fn, false); }
uint64_t digest_convert_16(DxtEncYcocgPackedFn fn) { return digest_convert(fn, true); }

uint64_t digest_y(DxtEncYcocgHalfFn fn) {
  uint64_t h = kFnvStart;
  for (YCoCgBlock r : records()) {
    uint8_t out[8];
    fn(out, r.y);
    h = hash_bytes(h, out, 8);
    h = hash_floats(h, &r.y_min, 2);
  }
  return h;
}

// The Co/Cg half of Fast and the ends it leaves in the record.
uint64_t digest_cocg_fast(DxtEncYcocgHalfFn fn, bool uniform) {
  uint64_t h = kFnvStart;
  for (const YCoCgBlock& src : records()) {
    if (!uniform && uniform_chroma(src)) continue;
    YCoCgBlock r = uniform ? with_uniform_chroma(src) : src;
    uint8_t out[8];
    fn(out, r.co);
    h = hash_bytes(h, out, 8);
    h = hash_floats(h, &r.co_min, 4);
  }
  return h;
}

uint64_t digest_cocg_varying(DxtEncYcocgHalfFn fn) { return digest_cocg_fast(fn, false); }
uint64_t digest_cocg_uniform(DxtEncYcocgHalfFn fn) { return digest_cocg_fast(fn, true); }

using SelectDiagonalFn = void (*)(const float*, const float*, float*);
uint64_t digest_diagonal(SelectDiagonalFn fn) {
  uint64_t h = kFnvStart;
  for (YCoCgBlock r : records()) {
    fn(r.co, r.cg, &r.co_min);
    h = hash_floats(h, &r.co_min, 4);
  }
  return h;
}

uint64_t digest_start(DxtEncCocgStartFn fn, bool uniform) {
  uint64_t h = kFnvStart;
  for (const YCoCgBlock& src : records()) {
    const YCoCgBlock r = uniform ? with_uniform_chroma(src) : diagonal_record(src);
    int32_t q[4] = {-1, -1, -1, -1};
    fn(&r.co_min, q);
    h = hash_value(h, q);
  }
  return h;
}

uint64_t digest_start_varying(DxtEncCocgStartFn fn) { return digest_start(fn, false); }
uint64_t digest_start_uniform(DxtEncCocgStartFn fn) { return digest_start(fn, true); }

struct Search {
  float best_error = 3.40282347e38f;
  int32_t best_ends[4] = {-1, -1, -1, -1};
  float distances[64];
  float scratch[YCOCG_SCRATCH_FLOATS];
  Search() {
    std::fill(distances, distances + 64, -1.0f);
    std::fill(scratch, scratch + YCOCG_SCRATCH_FLOATS, -1.0f);
  }
  uint64_t hash(uint64_t h, int distance_floats) const {
    h = hash_value(h, best_error);
    h = hash_value(h, best_ends);
    return hash_floats(h, distances, size_t(distance_floats));
  }
};

int32_t lowered(int32_t v, int k) { return v - k < 0 ? 0 : v - k; }

// Start ends of the record's own scale lowered by k = 0..5, as the passes make them, the pass
// kernel of every scale run on them: the state after each call.
uint64_t digest_unif_pass(DxtEncCocgUnifPassFn fn) {
  uint64_t h = kFnvStart;
  for (const YCoCgBlock& src : records()) {
    YCoCgBlock r = with_uniform_chroma(src);
    int32_t base[4];
    calc_unif_base_min_co_cg_offset_scale_2_c(&r.co_min, base);
    Search st;
    for (int k = 0; k < 6; ++k) {
      const int32_t candidate[4] = {lowered(base[0], k), lowered(base[1], 2 * k), base[2], base[3]};
      fn(r.co, &st.best_error, candidate, st.distances, st.best_ends);
      h = st.hash(h, 4);
    }
  }
  return h;
}

// Passes of the search of each level as its driver runs them: step 1, then step 2 while a max
// end can still grow; the state, the candidate and the scratch after every call, and the code
// word of the distance rows at the end. Every second record, which keeps qemu's time short.
uint64_t digest_steps(DxtEncCocgStepFn step1, DxtEncCocgStepFn step2, DxtEncCocgStartFn start, bool slow,
                      DxtEncCocgEmitFn emit = emit_indices_co_cg_from_dist_c) {
  uint64_t h = kFnvStart;
  size_t n = 0;
  for (const YCoCgBlock& src : records()) {
    if (n++ % 2 != 0 || uniform_chroma(src)) continue;
    YCoCgBlock r = diagonal_record(src);
    int32_t base[4];
    start(&r.co_min, base);
    Search st;
    for (int k = 0; k < 6; ++k) {
      int32_t candidate[4] = {lowered(base[0], k), lowered(base[1], slow ? 0 : k), base[2] + (slow ? k % 3 : 0),
                              base[3]};
      candidate[2] = std::min(candidate[2], 31);
      step1(r.co, &st.best_error, candidate, st.distances, st.best_ends, st.scratch);
      h = hash_floats(hash_value(st.hash(h, 64), candidate), st.scratch, slow ? 19 : 18);
      for (int again = 0; again < 2 && (slow ? candidate[3] <= 62 : (candidate[2] < 31 || candidate[3] < 63));
           ++again) {
        step2(r.co, &st.best_error, candidate, st.distances, st.best_ends, st.scratch);
        h = hash_value(st.hash(h, 64), candidate);
      }
    }
    uint64_t word = ~0ull;
    emit(st.distances, &word);
    h = hash_value(h, word);
  }
  return h;
}

// The code words of the distance rows that the Normal search at scale 2 leaves.
uint64_t digest_emit(DxtEncCocgEmitFn emit) {
  return digest_steps(normal_cocg_it1_scale_2_c, normal_cocg_it2_scale_2_c, calc_base_min_co_cg_offset_scale_2_c,
                      false, emit);
}

// Whole blocks through a block encoder with the kernel table the set-up installs; the Slow
// level takes every eighth block.
uint64_t digest_encoder(DxtEncBlockEncoder enc, uint8_t quality, bool wide) {
  DxtEncDsp dsp;
  std::memset(&dsp, 0, sizeof dsp);
  install_ycocg_portable(&dsp, quality, wide ? DXTENC_PIXFMT_ARGB15_1_LE : DXTENC_PIXFMT_ARGB8);
  const int every = quality == 3 ? 8 : 1;
  uint64_t h = kFnvStart;
  int n = 0;
  for_each_source(wide, [&](const SourceBlock& s) {
    if (n++ % every != 0) return;
    uint8_t out[16];
    const uint8_t* planes[4] = {s.plane0, nullptr, nullptr, nullptr};
    const int64_t strides[4] = {s.stride, 0, 0, 0};
    enc(dsp, out, planes, strides);
    h = hash_bytes(h, out, 16);
  });
  return h;
}

uint64_t digest_fast_8(DxtEncBlockEncoder enc) { return digest_encoder(enc, 1, false); }
uint64_t digest_fast_16(DxtEncBlockEncoder enc) { return digest_encoder(enc, 1, true); }
uint64_t digest_normal_8(DxtEncBlockEncoder enc) { return digest_encoder(enc, 2, false); }
uint64_t digest_normal_16(DxtEncBlockEncoder enc) { return digest_encoder(enc, 2, true); }
uint64_t digest_slow_8(DxtEncBlockEncoder enc) { return digest_encoder(enc, 3, false); }
uint64_t digest_slow_16(DxtEncBlockEncoder enc) { return digest_encoder(enc, 3, true); }

template <typename Call>
uint64_t digest_alpha_values(Call call) {
  uint64_t h = kFnvStart;
  blocktest::for_each_channel_block([&](uint8_t* v) { h = call(h, v); });
  return h;
}

uint64_t digest_min_max_5(DxtEncMinMax5Fn fn) {
  return digest_alpha_values([fn](uint64_t h, uint8_t* v) {
    uint64_t lo = 7, hi = 7;
    fn(v, &lo, &hi);
    return hash_value(hash_value(h, lo), hi);
  });
}

// Both palettes of the block fit and one of arbitrary codes.
uint64_t digest_fit_codes(DxtEncFitCodesFn fn) {
  blocktest::SplitMix64 rng{82};
  return digest_alpha_values([fn, &rng](uint64_t h, uint8_t* v) {
    const int lo = *std::min_element(v, v + 16), hi = *std::max_element(v, v + 16);
    const uint8_t five[8] = {uint8_t(lo), uint8_t(hi), uint8_t((4 * lo + hi) / 5), uint8_t((3 * lo + 2 * hi) / 5),
                             uint8_t((2 * lo + 3 * hi) / 5), uint8_t((lo + 4 * hi) / 5), 0, 255};
    const uint8_t seven[8] = {uint8_t(lo), uint8_t(hi), uint8_t((6 * lo + hi) / 7), uint8_t((5 * lo + 2 * hi) / 7),
                              uint8_t((4 * lo + 3 * hi) / 7), uint8_t((3 * lo + 4 * hi) / 7),
                              uint8_t((2 * lo + 5 * hi) / 7), uint8_t((lo + 6 * hi) / 7)};
    uint8_t any[8];
    for (uint8_t& c : any) c = rng.byte();
    for (const uint8_t* codes : {five, seven, static_cast<const uint8_t*>(any)}) {
      uint8_t idx[16];
      uint64_t err = ~0ull;
      fn(v, codes, idx, &err);
      h = hash_value(hash_bytes(h, idx, 16), err);
    }
    return h;
  });
}

uint64_t digest_alpha_encoder(DxtEncBlockEncoder encoder, DxtEncAlphaGatherFn gather, bool wide) {
  DxtEncDsp dsp;
  std::memset(&dsp, 0, sizeof dsp);
  dsp.gather_alpha = gather;
  dsp.alpha_min_max_5 = get_min_max_5_c;
  dsp.fit_alpha_codes = fit_codes_full_block_c;
  uint64_t h = kFnvStart;
  for_each_source(wide, [&](const SourceBlock& s) {
    uint8_t out[8];
    const uint8_t* planes[4] = {s.plane0, nullptr, nullptr, s.plane0};
    const int64_t strides[4] = {s.stride, 0, 0, s.stride};
    encoder(dsp, out, planes, strides);
    h = hash_bytes(h, out, 8);
  });
  return h;
}

uint64_t digest_alpha_8(DxtEncBlockEncoder enc) { return digest_alpha_encoder(enc, to_alpha_argb8, false); }
uint64_t digest_alpha_16(DxtEncBlockEncoder enc) { return digest_alpha_encoder(enc, to_alpha_argb15_1_le, true); }

// Each kernel as the library installs it and, on x86-64, each of its builds that this
// processor runs: all must give the digest recorded before the kernels were rewritten.
#define BUILDS DIGEST_BUILDS
#define STEPS_BUILD(level, s, slow, build, label, want, v3)                                              \
  {#level "_cocg_it1/it2_scale_" #s "_c" label, [] {                                                    \
     return digest_steps(level##_cocg_it1_scale_##s##_c##build, level##_cocg_it2_scale_##s##_c##build, \
                         calc_base_min_co_cg_offset_scale_##s##_c, slow);                               \
   }, want, v3}
// The two search steps of a level and scale, started from the start ends of that scale.
#if DXTENC_X86_VARIANTS
#define STEPS(level, s, slow, want)                                     \
  STEPS_BUILD(level, s, slow, , "", want, false),                       \
      STEPS_BUILD(level, s, slow, _baseline, " baseline", want, false), \
      STEPS_BUILD(level, s, slow, _x86_64_v3, " x86-64-v3", want, true)
#else
#define STEPS(level, s, slow, want) STEPS_BUILD(level, s, slow, , "", want, false)
#endif

TEST(YcocgKernels, SameDigestOverVariedBlocks) {
  blocktest::expect_digests({
      BUILDS(argb8_to_ycocg_4x4_c, digest_convert_8, 0x16334fca4a9d9fb6ull),
      BUILDS(argb15_1_le_to_ycocg_4x4_c, digest_convert_16, 0x913cb269e353b2f5ull),
      BUILDS(comp_y_c, digest_y, 0x69e98b9596682903ull),
      BUILDS(comp_y_hp_c, digest_y, 0x4a59f9a30b980e01ull),
      BUILDS(comp_cocg_c, digest_cocg_varying, 0xd6667f38b240dff1ull),
      BUILDS(comp_cocg_unif_c, digest_cocg_uniform, 0x33ce9a0800bdc165ull),
      BUILDS(select_diagonal, digest_diagonal, 0x40a8da829eff2438ull),
      BUILDS(calc_base_min_co_cg_offset_scale_1_c, digest_start_varying, 0xf8ec79de7c00fb1eull),
      BUILDS(calc_base_min_co_cg_offset_scale_2_c, digest_start_varying, 0x774652f305f84475ull),
      BUILDS(calc_base_min_co_cg_offset_scale_4_c, digest_start_varying, 0xab60f6ab9b583b0ull),
      BUILDS(calc_unif_base_min_co_cg_offset_scale_1_c, digest_start_uniform, 0x20dfda74bc38c3b9ull),
      BUILDS(calc_unif_base_min_co_cg_offset_scale_2_c, digest_start_uniform, 0xc887e450674a7865ull),
      BUILDS(calc_unif_base_min_co_cg_offset_scale_4_c, digest_start_uniform, 0x922a1b66a82de5d3ull),
      BUILDS(reconst_and_mse_co_cg_unif_normal_scale_1_loop_c_optim, digest_unif_pass, 0xd041f8d739844199ull),
      BUILDS(reconst_and_mse_co_cg_unif_normal_scale_2_c_loop, digest_unif_pass, 0xe537c850ae260673ull),
      BUILDS(reconst_and_mse_co_cg_unif_normal_scale_4_c_loop, digest_unif_pass, 0x85ef1229c91996d9ull),
      BUILDS(reconst_and_mse_co_cg_unif_slow_scale_1_loop_c_optim, digest_unif_pass, 0xf6f61465e1576e2aull),
      BUILDS(reconst_and_mse_co_cg_unif_slow_scale_2_c_loop, digest_unif_pass, 0x6f58878d3729e8c7ull),
      BUILDS(reconst_and_mse_co_cg_unif_slow_scale_4_c_loop, digest_unif_pass, 0xb4cdd92cc960dca8ull),
      BUILDS(reconst_and_mse_co_cg_unif_scale_2_c, digest_unif_pass, 0x561a4266760cb214ull),
      BUILDS(reconst_and_mse_co_cg_unif_scale_4_c, digest_unif_pass, 0xfbc32b4d3b9e6dbcull),
      STEPS(normal, 1, false, 0x59a009a4c183b194ull),
      STEPS(normal, 2, false, 0x8750e33ecf220ef7ull),
      STEPS(normal, 4, false, 0xafb0c4f8b29da64bull),
      STEPS(slow, 1, true, 0xb59ab3c514670cbfull),
      STEPS(slow, 2, true, 0x700887025c81813aull),
      STEPS(slow, 4, true, 0xfdc881ba514148dfull),
      BUILDS(emit_indices_co_cg_from_dist_c, digest_emit, 0x8750e33ecf220ef7ull),
      BUILDS(compress_packed_dxt5_ycocg, digest_fast_8, 0x4831ea07e931a633ull),
      BUILDS(compress_packed_dxt5_ycocg, digest_fast_16, 0x9ebee3fd936942faull),
      BUILDS(compress_packed_dxt5_ycocg_norm, digest_normal_8, 0xc6614ccb30616b63ull),
      BUILDS(compress_packed_dxt5_ycocg_norm, digest_normal_16, 0x64570b168a9f6616ull),
      BUILDS(compress_packed_dxt5_ycocg_slow, digest_slow_8, 0xbc8df2fa91e08388ull),
      BUILDS(compress_packed_dxt5_ycocg_slow, digest_slow_16, 0x14cbd56e00de5813ull),
      BUILDS(get_min_max_5_c, digest_min_max_5, 0x740a92fe5e04201full),
      BUILDS(fit_codes_full_block_c, digest_fit_codes, 0x6775f8e0dada9711ull),
      BUILDS(compress_alpha_squish, digest_alpha_8, 0x98195a352db51071ull),
      BUILDS(compress_alpha_squish, digest_alpha_16, 0x98195a352db51071ull),
  });
}

}  // namespace
