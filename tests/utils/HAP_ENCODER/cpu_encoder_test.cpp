/*
 * Drives the CPU encoder from a packed ARGB picture to a finished HAP frame. The order is fixed:
 * create the encoder, initialise the main context and the two supplementary ones, add a picture
 * for a context index, process, then fetch the frame. The helpers make and encode wrap those
 * steps, and several tests look straight into the encoder's fields for buffer sizes and pointers.
 * In frame mode the picture is copied into the encoder; in immediate mode the caller's memory is
 * read during processing, so it must stay valid until then. Portable kernels are forced
 * throughout.
 */
#include "utils/HAP_ENCODER/HAP_Cpu_Encoder.h"

#include <gtest/gtest.h>

#include "tests/common/thrown_text.h"

#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/hap_parse.h"
#include "tests/common/test_pictures.h"
#include "utils/HAP/dxt_decoders.h"

namespace {

using testutil::thrown_text;

// The module's processor-feature word: without the vector bit, the portable kernels run.
constexpr uint32_t kPortableFeatures = 0xF8;
static_assert((kPortableFeatures & DXTENC_FEATURE_VECTOR) == 0, "portable kernels");

struct EncDeleter {
  void operator()(hap_enc_cpu* e) const { hap_enc_cpu_delete(e); }
};
using EncPtr = std::unique_ptr<hap_enc_cpu, EncDeleter>;

// Context 0 takes 8-bit ARGB, and contexts 1 and 2 take the 16-bit little-endian layout; the last
// argument of hap_enc_cpu_init_supp_enc is that index, and it is the same index later passed with
// a picture. The depth decides whether the codec treats the picture as opaque. A failed creation
// is handed back as a null pointer.
EncPtr make(uint16_t w, uint16_t h, uint16_t chunks, HAPCodec codec, bool frame_mode, uint16_t depth = 32) {
  EncPtr e(hap_enc_cpu_create(w, h, chunks, codec, 1, frame_mode, kPortableFeatures, false));
  if (e) {
    hap_enc_cpu_init_main_enc(e.get(), DXTENC_PIXFMT_ARGB8, depth, DXTENC_PAD_REPEAT, 1);
    hap_enc_cpu_init_supp_enc(e.get(), DXTENC_PIXFMT_ARGB15_1_LE, depth, DXTENC_PAD_REPEAT, 1, 1);
    hap_enc_cpu_init_supp_enc(e.get(), DXTENC_PIXFMT_ARGB15_1_LE, depth, DXTENC_PAD_REPEAT, 1, 2);
  }
  return e;
}

// The frame is copied out, so results of successive calls on one encoder can be compared. Size
// starts at 0 and data at null, and a failed packing therefore comes back as an empty vector. The
// stride is in bytes and must suit the pixel format of the chosen context.
std::vector<uint8_t> encode(hap_enc_cpu* e, const std::vector<uint8_t>& pic, int64_t stride, uint8_t index = 0) {
  hap_enc_cpu_add_packed_buffer(e, pic.data(), stride, index);
  hap_enc_cpu_process(e);
  uint8_t* data = nullptr;
  uint32_t size = 0;
  hap_enc_cpu_get_hap_frame(e, &data, &size);
  return std::vector<uint8_t>(data, data + size);
}

TEST(CpuEncoder, CreateRefusesEmptyPictures) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(hap_enc_cpu_create(0, 8, 1, HAP, 1, true, kPortableFeatures, false), nullptr);
  EXPECT_EQ(hap_enc_cpu_create(8, 0, 1, HAP, 1, true, kPortableFeatures, false), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERR : dim invalide\nERR : dim invalide\n");
  hap_enc_cpu_delete(nullptr);
  // The start value of 7 shows that the size is really set to 0 for a null encoder, rather than
  // left alone.
  uint32_t size = 7;
  hap_enc_cpu_get_hap_frame(nullptr, nullptr, &size);
  EXPECT_EQ(size, 0u);
}

TEST(CpuEncoder, ChunkOptionBecomesCompressorAndCount) {
  // An option of 0 means no compression, stored as a single chunk. Other values select Snappy and
  // are capped at 64, so 65 and 1000 both give 64.
  struct Case { uint16_t chunks; HapCompressor compressor; uint32_t count; };
  const Case cases[] = {{0, HapCompressorNone, 1}, {1, HapCompressorSnappy, 1}, {64, HapCompressorSnappy, 64},
                        {65, HapCompressorSnappy, 64}, {1000, HapCompressorSnappy, 64}};
  for (const Case& c : cases) {
    EncPtr e(hap_enc_cpu_create(64, 64, c.chunks, HAP, 1, true, kPortableFeatures, false));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->compressor, c.compressor) << c.chunks;
    EXPECT_EQ(e->chunk_count, c.count) << c.chunks;
    // The frame is sized with the capped count, not the raw option; the packer checks for room
    // against the worst case and would refuse a frame sized otherwise.
    EXPECT_EQ(e->frame.data_size, get_max_hap_frame_length(64, 64, HAP, c.count));
  }
}

