// The compression driver with recording block encoders: block layout, padding of edge blocks,
// slicing, the second plane of codec 5, and contexts that must not be used.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "dxtenc/dxtenc.h"
#include "dxtenc/padding.h"
#include "dxtenc/slices.h"

namespace {

// A block "encoding" that depends on every source byte of the block: FNV-1a over the 16 pixels.
template <int PixBytes>
uint64_t hash_block(const uint8_t* plane0, int64_t stride, uint64_t seed) {
  // The seed goes into the starting value, so two encoders with different seeds give different
  // bytes for the same block.
  uint64_t h = 1469598103934665603ull ^ seed;
  for (int y = 0; y < 4; ++y) {
    const uint8_t* row = plane0 + y * stride;
    // Only the four pixels of each row are hashed, not the bytes up to the stride. A block read in
    // place and a packed copy of it therefore hash alike, which the comparison with the model
    // depends on.
    for (int i = 0; i < 4 * PixBytes; ++i) h = (h ^ row[i]) * 1099511628211ull;
  }
  return h;
}

// Stands in for a real block encoder. It keeps no state, so slices may call it at the same time,
// and it reads plane 0 only.
template <int OutBytes, int PixBytes, uint64_t Seed>
void hashing_encoder(const DxtEncDsp&, uint8_t* out, const uint8_t* const* planes, const int64_t* strides) {
  uint64_t h = hash_block<PixBytes>(planes[0], strides[0], Seed);
  // The shift binds tighter than the xor, so the byte index is mixed in after the hash byte is
  // picked. Bytes 1 and 9 use the same hash byte but are xored with 1 and 9, so the two halves of
  // a 16-byte block differ.
  for (int i = 0; i < OutBytes; ++i) out[i] = static_cast<uint8_t>(h >> (8 * (i % 8)) ^ i);
}

struct Image {
  uint16_t width, height;
  int bpp;
  int64_t stride;
  std::vector<uint8_t> data;
};

Image make_image(uint16_t w, uint16_t h, int bpp, std::mt19937& rng) {
  // Three extra pixels per row, filled with random bytes like the rest, so a driver that took
  // width * bpp for the stride or read past the width would change the hashes.
  Image im{w, h, bpp, int64_t{w} * bpp + 3 * bpp, {}};  // rows padded past the width
  im.data.resize(static_cast<size_t>(im.stride) * h + 1);
  for (auto& b : im.data) b = static_cast<uint8_t>(rng());
  return im;
}

// The 4 x 4 block (bx, by) as the encoder must see it under the padding rule.
std::vector<uint8_t> model_block(const Image& im, int bx, int by, unsigned padding) {
  // Opaque black with alpha first: 0xFF for 8-bit pixels, and for 16-bit ones the little-endian
  // word 0x8000.
  const uint8_t black8[4] = {0xFF, 0, 0, 0}, black15[8] = {0, 0x80, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> out(16 * im.bpp);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      int ix = 4 * bx + x, iy = 4 * by + y;
      uint8_t* dst = out.data() + (4 * y + x) * im.bpp;
      bool inside = ix < im.width && iy < im.height;
      if (inside || padding == 0) {
        // Repeating clamps each coordinate by itself, so a corner outside both edges takes the
        // last pixel of the last row. In a 5 x 5 image, columns 5 to 7 of block (1, 1) all read
        // column 4.
        int sx = ix < im.width ? ix : im.width - 1, sy = iy < im.height ? iy : im.height - 1;
        std::memcpy(dst, im.data.data() + sy * im.stride + sx * im.bpp, im.bpp);
      } else if (padding == 1) {
        std::memcpy(dst, im.bpp == 4 ? black8 : black15, im.bpp);
      } else {
        // Padding 2 and the out-of-range 4 both clear the pixel. Padding 3 never gets here from
        // model_output, which asks for no partial block in that mode.
        std::memset(dst, 0, im.bpp);
      }
    }
  }
  return out;
}

// True for the codecs with 8-byte blocks; the others take 16 bytes.
bool narrow_codec(DxtEncCodec c) {
  return c == DXTENC_CODEC_DXT1 || c == DXTENC_CODEC_RGTC1_LUMA || c == DXTENC_CODEC_RGTC1_ALPHA;
}

// Distinct seeds, so output of the second encoder landing in the place of the first would show.
constexpr uint64_t kFirst = 0x1111, kSecond = 0x2222;

struct CodecFormat {
  DxtEncCodec codec;
  DxtEnc_PixFmt fmt;
};

