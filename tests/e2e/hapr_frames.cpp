// Frame extractor of the end-to-end test for Hap R, which ffmpeg does not decode: unpacks the
// Hap frames of a movie's video packets and decodes their BC7 blocks with the tests' decoder.
// usage: hapr_frames PACKETS SIZES WIDTH HEIGHT OUT.rgba
//   PACKETS  the video packets back to back (ffmpeg -c copy -f data)
//   SIZES    their sizes, one a line (ffprobe -show_entries packet=size)
//   OUT      8-bit RGBA frames, one after the other
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/bc7_decoder/bc7_decoder.h"
#include "tests/common/hap_parse.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: hapr_frames PACKETS SIZES WIDTH HEIGHT OUT.rgba\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ifstream sizes(argv[2]);
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  std::ofstream out(argv[5], std::ios::binary);
  const int cols = (w + 3) / 4, rows = (h + 3) / 4;
  size_t pos = 0;
  int frame = 0;
  std::string line;
  try {
    while (std::getline(sizes, line)) {
      if (line.empty()) continue;
      const size_t size = std::stoul(line);
      if (pos + size > data.size()) throw std::runtime_error("packets shorter than their sizes");
      haptest::Section top;
      const auto textures = haptest::read_frame(data.data() + pos, size, &top);
      pos += size;
      if (textures.size() != 1 || (textures[0].section.type & 0x0F) != 0x0C) {
        throw std::runtime_error("not a one-texture BPTC frame");
      }
      const std::vector<uint8_t>& blocks = textures[0].bytes;
      if (blocks.size() != static_cast<size_t>(cols) * rows * 16) throw std::runtime_error("texture size");
      std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
      for (int by = 0; by < rows; ++by) {
        for (int bx = 0; bx < cols; ++bx) {
          uint8_t px[64];
          if (bc7test::decode_bc7_block(&blocks[(static_cast<size_t>(by) * cols + bx) * 16], px) < 0) {
            throw std::runtime_error("a block with no mode");
          }
          for (int i = 0; i < 16; ++i) {
            const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
            if (x < w && y < h) {
              for (int c = 0; c < 4; ++c) rgba[(static_cast<size_t>(y) * w + x) * 4 + c] = px[4 * i + c];
            }
          }
        }
      }
      out.write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
      ++frame;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "frame %d: %s\n", frame, e.what());
    return 1;
  }
  if (pos != data.size()) {
    std::fprintf(stderr, "bytes after the last packet\n");
    return 1;
  }
  return 0;
}
