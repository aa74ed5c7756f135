// A second interrupt's look at the files, on a thread of its own started with the watch, so that a
// file system that does not answer holds the line back by a second at most: the look's own words
// where it answers within the second, else what was not looked at and why.
#pragma once

#include <string>

#include "host/velmo_render_signals.h"

namespace velmo_render {

// Starts the thread that looks; false where none can be started, and a second interrupt then says
// what is known without looking.
bool start_looking();
// Stops it, once a look in progress has returned.
void stop_looking();

// What a second interrupt `signo` says after "velmo-render: interrupted again by SIGINT: ": the
// words of `looked`, which the looking thread runs for it, where they come within a second of the
// watch's clock; else that the file system did not answer within 1 s, or that no thread could be
// started to look, and what was not looked at (InterruptWatch::set_unlooked). Empty where nobody
// says a line (none set).
std::string second_interrupt_words(int signo);

// `said.looked(signo)`, through a function of its own in a file of its own, so that the tests'
// link can put one of theirs in its place: one that never answers, as a file system that stopped
// answering would not (tests/host/render_seams.h).
std::string look_at_second_interrupt(InterruptWatch::SecondInterrupt& said, int signo);

}  // namespace velmo_render
