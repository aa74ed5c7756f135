// Kernel table and context of the texture-block encoder library: every per-format, per-quality
// and per-processor step of a block encoder is reached through one slot of DxtEncDsp.
#pragma once

#include <cstddef>
#include <cstdint>

enum DxtEncCodec : uint32_t {
  DXTENC_CODEC_DXT1 = 0,
  DXTENC_CODEC_DXT5 = 1,
  DXTENC_CODEC_RGTC1_LUMA = 2,
  DXTENC_CODEC_RGTC1_ALPHA = 3,
  DXTENC_CODEC_YCOCG_DXT5 = 4,
  DXTENC_CODEC_YCOCG_DXT5_ALPHA = 5,
  DXTENC_CODEC_BC7 = 6,
};

enum DxtEnc_PixFmt : uint32_t {
  DXTENC_PIXFMT_ARGB8 = 0,
  DXTENC_PIXFMT_BGRA8 = 1,
  DXTENC_PIXFMT_BGRA8_BOTTOM_UP = 2,
  DXTENC_PIXFMT_RGBA8 = 3,
  DXTENC_PIXFMT_ARGB16_LE = 4,
  DXTENC_PIXFMT_ARGB15_1_LE = 5,
  DXTENC_PIXFMT_RGBA16_LE = 6,
  DXTENC_PIXFMT_ARGB_F32 = 7,
  DXTENC_PIXFMT_RGB8 = 8,
  DXTENC_PIXFMT_BGR8 = 9,
  DXTENC_PIXFMT_RGBA8_P = 10,
  DXTENC_PIXFMT_RGB8_P = 11,
  DXTENC_PIXFMT_RGB10_LE_P = 12,
  DXTENC_PIXFMT_RGB12_LE_P = 13,
  DXTENC_PIXFMT_RGBA16_LE_P = 14,
  DXTENC_PIXFMT_RGB16_LE_P = 15,
  DXTENC_PIXFMT_NONE = 16,
};

// Values from 4 on act as DXTENC_PAD_BLACK_FULL.
enum DxtEncPaddingMode : uint32_t {
  DXTENC_PAD_REPEAT = 0,
  DXTENC_PAD_BLACK_OPAQUE = 1,
  DXTENC_PAD_BLACK_FULL = 2,
  DXTENC_PAD_NO_PARTIAL = 3,
};

// One 4 x 4 block as 16 red, then 16 green, then 16 blue values, each in row-major pixel order.
struct PlanarRgbBlock {
  uint8_t r[16];
  uint8_t g[16];
  uint8_t b[16];
};
static_assert(sizeof(PlanarRgbBlock) == 48, "planar block layout");

// Slot function types. "planes" and "strides" are arrays of four; strides are byte distances
// between two image rows and may be negative.
using DxtEncPadFn = void (*)(uint8_t* scratch, const uint8_t* const* planes, const int64_t* strides,
                             uint16_t columns, uint16_t rows);
using DxtEncAlphaGatherFn = void (*)(uint8_t* values, const uint8_t* plane0, const uint8_t* plane3,
                                     int64_t stride0, int64_t stride3, uint64_t* min, uint64_t* max);
using DxtEncLumaGatherFn = void (*)(uint8_t* values, const uint8_t* plane0, const uint8_t* plane1,
                                    const uint8_t* plane2, int64_t stride0, int64_t stride1,
                                    int64_t stride2, uint64_t* min, uint64_t* max);
using DxtEncMinMax5Fn = void (*)(uint8_t* values, uint64_t* min5, uint64_t* max5);
using DxtEncFitCodesFn = void (*)(uint8_t* values, const uint8_t* codes, uint8_t* indices,
                                  uint64_t* error);
using DxtEncYcocgPackedFn = void (*)(float* record, const uint8_t* plane0, int64_t stride0,
                                     int64_t* black_flag);
using DxtEncYcocgPlanarFn = void (*)(float* record, const uint8_t* plane0, const uint8_t* plane1,
                                     const uint8_t* plane2, int64_t stride0, int64_t stride1,
                                     int64_t stride2, int64_t* black_flag);
using DxtEncYcocgHalfFn = void (*)(uint8_t* out, float* record);
using DxtEncCocgBaseFn = void (*)(const float* ends, int32_t* quantised);
using DxtEncCocgUnifErrorFn = void (*)(float* a, float* b, const int32_t* c, float* d, int32_t* e);
using DxtEncCocgEmitFn = void (*)(const float* distances, uint64_t* indices);
using DxtEncCocgStepFn = void (*)(float* a, float* b, int32_t* c, float* d, int32_t* e, float* f);
using DxtEncPlanarRgbGatherFn = void (*)(uint8_t* block, const uint8_t* plane0,
                                         const uint8_t* plane1, const uint8_t* plane2,
                                         int64_t stride0, int64_t stride1, int64_t stride2,
                                         int64_t* summary);
using DxtEncMatchColoursFn = void (*)(const uint8_t* block, uint64_t colour0, uint64_t colour1,
                                      uint64_t* index_word, const uint8_t* expand);
using DxtEncEstimateEndpointsFn = void (*)(const uint8_t* block, uint64_t* endpoint_a,
                                           uint64_t* endpoint_b, int32_t* stats);
using DxtEncRefineEndpointsFn = void (*)(const uint8_t* block, uint64_t* colour0,
                                         uint64_t* colour1, uint64_t index_word, int32_t* stats);
