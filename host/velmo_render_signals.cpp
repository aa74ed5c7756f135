// The handlers store the signal number and its time and write the acknowledgement with write(2):
// everything else happens on the render's thread, between frames, so the module is never called
// from a handler.
#include "host/velmo_render_signals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace velmo_render {

namespace {

constexpr int k_watched[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int k_ignored[] = {SIGPIPE, SIGXFSZ};
constexpr size_t k_watched_count = sizeof(k_watched) / sizeof(k_watched[0]);
constexpr size_t k_ignored_count = sizeof(k_ignored) / sizeof(k_ignored[0]);
constexpr int64_t k_second_ns = 1000000000;

// Atomics rather than sig_atomic_t: the handler may run on any of the render's threads.
std::atomic<int> g_seen{0};
std::atomic<int64_t> g_first_ns{0};
std::atomic<InterruptWatch::Clock> g_clock{nullptr};
std::atomic<bool> g_open_line{false};
static_assert(std::atomic<int>::is_always_lock_free, "usable in a signal handler");
static_assert(std::atomic<int64_t>::is_always_lock_free, "usable in a signal handler");
static_assert(std::atomic<InterruptWatch::Clock>::is_always_lock_free, "usable in a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "usable in a signal handler");

// Without "interrupted by", which is how the render reports the end it then comes to.
constexpr char k_acknowledgement[] =
    "\nvelmo-render: stopping after the frames in flight; a second interrupt, a second or more "
    "later, stops at once\n";

void acknowledge() {
  const int saved = errno;  // the thread the handler interrupts may be about to read it
  const char* text = k_acknowledgement;
  size_t left = sizeof(k_acknowledgement) - 1;
  if (!g_open_line.load()) {
    ++text;
    --left;
  }
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // nobody to tell: the render goes on all the same
    text += n;
    left -= static_cast<size_t>(n);
  }
  g_open_line.store(false);
  errno = saved;
}

struct sigaction g_previous[k_watched_count + k_ignored_count];

int64_t now_ns() {
  if (const InterruptWatch::Clock clock = g_clock.load()) return clock();
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);  // async-signal-safe
  return static_cast<int64_t>(ts.tv_sec) * k_second_ns + ts.tv_nsec;
}

void on_signal(int signo) {
  const int64_t now = now_ns();
  int none = 0;
  if (g_seen.load() == 0) g_first_ns.store(now);
  if (g_seen.compare_exchange_strong(none, signo)) {
    acknowledge();
    return;
  }
  // Two sent together (and a repeat that follows at once) are one request to stop.
  if (now - g_first_ns.load() < k_second_ns) return;
  // Another one: the default action (the end of the program) without waiting.
  signal(signo, SIG_DFL);
  raise(signo);
}

}  // namespace

InterruptWatch::InterruptWatch() {
  g_seen.store(0);
  g_first_ns.store(0);
  g_open_line.store(false);
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < k_watched_count; ++i) sigaction(k_watched[i], &action, &g_previous[i]);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (size_t i = 0; i < k_ignored_count; ++i) {
    sigaction(k_ignored[i], &ignore, &g_previous[k_watched_count + i]);
  }
}

InterruptWatch::~InterruptWatch() {
  for (size_t i = 0; i < k_watched_count; ++i) sigaction(k_watched[i], &g_previous[i], nullptr);
  for (size_t i = 0; i < k_ignored_count; ++i) {
    sigaction(k_ignored[i], &g_previous[k_watched_count + i], nullptr);
  }
}

int InterruptWatch::signal_seen() { return g_seen.load(); }

void InterruptWatch::note_open_line(bool open) { g_open_line.store(open); }

bool InterruptWatch::line_open() { return g_open_line.load(); }

void InterruptWatch::set_clock_for_tests(Clock clock) { g_clock.store(clock); }

const char* signal_name(int signo) {
  switch (signo) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "a signal";
}

}  // namespace velmo_render
