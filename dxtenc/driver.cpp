// Whole-image compression: 4 x 4 blocks row by row, partial edge blocks padded into a scratch
// block, slices in parallel on the global queue; codec 5 adds an alpha plane after the colour
// blocks.
#include <cstddef>

#include "dxtenc/dxtenc.h"
#include "platform/dispatch/dispatch.h"

namespace {

uint16_t source_bytes_per_block(DxtEnc_PixFmt pix_fmt) {
  switch (pix_fmt) {
    case DXTENC_PIXFMT_ARGB16_LE:
    case DXTENC_PIXFMT_ARGB15_1_LE:
    case DXTENC_PIXFMT_RGBA16_LE: return 32;
    case DXTENC_PIXFMT_ARGB_F32: return 64;
    case DXTENC_PIXFMT_RGB8:
    case DXTENC_PIXFMT_BGR8: return 12;
    case DXTENC_PIXFMT_RGBA8_P:
    case DXTENC_PIXFMT_RGB8_P: return 4;
    case DXTENC_PIXFMT_RGB10_LE_P:
    case DXTENC_PIXFMT_RGB12_LE_P:
    case DXTENC_PIXFMT_RGBA16_LE_P:
    case DXTENC_PIXFMT_RGB16_LE_P: return 8;
    default: return 16;
  }
}

bool packed_format(DxtEnc_PixFmt pix_fmt) {
  return pix_fmt < DXTENC_PIXFMT_RGBA8_P || pix_fmt == DXTENC_PIXFMT_NONE;
}

uint32_t block_columns(const DxtEncodeurContext* ctx) {
  uint32_t w = ctx->width;
  return w / 4 + ((w % 4 != 0 && ctx->padding != DXTENC_PAD_NO_PARTIAL) ? 1 : 0);
}

uint8_t output_bytes_per_block(DxtEncCodec codec) {
  return (codec == DXTENC_CODEC_DXT1 || codec == DXTENC_CODEC_RGTC1_LUMA ||
          codec == DXTENC_CODEC_RGTC1_ALPHA)
             ? 8
             : 16;
}

void compress_slice(const DxtEncodeurContext* ctx, uint8_t* output, const uint8_t* const* planes,
                    const int64_t* strides, uint16_t rows, uint16_t source_step,
                    uint8_t block_bytes, uint32_t first_row, size_t output_offset,
                    int32_t second_pass) {
  const DxtEncBlockEncoder encode = second_pass ? ctx->second_encoder : ctx->block_encoder;
  // The slice's own copy of the kernel table, made once: every block encoder of the slice reads
  // its kernels from it, so the per-block path touches no shared writable data, as with a copy
  // per block, without paying for one.
  const DxtEncDsp dsp = ctx->dsp;
  const bool pad_edges = ctx->padding != DXTENC_PAD_NO_PARTIAL;
  const uint16_t whole_columns = ctx->width / 4;
  const uint16_t last_columns = ctx->width % 4;

  // One 4 x 4 block in the source format: plane p at p * 4 * source_step, rows source_step apart.
  alignas(32) uint8_t scratch[4 * 4 * 64];
  const uint8_t* scratch_planes[4];
  int64_t scratch_strides[4];
  for (int p = 0; p < 4; ++p) {
    scratch_planes[p] = scratch + p * 4 * source_step;
    scratch_strides[p] = source_step;
  }
  uint8_t* out = output + output_offset;

  // Packed formats walk plane 0 only; the other entries are passed on as the caller gave them.
  const int used_planes = packed_format(ctx->pix_fmt) ? 1 : 4;
  const uint8_t* cur[4] = {planes[0], planes[1], planes[2], planes[3]};
  auto seek_row = [&](uint32_t row) {
    for (int p = 0; p < used_planes; ++p) cur[p] = planes[p] + static_cast<int64_t>(row) * strides[p];
  };
  auto advance = [&] {
    for (int p = 0; p < used_planes; ++p) cur[p] += source_step;
  };
  auto encode_padded = [&](uint16_t columns, uint16_t valid_rows) {
    dsp.pad_partial_block(scratch, cur, strides, columns, valid_rows);
    encode(dsp, out, scratch_planes, scratch_strides);
    out += block_bytes;
  };

  seek_row(first_row);
  const uint32_t block_rows = rows / 4;
  for (uint32_t r = 0; r < block_rows; ++r) {
    for (uint16_t c = 0; c < whole_columns; ++c) {
      encode(dsp, out, cur, strides);
      advance();
      out += block_bytes;
    }
    if (last_columns != 0 && pad_edges) encode_padded(last_columns, 4);
    seek_row(first_row + 4 * (r + 1));
  }
  if (rows % 4 != 0 && pad_edges) {
    for (uint16_t c = 0; c < whole_columns; ++c) {
      encode_padded(4, rows % 4);
      advance();
    }
    if (last_columns != 0) encode_padded(last_columns, rows % 4);
  }
}

struct SliceJob {
  const DxtEncodeurContext* ctx;
  uint8_t* output;
  const uint8_t* const* planes;
  const int64_t* strides;
  uint16_t source_step;
  uint8_t block_bytes;
  uint32_t columns;
  size_t second_plane;
};

void run_slice(void* context, size_t i) {
  const SliceJob& job = *static_cast<const SliceJob*>(context);
  const DxtEncodeurContext* ctx = job.ctx;
  uint32_t first_row = ctx->slice_start[i];
  size_t block_row = first_row / 4;
  compress_slice(ctx, job.output, job.planes, job.strides, ctx->slice_rows[i], job.source_step,
                 job.block_bytes, first_row, job.block_bytes * job.columns * block_row, 0);
  if (ctx->codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA) {
    compress_slice(ctx, job.output + job.second_plane, job.planes, job.strides,
                   ctx->slice_rows[i], job.source_step, 8, first_row,
                   size_t{8} * job.columns * block_row, 1);
  }
}

// A context is usable only after a successful set-up, which leaves a block encoder (and for
// codec 5 a second one) and a supported pixel format behind.
bool is_usable(const DxtEncodeurContext* ctx) {
  if (ctx->block_encoder == nullptr) return false;
  if (ctx->pix_fmt != DXTENC_PIXFMT_ARGB8 && ctx->pix_fmt != DXTENC_PIXFMT_ARGB15_1_LE) return false;
  if (ctx->codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA && ctx->second_encoder == nullptr) return false;
  return ctx->slice_count <= DXTENC_MAX_SLICES;
}

}  // namespace

