// A source frame of the host simulator's render, before the host lays it out: the built-in
// composition (velmo_render_composition.h) or an image of a PNG sequence (velmo_render_png.h).
#pragma once

#include <cstdint>
#include <vector>

namespace velmo_render {

// R, G, B, A of 16 bits each (0 to 65535), rows packed.
struct SourceImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint16_t> rgba;
};

}  // namespace velmo_render
