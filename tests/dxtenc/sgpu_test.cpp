// The planar pre-processing path: its slice plans, its refusals (a refused context converts
// nothing), and the planes it writes against a direct reading of the source pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dxtenc/dxtenc.h"
#include "dxtenc/sgpu.h"
#include "dxtenc/sgpu_lines.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks exact plans for several heights and thread counts. The rows of a plan must add up to the
// height: 1036 rows give four slices of 208 and a last one of 204. Cases with one slice or none
// leave starts empty, so only their count is compared.
TEST(SgpuInit, SlicePlans) {
  const struct { uint16_t w, h; uint32_t threads; uint16_t count; std::vector<uint16_t> starts, rows; } cases[] = {
      {1920, 1080, 8, 5, {0, 216, 432, 648, 864}, {216, 216, 216, 216, 216}},
      {1920, 1088, 4, 4, {0, 272, 544, 816}, {272, 272, 272, 272}},
      {64, 1036, 64, 5, {0, 208, 416, 624, 832}, {208, 208, 208, 208, 204}},
      {64, 256, 8, 1, {}, {}},
      {64, 1080, 1, 1, {}, {}},
      {64, 0, 8, 0, {}, {}},
  };
  for (const auto& c : cases) {
    DxtEncSGpuContext ctx{};
    ASSERT_EQ(dxtenc_sgpu_init(&ctx, c.w, c.h, DXTENC_CODEC_YCOCG_DXT5, 0, DXTENC_PIXFMT_ARGB8,
                               DXTENC_PAD_REPEAT, c.threads),
              0);
    EXPECT_EQ(ctx.slice_count, c.count) << c.h;
    for (size_t i = 0; i < c.starts.size(); ++i) {
      EXPECT_EQ(ctx.slice_start[i], c.starts[i]) << c.h << " slice " << i;
      EXPECT_EQ(ctx.slice_rows[i], c.rows[i]) << c.h << " slice " << i;
    }
  }
}

// The reference: sample (x, y) of channel `channel` (0 = A, 1 = R ...) goes to block
// (x / 4, y / 4), position (y % 4) * 4 + x % 4 of its plane.
Bytes expected_plane(const Bytes& image, uint32_t w, uint32_t h, int64_t stride, uint32_t sample, int channel) {
  Bytes plane(static_cast<size_t>(w) * h * sample);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The width must be a multiple of 4, or w / 4 would lose the last column of blocks. In a
      // plane 8 wide, pixel (5, 6) falls in block 1 * 2 + 1 = 3 at position 2 * 4 + 1 = 9, so it
      // is sample 57.
      const size_t block = (y / 4) * (w / 4) + x / 4;
      const size_t at = (block * 16 + (y % 4) * 4 + x % 4) * sample;
      // The stride counts bytes while x and channel count samples, so only the latter are scaled
      // by the sample size.
      std::memcpy(&plane[at], &image[y * stride + (x * 4 + channel) * sample], sample);
    }
  return plane;
}

struct Planes {
  std::vector<Bytes> planes;
};

// Runs one conversion from a packed source, so only the first source pointer is set. Each output
// plane starts as 0xEE and is 16 bytes longer than plane_bytes, which lets callers tell untouched
// bytes from written ones and notice a write past the end.
Planes convert(const DxtEncSGpuContext& ctx, const Bytes& image, int64_t stride, uint32_t plane_bytes) {
  Planes r;
  r.planes.assign(4, Bytes(plane_bytes + 16, 0xEE));
  uint8_t* out[4] = {r.planes[0].data(), r.planes[1].data(), r.planes[2].data(), r.planes[3].data()};
  const uint8_t* src[4] = {image.data(), nullptr, nullptr, nullptr};
  const int64_t strides[4] = {stride, 0, 0, 0};
  dxtenc_sgpu_compress(&ctx, out, src, strides);
  return r;
}

