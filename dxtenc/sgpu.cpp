// Set-up and run of the planar pre-processing path: a slice plan of at most one slice per 256
// rows, and one line converter per row of blocks.
#include "dxtenc/sgpu.h"

#include "dxtenc/sgpu_lines.h"
#include "dxtenc/slices.h"
#include "platform/dispatch/dispatch.h"

namespace {

bool is_8_bit(DxtEnc_PixFmt f) { return f == DXTENC_PIXFMT_ARGB8; }
bool is_16_bit(DxtEnc_PixFmt f) { return f == DXTENC_PIXFMT_ARGB16_LE || f == DXTENC_PIXFMT_ARGB15_1_LE; }

// A context converts only with the converter of its codec in place, and a slice plan that fits.
bool is_usable(const DxtEncSGpuContext* ctx) {
  if (ctx->slice_count > DXTENC_MAX_SLICES) return false;
  if (ctx->codec == DXTENC_CODEC_YCOCG_DXT5) return ctx->dsp.line_packed_to_planar_rgb != nullptr;
  if (ctx->codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA) return ctx->dsp.line_packed_to_planar_rgba != nullptr;
  return false;
}

struct SliceJob {
  const DxtEncSGpuContext* ctx;
  uint8_t* const* output_planes;
  const uint8_t* const* planes;
  const int64_t* strides;
  uint8_t block_bytes;
  uint32_t block_row_bytes;
};

void run_slice(void* context, size_t i) {
  const SliceJob& job = *static_cast<const SliceJob*>(context);
  const uint32_t first_row = job.ctx->slice_start[i];
  pp_slice(job.ctx, job.output_planes, job.planes, job.strides, job.ctx->slice_rows[i], job.block_bytes, first_row,
           job.block_row_bytes * (first_row / 4));
}

}  // namespace

int32_t dxtenc_sgpu_init(DxtEncSGpuContext* ctx, uint16_t width, uint16_t height, DxtEncCodec codec,
                         uint8_t quality, DxtEnc_PixFmt pix_fmt, DxtEncPaddingMode padding,
                         uint32_t threads) {
  (void)quality;
  ctx->dsp = DxtEncDsp{};  // a refused context keeps no converter from an earlier set-up
  ctx->width = width;
  ctx->height = height;
  ctx->codec = codec;
  ctx->pix_fmt = pix_fmt;
  ctx->padding = padding;
  plan_row_slices(height, threads, 256, &ctx->slice_count, ctx->slice_start, ctx->slice_rows);

  if (codec != DXTENC_CODEC_YCOCG_DXT5 && codec != DXTENC_CODEC_YCOCG_DXT5_ALPHA) return 1;
  if (width % 4 != 0 || height % 4 != 0) return 1;
  if (!is_8_bit(pix_fmt) && !is_16_bit(pix_fmt)) return 1;
  // Plane offsets are 32-bit byte counts, as everywhere in the library: a plane of 4 GiB or more
  // (65532 x 65532 pixels of 16-bit samples reach 8 GiB) would wrap them.
  const uint64_t plane_bytes = uint64_t{width / 4u} * (height / 4u) * (is_8_bit(pix_fmt) ? 16 : 32);
  if (plane_bytes > UINT32_MAX) return 1;
  if (codec == DXTENC_CODEC_YCOCG_DXT5)
    ctx->dsp.line_packed_to_planar_rgb =
        is_8_bit(pix_fmt) ? pp_pack_to_p_rgb_line_argb8_c : pp_pack_to_p_rgb_line_argb16_le_c;
  else
    ctx->dsp.line_packed_to_planar_rgba =
        is_8_bit(pix_fmt) ? pp_pack_to_p_rgba_line_argb8_c : pp_pack_to_p_rgba_line_argb16_le_c;
  return 0;
}

void pp_slice(const DxtEncSGpuContext* ctx, uint8_t* const* output_planes, const uint8_t* const* planes,
              const int64_t* strides, uint16_t rows, uint8_t block_bytes, uint32_t first_row,
              uint32_t output_offset) {
  if (rows < 4) return;
  const bool alpha = ctx->codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA;
  const uint64_t blocks = ctx->width / 4;
  const uint64_t block_row_bytes = blocks * block_bytes;
  const uint8_t* src = planes[0] + strides[0] * static_cast<int64_t>(first_row);
  uint8_t* out[4];
  for (int p = 0; p < 4; ++p) out[p] = output_planes[p] != nullptr ? output_planes[p] + output_offset : nullptr;
  for (uint32_t r = 0; r < rows / 4u; ++r) {
    if (alpha)
      ctx->dsp.line_packed_to_planar_rgba(blocks, strides[0], src, out[0], out[1], out[2], out[3]);
    else
      ctx->dsp.line_packed_to_planar_rgb(blocks, strides[0], src, out[0], out[1], out[2]);
    for (int p = 0; p < 4; ++p)
      if (out[p] != nullptr) out[p] += block_row_bytes;
    src += 4 * strides[0];
  }
}

void dxtenc_sgpu_compress(const DxtEncSGpuContext* ctx, uint8_t* const* output_planes,
                          const uint8_t* const* planes, const int64_t* strides) {
  if (ctx == nullptr || !is_usable(ctx)) return;
  const uint8_t* p[4] = {planes[0], planes[1], planes[2], planes[3]};
  const int64_t s[4] = {strides[0], strides[1], strides[2], strides[3]};
  const uint8_t block_bytes = is_8_bit(ctx->pix_fmt) ? 16 : 32;
  const uint32_t block_row_bytes = block_bytes * (ctx->width / 4u);
  if (ctx->slice_count <= 1) {
    pp_slice(ctx, output_planes, p, s, ctx->height, block_bytes, 0, 0);
    return;
  }
  SliceJob job{ctx, output_planes, p, s, block_bytes, block_row_bytes};
  dispatch_apply_f(ctx->slice_count, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), &job, run_slice);
}
