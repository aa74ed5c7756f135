// The handlers store the signal number and its time and write the acknowledgement with write(2):
// everything else happens on the render's thread, between frames, so the module is never called
// from a handler. They run on the watch's own thread, the one thread that leaves the interrupts
// unblocked: it only waits to be told to stop, so a handler runs at once whatever the render's
// threads are asleep in (a slow file system's write, where no signal reaches a thread until the
// call returns). The last words of a second interrupt are prepared on the render's thread too;
// at the interrupt a thread of their own looks at the files they name (fstatat), removes one
// (unlinkat) and puts the line together, which the handler writes, or says what it knows without
// that look where the file system does not answer in time.
#include "host/velmo_render_signals.h"

#include <fcntl.h>
#include <poll.h>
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
#include <string>
#include <system_error>
#include <thread>

#include "host/velmo_render_clock.h"
#include "host/velmo_render_last_words.h"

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

// The line the handler writes on starts on a line of its own.
void write_line_start() {
  if (g_open_line.load()) write_stderr("\n", 1);
  g_open_line.store(false);
}

void acknowledge() {
  const int saved = errno;  // the thread the handler interrupts may be about to read it
  const char* text = g_render_started.load() ? k_stopping_render : k_stopping_start;
  write_line_start();
  write_stderr(text, text_length(text));
  errno = saved;
}

// The last words, in storage of their own, twice: each preparation fills the copy the handler is
// not pointed at, then points it there, so that a handler never reads words being written.
StoredWords g_words[2];
std::atomic<int> g_words_ready{-1};  // the copy to say, or -1 for none
std::atomic<bool> g_words_said{false};  // by one handler, where two threads take a signal each

// Copies `text` into `out`, cut to fit: a name or a path that does not fit is kept empty, since a
// cut one would name another file.
void store(char* out, size_t size, const std::string& text, bool whole_only = false) {
  size_t n = text.size() < size ? text.size() : size - 1;
  if (whole_only && n < text.size()) n = 0;
  text.copy(out, n);
  out[n] = '\0';
}

// The look at the file system for the last words is made on a thread of its own, which waits
// for nothing else, so that the line comes within k_look_ms even where the file system makes
// the look wait (a FUSE mount whose close of the movie, after a first interrupt, holds its
// name for seconds): after that the handler says what it knows without looking.
constexpr int64_t k_look_ms = 1000;
constexpr char k_look_said[] = "1 s";
struct Looker {
  int ask[2] = {-1, -1};     // the handler writes the words' copy to look for here
  int answer[2] = {-1, -1};  // the looker writes a byte here once `said` holds the line
  std::thread thread;
  LineBuffer said;           // written by the looker
  LineBuffer unlooked;       // written by the handler, where the looker does not answer in time
};
Looker g_looker;
// What the handler writes to the looker: the index of the words' copy to look for, or this. Bytes
// are unsigned here: `char` is signed on x86-64 and unsigned on aarch64.
constexpr unsigned char k_stop_looking = 0xFF;
std::atomic<const char*> g_asked_name{nullptr};  // the signal's name for the looker

void look_when_asked() {
  for (;;) {
    unsigned char copy = 0;
    const ssize_t n = read(g_looker.ask[0], &copy, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || copy == k_stop_looking) return;  // the watch ends
    if (copy > 1) continue;
    const StoredWords& w = g_words[copy];
    // The program ends now: the close of the render's own descriptor on the movie, which a FUSE
    // mount may make wait for a flush, runs on a thread of its own beside the look and the closes
    // of the end, rather than after them.
    bool closing = w.held < 0;
    if (!closing) {
      try {
        std::thread([fd = w.held] { ::close(fd); }).detach();
        closing = true;
      } catch (const std::system_error&) {
      }
    }
    look_and_say(w, g_asked_name.load(), &g_looker.said);
    const char done = 1;
    while (write(g_looker.answer[1], &done, 1) < 0 && errno == EINTR) {
    }
    if (!closing) ::close(w.held);
  }
}

