/*
 * Passes the signal to `said` on the calling thread and returns its words unchanged.
 */
#include "host/velmo_render_look.h"

namespace velmo_render {

std::string look_at_second_interrupt(InterruptWatch::SecondInterrupt& said, int signo) { return said.looked(signo); }

}  // namespace velmo_render
