// Partial-block padding kernels against a per-pixel model of each rule.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "dxtenc/padding.h"

namespace {

// Model: pixel (x, y) of the completed block for the packed formats.
std::vector<uint8_t> model_packed(const std::vector<uint8_t>& image, int64_t stride, int bpp,
                                  int c, int r, int rule, const uint8_t* black) {
  // Scratch pixels are packed tightly, 4 per row with no row gap, so pixel (x, y) starts at (4 * y
  // + x) * bpp whatever the image stride is.
  std::vector<uint8_t> out(16 * bpp);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t* dst = out.data() + (4 * y + x) * bpp;
      if (x < c && y < r) {
        std::memcpy(dst, image.data() + y * stride + x * bpp, bpp);
      } else if (rule == 0) {
        // Clamping each axis on its own also covers the corner: with c = 2 and r = 3, pixel (3, 3)
        // copies (1, 2), and (0, 3) copies (0, 2). Both extents must be at least 1, since c = 0
        // would give column -1.
        int sx = x < c ? x : c - 1, sy = y < r ? y : r - 1;
        std::memcpy(dst, image.data() + sy * stride + sx * bpp, bpp);
      } else if (rule == 1) {
        // Only this rule reads `black`, so callers using rules 0 and 2 may pass null.
        std::memcpy(dst, black, bpp);
      } else {
        std::memset(dst, 0, bpp);
      }
    }
  }
  return out;
}

// One row of the kernel table. `bpp` sizes the buffers and also picks the opaque black pixel,
// while `rule` is handed to the model unchanged.
struct PackedKernel {
  const char* name;
  DxtEncPadFn fn;
  int bpp;
  int rule;  // 0 repeat, 1 opaque black, 2 zeros
};

TEST(Padding, PackedKernelsMatchTheModelForEveryExtent) {
  const uint8_t black8[4] = {0xFF, 0, 0, 0};
  const uint8_t black15[8] = {0x00, 0x80, 0, 0, 0, 0, 0, 0};  // A = 32768, not 65535
  const PackedKernel kernels[] = {
      {"argb8 repeat", pad_partial_block_argb8_repeat, 4, 0},
      {"argb8 black opaque", pad_partial_block_argb8_black_opaque, 4, 1},
      {"argb8 black full", pad_partial_block_argb8_black_full, 4, 2},
      {"argb15 repeat", pad_partial_block_argb15_1_le_repeat, 8, 0},
      {"argb15 black opaque", pad_partial_block_argb15_1_le_black_opaque, 8, 1},
      {"argb15 black full", pad_partial_block_argb15_1_le_black_full, 8, 2},
  };
  std::mt19937 rng(7);
  for (const PackedKernel& k : kernels) {
    // Six pixels per row (24 bytes for argb8, 48 for argb15) make a kernel that steps by the block
    // width instead of the stride read the wrong pixels from row 1 on.
    const int64_t stride = 4 * k.bpp + 2 * k.bpp;  // wider than a block, whole pixels
    std::vector<uint8_t> image(4 * stride);
    for (auto& b : image) b = static_cast<uint8_t>(rng());
    // The range includes 4 x 4, where nothing is padded and each rule must reduce to a plain copy
    // of the block.
    for (int c = 1; c <= 4; ++c) {
      for (int r = 1; r <= 4; ++r) {
        SCOPED_TRACE(testing::Message() << k.name << " c " << c << " r " << r);
        // The fill differs from the zeros of black padding, so a padded byte that the kernel fails
        // to write is not mistaken for black.
        std::vector<uint8_t> scratch(16 * k.bpp, 0xCD);
        const uint8_t* planes[4] = {image.data(), nullptr, nullptr, nullptr};
        const int64_t strides[4] = {stride, 0, 0, 0};
        k.fn(scratch.data(), planes, strides, c, r);
        EXPECT_EQ(scratch, model_packed(image, stride, k.bpp, c, r, k.rule,
                                        k.bpp == 4 ? black8 : black15));
      }
    }
  }
}

// A bottom-up picture: the stride is negative and the pointer is on the last stored row.
TEST(Padding, NegativeStrideIsFollowed) {
  std::vector<uint8_t> image(4 * 16);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
  // Each byte holds its own offset, so an expected value names its source: row 0 is read at 48 and
  // row 1 at 48 - 16 = 32.
  const uint8_t* planes[4] = {image.data() + 3 * 16, nullptr, nullptr, nullptr};
  const int64_t strides[4] = {-16, 0, 0, 0};
  uint8_t scratch[64];
  pad_partial_block_argb8_repeat(scratch, planes, strides, 1, 2);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(scratch[4 * x], 48) << x;            // row 0 = stored row 3, pixel 0 repeated
    EXPECT_EQ(scratch[16 + 4 * x], 32) << x;       // row 1 = stored row 2
    EXPECT_EQ(scratch[48 + 4 * x], 32) << x;       // rows 2, 3 repeat row 1
  }
}

