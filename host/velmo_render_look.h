// A second interrupt's look at the files, through a function of its own in a file of its own, so
// that the tests' link can put one of theirs in its place: one that never answers, as a file
// system that stopped answering would not (tests/host/render_seams.h).
#pragma once

#include <string>

#include "host/velmo_render_signals.h"

namespace velmo_render {

// `said.looked(signo)`.
std::string look_at_second_interrupt(InterruptWatch::SecondInterrupt& said, int signo);

}  // namespace velmo_render
