// The processor check behind the kernels' builds for newer x86-64 processors.
#include "dxtenc/kernel_variants.h"

#if DXTENC_X86_VARIANTS
extern "C" __attribute__((no_sanitize("address", "thread", "undefined"))) bool dxtenc_cpu_has_x86_64_v3() {
  __builtin_cpu_init();  // resolvers may run before the runtime has done it
  return __builtin_cpu_supports("x86-64-v3") != 0;
}
#endif
