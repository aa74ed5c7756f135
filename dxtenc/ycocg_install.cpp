// Context set-up of the scaled YCoCg-DXT5 codecs (4 and 5): the portable kernels of the quality
// and pixel format in slots 5 and 7 to 25, and the block encoder of the quality.
#include "dxtenc/ycocg.h"

// Fills a codec context with the portable kernels for one quality and pixel format, and names the
// block driver that goes with them. Quality 1 needs only three compression kernels and returns
// early, leaving the search tables untouched; the other qualities also get start, pass and step
// kernels for each chroma scale. The quality 1 driver calls through these slots, so they must be
// filled before it runs, and both functions need the same quality.
void install_ycocg_portable(DxtEncDsp* dsp, uint8_t quality, DxtEnc_PixFmt pix_fmt) {
  dsp->ycocg_from_packed =
      pix_fmt == DXTENC_PIXFMT_ARGB8 ? argb8_to_ycocg_4x4_c : argb15_1_le_to_ycocg_4x4_c;
  if (quality == 1) {
    dsp->ycocg_comp_y = comp_y_c;
    dsp->ycocg_comp_cocg = comp_cocg_c;
    dsp->ycocg_comp_cocg_unif = comp_cocg_unif_c;
    return;
  }
  dsp->ycocg_comp_y = comp_y_hp_c;
  const DxtEncCocgStartFn start[DXTENC_COCG_SCALES] = {calc_base_min_co_cg_offset_scale_1_c,
                                                       calc_base_min_co_cg_offset_scale_2_c,
                                                       calc_base_min_co_cg_offset_scale_4_c};
  const DxtEncCocgStartFn unif_start[DXTENC_COCG_SCALES] = {
      calc_unif_base_min_co_cg_offset_scale_1_c, calc_unif_base_min_co_cg_offset_scale_2_c,
      calc_unif_base_min_co_cg_offset_scale_4_c};
  const bool slow = quality == 3;
  const DxtEncCocgUnifPassFn unif_pass[2][DXTENC_COCG_SCALES] = {
      {reconst_and_mse_co_cg_unif_normal_scale_1_loop_c_optim,
       reconst_and_mse_co_cg_unif_normal_scale_2_c_loop,
       reconst_and_mse_co_cg_unif_normal_scale_4_c_loop},
      {reconst_and_mse_co_cg_unif_slow_scale_1_loop_c_optim,
       reconst_and_mse_co_cg_unif_slow_scale_2_c_loop,
       reconst_and_mse_co_cg_unif_slow_scale_4_c_loop}};
  const DxtEncCocgStepFn step1[2][DXTENC_COCG_SCALES] = {
      {normal_cocg_it1_scale_1_c, normal_cocg_it1_scale_2_c, normal_cocg_it1_scale_4_c},
      {slow_cocg_it1_scale_1_c, slow_cocg_it1_scale_2_c, slow_cocg_it1_scale_4_c}};
  const DxtEncCocgStepFn step2[2][DXTENC_COCG_SCALES] = {
      {normal_cocg_it2_scale_1_c, normal_cocg_it2_scale_2_c, normal_cocg_it2_scale_4_c},
      {slow_cocg_it2_scale_1_c, slow_cocg_it2_scale_2_c, slow_cocg_it2_scale_4_c}};
  // Entry s serves scale 1 << s, the order ycocg::scale_index gives; a row in another order would
  // decode ends with the wrong scale. As an index, slow is 0 for Normal and 1 for Slow.
  for (int s = 0; s < DXTENC_COCG_SCALES; ++s) {
    dsp->cocg_start[s] = start[s];
    dsp->cocg_unif_start[s] = unif_start[s];
    dsp->cocg_unif_pass[s] = unif_pass[slow][s];
    dsp->cocg_search_step1[s] = step1[slow][s];
    dsp->cocg_search_step2[s] = step2[slow][s];
  }
  dsp->cocg_emit_indices = emit_indices_co_cg_from_dist_c;
}

DxtEncBlockEncoder ycocg_block_encoder(uint8_t quality) {
  switch (quality) {
    case 1: return compress_packed_dxt5_ycocg;
    case 2: return compress_packed_dxt5_ycocg_norm;
    // Quality 3 arrives here.
    default: return compress_packed_dxt5_ycocg_slow;
  }
}
