// The NEON overlays. Context set-up accepts pixel formats 0 and 5 only, so the members for the
// other formats are installed nowhere.
#include "dxtenc/neon/overlays_neon.h"

#include "dxtenc/neon/alpha_neon.h"
#include "dxtenc/neon/cluster_axis_neon.h"
#include "dxtenc/neon/colour_gather_neon.h"
#include "dxtenc/neon/range_fit_neon.h"
#include "dxtenc/neon/ycocg_neon.h"

namespace {

// Replaces kernel pointers in the context's dsp table with NEON versions, one family per
// installer. Each installer tests the codec, and where it matters the quality, and leaves the
// slots it does not cover as they were. The portable installation therefore has to run first, and
// codec, quality, pix_fmt and opaque_source must be set before any call. Where a kernel depends on
// the pixel format, a format other than ARGB8 gets the argb15_1_le member.
bool is_argb8(const DxtEncodeurContext* ctx) { return ctx->pix_fmt == DXTENC_PIXFMT_ARGB8; }
// The YCoCg codecs do not count here, although they carry DXT5 in their names. The colour gather,
// range fit and cluster axis installers all depend on this test.
bool is_dxt(const DxtEncodeurContext* ctx) {
  return ctx->codec == DXTENC_CODEC_DXT1 || ctx->codec == DXTENC_CODEC_DXT5;
}

}  // namespace

void install_colour_gather_neon(DxtEncodeurContext* ctx) {
  if (!is_dxt(ctx)) return;
  const bool argb8 = is_argb8(ctx);
  // Quality 1 and quality 2 use different gather slots, so just one of them is replaced. Quality 3
  // changes neither.
  if (ctx->quality == 1) {
    ctx->dsp.gather_planar_rgb_solid = argb8 ? to_p_rgb_argb8_neonr : to_p_rgb_argb15_1_le_neonr;
  } else if (ctx->quality == 2) {
    ctx->dsp.gather_planar_rgb_range =
        argb8 ? to_p_rgb_2_argb8_neonr : to_p_rgb_2_argb15_1_le_neonr;
  }
}

void install_alpha_neon(DxtEncodeurContext* ctx) {
  const bool argb8 = is_argb8(ctx);
  const DxtEncCodec codec = ctx->codec;
  // An opaque source keeps to_alpha_from_opaque, whatever the feature bit.
  if ((codec == DXTENC_CODEC_DXT5 || codec == DXTENC_CODEC_RGTC1_ALPHA ||
       codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA) &&
      ctx->opaque_source != 1) {
    ctx->dsp.gather_alpha = argb8 ? to_a_argb8_neonr : to_a_argb15_1_le_neonr;
  }
  if (codec == DXTENC_CODEC_RGTC1_LUMA) {
    ctx->dsp.gather_luma = argb8 ? to_a_from_l_argb8_neonr : to_a_from_l_argb15_1_le_neonr;
  }
  // The fitting slots do not depend on opaque_source: an opaque DXT5 context keeps its
  // gather_alpha but still gets both vector kernels here. DXT1 and plain YCOCG_DXT5 match none of
  // the tests in this function.
  if (codec == DXTENC_CODEC_DXT5 || codec == DXTENC_CODEC_RGTC1_LUMA ||
      codec == DXTENC_CODEC_RGTC1_ALPHA || codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA) {
    ctx->dsp.alpha_min_max_5 = get_min_max_5_neonr;
    ctx->dsp.fit_alpha_codes = fit_codes_full_block_neonr;
  }
}

// Slots 28 to 30 are one group: all vector or all portable in a context.
void install_range_fit_neon(DxtEncodeurContext* ctx) {
  if (!is_dxt(ctx) || (ctx->quality != 1 && ctx->quality != 2)) return;
  ctx->dsp.match_colours = mc_neonr;
  ctx->dsp.estimate_endpoints = oc_neonr;
  ctx->dsp.refine_endpoints = rc_neonr;
}

