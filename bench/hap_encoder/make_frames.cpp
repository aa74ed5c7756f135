// Writes photo-like test frames as raw 8-bit RGBA, one after the other, for whole-run comparisons
// on pictures with the statistics of photographs. Usage: velmo_make_frames OUT.rgba WIDTH HEIGHT FRAMES
#include <cstdio>
#include <cstdlib>

#include "bench/hap_encoder/photo_frames.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s OUT.rgba WIDTH HEIGHT FRAMES\n", argv[0]);
    return 2;
  }
  const uint32_t w = std::strtoul(argv[2], nullptr, 10), h = std::strtoul(argv[3], nullptr, 10);
  const uint32_t n = std::strtoul(argv[4], nullptr, 10);
  if (w < 8 || h < 8) {
    std::fprintf(stderr, "frames of at least 8 x 8 pixels\n");
    return 2;
  }
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const benchframes::PhotoScene scene(w, h);
  for (uint32_t t = 0; t < n; ++t) {
    const benchbuf::Bytes f = scene.rgba(t);
    if (std::fwrite(f.data(), 1, f.size(), out) != f.size()) {
      std::perror(argv[1]);
      std::fclose(out);
      return 1;
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
