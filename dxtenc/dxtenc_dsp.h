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

// Feature bits of the processor-feature word handed to dxtenc_init_context. Only the vector
// bit is examined: it installs the vector kernels in builds that have them.
enum : uint32_t {
  DXTENC_FEATURE_VECTOR = 0x400,
};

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
// Co/Cg end search: "cocg" points at the record's 16 Co values (then 16 Cg values, then the four
// chroma ends); end pairs are Co min, Cg min, Co max, Cg max as 5- and 6-bit integers.
using DxtEncCocgStartFn = void (*)(const float* ends, int32_t* quantised);
using DxtEncCocgUnifPassFn = void (*)(float* cocg, float* best_error, const int32_t* candidate,
                                      float* distances, int32_t* best_ends);
using DxtEncCocgEmitFn = void (*)(const float* distances, uint64_t* indices);
using DxtEncCocgStepFn = void (*)(float* cocg, float* best_error, int32_t* candidate,
                                  float* distances, int32_t* best_ends, float* scratch);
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
// Cluster fit of N colours: points and weights are the colour set's, sums its range sums;
// "best" is the nine floats of the search state (start, end, error) and best_ijk its split.
using DxtEncPrincipalAxisFn = void (*)(float* axis, const float* points, const float* weights);
using DxtEncProjectFn = void (*)(float* projections, const float* points, float* axis);
using DxtEncSortFn = void (*)(float* projections, uint8_t* order);
using DxtEncRangeSumsFn = void (*)(float* points, float* sums);
using DxtEncPartitionListFn = void (*)(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                       const int64_t* offsets, const uint8_t* triples);
using DxtEncPartitionEqFn = void (*)(float* best, uint8_t* best_ijk, const uint8_t* sums);
using DxtEncPartitionList16Fn = void (*)(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                         const uint8_t* factors, const int64_t* records,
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

// Families of the kernel table. The Co/Cg families hold one kernel per chroma scale 1, 2, 4
// (index 0, 1, 2); the cluster-fit families one kernel per colour count N from
// DXTENC_CF_MIN_COLOURS on (index N - 2).
enum : int {
  DXTENC_COCG_SCALES = 3,
  DXTENC_CF_MIN_COLOURS = 2,
  DXTENC_CF_MAX_COLOURS = 16,
  DXTENC_CF_COUNTS = DXTENC_CF_MAX_COLOURS - DXTENC_CF_MIN_COLOURS + 1,  // N = 2 to 16
  DXTENC_CF_LIST_COUNTS = DXTENC_CF_COUNTS - 1,  // N = 2 to 15; 16 colours have lists of their own
};
constexpr int cf_index(int colours) { return colours - DXTENC_CF_MIN_COLOURS; }

// The kernel table: 174 slots in slot order; the comment after each member is its first slot.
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
  DxtEncCocgStartFn cocg_start[DXTENC_COCG_SCALES];  // 10 + scale index
  DxtEncCocgStartFn cocg_unif_start[DXTENC_COCG_SCALES];  // 13 + scale index
  DxtEncCocgUnifPassFn cocg_unif_pass[DXTENC_COCG_SCALES];  // 16 + scale index
  DxtEncCocgEmitFn cocg_emit_indices;  // 19
  DxtEncCocgStepFn cocg_search_step1[DXTENC_COCG_SCALES];  // 20 + scale index
  DxtEncCocgStepFn cocg_search_step2[DXTENC_COCG_SCALES];  // 23 + scale index
  DxtEncPlanarRgbGatherFn gather_planar_rgb_solid;  // 26
  DxtEncPlanarRgbGatherFn gather_planar_rgb_range;  // 27
  DxtEncMatchColoursFn match_colours;  // 28
  DxtEncEstimateEndpointsFn estimate_endpoints;  // 29
  DxtEncRefineEndpointsFn refine_endpoints;  // 30
  DxtEncColourSetInitFn colour_set_init;  // 31
  DxtEncWriteColourBlockFn write_colour_block;  // 32
  DxtEncWriteColourBlockQuantisedFn write_colour_block_quantised;  // 33
  DxtEncPrincipalAxisFn principal_axis[DXTENC_CF_COUNTS];  // 34 + cf_index(N)
  DxtEncProjectFn project_on_axis[DXTENC_CF_COUNTS];  // 49 + cf_index(N)
  DxtEncSortFn sort_projections[DXTENC_CF_COUNTS];  // 64 + cf_index(N)
  DxtEncRangeSumsFn range_sums[DXTENC_CF_COUNTS];  // 79 + cf_index(N)
  // Partition lists named by their empty clusters: two, one or none empty, the rest of the
  // splits, and i = j = k.
  DxtEncPartitionListFn partition_list_2z[DXTENC_CF_LIST_COUNTS];  // 94 + cf_index(N)
  DxtEncPartitionListFn partition_list_1z[DXTENC_CF_LIST_COUNTS];  // 108 + cf_index(N)
  DxtEncPartitionListFn partition_list_0z[DXTENC_CF_LIST_COUNTS];  // 122 + cf_index(N)
  DxtEncPartitionListFn partition_list_r[DXTENC_CF_LIST_COUNTS];  // 136 + cf_index(N)
  DxtEncPartitionEqFn partition_list_eq[DXTENC_CF_LIST_COUNTS];  // 150 + cf_index(N)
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

#define DXTENC_SLOT(member, slot) \
  static_assert(offsetof(DxtEncDsp, member) == (slot) * sizeof(void*), #member " at slot " #slot)
DXTENC_SLOT(pad_partial_block, 0);
DXTENC_SLOT(gather_alpha, 1);
DXTENC_SLOT(gather_luma, 2);
DXTENC_SLOT(alpha_min_max_5, 3);
DXTENC_SLOT(fit_alpha_codes, 4);
DXTENC_SLOT(ycocg_from_packed, 5);
DXTENC_SLOT(ycocg_from_planar, 6);
DXTENC_SLOT(ycocg_comp_y, 7);
DXTENC_SLOT(ycocg_comp_cocg, 8);
DXTENC_SLOT(ycocg_comp_cocg_unif, 9);
DXTENC_SLOT(cocg_start, 10);
DXTENC_SLOT(cocg_unif_start, 13);
DXTENC_SLOT(cocg_unif_pass, 16);
DXTENC_SLOT(cocg_emit_indices, 19);
DXTENC_SLOT(cocg_search_step1, 20);
DXTENC_SLOT(cocg_search_step2, 23);
DXTENC_SLOT(gather_planar_rgb_solid, 26);
DXTENC_SLOT(gather_planar_rgb_range, 27);
DXTENC_SLOT(match_colours, 28);
DXTENC_SLOT(estimate_endpoints, 29);
DXTENC_SLOT(refine_endpoints, 30);
DXTENC_SLOT(colour_set_init, 31);
DXTENC_SLOT(write_colour_block, 32);
DXTENC_SLOT(write_colour_block_quantised, 33);
DXTENC_SLOT(principal_axis, 34);
DXTENC_SLOT(project_on_axis, 49);
DXTENC_SLOT(sort_projections, 64);
DXTENC_SLOT(range_sums, 79);
DXTENC_SLOT(partition_list_2z, 94);
DXTENC_SLOT(partition_list_1z, 108);
DXTENC_SLOT(partition_list_0z, 122);
DXTENC_SLOT(partition_list_r, 136);
DXTENC_SLOT(partition_list_eq, 150);
DXTENC_SLOT(partition_list_eq_16, 164);
DXTENC_SLOT(partition_list_2z_16, 165);
DXTENC_SLOT(partition_list_1z_16, 166);
DXTENC_SLOT(partition_list_0z_16, 167);
DXTENC_SLOT(partition_list_r_16, 168);
DXTENC_SLOT(gather_rgba, 169);
DXTENC_SLOT(line_packed_to_planar_rgb, 170);
DXTENC_SLOT(line_planar_to_planar_rgb, 171);
DXTENC_SLOT(line_packed_to_planar_rgba, 172);
DXTENC_SLOT(line_planar_to_planar_rgba, 173);
#undef DXTENC_SLOT
static_assert(sizeof(DxtEncDsp) == 174 * sizeof(void*), "kernel table size");

// A block encoder: one 4 x 4 block per call, reading the source only through the kernel table
// it is given, which is its slice's own copy (made once per slice, read-only while the slice
// runs). planes and strides are arrays of four (packed formats use entry 0 only).
using DxtEncBlockEncoder = void (*)(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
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
