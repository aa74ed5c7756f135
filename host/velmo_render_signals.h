// Interrupts of a render (SIGINT, SIGTERM, SIGHUP): the first is noted so that the render can
// stop between frames and still close its movie; a second ends the program at once.
#pragma once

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
};

// "SIGINT" for SIGINT, and so on for the signals watched.
const char* signal_name(int signo);

}  // namespace velmo_render
