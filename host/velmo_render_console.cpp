#include "host/velmo_render_console.h"

#include <cstdio>

#include "host/velmo_render_signals.h"

namespace velmo_render {

void end_open_line() {
  // Marked closed once the newline is out: an interrupt's acknowledgement in between then starts
  // a line of its own (an empty line at worst), never on the bar's.
  if (InterruptWatch::line_open()) {
    std::fputc('\n', stderr);
    InterruptWatch::note_open_line(false);
  }
}

void report(const std::string& text) {
  end_open_line();
  std::fprintf(stderr, "velmo-render: %s\n", text.c_str());
}

}  // namespace velmo_render