TEST(SgpuCompress, PlanesMatchTheSourceOnOneThreadAndInSlices) {
  std::mt19937 rng(5);
  const uint32_t w = 40, h = 1040;
  for (DxtEnc_PixFmt fmt : {DXTENC_PIXFMT_ARGB8, DXTENC_PIXFMT_ARGB16_LE, DXTENC_PIXFMT_ARGB15_1_LE}) {
    const uint32_t sample = fmt == DXTENC_PIXFMT_ARGB8 ? 1 : 2;
    // The gap is an even 6 bytes, so 16-bit rows still start on a whole sample; odd strides have
    // their own check in SampleValuesAndStrides.
    const int64_t stride = w * 4 * sample + 6;  // rows with a gap after them
    Bytes image(stride * h);
    for (auto& b : image) b = static_cast<uint8_t>(rng());
    const uint32_t plane_bytes = get_pp_sgpu_plane_buffer_size(w, h, fmt, DXTENC_PAD_REPEAT);
    ASSERT_EQ(plane_bytes, w * h * sample);
    for (DxtEncCodec codec : {DXTENC_CODEC_YCOCG_DXT5, DXTENC_CODEC_YCOCG_DXT5_ALPHA}) {
      SCOPED_TRACE("format " + std::to_string(fmt) + " codec " + std::to_string(codec));
      const bool alpha = codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA;
      std::vector<Bytes> want;
      // The output planes come in the order R, G, B, A, while the packed source has A first, so
      // the channels are taken as 1, 2, 3, 0.
      for (int c : {1, 2, 3, 0}) want.push_back(expected_plane(image, w, h, stride, sample, c));
      for (uint32_t threads : {1u, 8u}) {
        DxtEncSGpuContext ctx{};
        ASSERT_EQ(dxtenc_sgpu_init(&ctx, w, h, codec, 0, fmt, DXTENC_PAD_REPEAT, threads), 0);
        // Guards the purpose of the second pass: if 1040 rows stopped being cut into 5 slices, the
        // byte comparison would no longer cover the sliced path.
        ASSERT_EQ(ctx.slice_count, threads == 1 ? 1 : 5);
        const Planes r = convert(ctx, image, stride, plane_bytes);
        for (int p = 0; p < 4; ++p) {
          // The codec without alpha must leave the fourth plane alone, so its filler is expected
          // to survive in full.
          const bool written = p < 3 || alpha;
          for (uint32_t i = 0; i < plane_bytes; ++i)
            ASSERT_EQ(r.planes[p][i], written ? want[p][i] : 0xEE) << "plane " << p << " byte " << i;
          for (uint32_t i = plane_bytes; i < plane_bytes + 16; ++i) ASSERT_EQ(r.planes[p][i], 0xEE);
        }
      }
    }
  }
}

TEST(SgpuCompress, SampleValuesAndStrides) {
  // argb15_1_le keeps full scale 32768 unscaled; argb8 alpha lands in the A plane.
  Bytes image(4 * 4 * 8, 0);
  image[2] = 0x00;
  image[3] = 0x80;  // R of pixel 0 = 32768
  DxtEncSGpuContext ctx{};
  ASSERT_EQ(dxtenc_sgpu_init(&ctx, 4, 4, DXTENC_CODEC_YCOCG_DXT5, 0, DXTENC_PIXFMT_ARGB15_1_LE, DXTENC_PAD_REPEAT, 1),
            0);
  Planes r = convert(ctx, image, 32, 32);
  // Samples stay little-endian in the plane: 0x00 | 0x80 << 8 = 32768, which a signed 16-bit
  // sample could not hold.
  EXPECT_EQ(r.planes[0][0] | r.planes[0][1] << 8, 32768);

  Bytes argb(4 * 4 * 4);
  for (size_t i = 0; i < argb.size(); ++i) argb[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(dxtenc_sgpu_init(&ctx, 4, 4, DXTENC_CODEC_YCOCG_DXT5_ALPHA, 0, DXTENC_PIXFMT_ARGB8, DXTENC_PAD_REPEAT, 1),
            0);
  r = convert(ctx, argb, 16, 16);
  // Each source byte holds its own index and alpha is byte 0 of each 4-byte pixel. A 4 x 4 picture
  // is a single block, so block order equals row order and the A plane reads 0, 4, 8 up to 60.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.planes[3][i], 4 * i);

  // 16-bit rows are stepped in whole samples: an odd byte stride reads as the even one below it.
  std::mt19937 rng(9);
  // Holds exactly four rows of 64 bytes. Stepping by the full 65 bytes would end the last row at 3
  // * 65 + 64 = 259, past the 256 bytes there are.
  Bytes wide(8 * 4 * 8);
  for (auto& b : wide) b = static_cast<uint8_t>(rng());
  ASSERT_EQ(dxtenc_sgpu_init(&ctx, 8, 4, DXTENC_CODEC_YCOCG_DXT5, 0, DXTENC_PIXFMT_ARGB16_LE, DXTENC_PAD_REPEAT, 1),
            0);
  EXPECT_EQ(convert(ctx, wide, 65, 64).planes, convert(ctx, wide, 64, 64).planes);
}

// Runs each refused combination of size, codec and format on a context that was valid just before.
// The sizes 1922 and 1082 both leave 2 over when divided by 4.
TEST(SgpuInit, RefusedContextsConvertNothing) {
  const struct { uint16_t w, h; uint32_t codec, fmt; } refused[] = {
      {1922, 1080, 4, 0}, {1920, 1082, 5, 0}, {64, 64, 0, 0},     {64, 64, 1, 0},     {64, 64, 3, 5},
      {64, 64, 6, 0},     {64, 64, 4, 1},     {64, 64, 5, 10},    {64, 64, 4, 7},     {64, 64, 9, 0},
      {65532, 65532, 4, 4},  // 16-bit planes of 8 GiB: their byte offsets would not fit 32 bits
  };
  for (const auto& c : refused) {
    DxtEncSGpuContext ctx;
    // Starting from 0x5A bytes instead of zeros means the set-up cannot lean on a cleared context.
    std::memset(&ctx, 0x5A, sizeof ctx);
    // A good set-up first: the refusal must take its converters away.
    ASSERT_EQ(dxtenc_sgpu_init(&ctx, 64, 64, DXTENC_CODEC_YCOCG_DXT5_ALPHA, 0, DXTENC_PIXFMT_ARGB8,
                               DXTENC_PAD_REPEAT, 1),
              0);
    // The alpha codec was set up first and the one without alpha follows, so converters of both
    // kinds have had a chance to be stored before the refusal.
    dxtenc_sgpu_init(&ctx, 64, 64, DXTENC_CODEC_YCOCG_DXT5, 0, DXTENC_PIXFMT_ARGB8, DXTENC_PAD_REPEAT, 1);
    // A refusal is reported by the return value alone; the capture proves that nothing is printed.
    testing::internal::CaptureStdout();
    EXPECT_EQ(dxtenc_sgpu_init(&ctx, c.w, c.h, static_cast<DxtEncCodec>(c.codec), 0,
                               static_cast<DxtEnc_PixFmt>(c.fmt), DXTENC_PAD_REPEAT, 4),
              1)
        << c.w << "x" << c.h << " codec " << c.codec << " format " << c.fmt;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ctx.dsp.line_packed_to_planar_rgb, nullptr);
    EXPECT_EQ(ctx.dsp.line_planar_to_planar_rgb, nullptr);
    EXPECT_EQ(ctx.dsp.line_packed_to_planar_rgba, nullptr);
    EXPECT_EQ(ctx.dsp.line_planar_to_planar_rgba, nullptr);
    EXPECT_EQ(ctx.width, c.w);  // the settings stay stored
    // The image covers only 64 x 64 pixels of 8 bytes, while the context keeps the refused size,
    // up to 65532 x 65532. The call has to stop before it reads a row, or it would run far past
    // this buffer.
    const Bytes image(64 * 64 * 8, 1);
    const Planes r = convert(ctx, image, 64 * 8, 64 * 64 * 2);
    for (const Bytes& p : r.planes)
      for (uint8_t b : p) ASSERT_EQ(b, 0xEE);
  }
  // With one byte a sample the same size passes: 65532 * 65532 = 4294443024 bytes, just below
  // 2^32.
  DxtEncSGpuContext ok{};
  EXPECT_EQ(dxtenc_sgpu_init(&ok, 65532, 65532, DXTENC_CODEC_YCOCG_DXT5, 0, DXTENC_PIXFMT_ARGB8, DXTENC_PAD_REPEAT, 1),
            0);
}