// Fills the context by hand instead of through dxtenc_init_context, so that the hashing encoders
// take the place of the real ones while the padding kernel and the slice plan stay those of the
// library.
DxtEncodeurContext make_context(const CodecFormat& s, uint16_t w, uint16_t h, unsigned padding,
                                uint32_t threads) {
  DxtEncodeurContext ctx{};
  ctx.codec = s.codec;
  ctx.pix_fmt = s.fmt;
  ctx.padding = static_cast<DxtEncPaddingMode>(padding);
  ctx.width = w;
  ctx.height = h;
  ctx.dsp.pad_partial_block = select_padding_kernel(s.fmt, ctx.padding);
  bool argb8 = s.fmt == DXTENC_PIXFMT_ARGB8;
  bool wide = !narrow_codec(s.codec);
  if (argb8) {
    ctx.block_encoder = wide ? hashing_encoder<16, 4, kFirst> : hashing_encoder<8, 4, kFirst>;
    // Set for every codec, though the model calls it for codec 5 alone; a driver using it for
    // another codec would write bytes the model lacks.
    ctx.second_encoder = hashing_encoder<8, 4, kSecond>;
  } else {
    ctx.block_encoder = wide ? hashing_encoder<16, 8, kFirst> : hashing_encoder<8, 8, kFirst>;
    ctx.second_encoder = hashing_encoder<8, 8, kSecond>;
  }
  // Comes after the size is stored, because the number of slices depends on the height.
  plan_slices(&ctx, threads);
  return ctx;
}

// Expected bytes of the whole output, built block by block from the model.
std::vector<uint8_t> model_output(const Image& im, const DxtEncodeurContext& ctx) {
  bool partial = ctx.padding != DXTENC_PAD_NO_PARTIAL;
  // Partial columns and rows count unless the mode drops them: 13 x 70 gives 4 x 18 = 72 blocks,
  // or 3 x 17 = 51 with padding 3.
  int cols = im.width / 4 + (partial && im.width % 4 ? 1 : 0);
  int rows = im.height / 4 + (partial && im.height % 4 ? 1 : 0);
  int bytes = narrow_codec(ctx.codec) ? 8 : 16;
  // Codec 5 adds 8 bytes per block for its second plane. With 72 blocks that is 1728 bytes.
  std::vector<uint8_t> out(static_cast<size_t>(cols) * rows * (bytes + (ctx.codec == 5 ? 8 : 0)));
  const uint8_t* no_planes[4] = {};
  // model_block returns packed rows of four pixels, so the stride is 4 * bpp.
  int64_t strides[4] = {16 * im.bpp / 4, 0, 0, 0};
  for (int by = 0; by < rows; ++by) {
    for (int bx = 0; bx < cols; ++bx) {
      std::vector<uint8_t> blk = model_block(im, bx, by, ctx.padding);
      const uint8_t* planes[4] = {blk.data(), no_planes[1], no_planes[2], no_planes[3]};
      size_t index = static_cast<size_t>(by) * cols + bx;
      ctx.block_encoder(ctx.dsp, out.data() + index * bytes, planes, strides);
      if (ctx.codec == 5) {
        // The second plane begins after all the 16-byte blocks, not beside each one: at byte 1152
        // for 72 blocks.
        ctx.second_encoder(ctx.dsp, out.data() + size_t{16} * cols * rows + index * 8, planes, strides);
      }
    }
  }
  return out;
}

// Compresses into a buffer filled with 0xA5, with guard bytes after the size the library reports.
// A write past the end shows up in the guard.
std::vector<uint8_t> run(const DxtEncodeurContext& ctx, const Image& im, size_t guard) {
  uint32_t size = get_dxt_buffer_size(im.width, im.height, ctx.codec, ctx.padding);
  std::vector<uint8_t> out(size + guard, 0xA5);
  const uint8_t* planes[4] = {im.data.data(), nullptr, nullptr, nullptr};
  const int64_t strides[4] = {im.stride, 0, 0, 0};
  dxtenc_compress(&ctx, out.data(), planes, strides);
  return out;
}

