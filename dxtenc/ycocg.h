// Scaled YCoCg-DXT5 encoder of Hap Q: the block record, the conversion kernels, the Y and Co/Cg
// halves, the Co/Cg end search of the Normal and Slow levels and the block drivers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dxtenc/dxtenc_dsp.h"

// One block as floats in [0, 1]. Co, Cg and the four chroma ends follow one another: the Co/Cg
// kernels get a pointer to co[0] and find cg 16 floats and the ends 32 floats further. The gap
// after y_max puts co[0] on a 32-byte boundary, where vector kernels load it.
struct alignas(32) YCoCgBlock {
  float y[16];
  float y_min, y_max;
  float unused[6];
  float co[16];
  float cg[16];
  float co_min, cg_min, co_max, cg_max;
};
static_assert(offsetof(YCoCgBlock, co) == 24 * sizeof(float), "Co at element 24");
static_assert(offsetof(YCoCgBlock, cg) == offsetof(YCoCgBlock, co) + 16 * sizeof(float), "Cg after Co");
static_assert(offsetof(YCoCgBlock, co_min) == offsetof(YCoCgBlock, co) + 32 * sizeof(float),
              "ends after Cg");
static_assert(offsetof(YCoCgBlock, y_min) == 16 * sizeof(float), "Y ends after the Y values");

// Offsets from the record's first Co value (the pointer every Co/Cg kernel receives).
enum : int { YCOCG_CG = 16, YCOCG_ENDS = 32, YCOCG_CO_MIN = 32, YCOCG_CG_MIN = 33, YCOCG_CO_MAX = 34,
             YCOCG_CG_MAX = 35 };
// Scratch floats of the Co/Cg search steps: 16 distances to the min end, its decoded Co and Cg,
// the decoded Co max (quality 3), and room for wider stores.
enum : int { YCOCG_SCRATCH_FLOATS = 24 };

// Slot 5: packed 4 x 4 block to the record; the flag is 1 when R, G and B are zero everywhere.
void argb8_to_ycocg_4x4_c(float* record, const uint8_t* plane0, int64_t stride0, int64_t* black_flag);
void argb15_1_le_to_ycocg_4x4_c(float* record, const uint8_t* plane0, int64_t stride0,
                                int64_t* black_flag);
void to_ycocg_4x4_c_template(float* record, const uint8_t* const* src, const int64_t* stride,
                             int64_t* black_flag, DxtEnc_PixFmt pix_fmt);
// Conversions without the rounding terms; nothing installs them.
void argb8_to_ycocg_4x4_hp_c(float* record, const uint8_t* plane0, int64_t stride0,
                             int64_t* black_flag);
void argb15_1_le_to_ycocg_4x4_hp_c(float* record, const uint8_t* plane0, int64_t stride0,
                                   int64_t* black_flag);

// Slot 7: bytes 0-7 of the block from the record's Y values.
void comp_y_c(uint8_t* out, float* record);
void comp_y_hp_c(uint8_t* out, float* record);
// Codes of the 16 Y values for the ends (ends[0] lower, ends[1] upper), ORed into words[0]
// bits 16-31 (pixels 0 to 5, of pixel 5 its lowest bit) and words[1] (the rest); the caller
// zeroes both words first.
void emit_y_indices(const float* y, const float* ends, uint32_t* words);

// Slots 8 and 9 at quality 1: bytes 8-15 from the record's first Co value on.
void comp_cocg_c(uint8_t* out, float* cocg);
void comp_cocg_unif_c(uint8_t* out, float* cocg);
// Exchanges the Cg min and max ends when Co and Cg fall against each other.
void select_diagonal(const float* co, const float* cg, float* ends);

// Slots 10-15: quantised start ends (Co min, Cg min, Co max, Cg max) at scale 1, 2, 4.
void calc_base_min_co_cg_offset_scale_1_c(const float* ends, int32_t* quantised);
void calc_base_min_co_cg_offset_scale_2_c(const float* ends, int32_t* quantised);
void calc_base_min_co_cg_offset_scale_4_c(const float* ends, int32_t* quantised);
void calc_unif_base_min_co_cg_offset_scale_1_c(const float* ends, int32_t* quantised);
void calc_unif_base_min_co_cg_offset_scale_2_c(const float* ends, int32_t* quantised);
void calc_unif_base_min_co_cg_offset_scale_4_c(const float* ends, int32_t* quantised);

// Slots 16-18: constant chroma, six max ends tried against the candidate's min ends.
void reconst_and_mse_co_cg_unif_normal_scale_1_loop_c_optim(float* cocg, float* best_error,
                                                            const int32_t* candidate,
                                                            float* distances, int32_t* best_ends);
