// Whole images through the real encoders: sliced output equals one slice over odd sizes and
// every padding mode, 16-bit sources equal their 8-bit twins, and the decoded texture stays
// close to the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "dxtenc/dxtenc.h"
#include "tests/common/test_pictures.h"
#include "tests/bc7_decoder/bc7_decoder.h"
#include "utils/HAP/dxt_decoders.h"

namespace {

using test_pictures::argb15_twin;
using test_pictures::argb8_detailed;
using test_pictures::argb8_integer;
using test_pictures::fnv1a;

// init_result is what dxtenc_init_context returned, 0 for success. After any other value nothing
// was compressed and bytes still holds only filler, so callers check it first.
struct Encoding {
  int32_t init_result;
  std::vector<uint8_t> bytes;
};

// Encodes one packed picture in a fresh context, so no state passes between calls. The codec,
// format and padding come in as plain numbers and are cast, which lets the tests drive them from
// tables and loops. The returned bytes are the texture followed by guard extra bytes.
Encoding encode(const std::vector<uint8_t>& image, int64_t stride, int w, int h, uint32_t codec,
                uint8_t quality, uint32_t pix_fmt, uint32_t padding, uint32_t threads,
                uint8_t opaque = 0, size_t guard = 0) {
  DxtEncodeurContext ctx{};
  ctx.opaque_source = opaque;
  int32_t r = dxtenc_init_context(&ctx, w, h, static_cast<DxtEncCodec>(codec), quality, 0,
                                  static_cast<DxtEnc_PixFmt>(pix_fmt),
                                  static_cast<DxtEncPaddingMode>(padding), threads, 0xF8);
  uint32_t size = get_dxt_buffer_size(w, h, ctx.codec, ctx.padding);
  // The filler lets a caller find writes beyond the texture: the last guard bytes must still be
  // 0xA5 afterwards.
  std::vector<uint8_t> out(size + guard, 0xA5);
  const uint8_t* planes[4] = {image.data(), nullptr, nullptr, nullptr};
  const int64_t strides[4] = {stride, 0, 0, 0};
  if (r == 0) dxtenc_compress(&ctx, out.data(), planes, strides);
  return {r, out};
}

struct CodecQuality {
  uint32_t codec;
  uint8_t quality;
};
// Pairs of codec number and quality. The position in this table also picks the padding in the
// reduced sweep, so reordering it changes which combinations those builds run.
const CodecQuality kBuilt[] = {{0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2},
                               {2, 3}, {3, 1}, {3, 2}, {3, 3}, {6, 1}, {6, 2}, {6, 3}};

// Every padding of every size and codec in the plain native build; under the sanitizers one
// padding for each, in turn, so that each still meets every size and codec. The emulator leaves
// it to those: slicing is the driver's portable doing.
TEST(WholeImage, SlicesGiveTheBytesOfOneOverSizesAndPaddings) {
  const int sizes[][2] = {{1, 1}, {5, 5}, {7, 33}, {13, 70}, {64, 64}, {101, 131}, {250, 97}};
  const size_t guard = 48;
  for (uint32_t size_index = 0; size_index < std::size(sizes); ++size_index) {
    const int w = sizes[size_index][0], h = sizes[size_index][1];
    // Both strides leave a gap after each row, 12 and 40 bytes, so an encoder that took rows as
    // packed would give a wrong picture.
    const int64_t s8 = 4 * w + 12, s16 = 8 * w + 40;
    std::vector<uint8_t> im8 = argb8_detailed(w, h, s8, w * 31 + h);
    std::vector<uint8_t> im16 = argb15_twin(im8, w, h, s8, s16);
    for (uint32_t codec_index = 0; codec_index < std::size(kBuilt); ++codec_index) {
      const CodecQuality& cq = kBuilt[codec_index];
      // The cluster fit is slow under the sanitizers and the emulator: the smaller sizes only.
      if (cq.codec <= 1 && cq.quality >= 2 && w * h > 64 * 64) continue;
      // So is BC7 above Fast, most of this test's time there: every size natively only.
      if (!VELMO_WHOLE_SWEEPS && cq.codec == 6 && cq.quality >= 2 && w * h > 64 * 64) continue;
      for (uint32_t padding : {0u, 1u, 2u, 3u, 4u}) {
        // Size 2 with codec entry 4 gets padding 6 % 5 = 1. Five neighbouring codec entries meet
        // all five paddings at one size.
        if (!VELMO_WHOLE_SWEEPS && padding != (size_index + codec_index) % 5) continue;
        SCOPED_TRACE(testing::Message() << w << "x" << h << " codec " << cq.codec << " quality "
                                        << int(cq.quality) << " padding " << padding);
        // The one-slice result is the reference for every thread count and for the 16-bit source
        // below.
        Encoding one = encode(im8, s8, w, h, cq.codec, cq.quality, 0, padding, 1, 0, guard);
        ASSERT_EQ(one.init_result, 0);
        size_t size = one.bytes.size() - guard;
        for (size_t i = size; i < one.bytes.size(); ++i) ASSERT_EQ(one.bytes[i], 0xA5) << "guard";
        // A thread count of 0 leaves the choice to the system, so the number of slices may differ
        // between machines while the bytes may not. The comparison takes in the guard bytes too.
        for (uint32_t threads : {3u, 8u, 0u}) {
          EXPECT_EQ(encode(im8, s8, w, h, cq.codec, cq.quality, 0, padding, threads, 0, guard).bytes,
                    one.bytes)
              << threads << " threads";
        }
        // Pixel format 5 reads the 16-bit twin of the same picture. It runs with 8 threads against
        // the one-slice bytes, so a mismatch here alone points at the sample conversion.
        Encoding wide = encode(im16, s16, w, h, cq.codec, cq.quality, 5, padding, 8, 0, guard);
        ASSERT_EQ(wide.init_result, 0);
        EXPECT_EQ(wide.bytes, one.bytes) << "16-bit twin";
      }
    }
  }
}

// count is the number of samples, not pixels. An exact match returns 99 in place of a division by
// zero.
double psnr(double sum_sq, double count) {
  return sum_sq == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * count / sum_sq);
}

