/*
 * Synthesises a two-pitch tone as raw sample bytes. A block depends only on its arguments, so
 * calls over adjoining ranges join without a jump.
 */
#include "host/velmo_render_tone.h"

#include <cmath>
#include <cstring>

namespace velmo_render {

namespace {

constexpr double k_two_pi = 6.283185307179586;

}  // namespace

size_t sound_sample_bytes(SoundFormat format) {
  switch (format) {
    case SoundFormat::S16: return 2;
    case SoundFormat::S24: return 3;
    case SoundFormat::F32: return 4;
  }
  return 2;
}

void render_tone(uint64_t first, uint32_t count, uint32_t channels, uint32_t rate,
                 SoundFormat format, std::vector<uint8_t>* out) {
  const size_t bytes = sound_sample_bytes(format);
  out->assign(static_cast<size_t>(count) * channels * bytes, 0);
  uint8_t* p = out->data();
  for (uint32_t n = 0; n < count; ++n) {
    // The phase from the sample index modulo the rate keeps it exact over long renders.
    const double s = static_cast<double>((first + n) % rate) / rate;
    for (uint32_t c = 0; c < channels; ++c, p += bytes) {
      const double v = 0.25 * std::sin(k_two_pi * (c == 0 ? 440.0 : 660.0) * s);
      if (format == SoundFormat::F32) {
        const float f = static_cast<float>(v);
        std::memcpy(p, &f, 4);
      } else {
        // The peak of 0.25 becomes 8192 in 16 bits (8191.75 rounded).
        const int32_t i = static_cast<int32_t>(std::lround(v * (bytes == 2 ? 32767.0 : 8388607.0)));
        // Unsigned, so negative samples split cleanly: -2 gives FE FF in 16 bits.
        const uint32_t u = static_cast<uint32_t>(i);
        for (size_t k = 0; k < bytes; ++k) p[k] = static_cast<uint8_t>(u >> (8 * k));
      }
    }
  }
}

}  // namespace velmo_render
