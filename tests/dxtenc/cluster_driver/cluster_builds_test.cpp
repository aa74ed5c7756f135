// The cluster-fit road in each of its builds (x86-64: the baseline one and, where the processor
// runs it, the x86-64-v3 one with the fused multiply-adds as instructions): the Normal and Slow
// block encoders, each with a kernel table of its own build's colour set, axis, projection,
// sort, range-sum and list kernels, give the same blocks on pixels that reach every colour
// count and every list. The library's own choice is pinned by the digests of the other tests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dxtenc/block_encoders.h"
#include "dxtenc/cluster_search.h"
#include "dxtenc/colour_set.h"
#include "dxtenc/kernel_variants.h"
#include "dxtenc/principal_axis.h"
#include "dxtenc/range_sums.h"
#include "tests/common/real_pictures.h"
#include "tests/dxtenc/cluster_driver/cluster_fit_test_util.h"
#include "tests/dxtenc/varied_images.h"

#if DXTENC_X86_VARIANTS

// Runs a macro once for each colour count from 2 to 16. The axis, projection, sort and range-sum
// kernels share one signature at all these counts, whereas the list kernels in CF_LISTS stop at 15
// because those for 16 colours take an extra pointer and have slots of their own.
#define CF_COUNTS(X) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16)
#define CF_AXIS_DECL(n)                                                                  \
  DXTENC_DECLARE_VARIANTS(void, princc_##n, (float*, const float*, const float*))        \
  DXTENC_DECLARE_VARIANTS(void, cf_dot_##n, (float*, const float*, float*))              \
  DXTENC_DECLARE_VARIANTS(void, s_##n, (float*, uint8_t*))                               \
  DXTENC_DECLARE_VARIANTS(void, pc_cfv##n, (float*, float*))
CF_COUNTS(CF_AXIS_DECL)
#undef CF_AXIS_DECL

#define CF_SET_PARAMS \
  (float*, uint64_t*, int32_t*, const uint8_t*, const uint8_t*, const uint8_t*, int64_t, int64_t, int64_t)
DXTENC_DECLARE_VARIANTS(void, cs_init_argb8, CF_SET_PARAMS)
DXTENC_DECLARE_VARIANTS(void, cs_init_argb15_1_le, CF_SET_PARAMS)
#undef CF_SET_PARAMS

#define CF_LIST_PARAMS (float*, uint8_t*, const uint8_t*, const int64_t*, const uint8_t*)
#define CF_LIST16_PARAMS (float*, uint8_t*, const uint8_t*, const uint8_t*, const int64_t*, const uint8_t*)
#define CF_EQ_PARAMS (float*, uint8_t*, const uint8_t*)
// (kind, N) of every list kernel that exists.
#define CF_LISTS(X)                                                                                  \
  X(2z, 5) X(2z, 6) X(2z, 7) X(2z, 8) X(2z, 9) X(2z, 10) X(2z, 11) X(2z, 12) X(2z, 13) X(2z, 14)     \
  X(2z, 15) X(1z, 5) X(1z, 6) X(1z, 7) X(1z, 8) X(1z, 9) X(1z, 10) X(1z, 11) X(1z, 12) X(1z, 13)     \
  X(1z, 14) X(1z, 15) X(0z, 2) X(0z, 3) X(0z, 4) X(0z, 5) X(0z, 6) X(0z, 7) X(0z, 8) X(0z, 9)         \
  X(0z, 10) X(0z, 11) X(0z, 12) X(0z, 13) X(0z, 14) X(0z, 15) X(r, 2) X(r, 3) X(r, 7) X(r, 8)         \
  X(r, 10) X(r, 11) X(r, 15)
#define CF_LIST_DECL(kind, n) DXTENC_DECLARE_VARIANTS(void, lkcf##n##_##kind, CF_LIST_PARAMS)
CF_LISTS(CF_LIST_DECL)
#undef CF_LIST_DECL
#define CF_EQ_COUNTS(X) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15)
#define CF_EQ_DECL(n) DXTENC_DECLARE_VARIANTS(void, lkcfeq_##n, CF_EQ_PARAMS)
CF_EQ_COUNTS(CF_EQ_DECL)
#undef CF_EQ_DECL
DXTENC_DECLARE_VARIANTS(void, lkcf16_eq, CF_EQ_PARAMS)
DXTENC_DECLARE_VARIANTS(void, lkcf16_2z, CF_LIST16_PARAMS)
DXTENC_DECLARE_VARIANTS(void, lkcf16_1z, CF_LIST16_PARAMS)
DXTENC_DECLARE_VARIANTS(void, lkcf16_0z, CF_LIST16_PARAMS)
DXTENC_DECLARE_VARIANTS(void, lkcf16_r, CF_LIST16_PARAMS)

#define CF_ENCODER_PARAMS (const DxtEncDsp&, uint8_t*, const uint8_t* const*, const int64_t*)
DXTENC_DECLARE_VARIANTS(void, compress_dxt1_medium, CF_ENCODER_PARAMS)
DXTENC_DECLARE_VARIANTS(void, compress_dxt5_medium, CF_ENCODER_PARAMS)
DXTENC_DECLARE_VARIANTS(void, compress_dxt1_sq2_high, CF_ENCODER_PARAMS)
DXTENC_DECLARE_VARIANTS(void, compress_dxt5_sq2_high, CF_ENCODER_PARAMS)

namespace {

// The suffix is pasted straight onto the kernel name, so it has to bring its own underscore: n = 5
// with _baseline gives princc_5_baseline. The body assigns to a local named d and ends in a
// semicolon, which lets CF_COUNTS expand it many times without separators.
#define CF_AXIS_SET_GENERIC(n, build)                 \
  d.principal_axis[cf_index(n)] = princc_##n##build;  \
  d.project_on_axis[cf_index(n)] = cf_dot_##n##build; \
  d.sort_projections[cf_index(n)] = s_##n##build;     \
  d.range_sums[cf_index(n)] = pc_cfv##n##build;
// CF_COUNTS hands over only n, so each build needs a one-argument wrapper. CF_TABLE finds it by
// pasting the build suffix onto CF_AXIS_SET, which is why the wrapper names must end exactly like
// the kernel names.
#define CF_AXIS_SET_baseline(n) CF_AXIS_SET_GENERIC(n, _baseline)
#define CF_AXIS_SET_x86_64_v3(n) CF_AXIS_SET_GENERIC(n, _x86_64_v3)
// The kind selects the table member and the count selects the slot, while the kernel name has them
// the other way round: (2z, 5) stores lkcf5_2z_baseline in partition_list_2z[cf_index(5)].
#define CF_LIST_SET_baseline(kind, n) d.partition_list_##kind[cf_index(n)] = lkcf##n##_##kind##_baseline;
#define CF_LIST_SET_x86_64_v3(kind, n) d.partition_list_##kind[cf_index(n)] = lkcf##n##_##kind##_x86_64_v3;
#define CF_EQ_SET_baseline(n) d.partition_list_eq[cf_index(n)] = lkcfeq_##n##_baseline;
#define CF_EQ_SET_x86_64_v3(n) d.partition_list_eq[cf_index(n)] = lkcfeq_##n##_x86_64_v3;

// The library's table with every cluster-fit slot taken from one build (suffix _baseline or
// _x86_64_v3), the gathers and the colour set for the given pixel format.
#define CF_TABLE(fn, build)                                                                     \
  DxtEncDsp fn(bool wide) {                                                                     \
    DxtEncDsp d = cftest::library_dsp();                                                        \
    d.colour_set_init = wide ? cs_init_argb15_1_le##build : cs_init_argb8##build;              \
    d.gather_alpha = wide ? to_alpha_argb15_1_le : to_alpha_argb8;                              \
    d.gather_planar_rgb_range = wide ? to_p_rgb_2_argb15_1_le : to_p_rgb_2_argb8;               \
    CF_COUNTS(CF_AXIS_SET##build)                                                               \
    CF_LISTS(CF_LIST_SET##build)                                                                \
    CF_EQ_COUNTS(CF_EQ_SET##build)                                                              \
    d.partition_list_eq_16 = lkcf16_eq##build;                                                  \
    d.partition_list_2z_16 = lkcf16_2z##build;                                                  \
    d.partition_list_1z_16 = lkcf16_1z##build;                                                  \
    d.partition_list_0z_16 = lkcf16_0z##build;                                                  \
    d.partition_list_r_16 = lkcf16_r##build;                                                    \
    return d;                                                                                   \
  }
// Slots that the macro does not assign keep what library_dsp() put there, so a new cluster-fit
// slot has to be added to CF_TABLE or both tables would silently share the library's kernel.
CF_TABLE(baseline_table, _baseline)
CF_TABLE(v3_table, _x86_64_v3)

using Encoder = void (*)(const DxtEncDsp&, uint8_t*, const uint8_t* const*, const int64_t*);
struct Build {
  const char* name;
  DxtEncDsp (*table)(bool wide);  // the build's kernels in the cluster-fit slots
  // The order is fixed by the test: the index picks the matching entry of the library array, and
  // its parity gives the block size.
  Encoder encoders[4];  // DXT1 Normal, DXT5 Normal, DXT1 Slow, DXT5 Slow
  bool needs_x86_64_v3;
};

// 4 x 4 blocks in rows of blocks: the real pictures, then blocks of exactly n colours for every
// n (the first n pixels distinct, the others drawn from them), at random spreads.
std::vector<uint8_t> test_pixels(int& width, int& height) {
  const int w = 128;
  std::vector<uint8_t> im;
  // The pictures are requested at the common width w, so appending their bytes one after another
  // stacks them vertically in a single image.
  for (int set : {0, 1})
    for (const auto& p : testpictures::picture_set(set, w, w)) im.insert(im.end(), p.begin(), p.end());
  // The fixed seed gives the same blocks on every run, so a mismatch can be reproduced.
  blocktest::SplitMix64 rng{91};
  std::vector<uint8_t> extra(size_t(4) * w * 4 * 60);  // 60 block rows of 32 blocks
  const int rows = int(extra.size() / (size_t(4) * w * 4));
  for (int br = 0; br < rows; ++br)
    for (int bx = 0; bx < w / 4; ++bx) {
      // The running block number cycles through the 15 counts 2 to 16: block 0 gets 2, block 14
      // gets 16 and block 15 gets 2 again.
      const int n = 2 + (br * (w / 4) + bx) % 15;
      // The spread doubles from 2 at bx % 8 = 0 to 256 at 7. As 8 and 15 have no common factor,
      // any 120 consecutive blocks pair every spread with every n.
      const int spread = 1 << (1 + bx % 8);
      uint8_t colours[16][4];
      const int base[3] = {rng.byte(), rng.byte(), rng.byte()};
      for (int c = 0; c < n; ++c) {
        // The first byte of the pixel is drawn from the full range whatever the spread, so alpha
        // varies even in blocks whose colours lie close together.
        colours[c][0] = rng.byte();
        for (int ch = 0; ch < 3; ++ch) {
          const int v = base[ch] + int(rng.below(uint32_t(spread))) - spread / 2 + c;  // distinct
          colours[c][1 + ch] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        // c is at most 15, so the shift stays within the byte and changes only its upper four
        // bits. Two entries both clamped to 255 part here: c = 1 gives 239 and c = 2 gives 223.
        colours[c][1] = uint8_t(colours[c][1] ^ (c << 4));  // keep them apart after clamping
      }
      for (int p = 0; p < 16; ++p) {
        // With n = 5, pixels 0 to 4 take entries 0 to 4 once each and pixels 5 to 15 repeat some
        // of them at random, so every entry is used and the number of pixels per colour varies.
        const int c = p < n ? p : int(rng.below(uint32_t(n)));
        // Pixels run row by row inside the block. For br = 1, bx = 2, p = 6 this is row 5, column
        // 10, at byte (5 * 128 + 10) * 4 = 2600.
        uint8_t* px = extra.data() + ((size_t(br) * 4 + p / 4) * w + size_t(bx) * 4 + p % 4) * 4;
        std::memcpy(px, colours[c], 4);
      }
    }
  im.insert(im.end(), extra.begin(), extra.end());
  width = w;
  height = int(im.size() / (size_t(4) * w));
  return im;
}

// Encodes the image block by block in raster order and returns the blocks back to back, so two
// results can be compared as plain byte vectors. Width and height must be multiples of 4, since
// the divisions would drop a partial block.
std::vector<uint8_t> encode_all(const DxtEncDsp& dsp, Encoder enc, const std::vector<uint8_t>& im, int w, int h,
                                bool wide, int block_bytes) {
  const int bpp = wide ? 8 : 4;
  const std::vector<uint8_t> src = wide ? varied::to_argb15(im, w, h, 4 * w, int64_t(8) * w) : im;
  std::vector<uint8_t> out(size_t(w / 4) * (h / 4) * size_t(block_bytes));
  // The pixels are packed, so entries 0 and 3 hold the same row stride, 512 bytes for ARGB8 and
  // 1024 for the wide format at w = 128, and the four plane pointers below all point at the
  // block's first pixel.
  const int64_t strides[4] = {int64_t(bpp) * w, 0, 0, int64_t(bpp) * w};
  for (int by = 0; by < h / 4; ++by)
    for (int bx = 0; bx < w / 4; ++bx) {
      const uint8_t* p = src.data() + (size_t(by) * 4 * w + size_t(bx) * 4) * size_t(bpp);
      const uint8_t* planes[4] = {p, p, p, p};
      enc(dsp, out.data() + (size_t(by) * (w / 4) + bx) * size_t(block_bytes), planes, strides);
    }
  return out;
}

TEST(ClusterFitBuilds, EveryBuildGivesTheSameBlocks) {
  int w = 0, h = 0;
  const std::vector<uint8_t> im = test_pixels(w, h);
  ASSERT_GT(h, 128) << "pictures missing: run scripts/install-deps.sh";
  const Build builds[] = {
      {"baseline", baseline_table,
       {compress_dxt1_medium_baseline, compress_dxt5_medium_baseline, compress_dxt1_sq2_high_baseline,
        compress_dxt5_sq2_high_baseline},
       false},
      {"x86-64-v3", v3_table,
       {compress_dxt1_medium_x86_64_v3, compress_dxt5_medium_x86_64_v3, compress_dxt1_sq2_high_x86_64_v3,
        compress_dxt5_sq2_high_x86_64_v3},
       true},
  };
  const Encoder library[4] = {compress_dxt1_medium, compress_dxt5_medium, compress_dxt1_sq2_high,
                              compress_dxt5_sq2_high};
  for (bool wide : {false, true}) {
    // The reference uses the library's own kernels and encoders. Only the three slots that read
    // source pixels are changed, and they must agree with the layout encode_all produces for the
    // same value of wide.
    DxtEncDsp lib = cftest::library_dsp();
    lib.colour_set_init = wide ? cs_init_argb15_1_le : cs_init_argb8;
    lib.gather_alpha = wide ? to_alpha_argb15_1_le : to_alpha_argb8;
    lib.gather_planar_rgb_range = wide ? to_p_rgb_2_argb15_1_le : to_p_rgb_2_argb8;
    for (int e = 0; e < 4; ++e) {
      const int block_bytes = e % 2 == 0 ? 8 : 16;
      const std::vector<uint8_t> want = encode_all(lib, library[e], im, w, h, wide, block_bytes);
      for (const Build& b : builds) {
        // This check has to come before the build's table and encoders are used, because running
        // x86-64-v3 instructions on a processor without them would end the whole test program. The
        // baseline build is still compared there.
        if (b.needs_x86_64_v3 && !dxtenc_cpu_has_x86_64_v3()) continue;
        // Comparing inside EXPECT_TRUE reports the build, format and encoder index instead of the
        // vectors' bytes, and the loop carries on with the other combinations after a mismatch.
        EXPECT_TRUE(encode_all(b.table(wide), b.encoders[e], im, w, h, wide, block_bytes) == want)
            << b.name << (wide ? " argb15_1_le" : " argb8") << " encoder " << e;
      }
    }
  }
}

}  // namespace

#else

// Keeps the test name present on targets without variants, reported as skipped.
TEST(ClusterFitBuilds, EveryBuildGivesTheSameBlocks) { GTEST_SKIP() << "one build on this target"; }

#endif
