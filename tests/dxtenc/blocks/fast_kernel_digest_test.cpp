// Digests of the Fast path's kernels, each over the same large varied set of blocks (crops of a
// photo-like scene and a test card, random classes from flat to noisy, extremes): every output
// of every call is hashed, so a faster kernel must give exactly the bytes of the one it replaces,
// and x86-64 and aarch64 must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../varied_images.h"
#include "block_test_util.h"
#include "kernel_digest_rows.h"
#include "varied_blocks.h"
#include "dxtenc/gather.h"
#include "dxtenc/kernel_variants.h"
#include "dxtenc/range_fit.h"
#include "dxtenc/tables.h"

DXTENC_DECLARE_VARIANTS(void, oc_dxt1, (const uint8_t*, uint64_t*, uint64_t*, int32_t*))
DXTENC_DECLARE_VARIANTS(void, mc_dxt1, (const uint8_t*, uint64_t, uint64_t, uint64_t*, const uint8_t*))
DXTENC_DECLARE_VARIANTS(void, rc_dxt1, (const uint8_t*, uint64_t*, uint64_t*, uint64_t, int32_t*))
DXTENC_DECLARE_VARIANTS(uint64_t, dxt5_low_alpha_block, (const uint8_t*, uint32_t, uint32_t))
#define PLANAR_PARAMS (uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int64_t, int64_t, int64_t, int64_t*)
DXTENC_DECLARE_VARIANTS(void, to_p_rgb_argb8, PLANAR_PARAMS)
DXTENC_DECLARE_VARIANTS(void, to_p_rgb_2_argb8, PLANAR_PARAMS)
DXTENC_DECLARE_VARIANTS(void, to_p_rgb_argb15_1_le, PLANAR_PARAMS)
DXTENC_DECLARE_VARIANTS(void, to_p_rgb_2_argb15_1_le, PLANAR_PARAMS)
#undef PLANAR_PARAMS
#define ALPHA_PARAMS (uint8_t*, const uint8_t*, const uint8_t*, int64_t, int64_t, uint64_t*, uint64_t*)
DXTENC_DECLARE_VARIANTS(void, to_alpha_argb8, ALPHA_PARAMS)
DXTENC_DECLARE_VARIANTS(void, to_alpha_argb15_1_le, ALPHA_PARAMS)
#undef ALPHA_PARAMS
#define LUMA_PARAMS \
  (uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int64_t, int64_t, int64_t, uint64_t*, uint64_t*)
DXTENC_DECLARE_VARIANTS(void, to_alpha_argb8_luma, LUMA_PARAMS)
DXTENC_DECLARE_VARIANTS(void, to_alpha_argb15_1_le_luma, LUMA_PARAMS)
#undef LUMA_PARAMS

namespace {

using blocktest::Argb8Block;
using blocktest::SourceBlock;
using blocktest::varied_blocks;

void planar_of(const Argb8Block& b, uint8_t* planar) {
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) planar[16 * c + i] = b.px[4 * i + 1 + c];
}

template <typename T>
uint64_t hash_value(uint64_t h, const T& v) {
  return varied::fnv1a(h, reinterpret_cast<const uint8_t*>(&v), sizeof v);
}

constexpr uint64_t kFnvStart = 0xcbf29ce484222325ull;

uint64_t digest_oc(DxtEncEstimateEndpointsFn oc) {
  uint64_t h = kFnvStart;
  for (const Argb8Block& b : varied_blocks()) {
    uint8_t planar[48];
    planar_of(b, planar);
    int32_t stats[8];
    for (int32_t& s : stats) s = 0x5A5A5A5A;  // entries 3 and 7 must stay as they are
    uint64_t a = ~0ull, c = ~0ull;
    oc(planar, &a, &c, stats);
    h = hash_value(h, a);
    h = hash_value(h, c);
    h = varied::fnv1a(h, reinterpret_cast<const uint8_t*>(stats), sizeof stats);
  }
  return h;
}

// The colour pairs and index words come from the kernels the library installs; only the
// kernel under test varies.
uint64_t digest_mc(DxtEncMatchColoursFn mc) {
  uint64_t h = kFnvStart;
  blocktest::SplitMix64 rng{78};
  for (const Argb8Block& b : varied_blocks()) {
    uint8_t planar[48];
    planar_of(b, planar);
    int32_t stats[8] = {};
    uint64_t a = 0, c = 0;
    oc_dxt1(planar, &a, &c, stats);
    uint64_t pairs[4][2] = {{a, c}, {c, a}, {rng.next() & 0xFFFF, rng.next() & 0xFFFF}, {0xFFFF, 0}};
    for (auto& pair : pairs) {
      if (pair[0] == pair[1]) continue;  // never called with equal colours
      uint64_t word = ~0ull;
      mc(planar, pair[0], pair[1], &word, expand_5_6.data());
      h = hash_value(h, word);
    }
  }
  return h;
}

