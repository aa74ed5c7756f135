// Row slices: at most one per 32 rows (256 for the planar path), each a whole number of block
// rows except the last, which also takes the partial bottom block row.
#include "dxtenc/slices.h"

#include "platform/sysctl/sysctl.h"

static uint32_t query_cpu_count(int which) {
  int name[2] = {CTL_HW, which};
  int count = 1;  // a failing query leaves 1
  size_t len = sizeof(count);
  sysctl(name, 2, &count, &len, nullptr, 0);
  return count > 0 ? static_cast<uint32_t>(count) : 0;
}

uint32_t resolve_thread_count(uint32_t threads) {
  uint32_t t = threads;
  if (t == 0) {
    t = query_cpu_count(HW_AVAILCPU);
    if (t == 0) t = query_cpu_count(HW_NCPU);
    if (t == 0) t = 1;
  }
  return t < 64u ? t : 64u;
}

void plan_slices(DxtEncodeurContext* ctx, uint32_t threads) {
  plan_row_slices(ctx->height, threads, 32, &ctx->slice_count, ctx->slice_start, ctx->slice_rows);
}

void plan_row_slices(uint16_t height, uint32_t threads, uint32_t rows_per_slice, uint16_t* count,
                     uint16_t* starts, uint16_t* rows) {
  uint32_t t = resolve_thread_count(threads);
  if (t <= 1) {
    *count = 1;
    return;
  }
  uint32_t c = (height + rows_per_slice - 1) / rows_per_slice;
  if (t > c) {
    *count = static_cast<uint16_t>(c);
    if (c < 2) return;
  } else {
    *count = static_cast<uint16_t>(t);
  }
  uint32_t s = *count;
  uint32_t block_rows = height / 4;
  uint32_t per_slice = block_rows / s;
  uint32_t extra = block_rows - per_slice * s;
  uint32_t start = 0;
  for (uint32_t i = 0; i < s; ++i) {
    uint32_t n = 4 * per_slice + (i < extra ? 4 : 0);
    if (i == s - 1) n += height % 4;
    starts[i] = static_cast<uint16_t>(start);
    rows[i] = static_cast<uint16_t>(n);
    start += n;
  }
}
