// Context set-up: refusals and their lines, the slots and encoders each codec installs, the
// opaque flag, and that a refused context can never compress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "dxtenc/block_encoders.h"
#include "dxtenc/dxtenc.h"
#include "dxtenc/gather.h"
#include "dxtenc/padding.h"
#include "dxtenc/slices.h"
#include "dxtenc/ycocg.h"
#ifdef DXTENC_HAVE_NEON
#include "dxtenc/neon/alpha_neon.h"
#include "dxtenc/neon/colour_gather_neon.h"
#include "dxtenc/neon/range_fit_neon.h"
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
      // Encoders that this library does not carry yet.
      {0, 2, 0, ""}, {0, 3, 5, ""}, {1, 2, 0, ""}, {1, 3, 0, ""},
      {6, 1, 0, ""}, {6, 3, 5, ""},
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

// Kernels as the feature word picks them: the vector bit installs the vector twins only in
// builds that carry them, and installs nothing elsewhere.
struct Expected {
  bool vector;
  template <typename Fn>
  Fn operator()(Fn portable, Fn vector_twin) const {
    return vector ? vector_twin : portable;
  }
};

#ifdef DXTENC_HAVE_NEON
constexpr bool kHaveVector = true;
#define DXTENC_VECTOR_OR(name) name
#else
constexpr bool kHaveVector = false;
#define DXTENC_VECTOR_OR(name) nullptr
#endif

TEST(ContextInit, SlotsAndEncodersByCodec) {
  for (uint32_t fmt : {0u, 5u}) {
    const bool b8 = fmt == 0;
    for (uint32_t features : {0xF8u, 0x400u, 0xFFFFFFFFu & ~0x400u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << "pix_fmt " << fmt << " features " << features);
      const Expected want{kHaveVector && (features & 0x400u) != 0};
      using AlphaFn = DxtEncAlphaGatherFn;
      using LumaFn = DxtEncLumaGatherFn;
      using GatherFn = DxtEncPlanarRgbGatherFn;
      const AlphaFn alpha_twin = b8 ? AlphaFn{DXTENC_VECTOR_OR(to_a_argb8_neonr)}
                                    : AlphaFn{DXTENC_VECTOR_OR(to_a_argb15_1_le_neonr)};
      const LumaFn luma_twin = b8 ? LumaFn{DXTENC_VECTOR_OR(to_a_from_l_argb8_neonr)}
                                  : LumaFn{DXTENC_VECTOR_OR(to_a_from_l_argb15_1_le_neonr)};
      const GatherFn solid_twin = b8 ? GatherFn{DXTENC_VECTOR_OR(to_p_rgb_argb8_neonr)}
                                     : GatherFn{DXTENC_VECTOR_OR(to_p_rgb_argb15_1_le_neonr)};
      const DxtEncMinMax5Fn min_max_twin = DXTENC_VECTOR_OR(get_min_max_5_neonr);
      const DxtEncFitCodesFn fit_twin = DXTENC_VECTOR_OR(fit_codes_full_block_neonr);

      DxtEncodeurContext ctx{};
      ASSERT_EQ(init(&ctx, 0, 1, fmt, 0, 1, features).result, 0);
      EXPECT_EQ(ctx.block_encoder, compress_dxt1_low);
      EXPECT_EQ(ctx.second_encoder, nullptr);
      EXPECT_EQ(ctx.dsp.gather_planar_rgb_solid,
                want(b8 ? to_p_rgb_argb8 : to_p_rgb_argb15_1_le, solid_twin));
      EXPECT_EQ(ctx.dsp.match_colours, want(mc_dxt1, DxtEncMatchColoursFn{DXTENC_VECTOR_OR(mc_neonr)}));
      EXPECT_EQ(ctx.dsp.estimate_endpoints,
                want(oc_dxt1, DxtEncEstimateEndpointsFn{DXTENC_VECTOR_OR(oc_neonr)}));
      EXPECT_EQ(ctx.dsp.refine_endpoints,
                want(rc_dxt1, DxtEncRefineEndpointsFn{DXTENC_VECTOR_OR(rc_neonr)}));
      EXPECT_EQ(ctx.dsp.gather_alpha, nullptr);
      EXPECT_EQ(ctx.dsp.alpha_min_max_5, nullptr);

      ctx = {};
      ASSERT_EQ(init(&ctx, 1, 1, fmt, 0, 1, features).result, 0);
      EXPECT_EQ(ctx.block_encoder, compress_dxt5_low);
      EXPECT_EQ(ctx.dsp.gather_alpha, want(b8 ? to_alpha_argb8 : to_alpha_argb15_1_le, alpha_twin));
      EXPECT_EQ(ctx.dsp.alpha_min_max_5, want(get_min_max_5_c, min_max_twin));
      EXPECT_EQ(ctx.dsp.fit_alpha_codes, want(fit_codes_full_block_c, fit_twin));
      EXPECT_EQ(ctx.dsp.gather_planar_rgb_solid,
                want(b8 ? to_p_rgb_argb8 : to_p_rgb_argb15_1_le, solid_twin));
      EXPECT_EQ(ctx.dsp.estimate_endpoints,
                want(oc_dxt1, DxtEncEstimateEndpointsFn{DXTENC_VECTOR_OR(oc_neonr)}));
      EXPECT_EQ(ctx.dsp.gather_planar_rgb_range, nullptr);

      for (uint8_t q : {0, 1, 2, 3, 9}) {
        ctx = {};
        ASSERT_EQ(init(&ctx, 2, q, fmt, 0, 1, features).result, 0);
        EXPECT_EQ(ctx.block_encoder, compress_rgtc1_luma_squish);
        EXPECT_EQ(ctx.dsp.gather_luma,
                  want(b8 ? to_alpha_argb8_luma : to_alpha_argb15_1_le_luma, luma_twin));
        EXPECT_EQ(ctx.dsp.alpha_min_max_5, want(get_min_max_5_c, min_max_twin));
        EXPECT_EQ(ctx.dsp.fit_alpha_codes, want(fit_codes_full_block_c, fit_twin));
        EXPECT_EQ(ctx.dsp.gather_alpha, nullptr);
        EXPECT_EQ(ctx.dsp.estimate_endpoints, nullptr);
        ctx = {};
        ASSERT_EQ(init(&ctx, 3, q, fmt, 0, 1, features).result, 0);
        EXPECT_EQ(ctx.block_encoder, compress_alpha_squish);
        EXPECT_EQ(ctx.dsp.gather_alpha, want(b8 ? to_alpha_argb8 : to_alpha_argb15_1_le, alpha_twin));
        EXPECT_EQ(ctx.dsp.fit_alpha_codes, want(fit_codes_full_block_c, fit_twin));
        EXPECT_EQ(ctx.dsp.gather_luma, nullptr);
        EXPECT_EQ(ctx.quality, q);
      }
    }
  }
}