// Each axis and projection kernel serves a range of colour counts with one width: it reads the
// zero weights and cleared points that the colour-set block encoders leave beyond N.
void install_cluster_axis_neon(DxtEncodeurContext* ctx) {
  // Quality 2 passes this test and the one in install_range_fit_neon, so such a context receives
  // both families. Quality 3 receives this one alone.
  if (!is_dxt(ctx) || (ctx->quality != 2 && ctx->quality != 3)) return;
  DxtEncDsp& dsp = ctx->dsp;
  dsp.colour_set_init = is_argb8(ctx) ? cs_init_argb8_neonr : cs_init_argb15_1_le_neonr;
  for (int n = DXTENC_CF_MIN_COLOURS; n <= DXTENC_CF_MAX_COLOURS; ++n) {
    const int c = cf_index(n);
    // A count takes the narrowest kernel that holds it: n = 5 runs princc_8_neonr, n = 13 runs
    // princc_15_neonr.
    dsp.principal_axis[c] = n == 2    ? princc_2_neonr
                            : n <= 4  ? princc_4_neonr
                            : n <= 8  ? princc_8_neonr
                            : n <= 12 ? princc_12_neonr
                            : n <= 15 ? princc_15_neonr
                                      : princc_16_neonr;
    // The projections have no width of fifteen, so counts 13 to 15 share the sixteen-wide kernel
    // with n = 16.
    dsp.project_on_axis[c] = n == 2 ? cf_dot_2_neonr
                             : n <= 4  ? cf_dot_4_neonr
                             : n <= 8  ? cf_dot_8_neonr
                             : n <= 12 ? cf_dot_12_neonr
                                       : cf_dot_16_neonr;
  }
}

void install_ycocg_neon(DxtEncodeurContext* ctx) {
  if (ctx->codec != DXTENC_CODEC_YCOCG_DXT5 && ctx->codec != DXTENC_CODEC_YCOCG_DXT5_ALPHA) return;
  // The converter is replaced at every quality, before the qualities part ways.
  ctx->dsp.ycocg_from_packed =
      is_argb8(ctx) ? pack_to_ycocg_argb8_neonr : pack_to_ycocg_argb15_1_le_neonr;
  if (ctx->quality == 1) {
    ctx->dsp.ycocg_comp_y = comp_y_neonr;
    ctx->dsp.ycocg_comp_cocg = comp_cocg_neonr;
    ctx->dsp.ycocg_comp_cocg_unif = comp_cocg_unif_neon;
  } else {
    // Slots 11 to 15 and 19 have no vector member.
    ctx->dsp.ycocg_comp_y = comp_y_hp_neon;
    // Just entry 0 is replaced; the other entries of cocg_start keep their earlier kernels.
    ctx->dsp.cocg_start[0] = calc_base_min_co_cg_offset_s1_neon;
    const bool slow = ctx->quality == 3;
    // The tables below are indexed by scale: entries 0, 1 and 2 hold the s1, s2 and s4 kernels.
    // Each has three entries, so DXTENC_COCG_SCALES must not exceed 3, and a new scale needs an
    // entry in all five tables.
    static constexpr DxtEncCocgStepFn kNormal1[] = {normal_cocg_it1_s1_neon, normal_cocg_it1_s2_neon,
                                                    normal_cocg_it1_s4_neon};
    static constexpr DxtEncCocgStepFn kNormal2[] = {normal_cocg_it2_s1_neon, normal_cocg_it2_s2_neon,
                                                    normal_cocg_it2_s4_neon};
    static constexpr DxtEncCocgStepFn kSlow1[] = {slow_cocg_it1_s1_neon, slow_cocg_it1_s2_neon,
                                                  slow_cocg_it1_s4_neon};
    static constexpr DxtEncCocgStepFn kSlow2[] = {slow_cocg_it2_s1_neon, slow_cocg_it2_s2_neon,
                                                  slow_cocg_it2_s4_neon};
    static constexpr DxtEncCocgUnifPassFn kUnif[] = {reconst_and_co_cg_unif_normal_s1_neon,
                                                     reconst_and_co_cg_unif_normal_s2_neon,
                                                     reconst_and_co_cg_unif_normal_s4_neon};
    for (int s = 0; s < DXTENC_COCG_SCALES; ++s) {
      ctx->dsp.cocg_search_step1[s] = slow ? kSlow1[s] : kNormal1[s];
      ctx->dsp.cocg_search_step2[s] = slow ? kSlow2[s] : kNormal2[s];
      // Quality 3 keeps the portable constant-chroma kernels of its slow search.
      if (!slow) ctx->dsp.cocg_unif_pass[s] = kUnif[s];
    }
  }
}