TEST(Padding, PlanarKernels) {
  std::mt19937 rng(3);
  // Bytes per sample: 1 for the rgb8 planes, 2 for the rgb16 ones.
  for (int sample : {1, 2}) {
    const int64_t stride = 6 * sample;
    std::vector<uint8_t> planes_data[3];
    const uint8_t* planes[4] = {};
    int64_t strides[4] = {};
    for (int p = 0; p < 3; ++p) {
      planes_data[p].resize(4 * stride);
      // Setting the low bit keeps every source byte nonzero, so a copied sample can't pass for a
      // blacked-out one.
      for (auto& b : planes_data[p]) b = static_cast<uint8_t>(rng() | 1);
      planes[p] = planes_data[p].data();
      strides[p] = stride;
    }
    DxtEncPadFn repeat = sample == 1 ? pad_partial_block_rgb8_p_repeat
                                     : pad_partial_block_rgb16_le_p_repeat;
    DxtEncPadFn opaque = sample == 1 ? pad_partial_block_rgb8_p_black_opaque
                                     : pad_partial_block_rgb16_le_p_black_opaque;
    DxtEncPadFn full = sample == 1 ? pad_partial_block_rgb8_p_black_full
                                   : pad_partial_block_rgb16_le_p_black_full;
    for (int c = 1; c <= 4; ++c) {
      for (int r = 1; r <= 4; ++r) {
        // The two black outputs start from different fills, so a byte that both kernels skip still
        // makes the comparison of `a` and `b` fail.
        std::vector<uint8_t> a(48 * sample, 0xCD), b(48 * sample, 0xEE), rep(48 * sample);
        opaque(a.data(), planes, strides, c, r);
        full(b.data(), planes, strides, c, r);
        EXPECT_EQ(a, b) << "planar black kernels differ, c " << c << " r " << r;
        repeat(rep.data(), planes, strides, c, r);
        for (int p = 0; p < 3; ++p) {
          // The scratch holds the three planes one after another, 16 samples each. Each plane can
          // therefore be checked as a packed image whose pixel is one sample.
          std::vector<uint8_t> want = model_packed(planes_data[p], stride, sample, c, r, 0, nullptr);
          std::vector<uint8_t> got(rep.begin() + p * 16 * sample, rep.begin() + (p + 1) * 16 * sample);
          EXPECT_EQ(got, want) << "plane " << p << " c " << c << " r " << r;
          // Checking `a` is enough here, because `b` has already been compared with it.
          std::vector<uint8_t> zero = model_packed(planes_data[p], stride, sample, c, r, 2, nullptr);
          std::vector<uint8_t> gotz(a.begin() + p * 16 * sample, a.begin() + (p + 1) * 16 * sample);
          EXPECT_EQ(gotz, zero) << "plane " << p;
        }
      }
    }
  }
}

TEST(Padding, ZeroExtentWritesNothing) {
  uint8_t image[64] = {1};
  const uint8_t* planes[4] = {image, nullptr, nullptr, nullptr};
  const int64_t strides[4] = {16, 0, 0, 0};
  uint8_t scratch[64];
  // The image holds only 0 and 1, so 0xAB reveals copied pixels as well as black padding.
  std::memset(scratch, 0xAB, sizeof scratch);
  // One zero extent is enough to make the call a no-op: here the columns, in the next call the
  // rows.
  pad_partial_block_argb8_repeat(scratch, planes, strides, 0, 4);
  pad_partial_block_argb8_black_full(scratch, planes, strides, 4, 0);
  for (uint8_t b : scratch) ASSERT_EQ(b, 0xAB);
}

TEST(Padding, KernelByFormatAndMode) {
  EXPECT_EQ(select_padding_kernel(DXTENC_PIXFMT_ARGB8, DXTENC_PAD_REPEAT), pad_partial_block_argb8_repeat);
  EXPECT_EQ(select_padding_kernel(DXTENC_PIXFMT_ARGB8, DXTENC_PAD_BLACK_OPAQUE),
            pad_partial_block_argb8_black_opaque);
  EXPECT_EQ(select_padding_kernel(DXTENC_PIXFMT_ARGB8, DXTENC_PAD_BLACK_FULL),
            pad_partial_block_argb8_black_full);
  EXPECT_EQ(select_padding_kernel(DXTENC_PIXFMT_ARGB8, DXTENC_PAD_NO_PARTIAL),
            pad_partial_block_argb8_repeat);
  // A mode outside the named ones tested here falls back to the full black kernel, not to repeat.
  EXPECT_EQ(select_padding_kernel(DXTENC_PIXFMT_ARGB8, static_cast<DxtEncPaddingMode>(9)),
            pad_partial_block_argb8_black_full);
  EXPECT_EQ(select_padding_kernel(DXTENC_PIXFMT_ARGB15_1_LE, DXTENC_PAD_BLACK_OPAQUE),
            pad_partial_block_argb15_1_le_black_opaque);
  EXPECT_EQ(select_padding_kernel(DXTENC_PIXFMT_ARGB15_1_LE, static_cast<DxtEncPaddingMode>(4)),
            pad_partial_block_argb15_1_le_black_full);
  // A null result means the selector has no kernel for the format, so it must be checked before
  // calling through it.
  EXPECT_EQ(select_padding_kernel(DXTENC_PIXFMT_ARGB16_LE, DXTENC_PAD_REPEAT), nullptr);
  EXPECT_EQ(select_padding_kernel(DXTENC_PIXFMT_RGB8_P, DXTENC_PAD_REPEAT), nullptr);
}

}  // namespace