// Codecs 4 and 5 install slot 5 by pixel format and the Y and Co/Cg kernels of the quality;
// codec 5 adds the alpha plane's encoder and kernels.
TEST(ContextInit, YcocgSlotsByQuality) {
  using Unif = DxtEncCocgUnifPassFn;
  using Step = DxtEncCocgStepFn;
  const struct {
    uint8_t quality;
    DxtEncBlockEncoder encoder;
    Unif unif[3];
    Step step1[3], step2[3];
  } table[] = {
      {1, compress_packed_dxt5_ycocg, {}, {}, {}},
      {2, compress_packed_dxt5_ycocg_norm,
       {reconst_and_mse_co_cg_unif_normal_scale_1_loop_c_optim,
        reconst_and_mse_co_cg_unif_normal_scale_2_c_loop, reconst_and_mse_co_cg_unif_normal_scale_4_c_loop},
       {normal_cocg_it1_scale_1_c, normal_cocg_it1_scale_2_c, normal_cocg_it1_scale_4_c},
       {normal_cocg_it2_scale_1_c, normal_cocg_it2_scale_2_c, normal_cocg_it2_scale_4_c}},
      {3, compress_packed_dxt5_ycocg_slow,
       {reconst_and_mse_co_cg_unif_slow_scale_1_loop_c_optim,
        reconst_and_mse_co_cg_unif_slow_scale_2_c_loop, reconst_and_mse_co_cg_unif_slow_scale_4_c_loop},
       {slow_cocg_it1_scale_1_c, slow_cocg_it1_scale_2_c, slow_cocg_it1_scale_4_c},
       {slow_cocg_it2_scale_1_c, slow_cocg_it2_scale_2_c, slow_cocg_it2_scale_4_c}},
  };
  const DxtEncCocgStartFn start[3] = {calc_base_min_co_cg_offset_scale_1_c, calc_base_min_co_cg_offset_scale_2_c,
                                      calc_base_min_co_cg_offset_scale_4_c};
  const DxtEncCocgStartFn unif_start[3] = {calc_unif_base_min_co_cg_offset_scale_1_c,
                                           calc_unif_base_min_co_cg_offset_scale_2_c,
                                           calc_unif_base_min_co_cg_offset_scale_4_c};
  for (uint32_t codec : {4u, 5u}) {
    for (uint32_t fmt : {0u, 5u}) {
      for (const auto& t : table) {
        SCOPED_TRACE(testing::Message() << "codec " << codec << " pix_fmt " << fmt << " quality " << int(t.quality));
        DxtEncodeurContext ctx{};
        Init r = init(&ctx, codec, t.quality, fmt);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ctx.block_encoder, t.encoder);
        EXPECT_EQ(ctx.dsp.ycocg_from_packed, fmt == 0 ? argb8_to_ycocg_4x4_c : argb15_1_le_to_ycocg_4x4_c);
        EXPECT_EQ(ctx.dsp.ycocg_from_planar, nullptr);  // no set-up fills slot 6
        if (t.quality == 1) {
          EXPECT_EQ(ctx.dsp.ycocg_comp_y, comp_y_c);
          EXPECT_EQ(ctx.dsp.ycocg_comp_cocg, comp_cocg_c);
          EXPECT_EQ(ctx.dsp.ycocg_comp_cocg_unif, comp_cocg_unif_c);
          EXPECT_EQ(ctx.dsp.cocg_start[0], nullptr);
          EXPECT_EQ(ctx.dsp.cocg_search_step1[0], nullptr);
        } else {
          EXPECT_EQ(ctx.dsp.ycocg_comp_y, comp_y_hp_c);
          EXPECT_EQ(ctx.dsp.ycocg_comp_cocg, nullptr);
          EXPECT_EQ(ctx.dsp.ycocg_comp_cocg_unif, nullptr);
          EXPECT_EQ(ctx.dsp.cocg_emit_indices, emit_indices_co_cg_from_dist_c);
          for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(ctx.dsp.cocg_start[s], start[s]);
            EXPECT_EQ(ctx.dsp.cocg_unif_start[s], unif_start[s]);
            EXPECT_EQ(ctx.dsp.cocg_unif_pass[s], t.unif[s]);
            EXPECT_EQ(ctx.dsp.cocg_search_step1[s], t.step1[s]);
            EXPECT_EQ(ctx.dsp.cocg_search_step2[s], t.step2[s]);
          }
        }
        EXPECT_EQ(ctx.dsp.gather_planar_rgb_solid, nullptr);
        if (codec == 5) {
          EXPECT_EQ(ctx.second_encoder, compress_alpha_squish);
          EXPECT_EQ(ctx.dsp.gather_alpha, fmt == 0 ? to_alpha_argb8 : to_alpha_argb15_1_le);
          EXPECT_EQ(ctx.dsp.alpha_min_max_5, get_min_max_5_c);
          EXPECT_EQ(ctx.dsp.fit_alpha_codes, fit_codes_full_block_c);
        } else {
          EXPECT_EQ(ctx.second_encoder, nullptr);
          EXPECT_EQ(ctx.dsp.gather_alpha, nullptr);
        }
      }
    }
  }
}

