/*
 * Folds the monotonic clock's seconds and nanoseconds into one count.
 */
#include "host/velmo_render_clock.h"

#include <time.h>

namespace velmo_render {

int64_t monotonic_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);  // async-signal-safe
  // Widened before multiplying, so a 32-bit time_t cannot overflow.
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace velmo_render
