// Context set-up: refusals and their lines, golden output bytes of every accepted setting, the
// opaque flag, and that a refused context can never compress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "dxtenc/bc7_block.h"
#include "dxtenc/block_encoders.h"
#include "dxtenc/dxtenc.h"
#include "dxtenc/gather.h"
#include "dxtenc/slices.h"
#include "tests/common/test_pictures.h"
#ifdef DXTENC_HAVE_NEON
constexpr bool kHaveVector = true;
#else
constexpr bool kHaveVector = false;
#endif

namespace {

struct Init {
  int32_t result;
  std::string out;
};

Init init(DxtEncodeurContext* ctx, uint32_t codec, uint8_t quality, uint32_t pix_fmt,
          uint32_t padding = 0, uint32_t threads = 1, uint32_t features = 0xF8) {
  testing::internal::CaptureStdout();
  int32_t r = dxtenc_init_context(ctx, 64, 36, static_cast<DxtEncCodec>(codec), quality, 0,
                                  static_cast<DxtEnc_PixFmt>(pix_fmt),
                                  static_cast<DxtEncPaddingMode>(padding), threads, features);
  return {r, testing::internal::GetCapturedStdout()};
}

void expect_compress_writes_nothing(const DxtEncodeurContext& ctx) {
  std::vector<uint8_t> image(64 * 36 * 8, 0x33);
  std::vector<uint8_t> out(64 * 36 * 2, 0x5A);
  const uint8_t* planes[4] = {image.data(), nullptr, nullptr, nullptr};
  const int64_t strides[4] = {64 * 8, 0, 0, 0};
  dxtenc_compress(&ctx, out.data(), planes, strides);
  for (uint8_t b : out) ASSERT_EQ(b, 0x5A);
}

TEST(ContextInit, Refusals) {
  const struct {
    uint32_t codec;
    uint8_t quality;
    uint32_t pix_fmt;
    const char* line;  // exact line, or "" for "some line"
  } table[] = {
      {0, 1, 4, "Pad invalid pix fmt : 4\n"},
      {3, 0, 4, "Pad invalid pix fmt : 4\n"},  // the format is checked before any quality
      {0, 1, 16, "Pad invalid pix fmt : 16\n"},
      {0, 0, 0, "DxtEnc DXT1 Qualite inconnu : 0\n"},
      {0, 4, 5, "DxtEnc DXT1 Qualite inconnu : 4\n"},
      {1, 0, 0, "DxtEnc DXT5 Qualite inconnu : 0\n"},
      {4, 0, 0, "DxtEnc DXT5 ycocg unknown quality : 0\n"},
      {5, 7, 5, "DxtEnc DXT5 ycocg unknown quality : 7\n"},
      {6, 4, 0, "BC7 invalid quality : 4\n"},
      {7, 1, 0, "DxtEnc unknown codec : 7\n"},
      {1000, 1, 5, "DxtEnc unknown codec : 1000\n"},
  };
  for (const auto& t : table) {
    SCOPED_TRACE(testing::Message() << "codec " << t.codec << " quality " << int(t.quality)
                                    << " pix_fmt " << t.pix_fmt);
    // Start from a usable context: a refusal must take that away.
    DxtEncodeurContext ctx{};
    ASSERT_EQ(init(&ctx, 3, 1, 0).result, 0);
    ASSERT_NE(ctx.block_encoder, nullptr);
    Init r = init(&ctx, t.codec, t.quality, t.pix_fmt);
    EXPECT_EQ(r.result, 1);
    if (*t.line) {
      EXPECT_EQ(r.out, t.line);
    } else {
      EXPECT_FALSE(r.out.empty());
      EXPECT_EQ(r.out.back(), '\n');
    }
    EXPECT_EQ(ctx.block_encoder, nullptr);
    EXPECT_EQ(ctx.second_encoder, nullptr);
    // The settings stay stored.
    EXPECT_EQ(ctx.codec, t.codec);
    EXPECT_EQ(ctx.quality, t.quality);
    EXPECT_EQ(ctx.pix_fmt, t.pix_fmt);
    EXPECT_EQ(ctx.width, 64);
    EXPECT_EQ(ctx.height, 36);
    expect_compress_writes_nothing(ctx);
  }
}

// Golden output bytes: the digest of the whole-image encode of one fixed picture (67 x 45, so
// partial blocks on both edges) for every codec and quality the context accepts, each from 8-bit
// pixels and from their 16-bit twin (which carries the same values) and with and without the
// vector bit where its kernels give the portable bytes. Add the rows of each encoder as it is
// built.
struct Golden {
  DxtEncCodec codec;
  uint8_t quality;
  uint8_t opaque;
  DxtEncPaddingMode padding;
  uint64_t digest;    // from 8-bit pixels
  uint64_t digest16;  // from their 16-bit twin
};
const Golden kGolden[] = {
    {DXTENC_CODEC_DXT1, 1, 0, DXTENC_PAD_REPEAT, 0x56263717fd9b6932ull, 0x56263717fd9b6932ull},
    {DXTENC_CODEC_DXT1, 1, 1, DXTENC_PAD_REPEAT, 0x56263717fd9b6932ull, 0x56263717fd9b6932ull},
    {DXTENC_CODEC_DXT1, 1, 0, DXTENC_PAD_BLACK_OPAQUE, 0xd10f2579d2fc95d5ull, 0xd10f2579d2fc95d5ull},
    {DXTENC_CODEC_DXT1, 1, 0, DXTENC_PAD_BLACK_FULL, 0xd10f2579d2fc95d5ull, 0xd10f2579d2fc95d5ull},
    {DXTENC_CODEC_DXT1, 1, 0, DXTENC_PAD_NO_PARTIAL, 0xa9286fda0cbf008full, 0xa9286fda0cbf008full},
    {DXTENC_CODEC_DXT5, 1, 0, DXTENC_PAD_REPEAT, 0xda9c098d8e42428aull, 0xda9c098d8e42428aull},
    {DXTENC_CODEC_DXT5, 1, 1, DXTENC_PAD_REPEAT, 0x17631fee25baed8aull, 0x17631fee25baed8aull},
    {DXTENC_CODEC_DXT5, 1, 0, DXTENC_PAD_BLACK_OPAQUE, 0x5798154b762fc433ull, 0x5798154b762fc433ull},
    {DXTENC_CODEC_DXT5, 1, 0, static_cast<DxtEncPaddingMode>(4), 0x781dd669d7ba04a8ull, 0x781dd669d7ba04a8ull},  // acts as black full
    // RGTC1 has one encoder for every quality, the ones outside 1 to 3 included.
    {DXTENC_CODEC_RGTC1_LUMA, 0, 0, DXTENC_PAD_REPEAT, 0xa828afdb2b669207ull, 0xa828afdb2b669207ull},
    {DXTENC_CODEC_RGTC1_LUMA, 1, 0, DXTENC_PAD_REPEAT, 0xa828afdb2b669207ull, 0xa828afdb2b669207ull},
    {DXTENC_CODEC_RGTC1_LUMA, 2, 0, DXTENC_PAD_REPEAT, 0xa828afdb2b669207ull, 0xa828afdb2b669207ull},
    {DXTENC_CODEC_RGTC1_LUMA, 3, 0, DXTENC_PAD_REPEAT, 0xa828afdb2b669207ull, 0xa828afdb2b669207ull},
    {DXTENC_CODEC_RGTC1_LUMA, 9, 0, DXTENC_PAD_REPEAT, 0xa828afdb2b669207ull, 0xa828afdb2b669207ull},
    {DXTENC_CODEC_RGTC1_LUMA, 1, 1, DXTENC_PAD_REPEAT, 0xa828afdb2b669207ull, 0xa828afdb2b669207ull},
    {DXTENC_CODEC_RGTC1_LUMA, 1, 0, DXTENC_PAD_BLACK_FULL, 0x8238fc0f8ac5ff92ull, 0x8238fc0f8ac5ff92ull},
    {DXTENC_CODEC_RGTC1_ALPHA, 0, 0, DXTENC_PAD_REPEAT, 0x3758287afffa99ddull, 0x3758287afffa99ddull},
    {DXTENC_CODEC_RGTC1_ALPHA, 1, 0, DXTENC_PAD_REPEAT, 0x3758287afffa99ddull, 0x3758287afffa99ddull},
    {DXTENC_CODEC_RGTC1_ALPHA, 2, 0, DXTENC_PAD_REPEAT, 0x3758287afffa99ddull, 0x3758287afffa99ddull},
    {DXTENC_CODEC_RGTC1_ALPHA, 3, 0, DXTENC_PAD_REPEAT, 0x3758287afffa99ddull, 0x3758287afffa99ddull},
    {DXTENC_CODEC_RGTC1_ALPHA, 9, 0, DXTENC_PAD_REPEAT, 0x3758287afffa99ddull, 0x3758287afffa99ddull},
    {DXTENC_CODEC_RGTC1_ALPHA, 1, 1, DXTENC_PAD_REPEAT, 0xaeeaae9443349cc3ull, 0xaeeaae9443349cc3ull},
    {DXTENC_CODEC_RGTC1_ALPHA, 1, 0, DXTENC_PAD_NO_PARTIAL, 0x322d80df10d05edeull, 0x322d80df10d05edeull},
    {DXTENC_CODEC_DXT1, 2, 0, DXTENC_PAD_REPEAT, 0xc150dd6f8b9659e0ull, 0xc150dd6f8b9659e0ull},
    {DXTENC_CODEC_DXT1, 3, 0, DXTENC_PAD_REPEAT, 0x84157dc72cd04afbull, 0x84157dc72cd04afbull},
    {DXTENC_CODEC_DXT5, 2, 0, DXTENC_PAD_REPEAT, 0xab47d3d41a133486ull, 0xab47d3d41a133486ull},
    {DXTENC_CODEC_DXT5, 3, 0, DXTENC_PAD_REPEAT, 0xc31aa02dff20f1e1ull, 0xc31aa02dff20f1e1ull},
    {DXTENC_CODEC_DXT5, 3, 1, DXTENC_PAD_BLACK_OPAQUE, 0x0e1b9f6cc0cba2d9ull, 0x0e1b9f6cc0cba2d9ull},
    {DXTENC_CODEC_BC7, 1, 0, DXTENC_PAD_REPEAT, 0x80f6152ed0e78405ull, 0x80f6152ed0e78405ull},
    {DXTENC_CODEC_BC7, 2, 0, DXTENC_PAD_REPEAT, 0xb4b4134308cc4b99ull, 0xb4b4134308cc4b99ull},
    {DXTENC_CODEC_BC7, 3, 0, DXTENC_PAD_REPEAT, 0xf44512a3f6dacda3ull, 0xf44512a3f6dacda3ull},
    {DXTENC_CODEC_BC7, 1, 1, DXTENC_PAD_REPEAT, 0x122ee9c470faa819ull, 0x122ee9c470faa819ull},
    {DXTENC_CODEC_BC7, 2, 1, DXTENC_PAD_BLACK_FULL, 0x02a04311fbccc634ull, 0x02a04311fbccc634ull},
    // The YCoCg conversion of 16-bit channels is not exact for these values, so its bytes differ.
    {DXTENC_CODEC_YCOCG_DXT5, 1, 0, DXTENC_PAD_REPEAT, 0xe288ae3a36ade1fbull, 0xba2e6321088f4ab0ull},
    {DXTENC_CODEC_YCOCG_DXT5, 2, 0, DXTENC_PAD_REPEAT, 0xe89d894eed879a57ull, 0x94aa769b0199a76eull},
    {DXTENC_CODEC_YCOCG_DXT5, 3, 0, DXTENC_PAD_REPEAT, 0x715084ccf7ba1421ull, 0x973ecbeca2c1f343ull},
    {DXTENC_CODEC_YCOCG_DXT5_ALPHA, 1, 0, DXTENC_PAD_REPEAT, 0x5f6205d11884ad95ull, 0xec1b6be46a0693c2ull},
    {DXTENC_CODEC_YCOCG_DXT5_ALPHA, 2, 0, DXTENC_PAD_REPEAT, 0x7f85b476bde2de49ull, 0x05139e0691de96a8ull},
    {DXTENC_CODEC_YCOCG_DXT5_ALPHA, 3, 0, DXTENC_PAD_REPEAT, 0x1935fea67c74bbdbull, 0x7a2a660363d3b99dull},
    {DXTENC_CODEC_YCOCG_DXT5_ALPHA, 2, 1, DXTENC_PAD_BLACK_FULL, 0x7e215f816bcd8babull, 0x1ec1c39a34e901acull},
};

// Whether the vector bit keeps the portable bytes of an encoder in this build: the vector
// endpoint estimate of DXT1 and DXT5 rounds its power step otherwise and may pick other
// extremes, and the scaled YCoCg-DXT5 kernels round their ends and errors otherwise (the vector
// whole-image tests count and decode those blocks).
bool vector_keeps_bytes(DxtEncCodec codec) {
  return !kHaveVector || (codec != DXTENC_CODEC_DXT1 && codec != DXTENC_CODEC_DXT5 &&
                          codec != DXTENC_CODEC_YCOCG_DXT5 && codec != DXTENC_CODEC_YCOCG_DXT5_ALPHA);
}

// Sets up a context for the golden picture and encodes it whole; empty when the set-up refuses.
std::vector<uint8_t> encode_golden_picture(DxtEncodeurContext* ctx, const Golden& g,
                                           DxtEnc_PixFmt pix_fmt, uint32_t features) {
  constexpr int w = 67, h = 45;
  static const std::vector<uint8_t> im8 = test_pictures::argb8_integer(w, h);
  static const std::vector<uint8_t> im16 = test_pictures::argb15_twin(im8, w, h, 4 * w, 8 * w);
  const bool wide = pix_fmt == DXTENC_PIXFMT_ARGB15_1_LE;
  ctx->opaque_source = g.opaque;
  testing::internal::CaptureStdout();
  const int32_t r = dxtenc_init_context(ctx, w, h, g.codec, g.quality, 0, pix_fmt, g.padding, 3,
                                        features);
  testing::internal::GetCapturedStdout();
  if (r != 0) return {};
  std::vector<uint8_t> out(get_dxt_buffer_size(w, h, g.codec, g.padding));
  const uint8_t* planes[4] = {wide ? im16.data() : im8.data(), nullptr, nullptr, nullptr};
  const int64_t strides[4] = {wide ? 8 * w : 4 * w, 0, 0, 0};
  dxtenc_compress(ctx, out.data(), planes, strides);
  return out;
}

TEST(ContextInit, GoldenBytesPerCodecAndQuality) {
  for (const Golden& g : kGolden) {
    for (DxtEnc_PixFmt fmt : {DXTENC_PIXFMT_ARGB8, DXTENC_PIXFMT_ARGB15_1_LE}) {
      for (uint32_t features : {0xF8u, 0xF8u | DXTENC_FEATURE_VECTOR}) {
        if ((features & DXTENC_FEATURE_VECTOR) != 0 && !vector_keeps_bytes(g.codec)) continue;
        SCOPED_TRACE(testing::Message() << "codec " << g.codec << " quality " << int(g.quality)
                                        << " opaque " << int(g.opaque) << " padding " << g.padding
                                        << " pix_fmt " << fmt << " features 0x" << std::hex
                                        << features);
        DxtEncodeurContext ctx{};
        const std::vector<uint8_t> bytes = encode_golden_picture(&ctx, g, fmt, features);
        ASSERT_FALSE(bytes.empty()) << "set-up refused";
        EXPECT_EQ(test_pictures::fnv1a(bytes), fmt == DXTENC_PIXFMT_ARGB8 ? g.digest : g.digest16)
            << std::hex << "0x" << test_pictures::fnv1a(bytes);
        EXPECT_EQ(ctx.opaque_source, g.opaque);  // read and kept, never cleared
      }
    }
  }
}

// A context set up again for other settings encodes as one set up for those settings alone.
TEST(ContextInit, SecondInitEncodesAsAFreshOne) {
  const Golden dxt5_opaque = {DXTENC_CODEC_DXT5, 1, 1, DXTENC_PAD_BLACK_FULL, 0, 0};
  const Golden dxt1 = {DXTENC_CODEC_DXT1, 1, 0, DXTENC_PAD_REPEAT, 0, 0};
  DxtEncodeurContext reused{}, fresh{};
  ASSERT_FALSE(encode_golden_picture(&reused, dxt5_opaque, DXTENC_PIXFMT_ARGB15_1_LE, 0xF8).empty());
  const std::vector<uint8_t> again = encode_golden_picture(&reused, dxt1, DXTENC_PIXFMT_ARGB8, 0xF8);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again, encode_golden_picture(&fresh, dxt1, DXTENC_PIXFMT_ARGB8, 0xF8));
}

