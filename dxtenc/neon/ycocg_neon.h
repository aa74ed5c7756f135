// NEON kernels of the scaled YCoCg-DXT5 encoder: packed (slot 5) and planar (slot 6) sources to
// the YCoCg block record, one member per pixel format; only argb8 and argb15_1_le are installed.
#pragma once

#include <cstdint>

#define DXTENC_NEON_YCOCG_PACKED(name) \
  void name(float* record, const uint8_t* plane0, int64_t stride0, int64_t* black_flag)
DXTENC_NEON_YCOCG_PACKED(pack_to_ycocg_argb8_neonr);
DXTENC_NEON_YCOCG_PACKED(pack_to_ycocg_bgra8_neonr);
DXTENC_NEON_YCOCG_PACKED(pack_to_ycocg_rgba8_neonr);
DXTENC_NEON_YCOCG_PACKED(pack_to_ycocg_rgb8_neonr);
DXTENC_NEON_YCOCG_PACKED(pack_to_ycocg_bgr8_neonr);
DXTENC_NEON_YCOCG_PACKED(pack_to_ycocg_argb16_le_neonr);
DXTENC_NEON_YCOCG_PACKED(pack_to_ycocg_rgba16_le_neonr);
DXTENC_NEON_YCOCG_PACKED(pack_to_ycocg_argb15_1_le_neonr);
#undef DXTENC_NEON_YCOCG_PACKED

#define DXTENC_NEON_YCOCG_PLANAR(name)                                                     \
  void name(float* record, const uint8_t* plane0, const uint8_t* plane1,                  \
            const uint8_t* plane2, int64_t stride0, int64_t stride1, int64_t stride2,       \
            int64_t* black_flag)
DXTENC_NEON_YCOCG_PLANAR(plan_to_ycocg_rgb8_p_neonr);
DXTENC_NEON_YCOCG_PLANAR(plan_to_ycocg_rgb10_le_p_neonr);
DXTENC_NEON_YCOCG_PLANAR(plan_to_ycocg_rgb12_le_p_neonr);
DXTENC_NEON_YCOCG_PLANAR(plan_to_ycocg_rgb16_le_p_neonr);
#undef DXTENC_NEON_YCOCG_PLANAR

// The Y half (slot 7) and the quality-1 Co/Cg halves (slots 8, 9) of a scaled YCoCg-DXT5 block,
// and the quantised inset Co/Cg ends at scale 1 (slot 10). They only read the record.
void comp_y_neonr(uint8_t* out, float* record);
void comp_y_hp_neon(uint8_t* out, float* record);
void comp_cocg_neonr(uint8_t* out, float* cocg);
void comp_cocg_unif_neon(uint8_t* out, float* cocg);
void calc_base_min_co_cg_offset_s1_neon(const float* ends, int32_t* quantised);

// Co/Cg end search of qualities 2 and 3 (slots 20 to 25): one step tries two maximum ends
// against the end record's minimum end, keeps the better only on a strictly smaller error than
// the best, and always advances the end record to the second candidate.
#define DXTENC_NEON_COCG_STEP(name)                                                        \
  void name(float* cocg, float* best_error, int32_t* candidate, float* distances,          \
            int32_t* best_ends, float* scratch)
DXTENC_NEON_COCG_STEP(normal_cocg_it1_s1_neon);
DXTENC_NEON_COCG_STEP(normal_cocg_it1_s2_neon);
DXTENC_NEON_COCG_STEP(normal_cocg_it1_s4_neon);
DXTENC_NEON_COCG_STEP(normal_cocg_it2_s1_neon);
DXTENC_NEON_COCG_STEP(normal_cocg_it2_s2_neon);
DXTENC_NEON_COCG_STEP(normal_cocg_it2_s4_neon);
DXTENC_NEON_COCG_STEP(slow_cocg_it1_s1_neon);
DXTENC_NEON_COCG_STEP(slow_cocg_it1_s2_neon);
DXTENC_NEON_COCG_STEP(slow_cocg_it1_s4_neon);
DXTENC_NEON_COCG_STEP(slow_cocg_it2_s1_neon);
DXTENC_NEON_COCG_STEP(slow_cocg_it2_s2_neon);
DXTENC_NEON_COCG_STEP(slow_cocg_it2_s4_neon);
#undef DXTENC_NEON_COCG_STEP

// Constant-chroma errors of six maximum ends against one minimum end at quality 2 (slots 16 to
// 18, scales 1, 2, 4).
#define DXTENC_NEON_COCG_UNIF(name)                                                        \
  void name(float* cocg, float* best_error, const int32_t* candidate, float* distances,    \
            int32_t* best_ends)
DXTENC_NEON_COCG_UNIF(reconst_and_co_cg_unif_normal_s1_neon);
DXTENC_NEON_COCG_UNIF(reconst_and_co_cg_unif_normal_s2_neon);
DXTENC_NEON_COCG_UNIF(reconst_and_co_cg_unif_normal_s4_neon);
#undef DXTENC_NEON_COCG_UNIF
