// The kit's two calls: the tables, and the block encoder of the build this processor runs
// (bc7_build.h).
#include "platform/bc7/bc7enc.h"

#include "platform/bc7/bc7_encode.h"
#include "platform/bc7/bc7_tables.h"

#if BC7_HAS_X86_64_V3
// The other build's encoder, which bc7_encode.h declares in its own namespace there.
namespace bc7_x86_64_v3 {
bool bc7_encode_block(void* out, const void* rgba_pixels, const bc7enc_compress_block_params* params);
}

namespace {

bool runs_x86_64_v3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("x86-64-v3") != 0;
}

}  // namespace
#endif

void bc7enc_compress_block_init() { bc7_tables(); }

bool bc7enc_compress_block(void* out, const void* rgba_pixels,
                           const bc7enc_compress_block_params* params) {
#if BC7_HAS_X86_64_V3
  static const bool v3 = runs_x86_64_v3();
  if (v3) return bc7_x86_64_v3::bc7_encode_block(out, rgba_pixels, params);
#endif
  return bc7_baseline::bc7_encode_block(out, rgba_pixels, params);
}
