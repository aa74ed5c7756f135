// Fixed work for instruction counts (callgrind on x86-64, the emulator's trace on aarch64): every
// frame of a raw ARGB file through dxtenc_compress, a given number of times, on one slice. Prints
// the digest of the last pass's blocks, so that two builds or two targets can be compared.
// Usage: encode_work FILE.argb WIDTH HEIGHT CODEC QUALITY FEATURES PASSES
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/common/aligned_bytes.h"
#include "dxtenc/dxtenc.h"

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s FILE.argb WIDTH HEIGHT CODEC QUALITY FEATURES PASSES\n", argv[0]);
    return 2;
  }
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
  const auto codec = static_cast<DxtEncCodec>(std::atoi(argv[4]));
  const auto quality = static_cast<uint8_t>(std::atoi(argv[5]));
  const auto features = static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 16));
  const long passes = std::atol(argv[7]);
  const size_t frame_bytes = size_t{4} * size_t(w) * size_t(h);
  benchbuf::Bytes frames;  // every frame on a 64-byte boundary when frame_bytes is a multiple of 64
  if (FILE* f = std::fopen(argv[1], "rb")) {
    benchbuf::Bytes chunk(frame_bytes);
    while (std::fread(chunk.data(), 1, frame_bytes, f) == frame_bytes)
      frames.insert(frames.end(), chunk.begin(), chunk.end());
    std::fclose(f);
  }
  if (frames.empty()) {
    std::fprintf(stderr, "no whole frame in %s\n", argv[1]);
    return 1;
  }
  DxtEncodeurContext ctx{};
  ctx.opaque_source = 1;
  if (dxtenc_init_context(&ctx, uint16_t(w), uint16_t(h), codec, quality, 0, DXTENC_PIXFMT_ARGB8,
                          DXTENC_PAD_REPEAT, 1, features) != 0)
    return 1;
  std::vector<uint8_t> out(get_dxt_buffer_size(uint32_t(w), uint32_t(h), codec, DXTENC_PAD_REPEAT));
  uint64_t digest = 0xcbf29ce484222325ull;
  for (long pass = 0; pass < passes; ++pass) {
    digest = 0xcbf29ce484222325ull;
    for (size_t at = 0; at < frames.size(); at += frame_bytes) {
      const uint8_t* planes[4] = {frames.data() + at, nullptr, nullptr, nullptr};
      const int64_t strides[4] = {4 * int64_t{w}, 0, 0, 0};
      dxtenc_compress(&ctx, out.data(), planes, strides);
      for (uint8_t b : out) digest = (digest ^ b) * 0x100000001b3ull;
    }
  }
  std::printf("%016llx\n", static_cast<unsigned long long>(digest));
  return 0;
}
