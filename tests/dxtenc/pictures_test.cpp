// Hap R on real pictures (photographs and renders): the decoded PSNR of each level, a higher
// level not worse over the whole set, and every level well above our Hap at Fast.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dxtenc/dxtenc.h"
#include "tests/bc7_decoder/bc7_decoder.h"
#include "tests/common/real_pictures.h"
#include "utils/HAP/dxt_decoders.h"

namespace {

// Encodes 96 x 96 pictures with the DXT1 codec at one level and the BC7 codec at three, decodes
// the blocks again and compares the errors. encoded_error returns a plain sum of squares, not a
// PSNR, so the test can add up the errors of a set before mean_psnr takes one logarithm over the
// total. The side must stay a multiple of 4, because the decode loop has no case for partial
// blocks.
constexpr int kSize = 96;

// Summed squared RGB error of the picture encoded with codec 0 or 6 at the quality.
double encoded_error(const std::vector<uint8_t>& argb, DxtEncCodec codec, uint8_t quality) {
  DxtEncodeurContext ctx{};
  ctx.opaque_source = 1;
  EXPECT_EQ(dxtenc_init_context(&ctx, kSize, kSize, codec, quality, 0, DXTENC_PIXFMT_ARGB8,
                                DXTENC_PAD_REPEAT, 2, 0xF8),
            0);
  std::vector<uint8_t> out(get_dxt_buffer_size(kSize, kSize, codec, DXTENC_PAD_REPEAT));
  const uint8_t* planes[4] = {argb.data(), nullptr, nullptr, nullptr};
  const int64_t strides[4] = {4 * kSize, 0, 0, 0};
  dxtenc_compress(&ctx, out.data(), planes, strides);
  double sq = 0;
  const int cols = kSize / 4;
  for (int b = 0; b < cols * cols; ++b) {
    uint8_t rgba[64];
    if (codec == DXTENC_CODEC_BC7) {
      EXPECT_GE(bc7test::decode_bc7_block(out.data() + 16 * b, rgba), 0);
    } else {
      uint8_t rgb[48];
      decode_dxt1_block(out.data() + 8 * b, rgb);
      for (int i = 0; i < 16; ++i) std::memcpy(rgba + 4 * i, rgb + 3 * i, 3);
    }
    for (int i = 0; i < 16; ++i) {
      // With 24 blocks a row, b = 25 and i = 6 give x = 4 + 2 = 6 and y = 4 + 1 = 5.
      const int x = (b % cols) * 4 + i % 4, y = (b / cols) * 4 + i / 4;
      const uint8_t* p = argb.data() + (static_cast<size_t>(y) * kSize + x) * 4;
      // The source stores alpha first, hence p[1 + c]; alpha is not compared, so the DXT1 branch
      // may leave it unset.
      for (int c = 0; c < 3; ++c) sq += std::pow(double(rgba[4 * i + c]) - p[1 + c], 2);
    }
  }
  return sq;
}

double mean_psnr(double sq, size_t pictures) {
  return 10 * std::log10(255.0 * 255.0 * 3.0 * kSize * kSize * pictures / sq);
}

TEST(Bc7Pictures, EachLevelOnPhotographsAndRenders) {
  for (int set : {0, 1}) {
    const auto& pictures = testpictures::picture_set(set, kSize, kSize);
    ASSERT_EQ(pictures.size(), 4u) << "pictures missing: run scripts/install-deps.sh";
    double hap = 0, bc7[3] = {0, 0, 0};
    for (const auto& p : pictures) {
      hap += encoded_error(p, DXTENC_CODEC_DXT1, 1);
      for (int q = 0; q < 3; ++q) bc7[q] += encoded_error(p, DXTENC_CODEC_BC7, static_cast<uint8_t>(q + 1));
    }
    const double hap_db = mean_psnr(hap, pictures.size());
    std::printf("%s: Hap Fast %.2f dB; Hap R Fast %.2f, Normal %.2f, Slow %.2f dB\n",
                testpictures::set_name(set), hap_db, mean_psnr(bc7[0], pictures.size()),
                mean_psnr(bc7[1], pictures.size()), mean_psnr(bc7[2], pictures.size()));
    EXPECT_LE(bc7[1], bc7[0]) << testpictures::set_name(set);
    EXPECT_LE(bc7[2], bc7[1]) << testpictures::set_name(set);
    // A gain of 4 dB means about 2.5 times less mean squared error.
    EXPECT_GT(mean_psnr(bc7[0], pictures.size()), hap_db + 4.0) << testpictures::set_name(set);
  }
}

}  // namespace