TEST(CpuEncoder, CodecAndDepthMapping) {
  // Depths 24 and 48 have no alpha channel and set opaque to 1, while 32 and 64 set it to 0. For
  // HAPAlphaOnly the depth also picks the source of the single channel: luma when there is no
  // alpha, alpha otherwise.
  struct Case { HAPCodec codec; uint16_t depth; DxtEncCodec texture; uint8_t opaque; };
  const Case cases[] = {
      {HAP, 32, DXTENC_CODEC_DXT1, 0},           {HAP, 24, DXTENC_CODEC_DXT1, 1},
      {HAPA, 64, DXTENC_CODEC_DXT5, 0},          {HAPQ, 48, DXTENC_CODEC_YCOCG_DXT5, 1},
      {HAPQA, 32, DXTENC_CODEC_YCOCG_DXT5_ALPHA, 0}, {HAPAlphaOnly, 24, DXTENC_CODEC_RGTC1_LUMA, 1},
      {HAPAlphaOnly, 48, DXTENC_CODEC_RGTC1_LUMA, 1}, {HAPAlphaOnly, 32, DXTENC_CODEC_RGTC1_ALPHA, 0},
      {HAPAlphaOnly, 64, DXTENC_CODEC_RGTC1_ALPHA, 0}, {HAPBC7, 32, DXTENC_CODEC_BC7, 0},
  };
  for (const Case& c : cases) {
    DxtEncCodec t = DXTENC_CODEC_BC7;
    uint8_t opaque = 9;
    get_dxt_codec_and_opaque_mode(c.codec, c.depth, &t, &opaque);
    EXPECT_EQ(t, c.texture) << c.codec << "/" << c.depth;
    EXPECT_EQ(opaque, c.opaque) << c.codec << "/" << c.depth;
  }
  DxtEncCodec t;
  uint8_t opaque;
  EXPECT_EQ(thrown_text([&] { get_dxt_codec_and_opaque_mode(static_cast<HAPCodec>(6), 32, &t, &opaque); }),
            "Unsupported HAP Codec");
}

TEST(CpuEncoder, TextureLengthsPerCodec) {
  // The six blocks take 8 bytes each in HAP and HAPAlphaOnly, so 48, and 16 bytes each in HAPA and
  // HAPQ, so 96. HAPQA has both: 96 bytes of colour and 48 of alpha.
  struct Case { HAPCodec codec; uint16_t depth; uint64_t length1; uint64_t length2; };
  // 10 × 6 pixels: 3 × 2 blocks with the partial ones counted.
  const Case cases[] = {{HAP, 32, 48, 0},         {HAPA, 32, 96, 0},  {HAPAlphaOnly, 24, 48, 0},
                        {HAPAlphaOnly, 32, 48, 0}, {HAPQ, 24, 96, 0}, {HAPQA, 32, 96, 48}};
  for (const Case& c : cases) {
    EncPtr e = make(10, 6, 1, c.codec, true, c.depth);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->texture1.length, c.length1) << c.codec;
    EXPECT_EQ(e->texture2.length, c.length2) << c.codec;
    EXPECT_EQ(e->texture1.data, e->texture_buffer);
    if (c.length2 != 0) {  // the alpha plane right after the colour blocks
      EXPECT_EQ(e->texture2.data, e->texture_buffer + c.length1);
    }
    // Both textures share one allocation that starts on a 32-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e->texture_buffer) % 32, 0u);
  }
}

