// Context set-up: stores the settings, plans the slices, validates them, installs the portable
// kernels and block encoders for the codec, quality and pixel format, then lets each vector
// family override its own slots. A refused set-up leaves both block encoders null, which
// dxtenc_compress takes as "not usable".
#include <cstdio>

#include "dxtenc/bc7_block.h"
#include "dxtenc/block_encoders.h"
#include "dxtenc/cluster_search.h"
#include "dxtenc/colour_set.h"
#include "dxtenc/dxtenc.h"
#include "dxtenc/gather.h"
#include "dxtenc/padding.h"
#include "dxtenc/principal_axis.h"
#include "dxtenc/slices.h"
#include "dxtenc/ycocg.h"
#include "platform/bc7/bc7enc.h"
#ifdef DXTENC_HAVE_NEON
#include "dxtenc/neon/overlays_neon.h"
#endif

namespace {

// Callers treat every other format as 16-bit little-endian channels, so a further format accepted
// by select_padding_kernel would silently get the argb15_1_le kernels.
bool is_argb8(const DxtEncodeurContext* ctx) { return ctx->pix_fmt == DXTENC_PIXFMT_ARGB8; }
// The range matters beyond the message: install_block_encoders indexes three-entry arrays with
// quality - 1.
bool valid_quality(uint8_t quality) { return quality >= 1 && quality <= 3; }

// Refusals in the order they are reported: the pixel format first, then the codec and the
// qualities it accepts.
bool accept_settings(const DxtEncodeurContext* ctx) {
  // A null kernel doubles as the format test. install_portable repeats the lookup with the same
  // two fields, so it runs only for a pair that passed here.
  if (select_padding_kernel(ctx->pix_fmt, ctx->padding) == nullptr) {
    std::printf("Pad invalid pix fmt : %d\n", static_cast<int>(ctx->pix_fmt));
    return false;
  }
  switch (ctx->codec) {
    case DXTENC_CODEC_YCOCG_DXT5:
    case DXTENC_CODEC_YCOCG_DXT5_ALPHA:
      if (!valid_quality(ctx->quality)) {
        std::printf("DxtEnc DXT5 ycocg unknown quality : %d\n", static_cast<int>(ctx->quality));
        return false;
      }
      return true;
    case DXTENC_CODEC_DXT1:
    case DXTENC_CODEC_DXT5:
      if (!valid_quality(ctx->quality)) {
        std::printf(ctx->codec == DXTENC_CODEC_DXT1 ? "DxtEnc DXT1 Qualite inconnu : %d\n"
                                                    : "DxtEnc DXT5 Qualite inconnu : %d\n",
                    static_cast<int>(ctx->quality));
        return false;
      }
      return true;
    // Quality is not checked for these two, so 0 or 9 is accepted. That holds as long as nothing
    // on their path uses quality as an index.
    case DXTENC_CODEC_RGTC1_LUMA:
    case DXTENC_CODEC_RGTC1_ALPHA:
      return true;  // one encoder serves every quality
    case DXTENC_CODEC_BC7:
      if (!valid_quality(ctx->quality)) {
        std::printf("BC7 invalid quality : %d\n", static_cast<int>(ctx->quality));
        return false;
      }
      return true;
  }
  // Reached by any codec value without a case above, so a new codec is refused until it gets one.
  std::printf("DxtEnc unknown codec : %d\n", static_cast<int>(ctx->codec));
  return false;
}

// The range fit of quality 1 and of quality 2's low-contrast blocks (slots 28 to 30).
void install_range_fit(DxtEncDsp* dsp) {
  dsp->match_colours = mc_dxt1;
  dsp->estimate_endpoints = oc_dxt1;
  dsp->refine_endpoints = rc_dxt1;
}

// The colour-set path of qualities 2 and 3: slots 31 to 78, then the search slots 79 to 168.
void install_colour_set_path(DxtEncodeurContext* ctx, bool argb8) {
  DxtEncDsp* dsp = &ctx->dsp;
  dsp->colour_set_init = argb8 ? cs_init_argb8 : cs_init_argb15_1_le;
  dsp->write_colour_block = write_colour_block_c;
  // Takes endpoints already in 5, 6 and 5 bit integers, while the writer above takes floats in [0,
  // 1] and quantises them itself.
  dsp->write_colour_block_quantised = write_colour_block_sf_c;
  install_principal_axis_kernels(dsp);
  init_dsp_ck2_c(ctx);
}

// Quality 1 gets the range fit alone, quality 3 the colour-set path alone, and quality 2 both,
// because it chooses between them per block.
void install_colour(DxtEncodeurContext* ctx) {
  DxtEncDsp* dsp = &ctx->dsp;
  const bool argb8 = is_argb8(ctx);
  if (ctx->quality == 1) {
    dsp->gather_planar_rgb_solid = argb8 ? to_p_rgb_argb8 : to_p_rgb_argb15_1_le;
    install_range_fit(dsp);
    return;
  }
  if (ctx->quality == 2) {
    dsp->gather_planar_rgb_range = argb8 ? to_p_rgb_2_argb8 : to_p_rgb_2_argb15_1_le;
    install_range_fit(dsp);
  }
  install_colour_set_path(ctx, argb8);
}

// DXT1, BC7 and YCoCg without alpha match none of the tests and leave these slots untouched.
void install_alpha(DxtEncodeurContext* ctx) {
  const bool argb8 = is_argb8(ctx);
  DxtEncDsp* dsp = &ctx->dsp;
  const DxtEncCodec codec = ctx->codec;
  if (codec == DXTENC_CODEC_DXT5 || codec == DXTENC_CODEC_RGTC1_ALPHA ||
      codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA) {
    // An opaque source takes precedence over the pixel format. The choice is made once, so
    // changing opaque_source after set-up does not change the kernel.
    dsp->gather_alpha = ctx->opaque_source == 1 ? to_alpha_from_opaque
                                                : (argb8 ? to_alpha_argb8 : to_alpha_argb15_1_le);
  }
  if (codec == DXTENC_CODEC_RGTC1_LUMA) {
    dsp->gather_luma = argb8 ? to_alpha_argb8_luma : to_alpha_argb15_1_le_luma;
  }
  // The luma codec shares the alpha fit: its gather differs, but the same range search and code
  // fitting follow.
  if (codec == DXTENC_CODEC_DXT5 || codec == DXTENC_CODEC_RGTC1_LUMA ||
      codec == DXTENC_CODEC_RGTC1_ALPHA || codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA) {
    dsp->alpha_min_max_5 = get_min_max_5_c;
    dsp->fit_alpha_codes = fit_codes_full_block_c;
  }
}

void install_rgba_gather(DxtEncodeurContext* ctx) {
  const bool opaque = ctx->opaque_source == 1;
  if (is_argb8(ctx)) {
    ctx->dsp.gather_rgba = opaque ? to_rgba_argb8_opaque : to_rgba_argb8;
  } else {
    ctx->dsp.gather_rgba = opaque ? to_rgba_argb15_1_le_opaque : to_rgba_argb15_1_le;
  }
}

// The portable kernels of the accepted settings.
void install_portable(DxtEncodeurContext* ctx) {
  DxtEncDsp* dsp = &ctx->dsp;
  // Needed by every codec, so it is set before the codec tests. DXT5 then passes through both
  // install_colour and install_alpha.
  dsp->pad_partial_block = select_padding_kernel(ctx->pix_fmt, ctx->padding);
  if (ctx->codec == DXTENC_CODEC_DXT1 || ctx->codec == DXTENC_CODEC_DXT5) install_colour(ctx);
  if (ctx->codec == DXTENC_CODEC_YCOCG_DXT5 || ctx->codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA) {
    install_ycocg_portable(dsp, ctx->quality, ctx->pix_fmt);
  }
  install_alpha(ctx);
  if (ctx->codec == DXTENC_CODEC_BC7) install_rgba_gather(ctx);
}

// Call only after accept_settings has passed: quality 3 reads entry 2, the last one, and nothing
// here checks the range again.
void install_block_encoders(DxtEncodeurContext* ctx) {
  switch (ctx->codec) {
    case DXTENC_CODEC_DXT1: {
      constexpr DxtEncBlockEncoder by_quality[3] = {compress_dxt1_low, compress_dxt1_medium,
                                                    compress_dxt1_sq2_high};
      ctx->block_encoder = by_quality[ctx->quality - 1];
      break;
    }
    case DXTENC_CODEC_DXT5: {
      constexpr DxtEncBlockEncoder by_quality[3] = {compress_dxt5_low, compress_dxt5_medium,
                                                    compress_dxt5_sq2_high};
      ctx->block_encoder = by_quality[ctx->quality - 1];
      break;
    }
    case DXTENC_CODEC_RGTC1_LUMA: ctx->block_encoder = compress_rgtc1_luma_squish; break;
    case DXTENC_CODEC_RGTC1_ALPHA: ctx->block_encoder = compress_alpha_squish; break;
    case DXTENC_CODEC_YCOCG_DXT5_ALPHA:
      ctx->block_encoder = ycocg_block_encoder(ctx->quality);
      // The one codec with a second encoder; the others keep the null set in dxtenc_init_context.
      ctx->second_encoder = compress_alpha_squish;
      break;
    case DXTENC_CODEC_YCOCG_DXT5: ctx->block_encoder = ycocg_block_encoder(ctx->quality); break;
    case DXTENC_CODEC_BC7:
      ctx->block_encoder = ctx->quality == 1   ? compress_bc7_low
                           : ctx->quality == 2 ? compress_bc7_medium
                                               : compress_bc7_high;
      // The kit's process-wide tables: built once, whichever context comes first.
      bc7enc_compress_block_init();
      break;
  }
}

// Each vector family overrides only its own slots, and only in builds that carry it; on other
// targets the vector bit installs nothing.
void install_vector_overlays(DxtEncodeurContext* ctx) {
#ifdef DXTENC_HAVE_NEON
  install_colour_gather_neon(ctx);
  install_alpha_neon(ctx);
  install_range_fit_neon(ctx);
  install_cluster_axis_neon(ctx);
  // The search slots that init_dsp_ck2_c filled for the colour-set path.
  const bool dxt = ctx->codec == DXTENC_CODEC_DXT1 || ctx->codec == DXTENC_CODEC_DXT5;
  // Quality 1 never gets the colour-set path, so its search slots are left alone here as well.
  if (dxt && (ctx->quality == 2 || ctx->quality == 3)) init_dsp_ck4_neonr(ctx);
  install_ycocg_neon(ctx);
#else
  (void)ctx;
#endif
}

}  // namespace