// Decode every block that covers the picture and compare the pixels inside it.
TEST(WholeImage, DecodedTexturesStayCloseToThePicture) {
  const int w = 203, h = 117;
  const int64_t stride = 4 * w;
  std::vector<uint8_t> im = argb8_detailed(w, h, stride, 4);
  // Rounded up, because a partial block at the right edge still takes a whole one: 203 pixels need
  // 51 columns.
  const int cols = (w + 3) / 4;
  const CodecQuality cases[] = {{0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}, {1, 3}, {2, 1}, {3, 1}};
  for (const CodecQuality& cq : cases) {
    const uint32_t codec = cq.codec;
    SCOPED_TRACE(testing::Message() << "codec " << codec << " quality " << int(cq.quality));
    Encoding e = encode(im, stride, w, h, codec, cq.quality, 0, 0, 4);
    ASSERT_EQ(e.init_result, 0);
    const int bytes = codec == 1 ? 16 : 8;
    double colour_sq = 0, alpha_sq = 0;
    int worst_alpha = 0;
    // Goes pixel by pixel and decodes the block again each time, which keeps padding pixels out of
    // the sums. Pixel (202, 116) reads block 29 * 51 + 50 = 1529 at position 2.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint8_t* block = e.bytes.data() + (static_cast<size_t>(y / 4) * cols + x / 4) * bytes;
        const int i = (y % 4) * 4 + x % 4;
        const uint8_t* px = im.data() + y * stride + 4 * x;
        if (codec == 0 || codec == 1) {
          uint8_t rgb[64];
          uint8_t argb[64];
          if (codec == 0) {
            decode_dxt1_block(block, rgb);
            for (int c = 0; c < 3; ++c) colour_sq += std::pow(rgb[3 * i + c] - px[1 + c], 2);
          } else {
            decode_dxt5_block(block, argb);
            for (int c = 0; c < 3; ++c) colour_sq += std::pow(argb[4 * i + 1 + c] - px[1 + c], 2);
            alpha_sq += std::pow(argb[4 * i] - px[0], 2);
            worst_alpha = std::max(worst_alpha, std::abs(argb[4 * i] - px[0]));
          }
        } else {
          uint8_t v[16];
          uncompress_dxt5_alpha_bloc(block, v);
          // Codec 3 is held against the source alpha, codec 2 against the mean of R, G and B with
          // the fraction dropped, so 10, 20 and 31 give 20.
          int want = codec == 3 ? px[0] : (px[1] + px[2] + px[3]) / 3;
          alpha_sq += std::pow(v[i] - want, 2);
          worst_alpha = std::max(worst_alpha, std::abs(v[i] - want));
        }
      }
    }
    const double n = double(w) * h;
    if (codec <= 1) {
      EXPECT_GT(psnr(colour_sq, 3 * n), 30.0);
    }
    // Codecs 2 and 3 add their single channel to alpha_sq, so this check serves them as well;
    // codec 1 has to pass both. 40 dB allows a mean squared error of about 6.5.
    if (codec >= 1) {
      EXPECT_GT(psnr(alpha_sq, n), 40.0);
      // The mean can hide a few bad pixels among 203 x 117, so the largest single error has its
      // own limit.
      EXPECT_LE(worst_alpha, 12);
    }
  }
}

