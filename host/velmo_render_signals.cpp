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
#include <string>
#include <system_error>
#include <thread>

#include "host/velmo_render_clock.h"
#include "host/velmo_render_fate_words.h"
#include "utils/own_name.h"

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
constexpr size_t k_path_bytes = PATH_MAX;
constexpr size_t k_name_bytes = NAME_MAX + 1;
struct StoredWords {
  char line[3 * PATH_MAX + 512];
  int folder;
  dev_t folder_dev;
  ino_t folder_ino;
  char folder_path[k_path_bytes];
  char descriptor_path[32];  // where the system tells the folder's path: "/proc/self/fd/N"
  char output[k_path_bytes];
  char output_name[k_name_bytes];
  bool existed;
  mode_t type;
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime, ctime;
  char unfinished[k_name_bytes];
  own_name::Identity unfinished_id;
  char tail[PATH_MAX + 512];
};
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

// A line put together in the handler, cut where it would not fit.
struct LineBuffer {
  char text[8 * PATH_MAX];
  size_t used = 0;
  void add(const char* part) {
    while (*part != '\0' && used + 1 < sizeof text) text[used++] = *part++;
  }
  // `words` (velmo_render_fate_words.h) with its marks filled in.
  void add_words(const char* words, const char* where, const char* temp) {
    for (; *words != '\0'; ++words) {
      if (*words == '\1') {
        add(where);
      } else if (*words == '\2') {
        add(temp);
      } else if (used + 1 < sizeof text) {
        text[used++] = *words;
      }
    }
  }
};
LineBuffer g_line;

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool leads_to_folder(const char* path, const StoredWords& w) {
  struct stat st;
  return path[0] != '\0' && fstatat(AT_FDCWD, path, &st, 0) == 0 && S_ISDIR(st.st_mode) && st.st_dev == w.folder_dev &&
         st.st_ino == w.folder_ino;
}

// `a` + `b` into `out` of `size` bytes; false where it does not fit.
bool joined(char* out, size_t size, const char* a, const char* b) {
  const size_t na = length_of(a), nb = length_of(b);
  if (na + nb + 1 > size) return false;
  for (size_t i = 0; i < na; ++i) out[i] = a[i];
  for (size_t i = 0; i < nb; ++i) out[na + i] = b[i];
  out[na + nb] = '\0';
  return true;
}

// Where the held folder is now, as a path that leads to it, ending in '/' ("" for the working
// folder): the one the user wrote while it still leads there (`*as_written`), else the one the
// system gives its descriptor. False where none leads to it (moved to where no path names it).
bool folder_now(const StoredWords& w, char* out, size_t size, bool* as_written) {
  *as_written = leads_to_folder(w.folder_path[0] != '\0' ? w.folder_path : ".", w);
  if (*as_written) return joined(out, size, w.folder_path, "");
  struct stat st;
  // A folder removed holds nothing to name: what was there is gone with it, at the path given.
  if (fstat(w.folder, &st) == 0 && st.st_nlink == 0) return joined(out, size, w.folder_path, "");
  char now[PATH_MAX];
#ifdef F_GETPATH
  if (fcntl(w.folder, F_GETPATH, now) != 0) return false;
#else
  const ssize_t n = readlink(w.descriptor_path, now, sizeof now);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof now) return false;
  now[n] = '\0';
#endif
  if (!leads_to_folder(now, w)) return false;
  return now[length_of(now) - 1] == '/' ? joined(out, size, now, "") : joined(out, size, now, "/");
}

// What stands at the output's place against the state before: the words for it.
const char* output_words(const StoredWords& w, bool* own_there) {
  struct stat st;
  const bool there = fstatat(w.folder, w.output_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  *own_there = there && w.unfinished_id.ino != 0 && S_ISREG(st.st_mode) && st.st_dev == w.unfinished_id.dev &&
               st.st_ino == w.unfinished_id.ino;
  if (*own_there) return fate_words::k_closed;
  if (!w.existed) return there ? fate_words::k_none_other : fate_words::k_none;
  if (!there) return fate_words::k_gone;
  if (st.st_dev != w.dev || st.st_ino != w.ino) return fate_words::k_replaced;
  const bool same = (st.st_mode & S_IFMT) == w.type && st.st_size == w.size &&
#ifdef __APPLE__
                    same_time(st.st_mtimespec, w.mtime) && same_time(st.st_ctimespec, w.ctime);
#else
                    same_time(st.st_mtim, w.mtime) && same_time(st.st_ctim, w.ctime);
#endif
  return same ? fate_words::k_kept : fate_words::k_changed;
}

// What is on disk as the program ends, the module's unfinished movie removed first.
void say_last_words(int signo) {
  const int ready = g_words_ready.load();
  if (ready < 0 || g_words_said.exchange(true)) return;
  const StoredWords& w = g_words[ready];
  LineBuffer& line = g_line;
  line.used = 0;
  line.add("velmo-render: interrupted again by ");
  line.add(signal_name(signo));
  line.add(": ");
  if (w.folder < 0) {
    line.add(w.line);
  } else {
    // The places named: where the folder now is; where no path leads to it, the output as given
    // and the unfinished movie by its name alone, with a word that the folder moved.
    static char folder[PATH_MAX], where[2 * PATH_MAX], temp[2 * PATH_MAX];
    bool as_written = false;
    const bool known = folder_now(w, folder, sizeof folder, &as_written);
    if (as_written || !known || !joined(where, sizeof where, folder, w.output_name)) joined(where, sizeof where, w.output, "");
    if (!known || !joined(temp, sizeof temp, folder, w.unfinished)) joined(temp, sizeof temp, w.unfinished, "");
    const char* unfinished = "";
    if (w.unfinished[0] != '\0') {
      int error = 0;
      switch (own_name::remove(w.folder, w.unfinished, w.unfinished_id, &error)) {
        case own_name::Leads::Own: unfinished = error == 0 ? fate_words::k_removed : fate_words::k_left; break;
        case own_name::Leads::Other: unfinished = fate_words::k_swapped; break;
        case own_name::Leads::Nothing: break;  // it took the output's name, or the module removed it
      }
    }
    bool own_there = false;
    line.add_words(output_words(w, &own_there), where, temp);
    if (!own_there) line.add_words(unfinished, where, temp);
    line.add(w.tail);
    if (!known) line.add(fate_words::k_place_unknown);
  }
  line.add("\n");
  write_line_start();
  write_stderr(line.text, line.used);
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