// A pipe whose ends are none of the standard descriptors: with stderr closed, the acknowledgement's
// writes to descriptor 2 must not reach the looker.
bool looker_pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (fds[i] > STDERR_FILENO) continue;
    const int moved = fcntl(fds[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return false;
    }
    ::close(fds[i]);
    fds[i] = moved;
  }
  return true;
}

void close_looker_pipes() {
  for (int* fds : {g_looker.ask, g_looker.answer}) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i] >= 0) ::close(fds[i]);
      fds[i] = -1;
    }
  }
}

bool start_looker() {
  if (!looker_pipe(g_looker.ask)) return false;
  if (!looker_pipe(g_looker.answer)) {
    close_looker_pipes();
    return false;
  }
  try {
    g_looker.thread = std::thread(look_when_asked);
  } catch (const std::system_error&) {
    close_looker_pipes();
    return false;
  }
  return true;
}

void stop_looker() {
  if (!g_looker.thread.joinable()) return;
  const unsigned char stop = k_stop_looking;
  while (write(g_looker.ask[1], &stop, 1) < 0 && errno == EINTR) {
  }
  g_looker.thread.join();
  close_looker_pipes();
}

// Whether the looker answered within k_look_ms of `asked_ns` (as the watch's clock counts).
bool answered_in_time(int64_t asked_ns) {
  for (;;) {
    struct pollfd answer = {g_looker.answer[0], POLLIN, 0};
    const int ready = poll(&answer, 1, 10);
    if (ready > 0) {
      char done = 0;
      return read(g_looker.answer[0], &done, 1) == 1;
    }
    if (ready < 0 && errno != EINTR) return false;
    if (monotonic_ns() - asked_ns >= k_look_ms * 1000000) return false;
  }
}

// What is on disk as the program ends, the module's unfinished movie removed first.
void say_last_words(int signo) {
  const int ready = g_words_ready.load();
  if (ready < 0 || g_words_said.exchange(true)) return;
  const StoredWords& w = g_words[ready];
  const LineBuffer* line = &g_looker.said;
  if (w.folder < 0 || g_looker.ask[1] < 0) {
    look_and_say(w, signal_name(signo), &g_looker.said);
  } else {
    g_asked_name.store(signal_name(signo));
    const int64_t asked = monotonic_ns();
    const unsigned char copy = static_cast<unsigned char>(ready);
    if (write(g_looker.ask[1], &copy, 1) != 1 || !answered_in_time(asked)) {
      say_without_looking(w, signal_name(signo), k_look_said, &g_looker.unlooked);
      line = &g_looker.unlooked;
    }
  }
  write_line_start();
  write_stderr(line->text, line->used);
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
  start_looker();  // its thread blocks the interrupts, as the caller does now
}

void stop_taker() {
  stop_looker();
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
  w.folder_dev = words.folder_dev;
  w.folder_ino = words.folder_ino;
  store(w.folder_path, sizeof w.folder_path, words.folder_path, true);
  store(w.descriptor_path, sizeof w.descriptor_path, "/proc/self/fd/" + std::to_string(words.folder), true);
  store(w.output, sizeof w.output, words.output);
  store(w.output_name, sizeof w.output_name, words.output_name, true);
  w.existed = words.existed;
  w.type = words.type;
  w.dev = words.dev;
  w.ino = words.ino;
  w.size = words.size;
  w.mtime = words.mtime;
  w.ctime = words.ctime;
  store(w.unfinished, sizeof w.unfinished, words.unfinished, true);
  w.unfinished_id = own_name::Identity{words.unfinished_dev, words.unfinished_ino};
  store(w.tail, sizeof w.tail, words.tail);
  w.held = words.held;
  // A name that did not fit cannot be looked at: the words known before are said instead.
  if (w.output_name[0] == '\0') w.folder = -1;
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
