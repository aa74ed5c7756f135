/*
 * Converts 16-bit RGBA source frames, whose full scale is 65535, into the host's padded ARGB rows
 * or into packed 8-bit RGBA. Both paths round to nearest with the same formula and force alpha to
 * full at depths 24 and 48.
 */
#include "host/velmo_render_layout.h"

namespace velmo_render {

size_t host_row_bytes(uint32_t width, int depth) {
  // Widened before multiplying, so a large width cannot overflow 32 bits. At depth 24, 17 pixels
  // take 68 bytes and round up to 128.
  const size_t bytes = static_cast<size_t>(width) * (depth > 32 ? 8 : 4);
  return (bytes + 63) / 64 * 64;  // the host aligns rows as it pleases; this one to 64 bytes
}

namespace {

// Rounded rescaling from 0..65535 to 0..Full, one table per full scale.
template <uint32_t Full, class T>
const std::vector<T>& rescale_table() {
  // Built once, on first use. The largest sum, 65535 * 32768 + 32767 = 2147483647, still fits in
  // uint32_t.
  static const std::vector<T> table = [] {
    std::vector<T> t(65536);
    for (uint32_t v = 0; v < 65536; ++v) t[v] = static_cast<T>((v * Full + 32767) / 65535);
    return t;
  }();
  return table;
}

// `rowbytes` must cover width * 4 values of T, or rows would overlap and the last would run past
// the buffer.
template <class T, uint32_t Full>
void lay_out_rows(const SourceImage& image, bool opaque, size_t rowbytes, uint8_t* out) {
  const std::vector<T>& scale = rescale_table<Full, T>();
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint16_t* src = image.rgba.data() + static_cast<size_t>(y) * image.width * 4;
    T* p = reinterpret_cast<T*>(out + rowbytes * y);
    for (uint32_t x = 0; x < image.width; ++x, src += 4, p += 4) {
      p[0] = opaque ? static_cast<T>(Full) : scale[src[3]];
      p[1] = scale[src[0]];
      p[2] = scale[src[1]];
      p[3] = scale[src[2]];
    }
  }
}

}  // namespace

void lay_out_host_frame(const SourceImage& image, int depth, size_t rowbytes,
                        std::vector<uint8_t>* out) {
  out->assign(rowbytes * image.height, 0);
  const bool opaque = depth == 24 || depth == 48;
  if (depth > 32) {
    lay_out_rows<uint16_t, 32768>(image, opaque, rowbytes, out->data());
  } else {
    lay_out_rows<uint8_t, 255>(image, opaque, rowbytes, out->data());
  }
}

void to_rgba8(const SourceImage& image, int depth, std::vector<uint8_t>* out) {
  const bool opaque = depth == 24 || depth == 48;
  out->resize(image.rgba.size());
  for (size_t i = 0; i < image.rgba.size(); ++i) {
    // Every fourth value is alpha.
    const uint32_t v = (opaque && i % 4 == 3) ? 65535u : image.rgba[i];
    (*out)[i] = static_cast<uint8_t>((v * 255 + 32767) / 65535);
  }
}
}  // namespace velmo_render
