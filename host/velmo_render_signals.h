// Signals of a render. Interrupts (SIGINT, SIGTERM, SIGHUP): the first is noted so that the
// render can stop between frames and still close its movie, and acknowledged at once on stderr
// (the render may take a while to get there, and the user should not press Ctrl-C again for want
// of an answer); another one, a second or more after the first, ends the program at once (one
// sent twice at once, as `timeout` does, counts once). SIGPIPE and SIGXFSZ are ignored while the
// watch lasts: a closed progress reader or a file-size limit become failed writes, never the end
// of a render half-way through its movie.
#pragma once

#include <cstdint>

namespace velmo_render {

class InterruptWatch {
 public:
  // Installs the handlers; the destructor puts back the ones that were there.
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // The first signal received since the watch began, or 0.
  static int signal_seen();

  // Whether a line of stderr has been begun and not ended (the progress bar): the
  // acknowledgement of an interrupt then starts on a new line, and ends it.
  static void note_open_line(bool open);
  static bool line_open();

  // Tests only: the monotonic clock the handler reads, in nanoseconds (null: the system's).
  using Clock = int64_t (*)();
  static void set_clock_for_tests(Clock clock);
};

// "SIGINT" for SIGINT, and so on for the signals watched.
const char* signal_name(int signo);

}  // namespace velmo_render