// Index 0 belongs to the main context and 3 lies past the last one, so only 1 and 2 are valid.
// Context 2 is compared before and after to show that a bad index is refused, not clamped to the
// nearest slot.
TEST(CpuEncoder, SuppContextIndexChecked) {
  EncPtr e = make(8, 8, 1, HAP, true);
  const DxtEnc_PixFmt before = e->contexts[2].pix_fmt;
  EXPECT_EQ(thrown_text([&] { hap_enc_cpu_init_supp_enc(e.get(), DXTENC_PIXFMT_ARGB8, 32, DXTENC_PAD_REPEAT, 1, 3); }),
            "Invalid encoder");
  EXPECT_EQ(e->contexts[2].pix_fmt, before);
  EXPECT_EQ(thrown_text([&] { hap_enc_cpu_init_supp_enc(e.get(), DXTENC_PIXFMT_ARGB8, 32, DXTENC_PAD_REPEAT, 1, 0); }),
            "Invalid encoder");
}

TEST(CpuEncoder, RefusedContextIsReportedAndNeverUsed) {
  // Created without make, because no context may be ready: the main one is refused below and the
  // supplementary ones are never initialised.
  EncPtr e(hap_enc_cpu_create(8, 8, 1, HAP, 1, true, kPortableFeatures, false));
  testing::internal::CaptureStdout();
  EXPECT_EQ(thrown_text([&] {
              hap_enc_cpu_init_main_enc(e.get(), DXTENC_PIXFMT_RGBA8, 32, DXTENC_PAD_REPEAT, 1);
            }),
            "Error opening encoder");
  EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());  // the library said why
  const auto pic = test_pictures::argb8_picture(8, 8, 0);
  // The stride of 32 is exactly one row of 8 argb8 pixels, so it is not what gets refused for
  // index 0.
  EXPECT_THROW(hap_enc_cpu_add_packed_buffer(e.get(), pic.data(), 32, 0), std::runtime_error);
  EXPECT_THROW(hap_enc_cpu_add_packed_buffer(e.get(), pic.data(), 32, 1), std::runtime_error);
}

TEST(CpuEncoder, NothingPackedBeforeProcessing) {
  EncPtr e = make(8, 8, 1, HAP, true);
  uint8_t* data = nullptr;
  uint32_t size = 9;
  hap_enc_cpu_get_hap_frame(e.get(), &data, &size);
  EXPECT_EQ(size, 0u);
  // A record that never got a picture has nothing to encode: processing leaves no frame.
  testing::internal::CaptureStdout();
  // Processing without a picture does not throw. Whatever it prints is captured and dropped, as
  // only the empty frame matters here.
  hap_enc_cpu_process(e.get());
  testing::internal::GetCapturedStdout();
  hap_enc_cpu_get_hap_frame(e.get(), &data, &size);
  EXPECT_EQ(size, 0u);
}

TEST(CpuEncoder, HostStridesAreCheckedBeforeAnyCopy) {
  // Immediate mode makes no copy, but it has to refuse the same strides, since the rows would
  // still be read through them.
  for (bool frame_mode : {true, false}) {
    EncPtr e = make(16, 8, 1, HAP, frame_mode);
    const auto pic = test_pictures::argb8_picture(16, 8, 0);
    struct Case { int64_t stride; uint8_t index; };
    // Row of 16 argb8 pixels is 64 bytes; argb15_1_le (contexts 1, 2) needs 128.
    // 2^61 × 8 rows wraps to 0 in 64 bits; 2^32 + 64 is a stride whose low half looks sound.
    const Case bad[] = {{-64, 0},  {0, 0}, {63, 0}, {64, 1}, {127, 2}, {int64_t(1) << 40, 0},
                        {int64_t(1) << 61, 0}, {(int64_t(1) << 32) + 64, 0}};
    for (const Case& c : bad)
      EXPECT_THROW(hap_enc_cpu_add_packed_buffer(e.get(), pic.data(), c.stride, c.index), std::runtime_error)
          << c.stride << " frame mode " << frame_mode;
    // None of the refused calls may leave a plane pointer behind, or a later process call would
    // read from it.
    EXPECT_EQ(e->planes[0], nullptr);
    EXPECT_THROW(hap_enc_cpu_add_packed_buffer(e.get(), nullptr, 64, 0), std::runtime_error);
  }
}

