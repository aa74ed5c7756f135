// Encodes a file of raw 8-bit ARGB frames (the host's layout) into a Hap movie through the movie encoder, for whole-run
// comparisons with another encoder on the same frames.
// Usage: velmo_encode_raw IN.argb WIDTH HEIGHT OUT.mov CODEC QUALITY CHUNKS THREADING
// CODEC is the movie encoder's selector: 1 Hap, 2 Hap Alpha, 3 Hap Q, 4 Hap Q Alpha, 0 Hap
// Alpha-Only, 5 Hap R. THREADING: 1 slices, 2 frames.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "bench/common/aligned_bytes.h"
#include "utils/HAP_ENCODER/Hap_Mov_Encoder2.h"

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr, "usage: %s IN.argb WIDTH HEIGHT OUT.mov CODEC QUALITY CHUNKS THREADING\n", argv[0]);
    return 2;
  }
  const uint32_t w = std::strtoul(argv[2], nullptr, 10), h = std::strtoul(argv[3], nullptr, 10);
  FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  try {
    HAP_Mov_Encoder enc(argv[4], static_cast<uint16_t>(w), static_cast<uint16_t>(h), 32, VRational{25, 1}, 0,
                        static_cast<uint16_t>(std::atoi(argv[7])), false, 0, false, 1.0f,
                        static_cast<uint8_t>(std::atoi(argv[5])), static_cast<HapThreadingMethod>(std::atoi(argv[8])),
                        static_cast<uint8_t>(std::atoi(argv[6])), false, 0xF8);
    enc.init_encodeur(DXTENC_PIXFMT_ARGB8, 32, DXTENC_PAD_REPEAT, 0);
    benchbuf::Bytes argb(static_cast<size_t>(w) * h * 4);  // read() into a 64-byte boundary
    while (std::fread(argb.data(), 1, argb.size(), in) == argb.size()) enc.add_packed_buffer(argb.data(), w * 4, 0);
    enc.close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    std::fclose(in);
    return 1;
  }
  std::fclose(in);
  return 0;
}