TEST(Driver, EveryBlockAsTheModelOverSizesPaddingsAndSlices) {
  const CodecFormat setups[] = {{DXTENC_CODEC_DXT1, DXTENC_PIXFMT_ARGB8},
                          {DXTENC_CODEC_DXT5, DXTENC_PIXFMT_ARGB15_1_LE},
                          {DXTENC_CODEC_YCOCG_DXT5_ALPHA, DXTENC_PIXFMT_ARGB8},
                          {DXTENC_CODEC_RGTC1_ALPHA, DXTENC_PIXFMT_ARGB15_1_LE}};
  // Covers images smaller than a block, exact multiples of 4, remainders on one or both edges, and
  // heights that allow several slices.
  const uint16_t sizes[][2] = {{1, 1}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 33}, {8, 8},
                               {13, 70}, {64, 64}, {37, 129}, {100, 103}};
  std::mt19937 rng(5);
  const size_t guard = 64;
  for (const CodecFormat& s : setups) {
    for (const auto& wh : sizes) {
      Image im = make_image(wh[0], wh[1], s.fmt == DXTENC_PIXFMT_ARGB8 ? 4 : 8, rng);
      for (unsigned padding : {0u, 1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(testing::Message() << "codec " << s.codec << " fmt " << s.fmt << " " << wh[0]
                                        << "x" << wh[1] << " padding " << padding);
        DxtEncodeurContext one = make_context(s, wh[0], wh[1], padding, 1);
        std::vector<uint8_t> want = model_output(im, one);
        std::vector<uint8_t> got = run(one, im, guard);
        // Also checks get_dxt_buffer_size, which sized the buffer, against the block count of the
        // model.
        ASSERT_EQ(got.size(), want.size() + guard);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << "one slice";
        for (size_t i = want.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0xA5) << "guard " << i;
        for (uint32_t threads : {2u, 3u, 8u, 64u}) {
          DxtEncodeurContext sliced = make_context(s, wh[0], wh[1], padding, threads);
          // Compares whole buffers, guard included, so a slice that starts at the wrong block or
          // runs past the end fails here. 64 threads ask for more slices than any of these heights
          // gives.
          EXPECT_EQ(run(sliced, im, guard), got) << threads << " threads";
        }
      }
    }
  }
}

// Slices may call the encoder from several threads, so the list is locked. The order of its
// entries is the call order only when there is one slice.
std::mutex record_lock;
std::vector<uintptr_t> recorded;
void recording_encoder(const DxtEncDsp&, uint8_t* out, const uint8_t* const*, const int64_t*) {
  std::lock_guard<std::mutex> g(record_lock);
  recorded.push_back(reinterpret_cast<uintptr_t>(out));
}

TEST(Driver, CallsAndOrderOfOneSlice) {
  const struct {
    uint16_t w, h;
    unsigned padding;
    size_t calls;
  } table[] = {{5, 5, 0, 4}, {5, 5, 3, 1}, {3, 9, 3, 0}, {9, 3, 3, 0}, {8, 8, 0, 4}, {0, 0, 0, 0}};
  std::vector<uint8_t> image(16 * 16 * 4);
  for (const auto& t : table) {
    DxtEncodeurContext ctx = make_context({DXTENC_CODEC_DXT1, DXTENC_PIXFMT_ARGB8}, t.w, t.h, t.padding, 1);
    ctx.block_encoder = recording_encoder;
    // The list is global, so each case has to empty it first.
    recorded.clear();
    std::vector<uint8_t> out(64);
    const uint8_t* planes[4] = {image.data(), nullptr, nullptr, nullptr};
    const int64_t strides[4] = {64, 0, 0, 0};
    dxtenc_compress(&ctx, out.data(), planes, strides);
    ASSERT_EQ(recorded.size(), t.calls) << t.w << "x" << t.h << " padding " << t.padding;
    for (size_t i = 0; i < recorded.size(); ++i) {
      // Blocks go out row by row, 8 bytes apart and without gaps.
      EXPECT_EQ(recorded[i], reinterpret_cast<uintptr_t>(out.data()) + 8 * i);
    }
  }
}

// An address that is only ever compared; an encoder or driver that read through it would most
// likely crash.
const uint8_t* const kSentinel = reinterpret_cast<const uint8_t*>(uintptr_t{0x10});
// A plain int without a lock, which is why the test using it plans a single slice.
int unused_planes_seen = 0;
void checking_encoder(const DxtEncDsp&, uint8_t* out, const uint8_t* const* planes, const int64_t* strides) {
  out[0] = 1;
  bool untouched = true;
  for (int p = 1; p < 4; ++p) untouched = untouched && planes[p] == kSentinel && strides[p] == 77;
  if (untouched) ++unused_planes_seen;
}