// The vector bit writes no slot that the portable set-up leaves alone: the two tables differ
// only in the slots of the vector families, and a set-up without the bit writes the portable
// kernels over an earlier vector one.
TEST(ContextInit, VectorBitTouchesOnlyItsFamilies) {
  const size_t kSlots = sizeof(DxtEncDsp) / sizeof(void*);
  const int family_slots[] = {1, 2, 3, 4, 26, 27, 28, 29, 30};
  for (uint32_t fmt : {0u, 5u}) {
    for (uint32_t codec : {0u, 1u, 2u, 3u}) {
      for (uint8_t opaque : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "pix_fmt " << fmt << " codec " << codec << " opaque " << int(opaque));
        DxtEncodeurContext plain{}, vec{};
        plain.opaque_source = vec.opaque_source = opaque;
        ASSERT_EQ(init(&plain, codec, 1, fmt, 0, 1, 0xF8).result, 0);
        ASSERT_EQ(init(&vec, codec, 1, fmt, 0, 1, 0x4F8).result, 0);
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
        ASSERT_EQ(init(&vec, codec, 1, fmt, 0, 1, 0xF8).result, 0);
        EXPECT_EQ(std::memcmp(&vec.dsp, &plain.dsp, sizeof plain.dsp), 0);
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
  for (uint32_t codec : {1u, 3u, 5u}) {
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