using DxtEncColourSetInitFn = void (*)(float* points, uint64_t* count, int32_t* remap,
                                       const uint8_t* plane0, const uint8_t* plane1,
                                       const uint8_t* plane2, int64_t stride0, int64_t stride1,
                                       int64_t stride2);
using DxtEncWriteColourBlockFn = void (*)(float* endpoints, const uint8_t* indices, uint8_t* out);
using DxtEncWriteColourBlockQuantisedFn = void (*)(uint8_t* endpoints, const uint8_t* indices,
                                                   uint8_t* out);
using DxtEncPrincipalAxisFn = void (*)(float* axis, const float* points, const float* weights);
using DxtEncProjectFn = void (*)(float* projections, const float* points, float* axis);
using DxtEncSortFn = void (*)(float* projections, uint8_t* order);
using DxtEncRangeSumsFn = void (*)(float* points, float* table);
using DxtEncPartitionListFn = void (*)(float* best, uint8_t* ijk, const uint8_t* sums,
                                       const int64_t* offsets, const uint8_t* triples);
using DxtEncPartitionEqFn = void (*)(float* best, uint8_t* ijk, const uint8_t* sums);
using DxtEncPartitionList16Fn = void (*)(float* best, uint8_t* ijk, const uint8_t* sums,
                                         const uint8_t* factors, const int64_t* offsets,
                                         const uint8_t* triples);
using DxtEncRgbaGatherFn = void (*)(uint8_t* rgba, const uint8_t* plane0, const uint8_t* plane1,
                                    const uint8_t* plane2, const uint8_t* plane3, int64_t stride0,
                                    int64_t stride1, int64_t stride2, int64_t stride3);
using DxtEncLinePacked3Fn = void (*)(uint64_t blocks, int64_t stride, const uint8_t* src,
                                     uint8_t* r, uint8_t* g, uint8_t* b);
using DxtEncLinePlanar3Fn = void (*)(uint64_t blocks, int64_t stride0, int64_t stride1,
                                     int64_t stride2, const uint8_t* src0, const uint8_t* src1,
                                     const uint8_t* src2, uint8_t* r, uint8_t* g, uint8_t* b);
using DxtEncLinePacked4Fn = void (*)(uint64_t blocks, int64_t stride, const uint8_t* src,
                                     uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a);
using DxtEncLinePlanar4Fn = void (*)(uint64_t blocks, int64_t stride0, int64_t stride1,
                                     int64_t stride2, int64_t stride3, const uint8_t* src0,
                                     const uint8_t* src1, const uint8_t* src2,
                                     const uint8_t* src3, uint8_t* r, uint8_t* g, uint8_t* b,
                                     uint8_t* a);

