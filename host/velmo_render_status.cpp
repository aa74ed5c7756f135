/*
 * Turns how a render ended into its exit status, the first matching rule winning.
 */
#include "host/velmo_render_status.h"

namespace velmo_render {

int end_status(const EndFacts& f) {
  // SIGINT (2) with `loop_status` 1 gives 130 if `failed_after_interrupt`, else 1.
  if (f.signo != 0 && (f.loop_status == 0 || f.failed_after_interrupt)) return 128 + f.signo;
  if (f.loop_status != 0) return f.loop_status;
  return f.ended && f.dump_whole && f.movie_whole && f.released ? 0 : 1;
}

// SIGTERM (15) gives 143, whatever `status` holds.
int refused_status(int status, int signo) { return signo != 0 ? 128 + signo : status; }

}  // namespace velmo_render
