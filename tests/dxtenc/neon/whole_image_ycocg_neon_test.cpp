// Whole Hap Q and Hap Q Alpha images with the vector bit against the portable kernels: the
// vector packers alone give identical bytes; with the vector Y, Co/Cg and search kernels as well
// the decoded picture is no worse by more than 0.01 dB, and the alpha plane stays identical.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "dxtenc/dxtenc.h"
#include "dxtenc/neon/ycocg_neon.h"
#include "dxtenc/ycocg.h"
#include "tests/dxtenc/neon/whole_image_common.h"
#include "utils/HAP/dxt_decoders.h"

namespace {

using whole_image::compress;
using whole_image::psnr;

// Gradients, noise, saturated edges, a flat band, a black corner, a grey ramp and blocks of one
// colour (constant chroma), with alpha of its own.
std::vector<uint8_t> make_picture(int w, int h, uint32_t seed) {
  std::vector<uint8_t> im(size_t{4} * w * h);
  uint32_t s = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      uint8_t* p = im.data() + (size_t(y) * w + x) * 4;
      p[0] = static_cast<uint8_t>(x * 3 + (s & 7));
      if (x < 24 && y < 24) {
        p[1] = p[2] = p[3] = 0;
      } else if (y < h / 4 && x < w / 2) {
        p[1] = p[2] = p[3] = static_cast<uint8_t>(x);
      } else if (y < h / 4) {
        // One colour per 4 x 4 block: constant chroma away from grey.
        const uint32_t b = static_cast<uint32_t>((y / 4) * 131 + (x / 4) * 977) * 2654435761u;
        p[1] = static_cast<uint8_t>(b >> 8);
        p[2] = static_cast<uint8_t>(b >> 16);
        p[3] = static_cast<uint8_t>(b >> 24);
      } else if (y < h / 2) {
        p[1] = static_cast<uint8_t>(x * 2 + (s >> 8 & 15));
        p[2] = static_cast<uint8_t>(y * 3 + (s >> 12 & 15));
        p[3] = static_cast<uint8_t>(255 - x + (s >> 16 & 15));
      } else if (y < 3 * h / 4) {
        p[1] = static_cast<uint8_t>(((x / 3) % 2) * 255);
        p[2] = static_cast<uint8_t>(x * 2);
        p[3] = static_cast<uint8_t>(((y / 8) % 2) * 255);
      } else {
        p[1] = static_cast<uint8_t>(120 + (s >> 8 & 31));
        p[2] = static_cast<uint8_t>(x < w / 2 ? 200 : 60 + (s >> 16 & 15));
        p[3] = static_cast<uint8_t>(90 + (s >> 24 & 3));
      }
    }
  return im;
}

double sse(const std::vector<uint8_t>& tex, const std::vector<uint8_t>& im, int w, int h) {
  const int cols = (w + 3) / 4;
  double sum = 0;
  for (int by = 0; by < (h + 3) / 4; ++by)
    for (int bx = 0; bx < cols; ++bx) {
      uint8_t rgb[48];
      decode_dxt5_ycocg_scaled_block(tex.data() + (size_t(by) * cols + bx) * 16, rgb);
      for (int i = 0; i < 16; ++i) {
        const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
        if (x >= w || y >= h) continue;
        for (int c = 0; c < 3; ++c) {
          const double d = double(rgb[3 * i + c]) - im[(size_t(y) * w + x) * 4 + 1 + c];
          sum += d * d;
        }
      }
    }
  return sum;
}

TEST(WholeImageYcocgVector, PackersExactKernelsWithinAHundredthOfADecibel) {
  const int w = 150, h = 98;
  const int blocks = ((w + 3) / 4) * ((h + 3) / 4);
  // Each pixel format with a picture of its own.
  const uint32_t cases[][2] = {{0u, 7u}, {5u, 1234567u}};
  for (const auto& c : cases) {
    const uint32_t fmt = c[0], seed = c[1];
    const std::vector<uint8_t> im8 = make_picture(w, h, seed);
    const std::vector<uint8_t> src = fmt == 0 ? im8 : whole_image::to_argb15(im8, w, h);
    const int64_t stride = fmt == 0 ? 4 * w : 8 * w;
    for (uint32_t codec : {4u, 5u})
      for (uint8_t quality = 1; quality <= 3; ++quality) {
        SCOPED_TRACE(testing::Message() << "pix_fmt " << fmt << " codec " << codec << " quality " << int(quality));
        DxtEncodeurContext pc, vc;
        ASSERT_TRUE(whole_image::init(&pc, w, h, codec, quality, fmt, 0, 0xF8));
        ASSERT_TRUE(whole_image::init(&vc, w, h, codec, quality, fmt, 0, 0xF8 | 0x400));
        const std::vector<uint8_t> want = compress(pc, src, stride);
        const std::vector<uint8_t> got = compress(vc, src, stride);

        // The packers are bit-exact: with the portable Y and Co/Cg kernels back, same bytes.
        DxtEncodeurContext packers = pc;
        packers.dsp.ycocg_from_packed = vc.dsp.ycocg_from_packed;
        EXPECT_EQ(compress(packers, src, stride), want);

        // The alpha plane of Hap Q Alpha does not depend on these kernels.
        const size_t colour_bytes = size_t{16} * blocks;
        EXPECT_TRUE(std::equal(want.begin() + colour_bytes, want.end(), got.begin() + colour_bytes));

        size_t differing = 0;
        for (size_t b = 0; b < colour_bytes; b += 16)
          differing += std::equal(want.begin() + b, want.begin() + b + 16, got.begin() + b) ? 0 : 1;
        const double samples = 3.0 * w * h;
        const double p_portable = 10 * std::log10(255.0 * 255.0 * samples / sse(want, im8, w, h));
        const double p_vector = 10 * std::log10(255.0 * 255.0 * samples / sse(got, im8, w, h));
        std::printf("codec %u quality %d pix_fmt %u: %zu of %d blocks differ, PSNR %.4f dB vector, %.4f dB portable\n",
                    codec, quality, fmt, differing, blocks, p_vector, p_portable);
        EXPECT_GE(p_vector, p_portable - 0.01);
      }
  }
}

