// The sound of the built-in composition: the tone's samples in the output's format. Which of them
// go with each video frame is a matter of the host's time (velmo_render_rate_time.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/velmo_render_args.h"

namespace velmo_render {

// The tone: 440 Hz on the first channel, 660 Hz on the second, at a quarter of full scale.
// Writes `count` sample frames starting at sample `first`, interleaved, in the format's bytes
// (little-endian integers of 16 or 24 bits, or 32-bit floats).
size_t sound_sample_bytes(SoundFormat format);
void render_tone(uint64_t first, uint32_t count, uint32_t channels, uint32_t rate,
                 SoundFormat format, std::vector<uint8_t>* out);

}  // namespace velmo_render