// A 16-bit picture whose stride × height passes 32 bits (rows 4.4 MB apart here, as wide ones of
// 30000 pixels are 240 KB apart over 30000 rows) is encoded in immediate mode, where nothing is
// copied: the same bytes as the picture with packed rows. Only the rows' first bytes are
// touched, so the mapping stays almost wholly unbacked.
TEST(CpuEncoder, SixteenBitPicturesBeyondFourGigabytesInImmediateMode) {
  const uint32_t w = 16, h = 1000;
  const int64_t stride = 4400000;
  // 4400000 × 1000 is 4.4 billion bytes, just above the 4294967295 that 32 bits can hold.
  const size_t bytes = static_cast<size_t>(stride) * h;
  ASSERT_GT(bytes, size_t{UINT32_MAX});
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // Reserving this much address space may fail on a limited machine; that says nothing about the
  // encoder, so the test is skipped.
  if (mapped == MAP_FAILED) GTEST_SKIP() << "no address space for a picture beyond 4 GB";
  uint8_t* far_rows = static_cast<uint8_t*>(mapped);
  const auto pic8 = test_pictures::argb8_picture(w, h, 2);
  std::vector<uint8_t> packed(static_cast<size_t>(w) * h * 8);
  for (size_t i = 0; i < pic8.size(); ++i) {
    // A sample of 255 becomes 32768, the top of the range, where a plain shift would stop at
    // 32640; a sample of 200 becomes 25600. The two bytes are then stored low byte first.
    const uint16_t v = static_cast<uint16_t>(pic8[i] == 255 ? 32768 : pic8[i] << 7);
    packed[i * 2] = static_cast<uint8_t>(v);
    packed[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
  }
  // The stride is 64-bit, so y * stride is computed in 64 bits: the last row starts at 4395600000,
  // which would wrap in 32.
  for (uint32_t y = 0; y < h; ++y) std::memcpy(far_rows + y * stride, &packed[y * w * 8], w * 8);
  EncPtr e = make(w, h, 1, HAPA, false, 64);
  const auto expected = encode(e.get(), packed, w * 8, 1);
  hap_enc_cpu_add_packed_buffer(e.get(), far_rows, stride, 1);
  hap_enc_cpu_process(e.get());
  uint8_t* data = nullptr;
  uint32_t size = 0;
  hap_enc_cpu_get_hap_frame(e.get(), &data, &size);
  EXPECT_EQ(std::vector<uint8_t>(data, data + size), expected);
  // The picture is read during processing, so the mapping can be released only after that call.
  munmap(mapped, bytes);
}

TEST(CpuEncoder, FrameCopyIsReusedForEqualOrSmallerPictures) {
  EncPtr e = make(16, 8, 1, HAP, true);
  const auto big = test_pictures::argb8_picture(16, 8, 0, 128);
  const auto small = test_pictures::argb8_picture(16, 8, 0, 64);
  hap_enc_cpu_add_packed_buffer(e.get(), big.data(), 128, 0);
  uint8_t* first = e->planes[0];
  // The size is stride × height: 128 × 8 = 1024. It describes the current picture and not the room
  // allocated, which is why it falls to 512 below while the pointer stays the same.
  EXPECT_EQ(e->plane_sizes[0], 1024u);
  hap_enc_cpu_add_packed_buffer(e.get(), big.data(), 128, 0);
  EXPECT_EQ(e->planes[0], first);
  hap_enc_cpu_add_packed_buffer(e.get(), small.data(), 64, 0);
  EXPECT_EQ(e->planes[0], first);
  EXPECT_EQ(e->plane_sizes[0], 512u);
  const auto bigger = test_pictures::argb8_picture(16, 8, 0, 256);
  hap_enc_cpu_add_packed_buffer(e.get(), bigger.data(), 256, 0);
  // Only the size and the alignment are checked after growth. The address is not compared, because
  // an allocator may hand back the same one.
  EXPECT_EQ(e->plane_sizes[0], 2048u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(e->planes[0]) % 32, 0u);
}

// Returns the peak signal-to-noise ratio in dB between the first texture of a frame, decoded as
// DXT1, and the source picture. The picture must have packed rows of w × 4 bytes.
double dxt1_psnr(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& pic, uint32_t w, uint32_t h) {
  const auto textures = haptest::read_frame(frame.data(), frame.size());
  const std::vector<uint8_t>& tex = textures.at(0).bytes;
  const uint32_t bw = (w + 3) / 4;
  double sq = 0;
  for (uint32_t by = 0; by < (h + 3) / 4; ++by)
    for (uint32_t bx = 0; bx < bw; ++bx) {
      uint8_t rgb[48];
      // Blocks are stored row by row at 8 bytes each, and each decodes to 16 RGB pixels.
      decode_dxt1_block(&tex.at((by * bw + bx) * 8), rgb);
      for (uint32_t k = 0; k < 16; ++k) {
        // Pixel k runs row by row inside the block, so k = 6 is column 2 of row 1.
        const uint32_t x = bx * 4 + k % 4, y = by * 4 + k / 4;
        // Edge blocks reach past the picture. At width 37 the tenth block covers columns 36 to 39,
        // and only column 36 counts.
        if (x >= w || y >= h) continue;
        for (int c = 0; c < 3; ++c) {
          // The source stores alpha first, hence the extra 1 to reach the colour channels.
          const double d = double(rgb[k * 3 + c]) - pic[(y * w + x) * 4 + 1 + c];
          sq += d * d;
        }
      }
    }
  const double mse = sq / (3.0 * w * h);
  // Identical pictures would divide by zero, so they get a fixed 99 dB. The limit of 30 dB used
  // below corresponds to a mean squared error of about 65.
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(CpuEncoder, FrameAndImmediateModesGiveTheSameFrame) {
  // Neither side is a multiple of 4, so the partial blocks at the right and bottom edges have to
  // be padded alike in both modes.
  const uint32_t w = 37, h = 21;
  const auto pic = test_pictures::argb8_picture(w, h, 3);
  for (uint16_t chunks : {0, 1, 4}) {
    EncPtr framed = make(w, h, chunks, HAP, true);
    EncPtr direct = make(w, h, chunks, HAP, false);
    const auto a = encode(framed.get(), pic, w * 4);
    const auto b = encode(direct.get(), pic, w * 4);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b) << chunks;
    EXPECT_GT(dxt1_psnr(a, pic, w, h), 30.0);
  }
}

TEST(CpuEncoder, SixteenBitPicturesUseTheirOwnContext) {
  const uint32_t w = 8, h = 8;
  const auto pic8 = test_pictures::argb8_picture(w, h, 1);
  // The same picture in argb15_1_le: v × 128 reduces back to v exactly.
  std::vector<uint8_t> pic16(w * h * 8);
  for (size_t i = 0; i < pic8.size(); ++i) {
    const uint16_t v = static_cast<uint16_t>(pic8[i] == 255 ? 32768 : pic8[i] << 7);
    pic16[i * 2] = static_cast<uint8_t>(v);
    pic16[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
  }
  // HAPA carries alpha, so the comparison covers all four channels of the converted picture.
  EncPtr e = make(w, h, 1, HAPA, true);
  const auto a = encode(e.get(), pic8, w * 4, 0);
  const auto b = encode(e.get(), pic16, w * 8, 1);
  const auto c = encode(e.get(), pic16, w * 8, 2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
}

TEST(CpuEncoder, FailedPackingLeavesNoStaleFrame) {
  EncPtr e = make(16, 16, 1, HAP, true);
  const auto pic = test_pictures::argb8_picture(16, 16, 0);
  ASSERT_FALSE(encode(e.get(), pic, 64).empty());
  // The limit is changed behind the encoder's back after a good frame. The next process call
  // reports the error on stdout without throwing, and the old frame must not be returned in its
  // place.
  e->frame.data_size = 3;  // no room for any frame
  testing::internal::CaptureStdout();
  const auto again = encode(e.get(), pic, 64);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(again.empty());
  EXPECT_NE(out.find("ERROR : HapResult_Buffer_Too_Small"), std::string::npos);
}

}  // namespace