// The kernel table: 174 slots in slot order; the comment after each member is its slot number.
struct DxtEncDsp {
  DxtEncPadFn pad_partial_block;  // 0
  DxtEncAlphaGatherFn gather_alpha;  // 1
  DxtEncLumaGatherFn gather_luma;  // 2
  DxtEncMinMax5Fn alpha_min_max_5;  // 3
  DxtEncFitCodesFn fit_alpha_codes;  // 4
  DxtEncYcocgPackedFn ycocg_from_packed;  // 5
  DxtEncYcocgPlanarFn ycocg_from_planar;  // 6
  DxtEncYcocgHalfFn ycocg_comp_y;  // 7
  DxtEncYcocgHalfFn ycocg_comp_cocg;  // 8
  DxtEncYcocgHalfFn ycocg_comp_cocg_unif;  // 9
  DxtEncCocgBaseFn cocg_base_scale_1;  // 10
  DxtEncCocgBaseFn cocg_base_scale_2;  // 11
  DxtEncCocgBaseFn cocg_base_scale_4;  // 12
  DxtEncCocgBaseFn cocg_unif_base_scale_1;  // 13
  DxtEncCocgBaseFn cocg_unif_base_scale_2;  // 14
  DxtEncCocgBaseFn cocg_unif_base_scale_4;  // 15
  DxtEncCocgUnifErrorFn cocg_unif_error_scale_1;  // 16
  DxtEncCocgUnifErrorFn cocg_unif_error_scale_2;  // 17
  DxtEncCocgUnifErrorFn cocg_unif_error_scale_4;  // 18
  DxtEncCocgEmitFn cocg_emit_indices;  // 19
  DxtEncCocgStepFn cocg_search_step1_scale_1;  // 20
  DxtEncCocgStepFn cocg_search_step1_scale_2;  // 21
  DxtEncCocgStepFn cocg_search_step1_scale_4;  // 22
  DxtEncCocgStepFn cocg_search_step2_scale_1;  // 23
  DxtEncCocgStepFn cocg_search_step2_scale_2;  // 24
  DxtEncCocgStepFn cocg_search_step2_scale_4;  // 25
  DxtEncPlanarRgbGatherFn gather_planar_rgb_solid;  // 26
  DxtEncPlanarRgbGatherFn gather_planar_rgb_range;  // 27
  DxtEncMatchColoursFn match_colours;  // 28
  DxtEncEstimateEndpointsFn estimate_endpoints;  // 29
  DxtEncRefineEndpointsFn refine_endpoints;  // 30
  DxtEncColourSetInitFn colour_set_init;  // 31
  DxtEncWriteColourBlockFn write_colour_block;  // 32
  DxtEncWriteColourBlockQuantisedFn write_colour_block_quantised;  // 33
  DxtEncPrincipalAxisFn principal_axis_2;  // 34
  DxtEncPrincipalAxisFn principal_axis_3;  // 35
  DxtEncPrincipalAxisFn principal_axis_4;  // 36
  DxtEncPrincipalAxisFn principal_axis_5;  // 37
  DxtEncPrincipalAxisFn principal_axis_6;  // 38
  DxtEncPrincipalAxisFn principal_axis_7;  // 39
  DxtEncPrincipalAxisFn principal_axis_8;  // 40
  DxtEncPrincipalAxisFn principal_axis_9;  // 41
  DxtEncPrincipalAxisFn principal_axis_10;  // 42
  DxtEncPrincipalAxisFn principal_axis_11;  // 43
  DxtEncPrincipalAxisFn principal_axis_12;  // 44
  DxtEncPrincipalAxisFn principal_axis_13;  // 45
  DxtEncPrincipalAxisFn principal_axis_14;  // 46
  DxtEncPrincipalAxisFn principal_axis_15;  // 47
  DxtEncPrincipalAxisFn principal_axis_16;  // 48
  DxtEncProjectFn project_on_axis_2;  // 49
  DxtEncProjectFn project_on_axis_3;  // 50
  DxtEncProjectFn project_on_axis_4;  // 51
  DxtEncProjectFn project_on_axis_5;  // 52
  DxtEncProjectFn project_on_axis_6;  // 53
  DxtEncProjectFn project_on_axis_7;  // 54
  DxtEncProjectFn project_on_axis_8;  // 55
  DxtEncProjectFn project_on_axis_9;  // 56
  DxtEncProjectFn project_on_axis_10;  // 57
  DxtEncProjectFn project_on_axis_11;  // 58
  DxtEncProjectFn project_on_axis_12;  // 59
  DxtEncProjectFn project_on_axis_13;  // 60
  DxtEncProjectFn project_on_axis_14;  // 61
  DxtEncProjectFn project_on_axis_15;  // 62
  DxtEncProjectFn project_on_axis_16;  // 63
  DxtEncSortFn sort_projections_2;  // 64
  DxtEncSortFn sort_projections_3;  // 65
  DxtEncSortFn sort_projections_4;  // 66
  DxtEncSortFn sort_projections_5;  // 67
  DxtEncSortFn sort_projections_6;  // 68
  DxtEncSortFn sort_projections_7;  // 69
  DxtEncSortFn sort_projections_8;  // 70
  DxtEncSortFn sort_projections_9;  // 71
  DxtEncSortFn sort_projections_10;  // 72
  DxtEncSortFn sort_projections_11;  // 73
  DxtEncSortFn sort_projections_12;  // 74
  DxtEncSortFn sort_projections_13;  // 75
  DxtEncSortFn sort_projections_14;  // 76
  DxtEncSortFn sort_projections_15;  // 77
  DxtEncSortFn sort_projections_16;  // 78
  DxtEncRangeSumsFn range_sums_2;  // 79
  DxtEncRangeSumsFn range_sums_3;  // 80
  DxtEncRangeSumsFn range_sums_4;  // 81
  DxtEncRangeSumsFn range_sums_5;  // 82
  DxtEncRangeSumsFn range_sums_6;  // 83
  DxtEncRangeSumsFn range_sums_7;  // 84
  DxtEncRangeSumsFn range_sums_8;  // 85
  DxtEncRangeSumsFn range_sums_9;  // 86
  DxtEncRangeSumsFn range_sums_10;  // 87
  DxtEncRangeSumsFn range_sums_11;  // 88
  DxtEncRangeSumsFn range_sums_12;  // 89
  DxtEncRangeSumsFn range_sums_13;  // 90
  DxtEncRangeSumsFn range_sums_14;  // 91
  DxtEncRangeSumsFn range_sums_15;  // 92
  DxtEncRangeSumsFn range_sums_16;  // 93
  DxtEncPartitionListFn partition_list_2z_2;  // 94
  DxtEncPartitionListFn partition_list_2z_3;  // 95
  DxtEncPartitionListFn partition_list_2z_4;  // 96
  DxtEncPartitionListFn partition_list_2z_5;  // 97
  DxtEncPartitionListFn partition_list_2z_6;  // 98
  DxtEncPartitionListFn partition_list_2z_7;  // 99
  DxtEncPartitionListFn partition_list_2z_8;  // 100
  DxtEncPartitionListFn partition_list_2z_9;  // 101
  DxtEncPartitionListFn partition_list_2z_10;  // 102
  DxtEncPartitionListFn partition_list_2z_11;  // 103
  DxtEncPartitionListFn partition_list_2z_12;  // 104
  DxtEncPartitionListFn partition_list_2z_13;  // 105
  DxtEncPartitionListFn partition_list_2z_14;  // 106
  DxtEncPartitionListFn partition_list_2z_15;  // 107
  DxtEncPartitionListFn partition_list_1z_2;  // 108
  DxtEncPartitionListFn partition_list_1z_3;  // 109
  DxtEncPartitionListFn partition_list_1z_4;  // 110
  DxtEncPartitionListFn partition_list_1z_5;  // 111
  DxtEncPartitionListFn partition_list_1z_6;  // 112
  DxtEncPartitionListFn partition_list_1z_7;  // 113
  DxtEncPartitionListFn partition_list_1z_8;  // 114
  DxtEncPartitionListFn partition_list_1z_9;  // 115
  DxtEncPartitionListFn partition_list_1z_10;  // 116
  DxtEncPartitionListFn partition_list_1z_11;  // 117
  DxtEncPartitionListFn partition_list_1z_12;  // 118
  DxtEncPartitionListFn partition_list_1z_13;  // 119
  DxtEncPartitionListFn partition_list_1z_14;  // 120
  DxtEncPartitionListFn partition_list_1z_15;  // 121
  DxtEncPartitionListFn partition_list_0z_2;  // 122
  DxtEncPartitionListFn partition_list_0z_3;  // 123
  DxtEncPartitionListFn partition_list_0z_4;  // 124
  DxtEncPartitionListFn partition_list_0z_5;  // 125
  DxtEncPartitionListFn partition_list_0z_6;  // 126
  DxtEncPartitionListFn partition_list_0z_7;  // 127
  DxtEncPartitionListFn partition_list_0z_8;  // 128
  DxtEncPartitionListFn partition_list_0z_9;  // 129
  DxtEncPartitionListFn partition_list_0z_10;  // 130
  DxtEncPartitionListFn partition_list_0z_11;  // 131
  DxtEncPartitionListFn partition_list_0z_12;  // 132
  DxtEncPartitionListFn partition_list_0z_13;  // 133
  DxtEncPartitionListFn partition_list_0z_14;  // 134
  DxtEncPartitionListFn partition_list_0z_15;  // 135
  DxtEncPartitionListFn partition_list_r_2;  // 136
  DxtEncPartitionListFn partition_list_r_3;  // 137
  DxtEncPartitionListFn partition_list_r_4;  // 138
  DxtEncPartitionListFn partition_list_r_5;  // 139
  DxtEncPartitionListFn partition_list_r_6;  // 140
  DxtEncPartitionListFn partition_list_r_7;  // 141
  DxtEncPartitionListFn partition_list_r_8;  // 142
  DxtEncPartitionListFn partition_list_r_9;  // 143
  DxtEncPartitionListFn partition_list_r_10;  // 144
  DxtEncPartitionListFn partition_list_r_11;  // 145
  DxtEncPartitionListFn partition_list_r_12;  // 146
  DxtEncPartitionListFn partition_list_r_13;  // 147
  DxtEncPartitionListFn partition_list_r_14;  // 148
  DxtEncPartitionListFn partition_list_r_15;  // 149
  DxtEncPartitionEqFn partition_list_eq_2;  // 150
  DxtEncPartitionEqFn partition_list_eq_3;  // 151
  DxtEncPartitionEqFn partition_list_eq_4;  // 152
  DxtEncPartitionEqFn partition_list_eq_5;  // 153
  DxtEncPartitionEqFn partition_list_eq_6;  // 154
  DxtEncPartitionEqFn partition_list_eq_7;  // 155
  DxtEncPartitionEqFn partition_list_eq_8;  // 156
  DxtEncPartitionEqFn partition_list_eq_9;  // 157
  DxtEncPartitionEqFn partition_list_eq_10;  // 158
  DxtEncPartitionEqFn partition_list_eq_11;  // 159
  DxtEncPartitionEqFn partition_list_eq_12;  // 160
  DxtEncPartitionEqFn partition_list_eq_13;  // 161
  DxtEncPartitionEqFn partition_list_eq_14;  // 162
  DxtEncPartitionEqFn partition_list_eq_15;  // 163
  DxtEncPartitionEqFn partition_list_eq_16;  // 164
  DxtEncPartitionList16Fn partition_list_2z_16;  // 165
  DxtEncPartitionList16Fn partition_list_1z_16;  // 166
  DxtEncPartitionList16Fn partition_list_0z_16;  // 167
  DxtEncPartitionList16Fn partition_list_r_16;  // 168
  DxtEncRgbaGatherFn gather_rgba;  // 169
  DxtEncLinePacked3Fn line_packed_to_planar_rgb;  // 170
  DxtEncLinePlanar3Fn line_planar_to_planar_rgb;  // 171
  DxtEncLinePacked4Fn line_packed_to_planar_rgba;  // 172
  DxtEncLinePlanar4Fn line_planar_to_planar_rgba;  // 173
};