// Packed sources use plane 0 only; the other entries reach the encoder as the caller gave them
// on whole blocks (never dereferenced or moved).
TEST(Driver, UnusedPlanesArePassedOnUntouched) {
  // 12 x 8 is 3 x 2 whole blocks, so no block goes through padding and the count below must be 6.
  std::vector<uint8_t> image(12 * 8 * 4, 3);
  DxtEncodeurContext ctx = make_context({DXTENC_CODEC_DXT1, DXTENC_PIXFMT_ARGB8}, 12, 8, 0, 1);
  ctx.block_encoder = checking_encoder;
  std::vector<uint8_t> out(get_dxt_buffer_size(12, 8, ctx.codec, ctx.padding));
  const uint8_t* planes[4] = {image.data(), kSentinel, kSentinel, kSentinel};
  const int64_t strides[4] = {48, 77, 77, 77};
  unused_planes_seen = 0;
  dxtenc_compress(&ctx, out.data(), planes, strides);
  EXPECT_EQ(unused_planes_seen, 6);
}

TEST(Driver, SecondPlaneFollowsTheColourBlocks) {
  std::vector<uint8_t> image(8 * 8 * 4, 0x40);
  DxtEncodeurContext ctx = make_context({DXTENC_CODEC_YCOCG_DXT5_ALPHA, DXTENC_PIXFMT_ARGB8}, 8, 8, 0, 1);
  ctx.block_encoder = hashing_encoder<16, 4, kFirst>;
  ctx.second_encoder = recording_encoder;
  recorded.clear();
  std::vector<uint8_t> out(get_dxt_buffer_size(8, 8, ctx.codec, ctx.padding));
  // Four blocks of 16 bytes, then four of 8: 64 + 32.
  ASSERT_EQ(out.size(), 96u);
  const uint8_t* planes[4] = {image.data(), nullptr, nullptr, nullptr};
  const int64_t strides[4] = {32, 0, 0, 0};
  dxtenc_compress(&ctx, out.data(), planes, strides);
  ASSERT_EQ(recorded.size(), 4u);
  // The recording encoder serves as the second one here, so its addresses start at byte 64 and
  // step by 8.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(recorded[i], reinterpret_cast<uintptr_t>(out.data()) + 64 + 8 * i);
}

// Several threads compressing with one context at once get the same bytes as one alone.
TEST(Driver, OneContextServesConcurrentCalls) {
  std::mt19937 rng(9);
  // Neither side is a multiple of 4, so the concurrent calls also pad edge blocks at the same
  // time, besides each being split into slices.
  Image im = make_image(203, 157, 4, rng);
  DxtEncodeurContext ctx = make_context({DXTENC_CODEC_DXT5, DXTENC_PIXFMT_ARGB8}, 203, 157, 0, 8);
  std::vector<uint8_t> want = run(ctx, im, 0);
  // Sized before the threads start, so each one assigns to its own element and the vector never
  // reallocates under them.
  std::vector<std::vector<uint8_t>> got(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { got[t] = run(ctx, im, 0); });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, want);
}

TEST(Driver, UnusableContextsWriteNothing) {
  std::vector<uint8_t> image(16 * 16 * 4, 1);
  const uint8_t* planes[4] = {image.data(), nullptr, nullptr, nullptr};
  const int64_t strides[4] = {64, 0, 0, 0};
  DxtEncodeurContext never{};  // zero storage: no block encoder
  // Given a size and a slice so that the missing encoder, not an empty image, is what stops the
  // call.
  never.width = never.height = 16;
  never.slice_count = 1;
  DxtEncodeurContext no_format = make_context({DXTENC_CODEC_DXT1, DXTENC_PIXFMT_ARGB8}, 16, 16, 0, 1);
  no_format.pix_fmt = DXTENC_PIXFMT_NONE;
  DxtEncodeurContext no_second = make_context({DXTENC_CODEC_YCOCG_DXT5_ALPHA, DXTENC_PIXFMT_ARGB8}, 16, 16, 0, 1);
  // The first encoder is still set, so this also demands that no colour block is written before
  // the missing second encoder is noticed.
  no_second.second_encoder = nullptr;
  for (const DxtEncodeurContext* ctx : {&never, &no_format, &no_second}) {
    // More than the 384 bytes that 16 blocks of codec 5 need, so a stray encode would stay inside
    // the buffer and be seen.
    std::vector<uint8_t> out(512, 0x5A);
    dxtenc_compress(ctx, out.data(), planes, strides);
    for (uint8_t b : out) ASSERT_EQ(b, 0x5A);
  }
}

}  // namespace
