// Aligned output buffers, the copy context and the byte sizes of encoded and raw images.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "dxtenc/dxtenc.h"

void vcpy_c(uint8_t* dst, const uint8_t* src, int64_t size) {
  if (size > 0) std::memcpy(dst, src, static_cast<size_t>(size));
}

int32_t fast_vcpy_init_context(DxtEncFastCopyContext* ctx, uint32_t) {
  ctx->copy[0] = vcpy_c;
  ctx->copy[1] = vcpy_c;
  return 0;
}

void fast_vcpy(const DxtEncFastCopyContext* ctx, uint8_t* dst, const uint8_t* src, int64_t size) {
  bool aligned = (reinterpret_cast<uintptr_t>(src) & 31) == 0;
  ctx->copy[aligned ? 1 : 0](dst, src, size);
}

namespace {

#ifdef __linux__
// Picture copies and large textures are written once per frame by one thread, often the first
// time just after they were allocated: on Linux they are placed on 2 MiB boundaries and offered
// transparent huge pages, so that their first frame does not fault in every 4 KiB page.
constexpr uint64_t kHugePage = uint64_t{2} << 20;
#endif

void* allocate_32_aligned(uint64_t size) {
#ifdef __linux__
  if (size >= kHugePage) {
    const uint64_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded > SIZE_MAX) return nullptr;
    void* p = std::aligned_alloc(static_cast<size_t>(kHugePage), static_cast<size_t>(rounded));
    if (p != nullptr) madvise(p, static_cast<size_t>(rounded), MADV_HUGEPAGE);  // advice only
    return p;
  }
#endif
  return size <= SIZE_MAX ? std::aligned_alloc(32, static_cast<size_t>(size)) : nullptr;
}

}  // namespace

int32_t alloc_aligned_dst(uint8_t** buffer, int64_t old_size, int64_t new_size) {
  if (*buffer != nullptr && new_size <= old_size) return 0;
  if (*buffer != nullptr) free_aligned_dst(buffer);
  // Size 0 still yields a real (32-byte) block, so success always means a usable pointer.
  // A size whose rounding would not fit 64 bits cannot be allocated and is refused as such.
  void* p = nullptr;
  if (new_size >= 0 && new_size <= INT64_MAX - 32) {
    const uint64_t size =
        new_size == 0 ? 32 : (new_size % 32 == 0 ? new_size : (new_size + 32) / 32 * 32);
    p = allocate_32_aligned(size);
  }
  if (p == nullptr) {
    std::printf("alloc error (for size : %ld)\n", static_cast<long>(new_size));
    return 1;
  }
  *buffer = static_cast<uint8_t*>(p);
  return 0;
}

void free_aligned_dst(uint8_t** buffer) {
  if (*buffer == nullptr) return;
  std::free(*buffer);
  *buffer = nullptr;
}

static uint64_t block_count(uint32_t pixels, DxtEncPaddingMode padding) {
  return pixels / 4 + ((pixels % 4 != 0 && padding != DXTENC_PAD_NO_PARTIAL) ? 1 : 0);
}

// A byte count of 64 bits as the 32-bit result of a size function: 0, after a printed line,
// when it does not fit (the caller cannot use a wrapped size).
static uint32_t size_or_zero(const char* function, uint32_t width, uint32_t height, uint64_t size) {
  if (size > UINT32_MAX) {
    std::printf("%s : %ux%u too large (%llu bytes)\n", function, width, height,
                static_cast<unsigned long long>(size));
    return 0;
  }
  return static_cast<uint32_t>(size);
}

uint32_t get_dxt_buffer_size(uint32_t width, uint32_t height, DxtEncCodec codec,
                             DxtEncPaddingMode padding) {
  static const uint64_t bytes_per_block[7] = {8, 16, 8, 8, 16, 24, 16};
  uint64_t bytes = codec < 7 ? bytes_per_block[codec] : 24;
  return size_or_zero("get_dxt_buffer_size", width, height,
                      block_count(width, padding) * block_count(height, padding) * bytes);
}

// One raw line of blocks, in 64 bits.
static uint64_t raw_buffer_line_bytes(uint32_t width, DxtEnc_PixFmt pix_fmt) {
  const uint64_t blocks = width / 4 + (width % 4 != 0 ? 1 : 0);
  uint64_t n;
  if (pix_fmt <= 3) {
    n = blocks * 16;
  } else if (pix_fmt <= 6) {
    n = blocks * 32;
  } else if (pix_fmt == 7) {
    n = blocks * 64;
  } else {
    std::printf("ERROR : get_raw_buffer_line_size : Unsupported pix fmt\n");
    n = blocks * 4;
  }
  return n + (n & 28);
}

uint32_t get_raw_buffer_line_size(uint32_t width, DxtEnc_PixFmt pix_fmt) {
  return size_or_zero("get_raw_buffer_line_size", width, 1, raw_buffer_line_bytes(width, pix_fmt));
}

uint32_t get_raw_buffer_size(uint32_t width, uint32_t height, DxtEnc_PixFmt pix_fmt) {
  const uint64_t rows = (static_cast<uint64_t>(height) + 3) / 4 * 4;
  return size_or_zero("get_raw_buffer_size", width, height, raw_buffer_line_bytes(width, pix_fmt) * rows);
}

uint32_t get_pp_sgpu_plane_buffer_size(uint32_t width, uint32_t height, DxtEnc_PixFmt pix_fmt,
                                       DxtEncPaddingMode padding) {
  uint64_t bytes;
  switch (pix_fmt) {
    case 0: case 1: case 2: case 3: case 8: case 9: case 10: case 11: bytes = 16; break;
    case 4: case 5: case 6: case 12: case 13: case 14: case 15: bytes = 32; break;
    default: bytes = 64; break;
  }
  return size_or_zero("get_pp_sgpu_plane_buffer_size", width, height,
                      block_count(width, padding) * block_count(height, padding) * bytes);
}
