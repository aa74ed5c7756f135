// Context set-up: refusals and their lines, the slots and encoders each codec installs, the
// opaque flag, and that a refused context can never compress.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxtenc/block_encoders.h"
#include "dxtenc/dxtenc.h"
#include "dxtenc/gather.h"
#include "dxtenc/padding.h"
#include "dxtenc/slices.h"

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
      // Encoders that this library does not carry yet.
      {0, 2, 0, ""}, {0, 3, 5, ""}, {1, 2, 0, ""}, {1, 3, 0, ""},
      {4, 1, 0, ""}, {5, 2, 5, ""}, {6, 1, 0, ""}, {6, 3, 5, ""},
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

TEST(ContextInit, SlotsAndEncodersByCodec) {
  for (uint32_t fmt : {0u, 5u}) {
    const bool b8 = fmt == 0;
    for (uint32_t features : {0xF8u, 0x400u}) {
      SCOPED_TRACE(testing::Message() << "pix_fmt " << fmt << " features " << features);
      DxtEncodeurContext ctx{};
      ASSERT_EQ(init(&ctx, 0, 1, fmt, 0, 1, features).result, 0);
      EXPECT_EQ(ctx.block_encoder, compress_dxt1_low);
      EXPECT_EQ(ctx.second_encoder, nullptr);
      EXPECT_EQ(ctx.dsp.gather_planar_rgb_solid, b8 ? to_p_rgb_argb8 : to_p_rgb_argb15_1_le);
      EXPECT_EQ(ctx.dsp.match_colours, mc_dxt1);
      EXPECT_EQ(ctx.dsp.estimate_endpoints, oc_dxt1);
      EXPECT_EQ(ctx.dsp.refine_endpoints, rc_dxt1);
      EXPECT_EQ(ctx.dsp.gather_alpha, nullptr);

      ctx = {};
      ASSERT_EQ(init(&ctx, 1, 1, fmt, 0, 1, features).result, 0);
      EXPECT_EQ(ctx.block_encoder, compress_dxt5_low);
      EXPECT_EQ(ctx.dsp.gather_alpha, b8 ? to_alpha_argb8 : to_alpha_argb15_1_le);
      EXPECT_EQ(ctx.dsp.alpha_min_max_5, get_min_max_5_c);
      EXPECT_EQ(ctx.dsp.fit_alpha_codes, fit_codes_full_block_c);
      EXPECT_EQ(ctx.dsp.gather_planar_rgb_solid, b8 ? to_p_rgb_argb8 : to_p_rgb_argb15_1_le);

      for (uint8_t q : {0, 1, 2, 3, 9}) {
        ctx = {};
        ASSERT_EQ(init(&ctx, 2, q, fmt, 0, 1, features).result, 0);
        EXPECT_EQ(ctx.block_encoder, compress_rgtc1_luma_squish);
        EXPECT_EQ(ctx.dsp.gather_luma, b8 ? to_alpha_argb8_luma : to_alpha_argb15_1_le_luma);
        EXPECT_EQ(ctx.dsp.alpha_min_max_5, get_min_max_5_c);
        EXPECT_EQ(ctx.dsp.gather_alpha, nullptr);
        ctx = {};
        ASSERT_EQ(init(&ctx, 3, q, fmt, 0, 1, features).result, 0);
        EXPECT_EQ(ctx.block_encoder, compress_alpha_squish);
        EXPECT_EQ(ctx.dsp.gather_alpha, b8 ? to_alpha_argb8 : to_alpha_argb15_1_le);
        EXPECT_EQ(ctx.dsp.fit_alpha_codes, fit_codes_full_block_c);
        EXPECT_EQ(ctx.quality, q);
      }
    }
  }
}

TEST(ContextInit, PaddingSlotByMode) {
  for (uint32_t fmt : {0u, 5u}) {
    for (uint32_t padding : {0u, 1u, 2u, 3u, 4u, 77u}) {
      DxtEncodeurContext ctx{};
      ASSERT_EQ(init(&ctx, 0, 1, fmt, padding).result, 0);
      EXPECT_EQ(ctx.padding, padding);
      EXPECT_EQ(ctx.dsp.pad_partial_block,
                select_padding_kernel(static_cast<DxtEnc_PixFmt>(fmt),
                                      static_cast<DxtEncPaddingMode>(padding)));
    }
  }
}

// The caller's opaque flag is read, never cleared, and turns every alpha into 255.
TEST(ContextInit, OpaqueSourceIsKeptAndUsed) {
  for (uint32_t codec : {1u, 3u}) {
    DxtEncodeurContext ctx{};
    ctx.opaque_source = 1;
    ASSERT_EQ(init(&ctx, codec, 1, 0).result, 0);
    EXPECT_EQ(ctx.opaque_source, 1);
    EXPECT_EQ(ctx.dsp.gather_alpha, to_alpha_from_opaque);
    ASSERT_EQ(init(&ctx, codec, 1, 5).result, 0);
    EXPECT_EQ(ctx.opaque_source, 1);
    EXPECT_EQ(ctx.dsp.gather_alpha, to_alpha_from_opaque);
  }
}

TEST(ContextInit, SliceCountFromThreads) {
  DxtEncodeurContext ctx{};
  ASSERT_EQ(init(&ctx, 0, 1, 0, 0, 8).result, 0);
  EXPECT_EQ(ctx.slice_count, 2);  // 36 rows: at most ceil(36 / 32) slices
  ASSERT_EQ(init(&ctx, 0, 1, 0, 0, 0).result, 0);
  EXPECT_EQ(ctx.slice_count, resolve_thread_count(0) >= 2 ? 2 : 1);
}

TEST(ContextInit, SecondInitReplacesWhatItSets) {
  DxtEncodeurContext ctx{};
  ASSERT_EQ(init(&ctx, 1, 1, 5).result, 0);
  ASSERT_EQ(init(&ctx, 0, 1, 0).result, 0);
  EXPECT_EQ(ctx.block_encoder, compress_dxt1_low);
  EXPECT_EQ(ctx.dsp.gather_planar_rgb_solid, to_p_rgb_argb8);
  EXPECT_EQ(ctx.dsp.gather_alpha, to_alpha_argb15_1_le);  // not set by codec 0: kept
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