// Hap R: every block decodes (our own decoder), close to the picture at each level, opaque
// sources fully opaque.
TEST(WholeImage, Bc7DecodesCloseToThePicture) {
  const int w = 101, h = 67;
  const int64_t stride = 4 * w;
  std::vector<uint8_t> im = argb8_detailed(w, h, stride, 9);
  const int cols = (w + 3) / 4;
  for (uint8_t opaque : {0, 1}) {
    // Starts again for each opaque setting, because the two runs average over different channels
    // and their values cannot be compared.
    double previous = 0;
    for (uint8_t quality : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "quality " << int(quality) << " opaque " << int(opaque));
      Encoding e = encode(im, stride, w, h, 6, quality, 0, 0, 3, opaque);
      ASSERT_EQ(e.init_result, 0);
      double sq = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          uint8_t px[64];
          const uint8_t* block = e.bytes.data() + (static_cast<size_t>(y / 4) * cols + x / 4) * 16;
          ASSERT_GE(bc7test::decode_bc7_block(block, px), 0);
          // The decoder gives R, G, B, A while the source is A, R, G, B, so d[3] pairs with s[0].
          const uint8_t* d = px + 4 * ((y % 4) * 4 + x % 4);
          const uint8_t* s = im.data() + y * stride + 4 * x;
          for (int c = 0; c < 3; ++c) sq += std::pow(d[c] - s[1 + c], 2);
          // An opaque source must decode to exactly 255 whatever alpha the picture carries, so
          // alpha is asserted here and left out of the error. The sample count below follows, with
          // 3 channels instead of 4.
          if (opaque) {
            ASSERT_EQ(d[3], 255);
          } else {
            sq += std::pow(d[3] - s[0], 2);
          }
        }
      }
      const double value = psnr(sq, (opaque ? 3.0 : 4.0) * w * h);
      EXPECT_GT(value, 36.0);  // the picture carries noise of up to 4 levels
      // A higher level may fall up to 0.05 dB behind the one before it. At the first level
      // previous is 0, so this always holds there.
      EXPECT_GE(value, previous - 0.05) << "a higher level came out worse";
      previous = value;
    }
  }
}

// With opaque_source set, the alpha codec has to ignore the alpha of the picture, for 8-bit and
// 16-bit sources alike.
TEST(WholeImage, OpaqueSourceGivesOpaqueAlphaBlocks) {
  const int w = 37, h = 21;
  std::vector<uint8_t> im = argb8_detailed(w, h, 4 * w, 8);
  for (uint32_t fmt : {0u, 5u}) {
    std::vector<uint8_t> src = fmt == 0 ? im : argb15_twin(im, w, h, 4 * w, 8 * w);
    Encoding e = encode(src, fmt == 0 ? 4 * w : 8 * w, w, h, 3, 1, fmt, 0, 2, 1);
    ASSERT_EQ(e.init_result, 0);
    // Checks all 16 values of each block, including those outside the 37 x 21 picture, so the
    // padding must be opaque too.
    for (size_t b = 0; b < e.bytes.size(); b += 8) {
      uint8_t v[16];
      uncompress_dxt5_alpha_bloc(e.bytes.data() + b, v);
      for (uint8_t a : v) ASSERT_EQ(a, 255) << "block " << b / 8;
    }
  }
}

}  // namespace

namespace {

// The encoded bytes are pinned by their hash: x86-64 and aarch64 must both give these.
TEST(WholeImage, SameBytesOnEveryTarget) {
  // Neither side is a multiple of 4, so the hashes also cover the padded blocks at the right and
  // bottom edges.
  const int w = 67, h = 45;
  std::vector<uint8_t> im = argb8_integer(w, h);
  const struct {
    uint32_t codec;
    uint8_t quality;
    uint64_t hash;
  } table[] = {
      {0, 1, 0x56263717fd9b6932ull},
      {0, 2, 0xc150dd6f8b9659e0ull},
      {0, 3, 0x84157dc72cd04afbull},
      {1, 1, 0xda9c098d8e42428aull},
      {1, 2, 0xab47d3d41a133486ull},
      {1, 3, 0xc31aa02dff20f1e1ull},
      {2, 1, 0xa828afdb2b669207ull},
      {3, 1, 0x3758287afffa99ddull},
      {6, 1, 0x80f6152ed0e78405ull},
      {6, 2, 0xb4b4134308cc4b99ull},
      {6, 3, 0xf44512a3f6dacda3ull},
  };
  for (const auto& t : table) {
    Encoding e = encode(im, 4 * w, w, h, t.codec, t.quality, 0, 0, 3);
    ASSERT_EQ(e.init_result, 0);
    // On a mismatch the message shows the new hash in hex, the form used in the table.
    EXPECT_EQ(fnv1a(e.bytes), t.hash) << "codec " << t.codec << " quality " << int(t.quality)
                                      << std::hex << " 0x" << fnv1a(e.bytes);
  }
}

}  // namespace