// Each kernel sits in its slot at its qualities; the slots without a vector member, and every
// slot without the vector bit, keep the portable kernels.
TEST(WholeImageYcocgVector, InstallsEachKernelInItsSlotsOnly) {
  for (uint32_t fmt : {0u, 5u})
    for (uint32_t codec : {4u, 5u})
      for (uint8_t quality = 1; quality <= 3; ++quality) {
        SCOPED_TRACE(testing::Message() << "pix_fmt " << fmt << " codec " << codec << " quality " << int(quality));
        DxtEncodeurContext pc, vc;
        ASSERT_TRUE(whole_image::init(&pc, 8, 8, codec, quality, fmt, 0, 0xF8));
        ASSERT_TRUE(whole_image::init(&vc, 8, 8, codec, quality, fmt, 0, 0xF8 | 0x400));
        EXPECT_EQ(pc.dsp.ycocg_from_packed, fmt == 0 ? argb8_to_ycocg_4x4_c : argb15_1_le_to_ycocg_4x4_c);
        EXPECT_EQ(vc.dsp.ycocg_from_packed,
                  fmt == 0 ? pack_to_ycocg_argb8_neonr : pack_to_ycocg_argb15_1_le_neonr);
        EXPECT_EQ(vc.dsp.ycocg_from_planar, pc.dsp.ycocg_from_planar);
        if (quality == 1) {
          EXPECT_EQ(vc.dsp.ycocg_comp_y, comp_y_neonr);
          EXPECT_EQ(vc.dsp.ycocg_comp_cocg, comp_cocg_neonr);
          EXPECT_EQ(vc.dsp.ycocg_comp_cocg_unif, comp_cocg_unif_neon);
          EXPECT_EQ(vc.dsp.cocg_start[0], pc.dsp.cocg_start[0]);
        } else {
          EXPECT_EQ(vc.dsp.ycocg_comp_y, comp_y_hp_neon);
          EXPECT_EQ(vc.dsp.ycocg_comp_cocg, pc.dsp.ycocg_comp_cocg);
          EXPECT_EQ(vc.dsp.ycocg_comp_cocg_unif, pc.dsp.ycocg_comp_cocg_unif);
          EXPECT_EQ(vc.dsp.cocg_start[0], calc_base_min_co_cg_offset_s1_neon);
        }
        static const DxtEncCocgStepFn kSteps[2][2][3] = {
            {{normal_cocg_it1_s1_neon, normal_cocg_it1_s2_neon, normal_cocg_it1_s4_neon},
             {normal_cocg_it2_s1_neon, normal_cocg_it2_s2_neon, normal_cocg_it2_s4_neon}},
            {{slow_cocg_it1_s1_neon, slow_cocg_it1_s2_neon, slow_cocg_it1_s4_neon},
             {slow_cocg_it2_s1_neon, slow_cocg_it2_s2_neon, slow_cocg_it2_s4_neon}}};
        static const DxtEncCocgUnifPassFn kUnif[3] = {reconst_and_co_cg_unif_normal_s1_neon,
                                                      reconst_and_co_cg_unif_normal_s2_neon,
                                                      reconst_and_co_cg_unif_normal_s4_neon};
        for (int s = 0; s < 3; ++s) {
          if (quality == 1) {
            EXPECT_EQ(vc.dsp.cocg_search_step1[s], pc.dsp.cocg_search_step1[s]);
            EXPECT_EQ(vc.dsp.cocg_search_step2[s], pc.dsp.cocg_search_step2[s]);
            EXPECT_EQ(vc.dsp.cocg_unif_pass[s], pc.dsp.cocg_unif_pass[s]);
          } else {
            EXPECT_EQ(vc.dsp.cocg_search_step1[s], kSteps[quality - 2][0][s]);
            EXPECT_EQ(vc.dsp.cocg_search_step2[s], kSteps[quality - 2][1][s]);
            EXPECT_EQ(vc.dsp.cocg_unif_pass[s], quality == 2 ? kUnif[s] : pc.dsp.cocg_unif_pass[s]);
          }
        }
        for (int i = 1; i < 3; ++i) EXPECT_EQ(vc.dsp.cocg_start[i], pc.dsp.cocg_start[i]);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(vc.dsp.cocg_unif_start[i], pc.dsp.cocg_unif_start[i]);
        EXPECT_EQ(vc.dsp.cocg_emit_indices, pc.dsp.cocg_emit_indices);
      }
}

}  // namespace
