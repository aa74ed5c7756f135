// The handlers store the signal number and its time and write the acknowledgement with write(2):
// everything else happens on the render's thread, between frames, so the module is never called
// from a handler. They run on the watch's own thread, the one thread that leaves the interrupts
// unblocked: it only waits to be told to stop, so a handler runs at once whatever the render's
// threads are asleep in (a slow file system's write, where no signal reaches a thread until the
// call returns). The last words of a second interrupt are prepared on the render's thread too;
// the handler only looks at the files they name (fstatat), removes one (unlinkat) and writes.
#include "host/velmo_render_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/velmo_render_clock.h"

namespace velmo_render {

namespace {

constexpr int k_watched[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int k_ignored[] = {SIGPIPE, SIGXFSZ};
constexpr size_t k_watched_count = sizeof(k_watched) / sizeof(k_watched[0]);
constexpr size_t k_ignored_count = sizeof(k_ignored) / sizeof(k_ignored[0]);
constexpr int64_t k_second_ns = 1000000000;

// Atomics rather than sig_atomic_t: the handler runs on the watch's thread (or on any thread
// where none could be started), and the render's threads read what it stores.
std::atomic<int> g_seen{0};
std::atomic<int64_t> g_first_ns{0};
std::atomic<bool> g_open_line{false};
static_assert(std::atomic<int>::is_always_lock_free, "usable in a signal handler");
static_assert(std::atomic<int64_t>::is_always_lock_free, "usable in a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "usable in a signal handler");

// Without "interrupted by", which is how the render reports the end it then comes to.
constexpr char k_stopping_render[] =
    "velmo-render: stopping after the frames in flight; a second interrupt, a second or more later, "
    "stops at once\n";
constexpr char k_stopping_start[] =
    "velmo-render: stopping before the render starts; a second interrupt, a second or more later, "
    "stops at once\n";
std::atomic<bool> g_render_started{false};

// Writes all of `text`, or what stderr takes: with nobody to tell, the render goes on the same.
void write_stderr(const char* text, size_t left) {
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

size_t length_of(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// The line the handler writes on starts on a line of its own.
void write_line_start() {
  if (g_open_line.load()) write_stderr("\n", 1);
  g_open_line.store(false);
}

void acknowledge() {
  const int saved = errno;  // the thread the handler interrupts may be about to read it
  const char* text = g_render_started.load() ? k_stopping_render : k_stopping_start;
  write_line_start();
  write_stderr(text, length_of(text));
  errno = saved;
}

// The last words, in storage of their own, twice: each preparation fills the copy the handler is
// not pointed at, then points it there, so that a handler never reads words being written.
constexpr size_t k_words_bytes = 3 * PATH_MAX + 512;
constexpr size_t k_name_bytes = NAME_MAX + 1;
struct StoredWords {
  char line[k_words_bytes];
  int folder;
  char unfinished[k_name_bytes];
  dev_t dev;
  ino_t ino;
  char output_name[k_name_bytes];
  char removed[k_words_bytes], left[k_words_bytes], closed[k_words_bytes];
};
StoredWords g_words[2];
std::atomic<int> g_words_ready{-1};  // the copy to say, or -1 for none
std::atomic<bool> g_words_said{false};  // by one handler, where two threads take a signal each

// Copies `text` into `out`, cut to fit: a name that does not fit is kept empty, since a cut name
// would name another file.
void store(char* out, size_t size, const std::string& text, bool whole_only = false) {
  size_t n = text.size() < size ? text.size() : size - 1;
  if (whole_only && n < text.size()) n = 0;
  text.copy(out, n);
  out[n] = '\0';
}

bool is_file(int folder, const char* name, dev_t dev, ino_t ino) {
  struct stat st;
  return name[0] != '\0' && fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dev &&
         st.st_ino == ino;
}

// What is on disk as the program ends, the module's unfinished movie removed first.
void say_last_words(int signo) {
  const int ready = g_words_ready.load();
  if (ready < 0 || g_words_said.exchange(true)) return;
  const StoredWords& w = g_words[ready];
  const char* tail = w.line;
  if (w.folder >= 0 && w.unfinished[0] != '\0') {
    if (is_file(w.folder, w.unfinished, w.dev, w.ino)) {
      if (unlinkat(w.folder, w.unfinished, 0) == 0) {
        tail = w.removed;
      } else {
        tail = is_file(w.folder, w.output_name, w.dev, w.ino) ? w.closed : w.left;
      }
    } else if (is_file(w.folder, w.output_name, w.dev, w.ino)) {
      tail = w.closed;
    }
  }
  write_line_start();
  const char* name = signal_name(signo);
  for (const char* part : {"velmo-render: interrupted again by ", name, ": ", tail, "\n"}) {
    write_stderr(part, length_of(part));
  }
}

struct sigaction g_previous[k_watched_count + k_ignored_count];

// Before the start, the render's thread may wait in a call that only a signal ends (the open of
// a module that is a FIFO, say), and the render stops there: that thread, which blocks the
// interrupts, is sent one of its own that does nothing but end such a call. From the start on it
// is left alone, so that no write of the movie is cut short: the render stops between frames.
constexpr int k_wake_signal = SIGURG;
pthread_t g_render_thread;
std::atomic<bool> g_wake_render_thread{false};  // the watch's thread takes the interrupts
static_assert(std::atomic<bool>::is_always_lock_free, "usable in a signal handler");
struct sigaction g_previous_wake;

void on_wake(int) {}

void wake_render_thread() {
  if (g_wake_render_thread.load() && !g_render_started.load()) pthread_kill(g_render_thread, k_wake_signal);
}

void on_signal(int signo) {
  const int64_t now = monotonic_ns();
  int none = 0;
  if (g_seen.load() == 0) g_first_ns.store(now);
  if (g_seen.compare_exchange_strong(none, signo)) {
    acknowledge();
    wake_render_thread();
    return;
  }
  // Two sent together (and a repeat that follows at once) are one request to stop.
  if (now - g_first_ns.load() < k_second_ns) return;
  // Another one: the default action (the end of the program) without waiting, after the last
  // words.
  say_last_words(signo);
  signal(signo, SIG_DFL);
  raise(signo);
}

sigset_t watched_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signo : k_watched) sigaddset(&set, signo);
  return set;
}

// The thread that takes the interrupts: it unblocks them (every other thread of the render blocks
// them) and waits until the watch ends, its handlers running in the meantime.
struct Taker {
  std::mutex lock;
  std::condition_variable stop_asked;
  bool stop = false;  // guarded by lock
  std::thread thread;
  sigset_t caller_mask;  // the mask of the thread that made the watch, before it
  bool masked = false;   // the caller's mask was changed
};
Taker g_taker;

void take_interrupts() {
  const sigset_t watched = watched_set();
  pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
  std::unique_lock<std::mutex> g(g_taker.lock);
  g_taker.stop_asked.wait(g, [] { return g_taker.stop; });
  // From here on, the interrupts wait for the watch's end, and the handlers it puts back.
  pthread_sigmask(SIG_BLOCK, &watched, nullptr);
}

void start_taker() {
  const sigset_t watched = watched_set();
  g_taker.stop = false;
  if (pthread_sigmask(SIG_BLOCK, &watched, &g_taker.caller_mask) != 0) return;
  g_taker.masked = true;
  try {
    g_taker.thread = std::thread(take_interrupts);
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &g_taker.caller_mask, nullptr);
    g_taker.masked = false;
    return;
  }
  g_render_thread = pthread_self();
  struct sigaction wake = {};
  wake.sa_handler = on_wake;  // without SA_RESTART: the call it comes to ends with EINTR
  sigemptyset(&wake.sa_mask);
  sigaction(k_wake_signal, &wake, &g_previous_wake);
  g_wake_render_thread.store(true);
}

void stop_taker() {
  if (g_taker.thread.joinable()) {
    g_wake_render_thread.store(false);
    {
      std::lock_guard<std::mutex> g(g_taker.lock);
      g_taker.stop = true;
    }
    g_taker.stop_asked.notify_all();
    g_taker.thread.join();
    sigaction(k_wake_signal, &g_previous_wake, nullptr);
  }
}

// An interrupt that came while no thread took it is delivered here, to the handler put back.
void unmask_caller() {
  if (g_taker.masked) pthread_sigmask(SIG_SETMASK, &g_taker.caller_mask, nullptr);
  g_taker.masked = false;
}

}  // namespace

InterruptWatch::InterruptWatch() {
  g_seen.store(0);
  g_first_ns.store(0);
  g_open_line.store(false);
  g_render_started.store(false);
  g_words_ready.store(-1);
  g_words_said.store(false);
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
  start_taker();
}

InterruptWatch::~InterruptWatch() {
  stop_taker();
  g_words_ready.store(-1);
  for (size_t i = 0; i < k_watched_count; ++i) sigaction(k_watched[i], &g_previous[i], nullptr);
  for (size_t i = 0; i < k_ignored_count; ++i) {
    sigaction(k_ignored[i], &g_previous[k_watched_count + i], nullptr);
  }
  unmask_caller();
}

int InterruptWatch::signal_seen() { return g_seen.load(); }

void InterruptWatch::note_open_line(bool open) { g_open_line.store(open); }

bool InterruptWatch::line_open() { return g_open_line.load(); }

void InterruptWatch::note_render_started(bool started) { g_render_started.store(started); }

void InterruptWatch::prepare_last_words(const LastWords& words) {
  const int next = g_words_ready.load() == 0 ? 1 : 0;
  StoredWords& w = g_words[next];
  store(w.line, sizeof w.line, words.line);
  w.folder = words.folder;
  store(w.unfinished, sizeof w.unfinished, words.unfinished, true);
  w.dev = words.dev;
  w.ino = words.ino;
  store(w.output_name, sizeof w.output_name, words.output_name, true);
  store(w.removed, sizeof w.removed, words.removed);
  store(w.left, sizeof w.left, words.left);
  store(w.closed, sizeof w.closed, words.closed);
  g_words_ready.store(next);
}

void InterruptWatch::forget_last_words() { g_words_ready.store(-1); }

const char* signal_name(int signo) {
  switch (signo) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "a signal";
}

}  // namespace velmo_render
