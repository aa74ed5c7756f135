// The exit status of a render, as one rule over what its end found.
#pragma once

namespace velmo_render {

// What the end of a started render found.
struct EndFacts {
  int loop_status = 0;       // the loop's own failure (1, or 2 for the source), 0 for none
  int signo = 0;             // the interrupt that stopped it, 0 for none
  bool ended = true;         // the module's end call succeeded
  bool dump_whole = true;    // the dump took every frame (none cut, its close succeeded)
  bool movie_whole = true;   // a movie of every frame the module took is at the output
  bool released = true;      // the module's release calls (options, death hook) succeeded
  // The loop's own failure came once the interrupt had come: the frame in flight then, or the
  // next image, failed while the render was already stopping.
  bool failed_after_interrupt = false;
};

// An interrupt that was stopping the render ends it as the signal would have ended the program
// (128 + N), whatever failed after it: a frame, the module's end call, the flush. A failure of
// the loop's own that came before the interrupt comes first (1, or 2 for the source); then any
// other failure (1); else 0.
int end_status(const EndFacts& facts);

// A render that never started, or that an exception ended: 128 + N where an interrupt came
// (it is what stopped the start), else `status`.
int refused_status(int status, int signo);

}  // namespace velmo_render
