// The monotonic clock the interrupt watch reads: a function of its own, in a file of its own, so
// that the tests' link can put a clock of theirs in its place (tests/host/render_seams.h).
#pragma once

#include <cstdint>

namespace velmo_render {

// Nanoseconds of CLOCK_MONOTONIC; async-signal-safe.
int64_t monotonic_ns();

}  // namespace velmo_render