static_assert(offsetof(DxtEncDsp, pad_partial_block) == 0 * sizeof(void*), "slot 0");
static_assert(offsetof(DxtEncDsp, gather_alpha) == 1 * sizeof(void*), "slot 1");
static_assert(offsetof(DxtEncDsp, gather_luma) == 2 * sizeof(void*), "slot 2");
static_assert(offsetof(DxtEncDsp, alpha_min_max_5) == 3 * sizeof(void*), "slot 3");
static_assert(offsetof(DxtEncDsp, fit_alpha_codes) == 4 * sizeof(void*), "slot 4");
static_assert(offsetof(DxtEncDsp, ycocg_from_packed) == 5 * sizeof(void*), "slot 5");
static_assert(offsetof(DxtEncDsp, ycocg_from_planar) == 6 * sizeof(void*), "slot 6");
static_assert(offsetof(DxtEncDsp, ycocg_comp_y) == 7 * sizeof(void*), "slot 7");
static_assert(offsetof(DxtEncDsp, ycocg_comp_cocg) == 8 * sizeof(void*), "slot 8");
static_assert(offsetof(DxtEncDsp, ycocg_comp_cocg_unif) == 9 * sizeof(void*), "slot 9");
static_assert(offsetof(DxtEncDsp, cocg_base_scale_1) == 10 * sizeof(void*), "slot 10");
static_assert(offsetof(DxtEncDsp, cocg_base_scale_2) == 11 * sizeof(void*), "slot 11");
static_assert(offsetof(DxtEncDsp, cocg_base_scale_4) == 12 * sizeof(void*), "slot 12");
static_assert(offsetof(DxtEncDsp, cocg_unif_base_scale_1) == 13 * sizeof(void*), "slot 13");
static_assert(offsetof(DxtEncDsp, cocg_unif_base_scale_2) == 14 * sizeof(void*), "slot 14");
static_assert(offsetof(DxtEncDsp, cocg_unif_base_scale_4) == 15 * sizeof(void*), "slot 15");
static_assert(offsetof(DxtEncDsp, cocg_unif_error_scale_1) == 16 * sizeof(void*), "slot 16");
static_assert(offsetof(DxtEncDsp, cocg_unif_error_scale_2) == 17 * sizeof(void*), "slot 17");
static_assert(offsetof(DxtEncDsp, cocg_unif_error_scale_4) == 18 * sizeof(void*), "slot 18");
static_assert(offsetof(DxtEncDsp, cocg_emit_indices) == 19 * sizeof(void*), "slot 19");
static_assert(offsetof(DxtEncDsp, cocg_search_step1_scale_1) == 20 * sizeof(void*), "slot 20");
static_assert(offsetof(DxtEncDsp, cocg_search_step1_scale_2) == 21 * sizeof(void*), "slot 21");
static_assert(offsetof(DxtEncDsp, cocg_search_step1_scale_4) == 22 * sizeof(void*), "slot 22");
static_assert(offsetof(DxtEncDsp, cocg_search_step2_scale_1) == 23 * sizeof(void*), "slot 23");
static_assert(offsetof(DxtEncDsp, cocg_search_step2_scale_2) == 24 * sizeof(void*), "slot 24");
static_assert(offsetof(DxtEncDsp, cocg_search_step2_scale_4) == 25 * sizeof(void*), "slot 25");
static_assert(offsetof(DxtEncDsp, gather_planar_rgb_solid) == 26 * sizeof(void*), "slot 26");
static_assert(offsetof(DxtEncDsp, gather_planar_rgb_range) == 27 * sizeof(void*), "slot 27");
static_assert(offsetof(DxtEncDsp, match_colours) == 28 * sizeof(void*), "slot 28");
static_assert(offsetof(DxtEncDsp, estimate_endpoints) == 29 * sizeof(void*), "slot 29");
static_assert(offsetof(DxtEncDsp, refine_endpoints) == 30 * sizeof(void*), "slot 30");
static_assert(offsetof(DxtEncDsp, colour_set_init) == 31 * sizeof(void*), "slot 31");
static_assert(offsetof(DxtEncDsp, write_colour_block) == 32 * sizeof(void*), "slot 32");
static_assert(offsetof(DxtEncDsp, write_colour_block_quantised) == 33 * sizeof(void*), "slot 33");
static_assert(offsetof(DxtEncDsp, principal_axis_2) == 34 * sizeof(void*), "slot 34");
static_assert(offsetof(DxtEncDsp, principal_axis_3) == 35 * sizeof(void*), "slot 35");
static_assert(offsetof(DxtEncDsp, principal_axis_4) == 36 * sizeof(void*), "slot 36");
static_assert(offsetof(DxtEncDsp, principal_axis_5) == 37 * sizeof(void*), "slot 37");
static_assert(offsetof(DxtEncDsp, principal_axis_6) == 38 * sizeof(void*), "slot 38");
static_assert(offsetof(DxtEncDsp, principal_axis_7) == 39 * sizeof(void*), "slot 39");
static_assert(offsetof(DxtEncDsp, principal_axis_8) == 40 * sizeof(void*), "slot 40");
static_assert(offsetof(DxtEncDsp, principal_axis_9) == 41 * sizeof(void*), "slot 41");
static_assert(offsetof(DxtEncDsp, principal_axis_10) == 42 * sizeof(void*), "slot 42");
static_assert(offsetof(DxtEncDsp, principal_axis_11) == 43 * sizeof(void*), "slot 43");
static_assert(offsetof(DxtEncDsp, principal_axis_12) == 44 * sizeof(void*), "slot 44");
static_assert(offsetof(DxtEncDsp, principal_axis_13) == 45 * sizeof(void*), "slot 45");
static_assert(offsetof(DxtEncDsp, principal_axis_14) == 46 * sizeof(void*), "slot 46");
static_assert(offsetof(DxtEncDsp, principal_axis_15) == 47 * sizeof(void*), "slot 47");
static_assert(offsetof(DxtEncDsp, principal_axis_16) == 48 * sizeof(void*), "slot 48");
static_assert(offsetof(DxtEncDsp, project_on_axis_2) == 49 * sizeof(void*), "slot 49");
static_assert(offsetof(DxtEncDsp, project_on_axis_3) == 50 * sizeof(void*), "slot 50");
static_assert(offsetof(DxtEncDsp, project_on_axis_4) == 51 * sizeof(void*), "slot 51");
static_assert(offsetof(DxtEncDsp, project_on_axis_5) == 52 * sizeof(void*), "slot 52");
static_assert(offsetof(DxtEncDsp, project_on_axis_6) == 53 * sizeof(void*), "slot 53");
static_assert(offsetof(DxtEncDsp, project_on_axis_7) == 54 * sizeof(void*), "slot 54");
static_assert(offsetof(DxtEncDsp, project_on_axis_8) == 55 * sizeof(void*), "slot 55");
static_assert(offsetof(DxtEncDsp, project_on_axis_9) == 56 * sizeof(void*), "slot 56");
static_assert(offsetof(DxtEncDsp, project_on_axis_10) == 57 * sizeof(void*), "slot 57");
static_assert(offsetof(DxtEncDsp, project_on_axis_11) == 58 * sizeof(void*), "slot 58");
static_assert(offsetof(DxtEncDsp, project_on_axis_12) == 59 * sizeof(void*), "slot 59");
static_assert(offsetof(DxtEncDsp, project_on_axis_13) == 60 * sizeof(void*), "slot 60");
static_assert(offsetof(DxtEncDsp, project_on_axis_14) == 61 * sizeof(void*), "slot 61");
static_assert(offsetof(DxtEncDsp, project_on_axis_15) == 62 * sizeof(void*), "slot 62");
static_assert(offsetof(DxtEncDsp, project_on_axis_16) == 63 * sizeof(void*), "slot 63");
static_assert(offsetof(DxtEncDsp, sort_projections_2) == 64 * sizeof(void*), "slot 64");
static_assert(offsetof(DxtEncDsp, sort_projections_3) == 65 * sizeof(void*), "slot 65");
static_assert(offsetof(DxtEncDsp, sort_projections_4) == 66 * sizeof(void*), "slot 66");
static_assert(offsetof(DxtEncDsp, sort_projections_5) == 67 * sizeof(void*), "slot 67");
static_assert(offsetof(DxtEncDsp, sort_projections_6) == 68 * sizeof(void*), "slot 68");
static_assert(offsetof(DxtEncDsp, sort_projections_7) == 69 * sizeof(void*), "slot 69");
static_assert(offsetof(DxtEncDsp, sort_projections_8) == 70 * sizeof(void*), "slot 70");
static_assert(offsetof(DxtEncDsp, sort_projections_9) == 71 * sizeof(void*), "slot 71");
static_assert(offsetof(DxtEncDsp, sort_projections_10) == 72 * sizeof(void*), "slot 72");
static_assert(offsetof(DxtEncDsp, sort_projections_11) == 73 * sizeof(void*), "slot 73");
static_assert(offsetof(DxtEncDsp, sort_projections_12) == 74 * sizeof(void*), "slot 74");
static_assert(offsetof(DxtEncDsp, sort_projections_13) == 75 * sizeof(void*), "slot 75");
static_assert(offsetof(DxtEncDsp, sort_projections_14) == 76 * sizeof(void*), "slot 76");
static_assert(offsetof(DxtEncDsp, sort_projections_15) == 77 * sizeof(void*), "slot 77");
static_assert(offsetof(DxtEncDsp, sort_projections_16) == 78 * sizeof(void*), "slot 78");
static_assert(offsetof(DxtEncDsp, range_sums_2) == 79 * sizeof(void*), "slot 79");
static_assert(offsetof(DxtEncDsp, range_sums_3) == 80 * sizeof(void*), "slot 80");
static_assert(offsetof(DxtEncDsp, range_sums_4) == 81 * sizeof(void*), "slot 81");
static_assert(offsetof(DxtEncDsp, range_sums_5) == 82 * sizeof(void*), "slot 82");
static_assert(offsetof(DxtEncDsp, range_sums_6) == 83 * sizeof(void*), "slot 83");
static_assert(offsetof(DxtEncDsp, range_sums_7) == 84 * sizeof(void*), "slot 84");
static_assert(offsetof(DxtEncDsp, range_sums_8) == 85 * sizeof(void*), "slot 85");
static_assert(offsetof(DxtEncDsp, range_sums_9) == 86 * sizeof(void*), "slot 86");
static_assert(offsetof(DxtEncDsp, range_sums_10) == 87 * sizeof(void*), "slot 87");
static_assert(offsetof(DxtEncDsp, range_sums_11) == 88 * sizeof(void*), "slot 88");
static_assert(offsetof(DxtEncDsp, range_sums_12) == 89 * sizeof(void*), "slot 89");
static_assert(offsetof(DxtEncDsp, range_sums_13) == 90 * sizeof(void*), "slot 90");
static_assert(offsetof(DxtEncDsp, range_sums_14) == 91 * sizeof(void*), "slot 91");
static_assert(offsetof(DxtEncDsp, range_sums_15) == 92 * sizeof(void*), "slot 92");
static_assert(offsetof(DxtEncDsp, range_sums_16) == 93 * sizeof(void*), "slot 93");
static_assert(offsetof(DxtEncDsp, partition_list_2z_2) == 94 * sizeof(void*), "slot 94");
static_assert(offsetof(DxtEncDsp, partition_list_2z_3) == 95 * sizeof(void*), "slot 95");
static_assert(offsetof(DxtEncDsp, partition_list_2z_4) == 96 * sizeof(void*), "slot 96");
static_assert(offsetof(DxtEncDsp, partition_list_2z_5) == 97 * sizeof(void*), "slot 97");
static_assert(offsetof(DxtEncDsp, partition_list_2z_6) == 98 * sizeof(void*), "slot 98");
static_assert(offsetof(DxtEncDsp, partition_list_2z_7) == 99 * sizeof(void*), "slot 99");
static_assert(offsetof(DxtEncDsp, partition_list_2z_8) == 100 * sizeof(void*), "slot 100");
static_assert(offsetof(DxtEncDsp, partition_list_2z_9) == 101 * sizeof(void*), "slot 101");
static_assert(offsetof(DxtEncDsp, partition_list_2z_10) == 102 * sizeof(void*), "slot 102");
static_assert(offsetof(DxtEncDsp, partition_list_2z_11) == 103 * sizeof(void*), "slot 103");
static_assert(offsetof(DxtEncDsp, partition_list_2z_12) == 104 * sizeof(void*), "slot 104");
static_assert(offsetof(DxtEncDsp, partition_list_2z_13) == 105 * sizeof(void*), "slot 105");
static_assert(offsetof(DxtEncDsp, partition_list_2z_14) == 106 * sizeof(void*), "slot 106");
static_assert(offsetof(DxtEncDsp, partition_list_2z_15) == 107 * sizeof(void*), "slot 107");
static_assert(offsetof(DxtEncDsp, partition_list_1z_2) == 108 * sizeof(void*), "slot 108");
static_assert(offsetof(DxtEncDsp, partition_list_1z_3) == 109 * sizeof(void*), "slot 109");
static_assert(offsetof(DxtEncDsp, partition_list_1z_4) == 110 * sizeof(void*), "slot 110");
static_assert(offsetof(DxtEncDsp, partition_list_1z_5) == 111 * sizeof(void*), "slot 111");
static_assert(offsetof(DxtEncDsp, partition_list_1z_6) == 112 * sizeof(void*), "slot 112");
static_assert(offsetof(DxtEncDsp, partition_list_1z_7) == 113 * sizeof(void*), "slot 113");
static_assert(offsetof(DxtEncDsp, partition_list_1z_8) == 114 * sizeof(void*), "slot 114");
static_assert(offsetof(DxtEncDsp, partition_list_1z_9) == 115 * sizeof(void*), "slot 115");
static_assert(offsetof(DxtEncDsp, partition_list_1z_10) == 116 * sizeof(void*), "slot 116");
static_assert(offsetof(DxtEncDsp, partition_list_1z_11) == 117 * sizeof(void*), "slot 117");
static_assert(offsetof(DxtEncDsp, partition_list_1z_12) == 118 * sizeof(void*), "slot 118");
static_assert(offsetof(DxtEncDsp, partition_list_1z_13) == 119 * sizeof(void*), "slot 119");
static_assert(offsetof(DxtEncDsp, partition_list_1z_14) == 120 * sizeof(void*), "slot 120");
static_assert(offsetof(DxtEncDsp, partition_list_1z_15) == 121 * sizeof(void*), "slot 121");
static_assert(offsetof(DxtEncDsp, partition_list_0z_2) == 122 * sizeof(void*), "slot 122");
static_assert(offsetof(DxtEncDsp, partition_list_0z_3) == 123 * sizeof(void*), "slot 123");
static_assert(offsetof(DxtEncDsp, partition_list_0z_4) == 124 * sizeof(void*), "slot 124");
static_assert(offsetof(DxtEncDsp, partition_list_0z_5) == 125 * sizeof(void*), "slot 125");
static_assert(offsetof(DxtEncDsp, partition_list_0z_6) == 126 * sizeof(void*), "slot 126");
static_assert(offsetof(DxtEncDsp, partition_list_0z_7) == 127 * sizeof(void*), "slot 127");
static_assert(offsetof(DxtEncDsp, partition_list_0z_8) == 128 * sizeof(void*), "slot 128");
static_assert(offsetof(DxtEncDsp, partition_list_0z_9) == 129 * sizeof(void*), "slot 129");
static_assert(offsetof(DxtEncDsp, partition_list_0z_10) == 130 * sizeof(void*), "slot 130");
static_assert(offsetof(DxtEncDsp, partition_list_0z_11) == 131 * sizeof(void*), "slot 131");
static_assert(offsetof(DxtEncDsp, partition_list_0z_12) == 132 * sizeof(void*), "slot 132");
static_assert(offsetof(DxtEncDsp, partition_list_0z_13) == 133 * sizeof(void*), "slot 133");
static_assert(offsetof(DxtEncDsp, partition_list_0z_14) == 134 * sizeof(void*), "slot 134");
static_assert(offsetof(DxtEncDsp, partition_list_0z_15) == 135 * sizeof(void*), "slot 135");
static_assert(offsetof(DxtEncDsp, partition_list_r_2) == 136 * sizeof(void*), "slot 136");
static_assert(offsetof(DxtEncDsp, partition_list_r_3) == 137 * sizeof(void*), "slot 137");
static_assert(offsetof(DxtEncDsp, partition_list_r_4) == 138 * sizeof(void*), "slot 138");
static_assert(offsetof(DxtEncDsp, partition_list_r_5) == 139 * sizeof(void*), "slot 139");
static_assert(offsetof(DxtEncDsp, partition_list_r_6) == 140 * sizeof(void*), "slot 140");
static_assert(offsetof(DxtEncDsp, partition_list_r_7) == 141 * sizeof(void*), "slot 141");
static_assert(offsetof(DxtEncDsp, partition_list_r_8) == 142 * sizeof(void*), "slot 142");
static_assert(offsetof(DxtEncDsp, partition_list_r_9) == 143 * sizeof(void*), "slot 143");
static_assert(offsetof(DxtEncDsp, partition_list_r_10) == 144 * sizeof(void*), "slot 144");
static_assert(offsetof(DxtEncDsp, partition_list_r_11) == 145 * sizeof(void*), "slot 145");
static_assert(offsetof(DxtEncDsp, partition_list_r_12) == 146 * sizeof(void*), "slot 146");
static_assert(offsetof(DxtEncDsp, partition_list_r_13) == 147 * sizeof(void*), "slot 147");
static_assert(offsetof(DxtEncDsp, partition_list_r_14) == 148 * sizeof(void*), "slot 148");
static_assert(offsetof(DxtEncDsp, partition_list_r_15) == 149 * sizeof(void*), "slot 149");
static_assert(offsetof(DxtEncDsp, partition_list_eq_2) == 150 * sizeof(void*), "slot 150");
static_assert(offsetof(DxtEncDsp, partition_list_eq_3) == 151 * sizeof(void*), "slot 151");
static_assert(offsetof(DxtEncDsp, partition_list_eq_4) == 152 * sizeof(void*), "slot 152");
static_assert(offsetof(DxtEncDsp, partition_list_eq_5) == 153 * sizeof(void*), "slot 153");
static_assert(offsetof(DxtEncDsp, partition_list_eq_6) == 154 * sizeof(void*), "slot 154");
static_assert(offsetof(DxtEncDsp, partition_list_eq_7) == 155 * sizeof(void*), "slot 155");
static_assert(offsetof(DxtEncDsp, partition_list_eq_8) == 156 * sizeof(void*), "slot 156");
static_assert(offsetof(DxtEncDsp, partition_list_eq_9) == 157 * sizeof(void*), "slot 157");
static_assert(offsetof(DxtEncDsp, partition_list_eq_10) == 158 * sizeof(void*), "slot 158");
static_assert(offsetof(DxtEncDsp, partition_list_eq_11) == 159 * sizeof(void*), "slot 159");
static_assert(offsetof(DxtEncDsp, partition_list_eq_12) == 160 * sizeof(void*), "slot 160");
static_assert(offsetof(DxtEncDsp, partition_list_eq_13) == 161 * sizeof(void*), "slot 161");
static_assert(offsetof(DxtEncDsp, partition_list_eq_14) == 162 * sizeof(void*), "slot 162");
static_assert(offsetof(DxtEncDsp, partition_list_eq_15) == 163 * sizeof(void*), "slot 163");
static_assert(offsetof(DxtEncDsp, partition_list_eq_16) == 164 * sizeof(void*), "slot 164");
static_assert(offsetof(DxtEncDsp, partition_list_2z_16) == 165 * sizeof(void*), "slot 165");
static_assert(offsetof(DxtEncDsp, partition_list_1z_16) == 166 * sizeof(void*), "slot 166");
static_assert(offsetof(DxtEncDsp, partition_list_0z_16) == 167 * sizeof(void*), "slot 167");
static_assert(offsetof(DxtEncDsp, partition_list_r_16) == 168 * sizeof(void*), "slot 168");
static_assert(offsetof(DxtEncDsp, gather_rgba) == 169 * sizeof(void*), "slot 169");
static_assert(offsetof(DxtEncDsp, line_packed_to_planar_rgb) == 170 * sizeof(void*), "slot 170");
static_assert(offsetof(DxtEncDsp, line_planar_to_planar_rgb) == 171 * sizeof(void*), "slot 171");
static_assert(offsetof(DxtEncDsp, line_packed_to_planar_rgba) == 172 * sizeof(void*), "slot 172");
static_assert(offsetof(DxtEncDsp, line_planar_to_planar_rgba) == 173 * sizeof(void*), "slot 173");
static_assert(sizeof(DxtEncDsp) == 174 * sizeof(void*), "kernel table size");