void dxtenc_compress(const DxtEncodeurContext* ctx, uint8_t* output, const uint8_t* const* planes,
                     const int64_t* strides) {
  if (ctx == nullptr || !is_usable(ctx)) return;
  const uint32_t columns = block_columns(ctx);
  const uint32_t rows = ctx->height / 4 +
                        ((ctx->height % 4 != 0 && ctx->padding != DXTENC_PAD_NO_PARTIAL) ? 1 : 0);
  const uint8_t block_bytes = output_bytes_per_block(ctx->codec);
  const size_t second_plane = size_t{16} * columns * rows;

  const uint8_t* p[4] = {planes[0], planes[1], planes[2], planes[3]};
  int64_t s[4] = {strides[0], strides[1], strides[2], strides[3]};
  if (ctx->pix_fmt == DXTENC_PIXFMT_BGRA8_BOTTOM_UP && ctx->height > 0) {  // row 0 stored last
    p[0] += (static_cast<int64_t>(ctx->height) - 1) * s[0];
    s[0] = -s[0];
  }
  const uint16_t step = source_bytes_per_block(ctx->pix_fmt);

  if (ctx->slice_count <= 1) {
    if (ctx->slice_count == 0) return;
    compress_slice(ctx, output, p, s, ctx->height, step, block_bytes, 0, 0, 0);
    if (ctx->codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA) {
      compress_slice(ctx, output + second_plane, p, s, ctx->height, step, 8, 0, 0, 1);
    }
    return;
  }
  SliceJob job{ctx, output, p, s, step, block_bytes, columns, second_plane};
  dispatch_apply_f(ctx->slice_count, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   &job, run_slice);
}
