// Aligned buffers, the copy context and the byte sizes of encoded and raw images.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dxtenc/dxtenc.h"

namespace {

// Checks the helpers around the block encoders: aligned allocation, the copy dispatcher and the
// size calculations. The allocation tests pass the held size and the wanted size and follow what
// happens to the pointer. The copy test swaps recording functions into the context to see which
// slot ran. The size tests compare with worked byte counts and with the 32-bit limit, capturing
// stdout because refusals are reported there as text.
bool aligned32(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 31) == 0; }

TEST(AlignedBuffer, GrowsOnlyWhenAskedForMore) {
  uint8_t* buf = nullptr;
  ASSERT_EQ(alloc_aligned_dst(&buf, 0, 100), 0);
  ASSERT_NE(buf, nullptr);
  EXPECT_TRUE(aligned32(buf));
  std::memset(buf, 1, 128);  // 100 rounds up to 128 usable bytes
  uint8_t* first = buf;
  // Held size first, wanted size second: an equal or smaller request must leave the pointer where
  // it is.
  ASSERT_EQ(alloc_aligned_dst(&buf, 100, 100), 0);
  EXPECT_EQ(buf, first);
  ASSERT_EQ(alloc_aligned_dst(&buf, 100, 64), 0);
  EXPECT_EQ(buf, first);
  // One byte past the 128 usable ones, so the buffer must grow; 129 rounds up to 160, which the
  // memset below fills to the end.
  ASSERT_EQ(alloc_aligned_dst(&buf, 100, 129), 0);
  EXPECT_TRUE(aligned32(buf));
  std::memset(buf, 2, 160);
  free_aligned_dst(&buf);
  EXPECT_EQ(buf, nullptr);
  free_aligned_dst(&buf);  // nothing held: nothing happens
}

// An empty request still yields a real pointer, so null can mean failure alone, and the buffer has
// to be freed like any other.
TEST(AlignedBuffer, SizeZeroSucceeds) {
  uint8_t* buf = nullptr;
  ASSERT_EQ(alloc_aligned_dst(&buf, 0, 0), 0);
  EXPECT_NE(buf, nullptr);
  free_aligned_dst(&buf);
}

TEST(AlignedBuffer, RefusedAllocationIsReported) {
  uint8_t* buf = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(alloc_aligned_dst(&buf, 0, -5), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "alloc error (for size : -5)\n");
  EXPECT_EQ(buf, nullptr);
  // Sizes whose rounding up to 32 bytes would overflow are refused, not wrapped.
  for (int64_t huge : {INT64_MAX, INT64_MAX - 31}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(alloc_aligned_dst(&buf, 0, huge), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "alloc error (for size : " + std::to_string(huge) + ")\n");
    EXPECT_EQ(buf, nullptr);
  }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // sanitizers abort instead
  // A buffer must be held first, so that the next call fails while growing and not on a first
  // allocation.
  ASSERT_EQ(alloc_aligned_dst(&buf, 0, 64), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(alloc_aligned_dst(&buf, 64, int64_t{1} << 62), 1);  // growth that fails
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "alloc error (for size : " + std::to_string(int64_t{1} << 62) + ")\n");
  // After failed growth the pointer is null, so a caller cannot carry on with the old, smaller
  // buffer.
  EXPECT_EQ(buf, nullptr);
#endif
}

// Slot that ran last, -1 before any call. Both recorders still copy through vcpy_c, so the test
// can check the bytes as well as the choice.
int entry_used = -1;
void copy_entry0(uint8_t* d, const uint8_t* s, int64_t n) { entry_used = 0; vcpy_c(d, s, n); }
void copy_entry1(uint8_t* d, const uint8_t* s, int64_t n) { entry_used = 1; vcpy_c(d, s, n); }

TEST(FastCopy, EntryBySourceAlignment) {
  DxtEncFastCopyContext ctx;
  ASSERT_EQ(fast_vcpy_init_context(&ctx, 168), 0);
  EXPECT_EQ(ctx.copy[0], vcpy_c);
  EXPECT_EQ(ctx.copy[1], vcpy_c);
  ctx.copy[0] = copy_entry0;
  ctx.copy[1] = copy_entry1;
  // The array's alignment fixes the low address bits, which makes the offsets below decide the
  // slot.
  alignas(64) uint8_t src[128];
  for (int i = 0; i < 128; ++i) src[i] = static_cast<uint8_t>(i);
  uint8_t dst[64] = {};
  // 0x20 keeps the source on a 32-byte boundary and selects slot 1; 0x08 further down is aligned
  // to 8 bytes only and selects slot 0.
  fast_vcpy(&ctx, dst, src + 0x20, 40);
  EXPECT_EQ(entry_used, 1);
  EXPECT_EQ(std::memcmp(dst, src + 0x20, 40), 0);
  fast_vcpy(&ctx, dst, src + 0x08, 40);
  EXPECT_EQ(entry_used, 0);
  EXPECT_EQ(std::memcmp(dst, src + 0x08, 40), 0);
}