// The sources are null throughout, so these routines must not read them. A first argument of 0 is
// expected to do nothing in silence, while 1 and 2 each print the message; out stays zero in both
// cases.
TEST(SgpuLines, PlanarSourcesConvertNothing) {
  uint8_t out[64] = {};
  testing::internal::CaptureStdout();
  pp_p_to_p_rgb_line_rgb8_p_c(0, 0, 0, 0, nullptr, nullptr, nullptr, out, out, out);
  pp_p_to_p_rgba_line_rgb16_le_p_c(0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, out, out, out, out);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  pp_p_to_p_rgb_line_rgb16_le_p_c(1, 0, 0, 0, nullptr, nullptr, nullptr, out, out, out);
  pp_p_to_p_rgba_line_rgb8_p_c(2, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, out, out, out, out);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pix FMt not supported\nPix FMt not supported\n");
  for (uint8_t b : out) EXPECT_EQ(b, 0);

  // The generic planar routine puts each plane's 4 x 4 samples side by side.
  Bytes plane(8 * 4);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i);
  Bytes got(32);
  const uint8_t* src[1] = {plane.data()};
  uint8_t* dst[1] = {got.data()};
  const int64_t strides[1] = {8};
  // The 8 x 4 plane holds two blocks. Bytes 4 to 7, the top row of the second block, move to 16 to
  // 19, and byte 8, the start of the second row, moves to 4.
  pp_p_to_p_rgb_line_template_c(1, 1, 2, strides, src, dst);
  // expected_plane reads packed pictures only, so the plane is first spread into channel 1 of an
  // otherwise zero ARGB image and then picked out again.
  EXPECT_EQ(got, expected_plane([&] {
              Bytes argb(8 * 4 * 4, 0);
              for (size_t i = 0; i < plane.size(); ++i) argb[i * 4 + 1] = plane[i];
              return argb;
            }(),
                                8, 4, 32, 1, 1));
}

}  // namespace
