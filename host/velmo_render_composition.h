// The host simulator's built-in composition: a moving picture that exercises every part of the
// block encoders (smooth gradients, hard edges, a soft matte).
#pragma once

#include <cstdint>

#include "host/velmo_render_rate_time.h"
#include "host/velmo_render_source.h"

namespace velmo_render {

// Frame `index` of the built-in composition: gradients that drift, a zone plate with hard edges
// that moves across, and a soft round alpha matte over a vertical alpha ramp.
void compose_frame(uint32_t width, uint32_t height, uint32_t index, const FrameRate& rate,
                   SourceImage* out);

}  // namespace velmo_render