uint64_t digest_rc(DxtEncRefineEndpointsFn rc) {
  uint64_t h = kFnvStart;
  blocktest::SplitMix64 rng{79};
  for (const Argb8Block& b : varied_blocks()) {
    uint8_t planar[48];
    planar_of(b, planar);
    int32_t stats[8] = {};
    uint64_t a = 0, c = 0, matched = 0;
    oc_dxt1(planar, &a, &c, stats);
    if (a != c) mc_dxt1(planar, a, c, &matched, expand_5_6.data());
    const uint64_t words[3] = {matched, rng.next() & 0xFFFFFFFFu, 0x0000FFFFu ^ (rng.next() & 0x00FF00FFu)};
    for (uint64_t m : words) {
      if (((m ^ (m << 2)) & 0xFFFFFFFFu) < 4) continue;  // never called with all indices equal
      uint64_t c0 = ~0ull, c1 = ~0ull;
      rc(planar, &c0, &c1, m, stats);
      h = hash_value(h, c0);
      h = hash_value(h, c1);
    }
  }
  return h;
}

using AlphaQuantiser = uint64_t (*)(const uint8_t*, uint32_t, uint32_t);

// The blocks' alpha bytes, and their green bytes for the narrow ranges of smooth content.
uint64_t digest_low_alpha(AlphaQuantiser quantise) {
  uint64_t h = kFnvStart;
  blocktest::for_each_channel_block([&](const uint8_t* v) {
    const uint8_t lo = *std::min_element(v, v + 16), hi = *std::max_element(v, v + 16);
    if (lo != hi) h = hash_value(h, quantise(v, lo, hi));  // the one-value block never reaches it
  });
  return h;
}

template <typename Call>
uint64_t digest_gather(bool wide, Call call) {
  uint64_t h = kFnvStart;
  blocktest::SplitMix64 rng{80};
  int n = 0;
  for (const Argb8Block& b : varied_blocks()) {
    const SourceBlock src(b, wide, (n++ & 1) == 1, rng);
    h = call(h, src);
  }
  return h;
}

uint64_t planar_digest(DxtEncPlanarRgbGatherFn fn, bool wide) {
  return digest_gather(wide, [fn](uint64_t h, const SourceBlock& s) {
    uint8_t block[48];
    int64_t summary = -7;
    fn(block, s.plane0, s.plane0, s.plane0, s.stride, s.stride, s.stride, &summary);
    h = varied::fnv1a(h, block, sizeof block);
    return hash_value(h, summary);
  });
}

uint64_t alpha_digest(DxtEncAlphaGatherFn fn, bool wide) {
  return digest_gather(wide, [fn](uint64_t h, const SourceBlock& s) {
    uint8_t values[16];
    uint64_t mn = 7, mx = 7;
    fn(values, s.plane0, s.plane0, s.stride, s.stride, &mn, &mx);
    h = varied::fnv1a(h, values, sizeof values);
    return hash_value(hash_value(h, mn), mx);
  });
}

uint64_t luma_digest(DxtEncLumaGatherFn fn, bool wide) {
  return digest_gather(wide, [fn](uint64_t h, const SourceBlock& s) {
    uint8_t values[16];
    uint64_t mn = 7, mx = 7;
    fn(values, s.plane0, s.plane0, s.plane0, s.stride, s.stride, s.stride, &mn, &mx);
    h = varied::fnv1a(h, values, sizeof values);
    return hash_value(hash_value(h, mn), mx);
  });
}

// Each kernel as the library installs it and, on x86-64, each of its builds that this
// processor runs: all must give the digest recorded before the kernels were rewritten.
#define BUILDS DIGEST_BUILDS

TEST(FastKernels, SameDigestOverVariedBlocks) {
  blocktest::expect_digests({
      BUILDS(oc_dxt1, digest_oc, 0xe13cb4001e4d77bfull),
      BUILDS(mc_dxt1, digest_mc, 0x2ca94532c113620cull),
      BUILDS(rc_dxt1, digest_rc, 0x9f694ca8f215dc37ull),
      BUILDS(dxt5_low_alpha_block, digest_low_alpha, 0x3f94af2725562d50ull),
      BUILDS(to_p_rgb_argb8, [](auto k) { return planar_digest(k, false); }, 0x1854be0b5b392006ull),
      BUILDS(to_p_rgb_2_argb8, [](auto k) { return planar_digest(k, false); }, 0x69323924363ddf79ull),
      BUILDS(to_p_rgb_argb15_1_le, [](auto k) { return planar_digest(k, true); }, 0x1854be0b5b392006ull),
      BUILDS(to_p_rgb_2_argb15_1_le, [](auto k) { return planar_digest(k, true); }, 0x69323924363ddf79ull),
      BUILDS(to_alpha_argb8, [](auto k) { return alpha_digest(k, false); }, 0x476c49c0d0079f4bull),
      BUILDS(to_alpha_argb15_1_le, [](auto k) { return alpha_digest(k, true); }, 0x476c49c0d0079f4bull),
      BUILDS(to_alpha_argb8_luma, [](auto k) { return luma_digest(k, false); }, 0x478c631db288d519ull),
      BUILDS(to_alpha_argb15_1_le_luma, [](auto k) { return luma_digest(k, true); }, 0x478c631db288d519ull),
  });
}

}  // namespace
