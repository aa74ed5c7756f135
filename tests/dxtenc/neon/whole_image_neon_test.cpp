// Whole images with the vector bit against the portable kernels: identical bytes wherever every
// installed vector kernel is bit-exact; where the endpoint estimate or the cluster fit (axis,
// range sums, candidate lists) may differ, the blocks that differ are counted and decoded, and
// the vector picture is no worse by more than 0.01 dB.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dxtenc/block_encoders.h"
#include "dxtenc/dxtenc.h"
#include "dxtenc/neon/range_fit_neon.h"
#include "tests/dxtenc/neon/whole_image_common.h"
#include "utils/HAP/dxt_decoders.h"

namespace {

using whole_image::compress;
using whole_image::init;
using whole_image::psnr;

// Integer content, the same on every target: gradients, rings, flat areas, saturated edges and
// noise, with alpha of its own; the middle third holds blocks of two or three saturated colours
// and low-contrast blocks, where the two roundings of the endpoint estimate part most often.
std::vector<uint8_t> make_picture(int w, int h, uint32_t seed) {
  std::vector<uint8_t> im(size_t{4} * w * h);
  uint32_t s = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      uint8_t* p = im.data() + (size_t(y) * w + x) * 4;
      const int ring = ((x - w / 2) * (x - w / 2) + (y - h / 3) * (y - h / 3)) / 24;
      const bool flat = x < w / 5;
      const bool saturated = y > 3 * h / 4;
      p[0] = static_cast<uint8_t>(flat ? 255 : y * 3 + (s & 15));
      p[1] = static_cast<uint8_t>(flat ? 90 : saturated ? ((x / 3) % 2) * 255 : x * 2 + (s >> 8 & 7));
      p[2] = static_cast<uint8_t>(flat ? 140 : saturated ? ((x / 5) % 2) * 255 : (ring & 16) ? 230 : 20 + y);
      p[3] = static_cast<uint8_t>(flat ? 200 : (x ^ y) + (s >> 16 & 3));
      if (y >= h / 3 && y < 2 * h / 3 && !flat) {
        // Per 4 x 4 block: two or three saturated colours, or a base colour plus 0 to 3.
        const uint32_t b = static_cast<uint32_t>((y / 4) * 977 + (x / 4) * 131 + 7) * 2654435761u;
        const uint32_t px = (b ^ static_cast<uint32_t>((y % 4) * 4 + x % 4) * 0x9E3779B9u) * 2246822519u;
        static const uint8_t kSat[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                          {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
        if ((b >> 29) < 3) {
          const uint8_t* c = kSat[((b >> ((px >> 30) % 3 * 4)) & 0xF) % 6];
          for (int ch = 0; ch < 3; ++ch) p[1 + ch] = c[ch];
        } else {
          const int spread = 1 + static_cast<int>((b >> 4) & 3);
          for (int ch = 0; ch < 3; ++ch)
            p[1 + ch] = static_cast<uint8_t>(((b >> (8 * ch + 6)) & 0xFF) * 3 / 4 + (px >> (8 * ch)) % (spread + 1));
        }
      }
    }
  return im;
}

// Sum of squared colour errors of the decoded texture over the picture (colour half only).
double colour_sse(const std::vector<uint8_t>& tex, uint32_t codec, const std::vector<uint8_t>& im, int w, int h) {
  const int cols = (w + 3) / 4, bytes = codec == 1 ? 16 : 8;
  double sse = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* block = tex.data() + (size_t(y / 4) * cols + x / 4) * bytes + (codec == 1 ? 8 : 0);
      uint8_t rgb[48];
      decode_dxt1_block(block, rgb);
      const int i = (y % 4) * 4 + x % 4;
      for (int c = 0; c < 3; ++c) {
        const double d = rgb[3 * i + c] - im[(size_t(y) * w + x) * 4 + 1 + c];
        sse += d * d;
      }
    }
  return sse;
}

// One pixel format per test, so that the two run side by side under the emulator.
class WholeImageVector : public testing::TestWithParam<uint32_t> {};

TEST_P(WholeImageVector, SameBytesWhereBitExactAndCloseWhereTheEstimateDiffers) {
  const int w = 333, h = 96;
  const std::vector<uint8_t> im8 = make_picture(w, h, 2463534242u);
  int compared = 0, estimate_contexts = 0, axis_contexts = 0;
  const uint32_t fmt = GetParam();
  const std::vector<uint8_t> src = fmt == 0 ? im8 : whole_image::to_argb15(im8, w, h);
  const int64_t stride = fmt == 0 ? 4 * w : 8 * w;
  // DXT1, DXT5 and the two RGTC1 codecs. Hap Q's vector kernels (codecs 4 and 5) round otherwise:
  // whole_image_ycocg_neon_test.cpp. BC7 (codec 6) has none: the vector bit leaves its table as
  // it is (ContextInit.VectorBitTouchesOnlyItsFamilies).
  for (uint32_t codec = 0; codec <= 3; ++codec) {
    for (uint8_t quality = 1; quality <= 3; ++quality)
      for (uint8_t opaque : {0, 1}) {
        // An opaque source reads no alpha, whatever its pixel format: the 8-bit picture covers it.
        if (fmt != 0 && opaque == 1) continue;
        SCOPED_TRACE(testing::Message() << "pix_fmt " << fmt << " codec " << codec << " quality "
                                        << int(quality) << " opaque " << int(opaque));
        DxtEncodeurContext pc, vc;
        const bool built = init(&pc, w, h, codec, quality, fmt, opaque, 0xF8);
        ASSERT_EQ(init(&vc, w, h, codec, quality, fmt, opaque, 0xF8 | 0x400), built);
        if (!built) continue;  // encoders not built yet
        ++compared;
        const std::vector<uint8_t> want = compress(pc, src, stride);
        const std::vector<uint8_t> got = compress(vc, src, stride);
        // The endpoint estimate and the cluster fit's axis, projections, range sums and lists
        // may round or break ties otherwise than their twins; every other vector kernel is exact.
        const bool estimate = vc.dsp.estimate_endpoints == oc_neonr;
        const bool axis = vc.dsp.principal_axis[0] != pc.dsp.principal_axis[0];
        if (!estimate && !axis) {
          EXPECT_EQ(got, want);
          continue;
        }
        estimate_contexts += estimate ? 1 : 0;
        axis_contexts += axis ? 1 : 0;
        // With the portable twins back in those slots, the bytes are the portable ones.
        DxtEncodeurContext exact = vc;
        exact.dsp.estimate_endpoints = pc.dsp.estimate_endpoints;
        for (int c = 0; c < DXTENC_CF_COUNTS; ++c) {
          exact.dsp.principal_axis[c] = pc.dsp.principal_axis[c];
          exact.dsp.project_on_axis[c] = pc.dsp.project_on_axis[c];
          exact.dsp.range_sums[c] = pc.dsp.range_sums[c];
        }
        for (int c = 0; c < DXTENC_CF_LIST_COUNTS; ++c) {
          exact.dsp.partition_list_2z[c] = pc.dsp.partition_list_2z[c];
          exact.dsp.partition_list_1z[c] = pc.dsp.partition_list_1z[c];
          exact.dsp.partition_list_0z[c] = pc.dsp.partition_list_0z[c];
          exact.dsp.partition_list_r[c] = pc.dsp.partition_list_r[c];
          exact.dsp.partition_list_eq[c] = pc.dsp.partition_list_eq[c];
        }
        exact.dsp.partition_list_eq_16 = pc.dsp.partition_list_eq_16;
        exact.dsp.partition_list_2z_16 = pc.dsp.partition_list_2z_16;
        exact.dsp.partition_list_1z_16 = pc.dsp.partition_list_1z_16;
        exact.dsp.partition_list_0z_16 = pc.dsp.partition_list_0z_16;
        exact.dsp.partition_list_r_16 = pc.dsp.partition_list_r_16;
        EXPECT_EQ(compress(exact, src, stride), want);

        const int bytes = codec == 1 ? 16 : 8;
        size_t differing = 0;
        for (size_t b = 0; b < want.size(); b += bytes)
          differing += std::equal(want.begin() + b, want.begin() + b + bytes, got.begin() + b) ? 0 : 1;
        const double samples = 3.0 * w * h;
        const double p_portable = psnr(colour_sse(want, codec, im8, w, h), samples);
        const double p_vector = psnr(colour_sse(got, codec, im8, w, h), samples);
        if (opaque == 0)
          std::printf("codec %u quality %d pix_fmt %u: %zu of %zu blocks differ, PSNR %.4f dB vector, %.4f dB portable\n",
                    codec, quality, fmt, differing, want.size() / bytes, p_vector, p_portable);
        EXPECT_GE(p_vector, p_portable - 0.01);
        EXPECT_LT(differing, want.size() / bytes / 20);  // a minority of blocks
      }
  }
  EXPECT_GE(compared, 8);
  EXPECT_GE(estimate_contexts, 2);
  EXPECT_GE(axis_contexts, 4);  // DXT1 and DXT5 at Normal and Slow
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, WholeImageVector, testing::Values(0u, 5u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                           return info.param == 0 ? std::string("argb8") : std::string("argb15_1_le");
                         });

}  // namespace