void reconst_and_mse_co_cg_unif_normal_scale_2_c_loop(float* cocg, float* best_error,
                                                      const int32_t* candidate, float* distances,
                                                      int32_t* best_ends);
void reconst_and_mse_co_cg_unif_normal_scale_4_c_loop(float* cocg, float* best_error,
                                                      const int32_t* candidate, float* distances,
                                                      int32_t* best_ends);
void reconst_and_mse_co_cg_unif_slow_scale_1_loop_c_optim(float* cocg, float* best_error,
                                                          const int32_t* candidate,
                                                          float* distances, int32_t* best_ends);
void reconst_and_mse_co_cg_unif_slow_scale_2_c_loop(float* cocg, float* best_error,
                                                    const int32_t* candidate, float* distances,
                                                    int32_t* best_ends);
void reconst_and_mse_co_cg_unif_slow_scale_4_c_loop(float* cocg, float* best_error,
                                                    const int32_t* candidate, float* distances,
                                                    int32_t* best_ends);
// One constant-chroma candidate as it stands.
void reconst_and_mse_co_cg_unif_scale_2_c(float* cocg, float* best_error, const int32_t* candidate,
                                          float* distances, int32_t* best_ends);
void reconst_and_mse_co_cg_unif_scale_4_c(float* cocg, float* best_error, const int32_t* candidate,
                                          float* distances, int32_t* best_ends);

// Slot 19: the 32-bit code word from the four distance rows.
void emit_indices_co_cg_from_dist_c(const float* distances, uint64_t* indices);

// Slots 20-25: the search steps; each tries two max ends and advances the candidate.
void normal_cocg_it1_scale_1_c(float* cocg, float* best_error, int32_t* candidate, float* distances,
                               int32_t* best_ends, float* scratch);
void normal_cocg_it1_scale_2_c(float* cocg, float* best_error, int32_t* candidate, float* distances,
                               int32_t* best_ends, float* scratch);
void normal_cocg_it1_scale_4_c(float* cocg, float* best_error, int32_t* candidate, float* distances,
                               int32_t* best_ends, float* scratch);
void normal_cocg_it2_scale_1_c(float* cocg, float* best_error, int32_t* candidate, float* distances,
                               int32_t* best_ends, float* scratch);
void normal_cocg_it2_scale_2_c(float* cocg, float* best_error, int32_t* candidate, float* distances,
                               int32_t* best_ends, float* scratch);
void normal_cocg_it2_scale_4_c(float* cocg, float* best_error, int32_t* candidate, float* distances,
                               int32_t* best_ends, float* scratch);
void slow_cocg_it1_scale_1_c(float* cocg, float* best_error, int32_t* candidate, float* distances,
                             int32_t* best_ends, float* scratch);
void slow_cocg_it1_scale_2_c(float* cocg, float* best_error, int32_t* candidate, float* distances,
                             int32_t* best_ends, float* scratch);
void slow_cocg_it1_scale_4_c(float* cocg, float* best_error, int32_t* candidate, float* distances,
                             int32_t* best_ends, float* scratch);
void slow_cocg_it2_scale_1_c(float* cocg, float* best_error, int32_t* candidate, float* distances,
                             int32_t* best_ends, float* scratch);
void slow_cocg_it2_scale_2_c(float* cocg, float* best_error, int32_t* candidate, float* distances,
                             int32_t* best_ends, float* scratch);
void slow_cocg_it2_scale_4_c(float* cocg, float* best_error, int32_t* candidate, float* distances,
                             int32_t* best_ends, float* scratch);

// Co/Cg halves of qualities 2 and 3 (bytes 8-15).
void comp_cocg_norm_c(const DxtEncDsp* dsp, uint8_t* out, float* cocg);
void comp_cocg_high_c(const DxtEncDsp* dsp, uint8_t* out, float* cocg);

// Block encoders (DxtEncBlockEncoder). The planar ones read slot 6, which no set-up fills.
void compress_packed_dxt5_ycocg(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                                const int64_t* strides);
void compress_packed_dxt5_ycocg_norm(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                                     const int64_t* strides);
void compress_packed_dxt5_ycocg_slow(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                                     const int64_t* strides);
void compress_planar_dxt5_ycocg(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                                const int64_t* strides);
void compress_planar_dxt5_ycocg_norm(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                                     const int64_t* strides);
void compress_planar_dxt5_ycocg_slow(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                                     const int64_t* strides);

// Context set-up of codecs 4 and 5: the portable YCoCg slots of the quality and pixel format,
// and the block encoder of the quality (quality already checked to be 1 to 3).
void install_ycocg_portable(DxtEncDsp* dsp, uint8_t quality, DxtEnc_PixFmt pix_fmt);
DxtEncBlockEncoder ycocg_block_encoder(uint8_t quality);
