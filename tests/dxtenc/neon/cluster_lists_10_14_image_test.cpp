// Photographs and renders through Hap and Hap Alpha at Normal and Slow with the 10- to 14-colour
// vector cluster-fit kernels put in their slots by the test: the same texture as the portable
// kernels but for blocks where a tied pair keeps its other split, and the same PSNR within 0.01 dB.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "cluster_slots_10_14.h"
#include "dxtenc/colour_set.h"
#include "dxtenc/dxtenc.h"
#include "tests/common/real_pictures.h"
#include "utils/HAP/dxt_decoders.h"

namespace {

constexpr int kSize = 128;

DxtEncodeurContext context(DxtEncCodec codec, uint8_t quality) {
  DxtEncodeurContext ctx{};
  EXPECT_EQ(dxtenc_init_context(&ctx, kSize, kSize, codec, quality, 0, DXTENC_PIXFMT_ARGB8, DXTENC_PAD_REPEAT, 1,
                                0xF8),
            0);
  return ctx;
}

std::vector<uint8_t> compress(const DxtEncodeurContext& ctx, const std::vector<uint8_t>& im) {
  std::vector<uint8_t> out(get_dxt_buffer_size(kSize, kSize, ctx.codec, ctx.padding), 0);
  const uint8_t* planes[4] = {im.data(), nullptr, nullptr, nullptr};
  const int64_t strides[4] = {4 * kSize, 0, 0, 0};
  dxtenc_compress(&ctx, out.data(), planes, strides);
  return out;
}

// Squared colour error of the decoded colour blocks over the picture.
double colour_sse(const std::vector<uint8_t>& tex, int bytes, const std::vector<uint8_t>& im) {
  double sse = 0;
  const int cols = kSize / 4;
  for (int b = 0; b < cols * cols; ++b) {
    uint8_t rgb[48];
    decode_dxt1_block(tex.data() + size_t(b) * bytes + (bytes - 8), rgb);
    for (int i = 0; i < 16; ++i) {
      const int x = (b % cols) * 4 + i % 4, y = (b / cols) * 4 + i / 4;
      for (int c = 0; c < 3; ++c) {
        const double d = double(rgb[3 * i + c]) - im[(size_t(y) * kSize + x) * 4 + 1 + c];
        sse += d * d;
      }
    }
  }
  return sse;
}

int blocks_of_10_to_14_colours(const std::vector<uint8_t>& im) {
  int blocks = 0;
  for (int by = 0; by < kSize; by += 4)
    for (int bx = 0; bx < kSize; bx += 4) {
      ColourSet set{};
      cs_init_argb8(&set.points[0][0], &set.count, set.remap, im.data() + (size_t(by) * kSize + bx) * 4, nullptr,
                    nullptr, 4 * kSize, 0, 0);
      blocks += set.count >= 10 && set.count <= 14 ? 1 : 0;
    }
  return blocks;
}

TEST(ClusterLists10To14Image, HapAndHapAlphaAtNormalAndSlowAsThePortableKernels) {
  for (int set : {0, 1}) {
    const auto& pictures = testpictures::picture_set(set, kSize, kSize);
    ASSERT_EQ(pictures.size(), 4u) << "pictures missing: run scripts/install-deps.sh";
    int family_blocks = 0;
    for (const auto& p : pictures) family_blocks += blocks_of_10_to_14_colours(p);
    EXPECT_GT(family_blocks, 200) << "the pictures must reach these kernels";
    for (DxtEncCodec codec : {DXTENC_CODEC_DXT1, DXTENC_CODEC_DXT5})
      for (uint8_t quality : {2, 3}) {
        // Each set takes two of the four codec and level pairs, so that both sets meet both
        // codecs and both levels at half the emulator's time.
        if ((int(codec == DXTENC_CODEC_DXT5) + quality) % 2 != set) continue;
        SCOPED_TRACE(testing::Message() << testpictures::set_name(set) << " codec " << codec << " quality "
                                        << int(quality));
        const DxtEncodeurContext portable = context(codec, quality);
        DxtEncodeurContext vector = portable;
        put_cluster_kernels_10_14(vector.dsp);
        const int bytes = codec == DXTENC_CODEC_DXT1 ? 8 : 16;
        double sse_portable = 0, sse_vector = 0;
        int differing = 0;
        for (const auto& p : pictures) {
          const std::vector<uint8_t> want = compress(portable, p), got = compress(vector, p);
          for (size_t b = 0; b < want.size(); b += bytes)
            differing += std::equal(want.begin() + b, want.begin() + b + bytes, got.begin() + b) ? 0 : 1;
          sse_portable += colour_sse(want, bytes, p);
          sse_vector += colour_sse(got, bytes, p);
        }
        const double samples = 3.0 * kSize * kSize * pictures.size();
        const double db_portable = 10 * std::log10(255.0 * 255.0 * samples / sse_portable);
        const double db_vector = 10 * std::log10(255.0 * 255.0 * samples / sse_vector);
        EXPECT_NEAR(db_vector, db_portable, 0.01);
        EXPECT_LE(differing, family_blocks / 100) << "only tied pairs may part";
        std::printf("%s, codec %d, quality %d: %d blocks of 10 to 14 colours, %d differing, %.4f dB / %.4f dB\n",
                    testpictures::set_name(set), int(codec), int(quality), family_blocks, differing, db_portable,
                    db_vector);
      }
  }
}

}  // namespace