// The vector bit writes no slot that the portable set-up leaves alone: the two tables differ
// only in the slots of the vector families, and a set-up without the bit writes the portable
// kernels over an earlier vector one.
TEST(ContextInit, VectorBitTouchesOnlyItsFamilies) {
  const size_t kSlots = sizeof(DxtEncDsp) / sizeof(void*);
  // Gathers, alpha fit and range fit; the cluster fit's colour set, axes and projections.
  std::vector<int> family_slots = {1, 2, 3, 4, 26, 27, 28, 29, 30, 31};
  for (int slot = 34; slot <= 63; ++slot) family_slots.push_back(slot);
  // The cluster fit's range sums and the lists that exist (init_dsp_ck4_neonr).
  const std::vector<int> no_list = {94, 95, 96, 108, 109, 110, 138, 139, 140, 143, 146, 147, 148, 150};
  for (int slot = 79; slot <= 168; ++slot)
    if (std::find(no_list.begin(), no_list.end(), slot) == no_list.end()) family_slots.push_back(slot);
  for (uint32_t fmt : {0u, 5u}) {
    // Fast for every codec with vector kernels, and Normal and Slow of DXT1 and DXT5.
    const std::pair<uint32_t, uint8_t> settings[] = {{0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2},
                                                     {1, 3}, {2, 1}, {3, 1}};
    for (const auto& [codec, q] : settings) {
      for (uint8_t opaque : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "pix_fmt " << fmt << " codec " << codec << " quality "
                                        << int(q) << " opaque " << int(opaque));
        DxtEncodeurContext plain{}, vec{};
        plain.opaque_source = vec.opaque_source = opaque;
        ASSERT_EQ(init(&plain, codec, q, fmt, 0, 1, 0xF8).result, 0);
        ASSERT_EQ(init(&vec, codec, q, fmt, 0, 1, 0x4F8).result, 0);
        void* a[sizeof(DxtEncDsp) / sizeof(void*)];
        void* b[sizeof(DxtEncDsp) / sizeof(void*)];
        std::memcpy(a, &plain.dsp, sizeof a);
        std::memcpy(b, &vec.dsp, sizeof b);
        int differing = 0;
        for (size_t slot = 0; slot < kSlots; ++slot) {
          if (a[slot] == b[slot]) continue;
          ++differing;
          EXPECT_NE(std::find(std::begin(family_slots), std::end(family_slots), int(slot)),
                    std::end(family_slots))
              << "slot " << slot;
          EXPECT_NE(a[slot], nullptr) << "slot " << slot << " set only under the vector bit";
        }
        if (!kHaveVector) {
          EXPECT_EQ(differing, 0);
        }
        if (opaque == 1) {
          EXPECT_EQ(vec.dsp.gather_alpha, plain.dsp.gather_alpha);
        }
        EXPECT_EQ(vec.block_encoder, plain.block_encoder);
        // Set up again without the bit: back to the portable kernels.
        ASSERT_EQ(init(&vec, codec, q, fmt, 0, 1, 0xF8).result, 0);
        EXPECT_EQ(std::memcmp(&vec.dsp, &plain.dsp, sizeof plain.dsp), 0);
      }
    }
    // BC7 has no vector kernels: the bit leaves its table as it is at every level.
    for (uint8_t q = 1; q <= 3; ++q)
      for (uint8_t opaque : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "BC7 pix_fmt " << fmt << " quality " << int(q) << " opaque " << int(opaque));
        DxtEncodeurContext plain{}, vec{};
        plain.opaque_source = vec.opaque_source = opaque;
        ASSERT_EQ(init(&plain, 6, q, fmt, 0, 1, 0xF8).result, 0);
        ASSERT_EQ(init(&vec, 6, q, fmt, 0, 1, 0x4F8).result, 0);
        EXPECT_EQ(std::memcmp(&vec.dsp, &plain.dsp, sizeof plain.dsp), 0);
        EXPECT_EQ(vec.block_encoder, plain.block_encoder);
      }
  }
}

