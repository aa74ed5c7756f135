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
};

// A failure of the loop's own comes first (1, or 2 for the source); then an interrupt, which
// ends the render as the signal would have ended the program (128 + N), whatever the module's
// end call then reported; then any other failure (1); else 0.
int end_status(const EndFacts& facts);

// A render that never started, or that an exception ended: 128 + N where an interrupt came
// (it is what stopped the start), else `status`.
int refused_status(int status, int signo);

}  // namespace velmo_render