TEST(BufferSizes, EncodedImage) {
  // Sizes are blocks times 8, 16 or 24 bytes: 1920x1080 is 480 * 270 = 129600 blocks, or 1036800
  // bytes at 8. A 5x5 image counts 2 * 2 blocks under paddings 0 and 4, but padding 3 keeps whole
  // blocks alone: one for 5x5, none for 3x3.
  const struct {
    uint32_t w, h;
    uint32_t codec, padding;
    uint32_t size;
  } table[] = {
      {1920, 1080, 0, 0, 1036800}, {1920, 1080, 1, 0, 2073600}, {1920, 1080, 2, 0, 1036800},
      {1920, 1080, 3, 0, 1036800}, {1920, 1080, 4, 0, 2073600}, {1920, 1080, 5, 0, 3110400},
      {1920, 1080, 6, 0, 2073600}, {1920, 1080, 9, 0, 3110400}, {5, 5, 0, 0, 32},
      {5, 5, 0, 3, 8},             {5, 5, 0, 4, 32},            {3, 3, 0, 3, 0},
      {3, 3, 5, 3, 0},             {0, 0, 1, 0, 0},             {4, 4, 5, 0, 24},
  };
  for (const auto& t : table) {
    EXPECT_EQ(get_dxt_buffer_size(t.w, t.h, static_cast<DxtEncCodec>(t.codec),
                                  static_cast<DxtEncPaddingMode>(t.padding)),
              t.size)
        << t.w << "x" << t.h << " codec " << t.codec << " padding " << t.padding;
  }
}

// A size that does not fit 32 bits is 0 (which callers refuse), never a wrapped count.
TEST(BufferSizes, TooLargeGivesZeroWithALine) {
  testing::internal::CaptureStdout();
  // 16384 * 16384 blocks of 24 bytes come to 6442450944, past 32 bits.
  EXPECT_EQ(get_dxt_buffer_size(65535, 65535, DXTENC_CODEC_YCOCG_DXT5_ALPHA, DXTENC_PAD_REPEAT), 0u);
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");
  // 2^32 exactly does not fit; one block row less does.
  testing::internal::CaptureStdout();
  EXPECT_EQ(get_dxt_buffer_size(65536, 65536, DXTENC_CODEC_BC7, DXTENC_PAD_REPEAT), 0u);
  // 16384 * 16383 blocks of 16 bytes: 262144 bytes short of 2^32.
  EXPECT_EQ(get_dxt_buffer_size(65536, 65532, DXTENC_CODEC_BC7, DXTENC_PAD_REPEAT), 4294705152u);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(get_dxt_buffer_size(30000, 30000, DXTENC_CODEC_YCOCG_DXT5_ALPHA, DXTENC_PAD_REPEAT),
            1350000000u);
}

TEST(BufferSizes, RawAndPlanes) {
  // 100 pixels of 4 bytes are 400, and 416 is the next multiple of 32. The size below is that line
  // times 12, the 10 rows rounded up to whole block rows.
  EXPECT_EQ(get_raw_buffer_line_size(100, DXTENC_PIXFMT_ARGB8), 416u);
  EXPECT_EQ(get_raw_buffer_size(100, 10, DXTENC_PIXFMT_ARGB8), 4992u);
  EXPECT_EQ(get_raw_buffer_line_size(100, DXTENC_PIXFMT_ARGB15_1_LE), 800u);
  // 101 pixels count as 104, at 16 bytes each.
  EXPECT_EQ(get_raw_buffer_line_size(101, DXTENC_PIXFMT_ARGB_F32), 1664u);
  testing::internal::CaptureStdout();
  // An unsupported format is reported in text, yet the result is not 0, so the return value alone
  // does not reveal it.
  EXPECT_EQ(get_raw_buffer_line_size(100, DXTENC_PIXFMT_RGB8_P), 104u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR : get_raw_buffer_line_size : Unsupported pix fmt\n");
  EXPECT_EQ(get_pp_sgpu_plane_buffer_size(1920, 1080, DXTENC_PIXFMT_ARGB15_1_LE, DXTENC_PAD_REPEAT),
            4147200u);
  // Only the whole 4x4 block counts, at one byte a pixel. The next case pads to 8x8 at four bytes
  // a pixel.
  EXPECT_EQ(get_pp_sgpu_plane_buffer_size(5, 5, DXTENC_PIXFMT_RGB8_P, DXTENC_PAD_NO_PARTIAL), 16u);
  EXPECT_EQ(get_pp_sgpu_plane_buffer_size(5, 5, DXTENC_PIXFMT_NONE, DXTENC_PAD_REPEAT), 256u);
}

// The raw-copy and plane sizes refuse what does not fit 32 bits as the texture size does, with
// 0 and a line, instead of a wrapped count (65532² in format 5 is 8,588,886,048 bytes).
TEST(BufferSizes, RawAndPlaneSizesBeyondThirtyTwoBitsGiveZero) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(get_pp_sgpu_plane_buffer_size(65532, 65532, DXTENC_PIXFMT_ARGB15_1_LE, DXTENC_PAD_REPEAT), 0u);
  EXPECT_EQ(get_raw_buffer_size(65532, 65532, DXTENC_PIXFMT_ARGB15_1_LE), 0u);
  EXPECT_EQ(get_raw_buffer_size(100, UINT32_MAX, DXTENC_PIXFMT_ARGB8), 0u);  // the rows round past 32 bits
  EXPECT_EQ(get_raw_buffer_line_size(UINT32_MAX, DXTENC_PIXFMT_ARGB_F32), 0u);
  const std::string said = testing::internal::GetCapturedStdout();
  // The capture holds the lines of several calls, so each message is searched for instead of
  // compared whole.
  EXPECT_NE(said.find("get_pp_sgpu_plane_buffer_size : 65532x65532 too large (8588886048 bytes)\n"),
            std::string::npos);
  EXPECT_NE(said.find("get_raw_buffer_size : 65532x65532 too large"), std::string::npos);
  // The largest sizes that fit are still given.
  EXPECT_EQ(get_pp_sgpu_plane_buffer_size(65532, 32764, DXTENC_PIXFMT_ARGB8, DXTENC_PAD_REPEAT), 2147090448u);
  // 4294705152 bytes; four more rows would pass 2^32.
  EXPECT_EQ(get_raw_buffer_size(65532, 8192, DXTENC_PIXFMT_ARGB15_1_LE), 524256u * 8192u);
}

}  // namespace
