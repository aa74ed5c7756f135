// Rows of the kernel digest tests: a kernel, the digest of its outputs over the varied blocks and
// the digest recorded before the kernels were rewritten, once for the kernel as the library
// installs it and, on x86-64, once for each of its builds that this processor runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dxtenc/kernel_variants.h"

namespace blocktest {

struct DigestRow {
  std::string kernel;
  std::function<uint64_t()> digest;
  uint64_t want;
  bool needs_x86_64_v3 = false;
};

inline void expect_digests(const std::vector<DigestRow>& rows) {
  for (const DigestRow& r : rows) {
#if DXTENC_X86_VARIANTS
    if (r.needs_x86_64_v3 && !dxtenc_cpu_has_x86_64_v3()) continue;
#endif
    const uint64_t got = r.digest();
    EXPECT_EQ(got, r.want) << r.kernel << " 0x" << std::hex << got;
  }
}

}  // namespace blocktest

#if DXTENC_X86_VARIANTS
#define DIGEST_BUILDS(name, digest_of, want)                                \
  {#name, [] { return digest_of(name); }, want},                            \
      {#name " baseline", [] { return digest_of(name##_baseline); }, want}, \
      {#name " x86-64-v3", [] { return digest_of(name##_x86_64_v3); }, want, true}
#else
#define DIGEST_BUILDS(name, digest_of, want) {#name, [] { return digest_of(name); }, want}
#endif
