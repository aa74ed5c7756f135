// The interrupts are taken by sigwaitinfo on the watch's thread, with every thread of the render
// blocking them: what a first one does (the acknowledgement, the wake of the render's thread
// before the start) and what a second one does (the look at the files and the line, through
// velmo_render_look.h, then the signal's own end of the program) is ordinary code there. While
// the watch's thread looks or says, further interrupts of any kind wait, blocked, and the program
// ends by the one that asked.
#include "host/velmo_render_signals.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>

#include "host/velmo_render_clock.h"
#include "host/velmo_render_console.h"
#include "host/velmo_render_look.h"

namespace velmo_render {

namespace {

constexpr int k_watched[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int k_ignored[] = {SIGPIPE, SIGXFSZ};
constexpr size_t k_watched_count = sizeof(k_watched) / sizeof(k_watched[0]);
constexpr size_t k_ignored_count = sizeof(k_ignored) / sizeof(k_ignored[0]);
constexpr int64_t k_second_ns = 1000000000;

// Before the start, the render's thread may wait in a call that only a signal ends (the open of
// a module that is a FIFO, say), and the render stops there: that thread, which blocks the
// interrupts, is sent one of its own that does nothing but end such a call. From the start on it
// is left alone, so that no write of the movie is cut short: the render stops between frames.
// The watch's thread takes the same signal, sent to it alone, as the word to stop.
constexpr int k_wake_signal = SIGURG;

std::atomic<int> g_seen{0};
std::atomic<bool> g_open_line{false};
std::atomic<bool> g_render_started{false};
static_assert(std::atomic<int>::is_always_lock_free, "usable in a signal handler");

// Without "interrupted by", which is how the render reports the end it then comes to.
constexpr char k_stopping_render[] =
    "velmo-render: stopping after the frames in flight; a second interrupt, a second or more later, "
    "stops at once\n";
constexpr char k_stopping_start[] =
    "velmo-render: stopping before the render starts; a second interrupt, a second or more later, "
    "stops at once\n";

// Whether the terminal stderr writes to has just echoed the interrupt's key ("^C") on the line
// where the cursor is: an interrupt the terminal sent, on a terminal that echoes control keys.
bool terminal_echoed(const siginfo_t& info) {
#ifdef SI_KERNEL
  if (info.si_code != SI_KERNEL) return false;
#else
  if (info.si_code == SI_USER || info.si_code == SI_QUEUE) return false;
#endif
  if (info.si_signo != SIGINT || !isatty(STDERR_FILENO)) return false;
  struct termios t;
  return tcgetattr(STDERR_FILENO, &t) == 0 && (t.c_lflag & ECHO) != 0 && (t.c_lflag & ECHOCTL) != 0;
}

// The second interrupt's line: from the look, or what could not be looked at. Nothing else is
// written from the look's start on, so that the line is the last.
void say_last_line(int signo, bool after_echo) {
  hush();
  const std::string words = second_interrupt_words(signo);
  if (words.empty()) return;
  say_apart(std::string("velmo-render: interrupted again by ") + signal_name(signo) + ": " + words + "\n", after_echo);
}

pthread_t g_render_thread;
std::atomic<bool> g_stop_taking{false};
int64_t g_first_ns = 0;  // the watch's thread's alone

void take(int signo, const siginfo_t& info) {
  const int64_t now = monotonic_ns();
  if (g_seen.load() == 0) {
    g_first_ns = now;
    g_seen.store(signo);
    say_apart(g_render_started.load() ? k_stopping_render : k_stopping_start, terminal_echoed(info));
    if (!g_render_started.load()) pthread_kill(g_render_thread, k_wake_signal);
    return;
  }
  // Two sent together (and a repeat that follows at once) are one request to stop.
  if (now - g_first_ns < k_second_ns) return;
  say_last_line(signo, terminal_echoed(info));
  // On this thread, which blocks every other interrupt: a third one, of any kind, changes
  // nothing of the end.
  end_by_signal(signo);
}

// The interrupts the watch takes: those not ignored when it began. One that the program was
// started with ignored (by nohup, or as a script's background job, which a shell starts with
// SIGINT ignored) stays ignored, as its starter asked: it neither stops the render nor counts as
// a second interrupt.
sigset_t g_watched;

void take_interrupts() {
  sigset_t set = g_watched;
  sigaddset(&set, k_wake_signal);
  for (;;) {
    siginfo_t info;
    const int signo = sigwaitinfo(&set, &info);
    if (signo < 0) continue;  // EINTR: a stop of a debugger, say
    if (signo == k_wake_signal) {
      if (g_stop_taking.load()) return;
      continue;  // one sent to the process, meant for nobody here
    }
    take(signo, info);
  }
}

// Where no thread takes them, the interrupts reach this handler: the first is noted, and that
// is all a handler may safely do. It also stands for one that a thread blocking nothing (one
// older than the watch) takes.
void note_signal(int signo) {
  int none = 0;
  g_seen.compare_exchange_strong(none, signo);
}

void on_wake(int) {}

struct sigaction g_previous[k_watched_count + k_ignored_count];
struct sigaction g_previous_wake;
sigset_t g_caller_mask;
bool g_masked = false;
std::thread g_taker;

void start_threads() {
  // With every interrupt ignored there is nothing to take: the render runs as without a watch.
  bool any = false;
  for (const int signo : k_watched) any = any || sigismember(&g_watched, signo) == 1;
  if (!any) return;
  if (pthread_sigmask(SIG_BLOCK, &g_watched, &g_caller_mask) != 0) return;
  g_masked = true;
  g_render_thread = pthread_self();
  struct sigaction wake = {};
  wake.sa_handler = on_wake;  // without SA_RESTART: the call it comes to ends with EINTR
  sigemptyset(&wake.sa_mask);
  sigaction(k_wake_signal, &wake, &g_previous_wake);
  g_stop_taking.store(false);
  // The watch's thread begins with the word to stop blocked, so that one sent at once waits for
  // its wait rather than reaching the handler.
  sigset_t wake_set;
  sigemptyset(&wake_set);
  sigaddset(&wake_set, k_wake_signal);
  pthread_sigmask(SIG_BLOCK, &wake_set, nullptr);
  try {
    g_taker = std::thread(take_interrupts);
  } catch (const std::system_error&) {
    sigaction(k_wake_signal, &g_previous_wake, nullptr);
    pthread_sigmask(SIG_SETMASK, &g_caller_mask, nullptr);
    g_masked = false;
    return;
  }
  pthread_sigmask(SIG_UNBLOCK, &wake_set, nullptr);
  // Where it cannot be started, a second interrupt's line is what is known without looking.
  start_looking();
}

void stop_threads() {
  stop_looking();
  if (g_taker.joinable()) {
    g_stop_taking.store(true);
    pthread_kill(g_taker.native_handle(), k_wake_signal);
    g_taker.join();
    sigaction(k_wake_signal, &g_previous_wake, nullptr);
  }
}

}  // namespace

InterruptWatch::InterruptWatch() {
  g_seen.store(0);
  g_open_line.store(false);
  g_render_started.store(false);
  // A handler where none was ignored: one left at SIG_DFL would end the program should a thread
  // that does not block it (one older than the watch) take it.
  struct sigaction note = {};
  note.sa_handler = note_signal;
  sigemptyset(&note.sa_mask);
  sigemptyset(&g_watched);
  for (size_t i = 0; i < k_watched_count; ++i) {
    if (sigaction(k_watched[i], nullptr, &g_previous[i]) == 0 && (g_previous[i].sa_flags & SA_SIGINFO) == 0 &&
        g_previous[i].sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(k_watched[i], &note, &g_previous[i]);
    sigaddset(&g_watched, k_watched[i]);
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (size_t i = 0; i < k_ignored_count; ++i) {
    sigaction(k_ignored[i], &ignore, &g_previous[k_watched_count + i]);
  }
  start_threads();
}

InterruptWatch::~InterruptWatch() {
  stop_threads();
  for (size_t i = 0; i < k_watched_count; ++i) sigaction(k_watched[i], &g_previous[i], nullptr);
  for (size_t i = 0; i < k_ignored_count; ++i) {
    sigaction(k_ignored[i], &g_previous[k_watched_count + i], nullptr);
  }
  // An interrupt that came once no thread took it is delivered here, to the handler put back.
  if (g_masked) pthread_sigmask(SIG_SETMASK, &g_caller_mask, nullptr);
  g_masked = false;
}

int InterruptWatch::signal_seen() { return g_seen.load(); }

void InterruptWatch::note_open_line(bool open) { g_open_line.store(open); }

bool InterruptWatch::line_open() { return g_open_line.load(); }

void InterruptWatch::note_render_started(bool started) { g_render_started.store(started); }

void end_by_signal(int signo) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signo, &default_action, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signo);
  // Sent to this thread alone, which takes it at once where it does not block it, else once it
  // unblocks it: no other thread of the program is asked to.
  pthread_kill(pthread_self(), signo);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  // Only where the system ends nothing by this signal's default: the status a shell gives it.
  _exit(128 + signo);
}

const char* signal_name(int signo) {
  switch (signo) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "a signal";
}

}  // namespace velmo_render