// Returns 0 when the context is usable and 1 when the settings are refused. The fields are stored
// first because the later steps read them from ctx, not from the arguments.
int32_t dxtenc_init_context(DxtEncodeurContext* ctx, uint16_t width, uint16_t height,
                            DxtEncCodec codec, uint8_t quality, uint8_t reserved,
                            DxtEnc_PixFmt pix_fmt, DxtEncPaddingMode padding, uint32_t threads,
                            uint32_t feature_flags) {
  ctx->quality = quality;
  ctx->reserved = reserved;
  ctx->codec = codec;
  ctx->pix_fmt = pix_fmt;
  ctx->width = width;
  ctx->height = height;
  ctx->padding = padding;
  // Cleared before anything can fail, so a context set up a second time and refused does not keep
  // the encoders of its first set-up.
  ctx->block_encoder = nullptr;
  ctx->second_encoder = nullptr;

  // Runs ahead of the check, so a refused context has been through slice planning too.
  plan_slices(ctx, threads);
  if (!accept_settings(ctx)) return 1;

  // The order counts: the vector overlays overwrite portable slots, so they must come second or
  // their kernels would be lost. The encoders follow once the table is filled.
  install_portable(ctx);
  if ((feature_flags & DXTENC_FEATURE_VECTOR) != 0) install_vector_overlays(ctx);
  install_block_encoders(ctx);
  return 0;
}

// Has no effect: the context keeps its encoders and kernel slots after the call.
void dxtenc_free_context(DxtEncodeurContext*) {}

void print_cpu_info(uint32_t height) {
  uint32_t t = resolve_thread_count(0);
  uint32_t slices = 1;
  if (t >= 2) {
    // One slice per 32 rows, rounded up and capped at the thread count: with 8 threads, height 100
    // gives 131 / 32 = 4 slices, while height 1080 gives 34, cut to 8. Widening to 64 bits keeps
    // the + 31 from wrapping for heights near the 32-bit limit.
    uint64_t c = (static_cast<uint64_t>(height) + 31) / 32;
    slices = static_cast<uint16_t>(c < t ? c : t);
  }
  std::printf("Threads Use : %d\n", static_cast<int>(slices));
  std::printf("Supported SIMD Features :\n");
  // Fixed text; the processor is not queried. These are x86 extensions, while the vector overlays
  // installed in this file are NEON.
  std::printf("AVX  : NO\n");
  std::printf("AVX2 : NO\n");
  std::printf("FMA3 : NO\n");
}
