// Digests of the colour-set path over the blocks of real pictures, one per stage (colour set,
// axis and order, range sums, search state, block) and of whole Normal and Slow encodes.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "dxtenc/cluster_search.h"
#include "tests/common/real_pictures.h"
#include "tests/dxtenc/cluster_driver/cluster_fit_test_util.h"

namespace {

// Cuts real pictures into 4x4 blocks, takes each block through the cluster-fit steps by hand and
// hashes what every step leaves behind, then hashes whole encodes of the same pictures. Each step
// feeds the next, so the first digest that differs tells where results began to change. The
// digests run on across blocks, pictures and sets, which makes the visiting order part of the
// expected values.
constexpr int kSize = 128;

struct Digests {
  // All six start from the 64-bit FNV-1a offset basis.
  uint64_t set = 0xcbf29ce484222325ull, axis = set, sums = set, search = set, block = set,
           encoded = set;
};

void fold(uint64_t& h, const void* p, size_t n) {
  h = blocktest::fnv1a(h, static_cast<const uint8_t*>(p), n);
}

// The driver's steps one by one, each folded into its own digest.
void digest_block(const DxtEncDsp& dsp, const uint8_t* px, int64_t stride, Digests& d, int* counts) {
  ColourSet set;
  std::memset(&set, 0, sizeof set);
  // The pixels are packed, so one pointer and one stride serve for all three planes.
  dsp.colour_set_init(&set.points[0][0], &set.count, set.remap, px, px, px, stride, stride, stride);
  const int n = int(set.count);
  ++counts[n];
  fold(d.set, &set.count, sizeof set.count);
  // Twelve bytes are the three colour channels; the fourth lane stays out of the digest.
  for (int i = 0; i < n; ++i) fold(d.set, set.points[i], 12);
  fold(d.set, set.remap, sizeof set.remap);
  fold(d.set, set.pixel_counts, 4 * n);
  // One colour has no axis and no split, so such a block counts only in the set digest.
  if (n < 2) return;
  for (int i = 0; i < n; ++i) set.weights[i] = std::sqrt(float(set.pixel_counts[i]));

  const int c = cf_index(n);
  alignas(16) float axis[4] = {};
  alignas(32) float proj[16] = {};
  uint8_t order[16];
  // Starts as the identity; after the sort, order[p] names the point in p-th place along the axis.
  std::iota(order, order + 16, uint8_t{0});
  dsp.principal_axis[c](axis, &set.points[0][0], set.weights);
  dsp.project_on_axis[c](proj, &set.points[0][0], axis);
  dsp.sort_projections[c](proj, order);
  fold(d.axis, axis, 12);
  fold(d.axis, proj, 4 * n);
  fold(d.axis, order, n);

  alignas(32) float q[16][4] = {};
  for (int p = 0; p < n; ++p) {
    // Sixteen colours in sixteen pixels occur once each, so the weight is exactly 1.
    const float w = n == 16 ? 1.0f : set.weights[order[p]];
    for (int ch = 0; ch < 3; ++ch) q[p][ch] = set.points[order[p]][ch] * w;
    q[p][3] = w;
  }
  ClusterFitRangeSums sums;
  dsp.range_sums[c](&q[0][0], sums.values);
  // sums is not initialised, so only the bytes that belong to n colours may be hashed.
  fold(d.sums, sums.values, size_t(cf_range_sums_bytes(n)));

  using WholeSearch = void (*)(DxtEncDsp, float*, float*, uint8_t*);
  constexpr WholeSearch kSearch[17] = {nullptr, nullptr, gcf_2,  gcf_3,  gcf_4,  gcf_5,  gcf_6,  gcf_7, gcf_8,
                                       gcf_9,   gcf_10,  gcf_11, gcf_12, gcf_13, gcf_14, gcf_15, gcf_16};
  // An error of FLT_MAX lets the first candidate with a smaller error replace the start state.
  float best[9] = {0, 0, 0, 0, 0, 0, 0, 0, FLT_MAX};
  uint8_t ijk[4] = {0, 0, 1, 0};
  kSearch[n](dsp, &q[0][0], best, ijk);
  fold(d.search, best, sizeof best);
  fold(d.search, ijk, 3);

  uint8_t block[8];
  // The driver gets only the set, not the axis, order or split found above, and works from there
  // itself.
  compress_dxt1_cluster_fit_v4(dsp, &set, block, uint64_t(n));
  fold(d.block, block, 8);
}

// Hap and Hap Alpha at Normal and Slow on the whole picture.
void digest_encodes(const std::vector<uint8_t>& argb, Digests& d) {
  for (DxtEncCodec codec : {DXTENC_CODEC_DXT1, DXTENC_CODEC_DXT5})
    for (uint8_t quality : {uint8_t{2}, uint8_t{3}}) {
      DxtEncodeurContext ctx{};
      ASSERT_EQ(dxtenc_init_context(&ctx, kSize, kSize, codec, quality, 0, DXTENC_PIXFMT_ARGB8,
                                    DXTENC_PAD_REPEAT, 1, 0xF8),
                0);
      std::vector<uint8_t> out(get_dxt_buffer_size(kSize, kSize, codec, DXTENC_PAD_REPEAT));
      // Packed ARGB needs plane 0 alone, with rows of 4 * 128 = 512 bytes.
      const uint8_t* planes[4] = {argb.data(), nullptr, nullptr, nullptr};
      const int64_t strides[4] = {4 * kSize, 0, 0, 0};
      dxtenc_compress(&ctx, out.data(), planes, strides);
      fold(d.encoded, out.data(), out.size());
    }
}

// Recorded from the kernels as first built; the portable kernels give these bits on x86-64 and
// on aarch64 alike.
TEST(RealBlocks, DigestsOfEveryStage) {
  const DxtEncDsp dsp = cftest::library_dsp();
  Digests d;
  int counts[17] = {};
  for (int set : {0, 1}) {
    const auto& pictures = testpictures::picture_set(set, kSize, kSize);
    ASSERT_EQ(pictures.size(), 4u) << "pictures missing: run scripts/install-deps.sh";
    for (const auto& argb : pictures) {
      // A picture gives 32 * 32 = 1024 blocks. Block by = 1, bx = 2 starts at pixel 4 * 128 + 8 =
      // 520, byte 2080.
      for (int by = 0; by < kSize / 4; ++by)
        for (int bx = 0; bx < kSize / 4; ++bx)
          digest_block(dsp, argb.data() + (size_t(by) * 4 * kSize + bx * 4) * 4, 4 * kSize, d, counts);
      digest_encodes(argb, d);
    }
  }
  // Goes into the test report for information; nothing is asserted on it.
  std::string histogram;
  for (int n = 1; n <= 16; ++n) histogram += std::to_string(n) + ":" + std::to_string(counts[n]) + " ";
  RecordProperty("blocks_by_colour_count", histogram);
  EXPECT_EQ(d.set, 0xafe5530750f48a21ull) << std::hex << d.set;
  EXPECT_EQ(d.axis, 0x5f2746e56e0f4c2full) << std::hex << d.axis;
  EXPECT_EQ(d.sums, 0xf9270dbe3a396777ull) << std::hex << d.sums;
  EXPECT_EQ(d.search, 0x9cff482a6769dd2dull) << std::hex << d.search;
  EXPECT_EQ(d.block, 0x4173e574b45e601full) << std::hex << d.block;
  EXPECT_EQ(d.encoded, 0x3d1d3eef42f59785ull) << std::hex << d.encoded;
}

}  // namespace
