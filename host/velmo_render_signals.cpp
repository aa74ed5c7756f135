// The handlers only store the signal number: everything else happens on the render's thread,
// between frames, so the module is never called from a handler.
#include "host/velmo_render_signals.h"

#include <signal.h>

#include <atomic>

namespace velmo_render {

namespace {

constexpr int k_watched[] = {SIGINT, SIGTERM, SIGHUP};
// Atomic rather than sig_atomic_t: the handler may run on any of the render's threads.
std::atomic<int> g_seen{0};
static_assert(std::atomic<int>::is_always_lock_free, "usable in a signal handler");
struct sigaction g_previous[sizeof(k_watched) / sizeof(k_watched[0])];

void on_signal(int signo) {
  int none = 0;
  if (g_seen.compare_exchange_strong(none, signo)) return;
  // The second one: the default action (the end of the program) without waiting.
  signal(signo, SIG_DFL);
  raise(signo);
}

}  // namespace

InterruptWatch::InterruptWatch() {
  g_seen.store(0);
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof(k_watched) / sizeof(k_watched[0]); ++i) {
    sigaction(k_watched[i], &action, &g_previous[i]);
  }
}

InterruptWatch::~InterruptWatch() {
  for (size_t i = 0; i < sizeof(k_watched) / sizeof(k_watched[0]); ++i) {
    sigaction(k_watched[i], &g_previous[i], nullptr);
  }
}

int InterruptWatch::signal_seen() { return g_seen.load(); }

const char* signal_name(int signo) {
  switch (signo) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "a signal";
}

}  // namespace velmo_render
