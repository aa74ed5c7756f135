// Context set-up: stores the settings, plans the slices and fills the kernel table and the
// block encoders for the codec, quality and pixel format. A refused set-up leaves both block
// encoders null, which dxtenc_compress takes as "not usable".
#include <cstdio>

#include "dxtenc/bc7_block.h"
#include "dxtenc/block_encoders.h"
#include "dxtenc/dxtenc.h"
#include "dxtenc/gather.h"
#include "dxtenc/padding.h"
#include "dxtenc/slices.h"
#include "platform/bc7/bc7enc.h"

namespace {

bool is_argb8(const DxtEncodeurContext* ctx) { return ctx->pix_fmt == DXTENC_PIXFMT_ARGB8; }

// Codecs 0 and 1 at quality 1: planar gather with the solid flag and the range fit.
void install_range_fit(DxtEncodeurContext* ctx) {
  ctx->dsp.gather_planar_rgb_solid = is_argb8(ctx) ? to_p_rgb_argb8 : to_p_rgb_argb15_1_le;
  ctx->dsp.match_colours = mc_dxt1;
  ctx->dsp.estimate_endpoints = oc_dxt1;
  ctx->dsp.refine_endpoints = rc_dxt1;
}

int32_t refuse_unbuilt(const DxtEncodeurContext* ctx) {
  std::printf("DxtEnc codec %d at quality %d is not available\n", static_cast<int>(ctx->codec),
              static_cast<int>(ctx->quality));
  return 1;
}

}  // namespace

int32_t dxtenc_init_context(DxtEncodeurContext* ctx, uint16_t width, uint16_t height,
                            DxtEncCodec codec, uint8_t quality, uint8_t reserved,
                            DxtEnc_PixFmt pix_fmt, DxtEncPaddingMode padding, uint32_t threads,
                            uint32_t feature_flags) {
  (void)feature_flags;  // bit 0x400 would select vector kernels; none are installed here
  ctx->quality = quality;
  ctx->reserved = reserved;
  ctx->codec = codec;
  ctx->pix_fmt = pix_fmt;
  ctx->width = width;
  ctx->height = height;
  ctx->padding = padding;
  ctx->block_encoder = nullptr;
  ctx->second_encoder = nullptr;

  plan_slices(ctx, threads);

  DxtEncPadFn pad = select_padding_kernel(pix_fmt, padding);
  if (pad == nullptr) {
    std::printf("Pad invalid pix fmt : %d\n", static_cast<int>(pix_fmt));
    return 1;
  }
  ctx->dsp.pad_partial_block = pad;

  if (codec > DXTENC_CODEC_BC7) {
    std::printf("DxtEnc unknown codec : %d\n", static_cast<int>(codec));
    return 1;
  }

  DxtEncBlockEncoder block = nullptr;
  DxtEncBlockEncoder second = nullptr;
  const bool opaque = ctx->opaque_source == 1;

  switch (codec) {
    case DXTENC_CODEC_YCOCG_DXT5:
    case DXTENC_CODEC_YCOCG_DXT5_ALPHA:
      if (quality < 1 || quality > 3) {
        std::printf("DxtEnc DXT5 ycocg unknown quality : %d\n", static_cast<int>(quality));
        return 1;
      }
      return refuse_unbuilt(ctx);
    case DXTENC_CODEC_DXT1:
    case DXTENC_CODEC_DXT5:
      if (quality < 1 || quality > 3) {
        std::printf(codec == DXTENC_CODEC_DXT1 ? "DxtEnc DXT1 Qualite inconnu : %d\n"
                                               : "DxtEnc DXT5 Qualite inconnu : %d\n",
                    static_cast<int>(quality));
        return 1;
      }
      if (quality != 1) return refuse_unbuilt(ctx);
      install_range_fit(ctx);
      block = codec == DXTENC_CODEC_DXT1 ? compress_dxt1_low : compress_dxt5_low;
      break;
    default:
      break;
  }

  if (codec == DXTENC_CODEC_DXT5 || codec == DXTENC_CODEC_RGTC1_ALPHA ||
      codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA) {
    ctx->dsp.gather_alpha = opaque ? to_alpha_from_opaque
                                   : (is_argb8(ctx) ? to_alpha_argb8 : to_alpha_argb15_1_le);
    if (codec == DXTENC_CODEC_RGTC1_ALPHA) block = compress_alpha_squish;
    if (codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA) second = compress_alpha_squish;
  }
  if (codec == DXTENC_CODEC_RGTC1_LUMA) {
    block = compress_rgtc1_luma_squish;
    ctx->dsp.gather_luma = is_argb8(ctx) ? to_alpha_argb8_luma : to_alpha_argb15_1_le_luma;
  }
  if (codec != DXTENC_CODEC_DXT1 && codec != DXTENC_CODEC_YCOCG_DXT5 &&
      codec != DXTENC_CODEC_BC7) {
    ctx->dsp.alpha_min_max_5 = get_min_max_5_c;
    ctx->dsp.fit_alpha_codes = fit_codes_full_block_c;
  }
  if (codec == DXTENC_CODEC_BC7) {
    if (is_argb8(ctx)) {
      ctx->dsp.gather_rgba = opaque ? to_rgba_argb8_opaque : to_rgba_argb8;
    } else {
      ctx->dsp.gather_rgba = opaque ? to_rgba_argb15_1_le_opaque : to_rgba_argb15_1_le;
    }
    if (quality < 1 || quality > 3) {
      std::printf("BC7 invalid quality : %d\n", static_cast<int>(quality));
      return 1;
    }
    block = quality == 1 ? compress_bc7_low : quality == 2 ? compress_bc7_medium : compress_bc7_high;
    bc7enc_compress_block_init();
  }

  ctx->block_encoder = block;
  ctx->second_encoder = second;
  return 0;
}

void dxtenc_free_context(DxtEncodeurContext*) {}

void print_cpu_info(uint32_t height) {
  uint32_t t = resolve_thread_count(0);
  uint32_t slices = 1;
  if (t >= 2) {
    uint64_t c = (static_cast<uint64_t>(height) + 31) / 32;
    slices = static_cast<uint16_t>(c < t ? c : t);
  }
  std::printf("Threads Use : %d\n", static_cast<int>(slices));
  std::printf("Supported SIMD Features :\n");
  std::printf("AVX  : NO\n");
  std::printf("AVX2 : NO\n");
  std::printf("FMA3 : NO\n");
}