// A block encoder: one 4 x 4 block per call, reading the source only through its own copy of
// the kernel table. planes and strides are arrays of four (packed formats use entry 0 only).
using DxtEncBlockEncoder = void (*)(DxtEncDsp dsp, uint8_t* out, const uint8_t* const* planes,
                                    const int64_t* strides);

enum : int { DXTENC_MAX_SLICES = 64 };

// One encoder context. It owns no memory and may be copied; after a successful initialisation
// it is only read. opaque_source is set by the caller before dxtenc_init_context.
struct DxtEncodeurContext {
  DxtEncDsp dsp;
  DxtEncBlockEncoder block_encoder;   // slot 174: every block of the first pass
  DxtEncBlockEncoder second_encoder;  // slot 175: the alpha plane of codec 5
  uint8_t quality;
  uint8_t reserved;
  uint8_t opaque_source;
  DxtEncCodec codec;
  DxtEnc_PixFmt pix_fmt;
  DxtEncPaddingMode padding;
  uint16_t slice_count;
  uint16_t width;
  uint16_t height;
  uint16_t slice_start[DXTENC_MAX_SLICES];
  uint16_t slice_rows[DXTENC_MAX_SLICES];
};
static_assert(offsetof(DxtEncodeurContext, block_encoder) == 174 * sizeof(void*), "slot 174");
static_assert(offsetof(DxtEncodeurContext, second_encoder) == 175 * sizeof(void*), "slot 175");