// The 174 slots as words, to compare whole ranges of the table.
std::vector<uintptr_t> slot_words(const DxtEncDsp& dsp) {
  std::vector<uintptr_t> w(sizeof(DxtEncDsp) / sizeof(uintptr_t));
  std::memcpy(w.data(), &dsp, sizeof dsp);
  return w;
}
TEST(ContextInit, SliceCountFromThreads) {
  DxtEncodeurContext ctx{};
  ASSERT_EQ(init(&ctx, 0, 1, 0, 0, 8).result, 0);
  EXPECT_EQ(ctx.slice_count, 2);  // 36 rows: at most ceil(36 / 32) slices
  ASSERT_EQ(init(&ctx, 0, 1, 0, 0, 0).result, 0);
  EXPECT_EQ(ctx.slice_count, resolve_thread_count(0) >= 2 ? 2 : 1);
}

// Slow then Fast: the colour-set and search slots stay, Fast's own slots and encoder are set.
TEST(ContextInit, FastAfterSlowKeepsTheColourSetSlots) {
  DxtEncodeurContext ctx{};
  ASSERT_EQ(init(&ctx, 0, 3, 0).result, 0);
  const auto slow = slot_words(ctx.dsp);
  ASSERT_EQ(init(&ctx, 0, 1, 0).result, 0);
  const auto fast = slot_words(ctx.dsp);
  EXPECT_EQ(std::vector<uintptr_t>(fast.begin() + 31, fast.begin() + 169),
            std::vector<uintptr_t>(slow.begin() + 31, slow.begin() + 169));
  EXPECT_EQ(ctx.block_encoder, compress_dxt1_low);
  EXPECT_EQ(ctx.dsp.gather_planar_rgb_solid, to_p_rgb_argb8);
  EXPECT_EQ(ctx.dsp.match_colours, mc_dxt1);
  EXPECT_EQ(ctx.dsp.estimate_endpoints, oc_dxt1);
  EXPECT_EQ(ctx.dsp.refine_endpoints, rc_dxt1);
}

TEST(PrintCpuInfo, Lines) {
  const std::string simd = "Supported SIMD Features :\nAVX  : NO\nAVX2 : NO\nFMA3 : NO\n";
  testing::internal::CaptureStdout();
  print_cpu_info(20);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Threads Use : 1\n" + simd);
  uint32_t t = resolve_thread_count(0);
  uint32_t want = t < 2 ? 1 : (t < 34 ? t : 34);
  testing::internal::CaptureStdout();
  print_cpu_info(1080);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Threads Use : " + std::to_string(want) + "\n" + simd);
}

TEST(FreeContext, LeavesItUsable) {
  DxtEncodeurContext ctx{};
  ASSERT_EQ(init(&ctx, 3, 1, 0).result, 0);
  dxtenc_free_context(&ctx);
  EXPECT_EQ(ctx.block_encoder, compress_alpha_squish);
}

}  // namespace
