// The interrupt watch: a first signal is noted and the program goes on, a second counts only a
// second after the first; the pipe and file-size signals are ignored; the watch puts back the
// handlers it found.
#include "host/velmo_render_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

namespace velmo_render {
namespace {

volatile sig_atomic_t g_outer = 0;
void outer_handler(int signo) { g_outer = signo; }

TEST(InterruptWatch, NotesTheFirstSignalAndRestoresTheHandlers) {
  struct sigaction outer = {}, saved = {};
  outer.sa_handler = outer_handler;
  sigemptyset(&outer.sa_mask);
  ASSERT_EQ(sigaction(SIGHUP, &outer, &saved), 0);
  {
    InterruptWatch watch;
    EXPECT_EQ(InterruptWatch::signal_seen(), 0);
    raise(SIGTERM);
    EXPECT_EQ(InterruptWatch::signal_seen(), SIGTERM);
    EXPECT_STREQ(signal_name(InterruptWatch::signal_seen()), "SIGTERM");
  }
  raise(SIGHUP);
  EXPECT_EQ(g_outer, SIGHUP);  // the handler that was there before the watch
  sigaction(SIGHUP, &saved, nullptr);
  InterruptWatch again;
  EXPECT_EQ(InterruptWatch::signal_seen(), 0);  // a new watch starts afresh
}

std::atomic<int64_t> g_now_ns{0};
int64_t fake_clock() { return g_now_ns.load(); }

// `timeout` and an impatient user send the same signal twice at once: that is one request to
// stop. Only one that comes a second or more after the first ends the program.
TEST(InterruptWatch, ASecondSignalCountsOnlyASecondAfterTheFirst) {
  InterruptWatch::set_clock_for_tests(fake_clock);
  for (const int64_t later_ns : {int64_t{999999999}, int64_t{1000000000}}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InterruptWatch watch;
      g_now_ns = 5000000000;
      raise(SIGTERM);
      raise(SIGTERM);  // at once
      g_now_ns = 5000000000 + later_ns;
      raise(SIGINT);
      _exit(InterruptWatch::signal_seen() == SIGTERM ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (later_ns < 1000000000) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    }
  }
  InterruptWatch::set_clock_for_tests(nullptr);
}

// What a child that runs `body` with its stderr on a pipe writes there.
template <class Body>
std::string stderr_of_child(Body body) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    close(fds[1]);
    _exit(body());
  }
  close(fds[1]);
  std::string said;
  char buf[512];
  ssize_t n = 0;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += "[child status " + std::to_string(status) + "]";
  return said;
}

// The first interrupt is acknowledged at once on stderr, and only once (also for two that come
// together), in words that do not say the render has ended, nor that frames are in flight before
// the render has started (the header pass, the module's set-up); the handler leaves errno as it
// was, also when stderr is closed and the write fails.
TEST(InterruptWatch, TheFirstInterruptIsAcknowledgedAtOnce) {
  const std::string tail = "; a second interrupt, a second or more later, stops at once\n";
  const std::string before = "velmo-render: stopping before the render starts" + tail;
  const std::string during = "velmo-render: stopping after the frames in flight" + tail;
  InterruptWatch::set_clock_for_tests(fake_clock);
  g_now_ns = 7000000000;
  for (const bool started : {false, true}) {
    const std::string said = stderr_of_child([started] {
      InterruptWatch watch;
      InterruptWatch::note_render_started(started);
      raise(SIGINT);
      raise(SIGTERM);  // at the same time on the test's clock: one request
      return InterruptWatch::signal_seen() == SIGINT ? 0 : 1;
    });
    EXPECT_EQ(said, started ? during : before);
    EXPECT_EQ(said.find("interrupted by"), std::string::npos);
  }
  // After half a progress bar, on a line of its own, which it ends.
  const std::string after_bar = stderr_of_child([] {
    InterruptWatch watch;
    InterruptWatch::note_render_started(true);
    InterruptWatch::note_open_line(true);
    raise(SIGTERM);
    return InterruptWatch::line_open() ? 1 : 0;
  });
  EXPECT_EQ(after_bar, "\n" + during);
  const std::string closed = stderr_of_child([] {
    close(2);
    InterruptWatch watch;
    errno = EDOM;
    raise(SIGHUP);
    return errno == EDOM && InterruptWatch::signal_seen() == SIGHUP ? 0 : 1;
  });
  EXPECT_EQ(closed, "");
  InterruptWatch::set_clock_for_tests(nullptr);
}

// A reader of the progress bar that went away, or a file-size limit, must not end the render:
// both signals are ignored while the watch lasts, and their handling is put back after.
TEST(InterruptWatch, PipeAndFileSizeSignalsAreIgnoredWhileWatching) {
  for (const int signo : {SIGPIPE, SIGXFSZ}) {
    struct sigaction before = {};
    ASSERT_EQ(sigaction(signo, nullptr, &before), 0);
    {
      InterruptWatch watch;
      struct sigaction during = {};
      sigaction(signo, nullptr, &during);
      EXPECT_EQ(during.sa_handler, SIG_IGN) << signo;
      raise(signo);  // would end the test program otherwise
      EXPECT_EQ(InterruptWatch::signal_seen(), 0);
    }
    struct sigaction after = {};
    sigaction(signo, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << signo;
  }
}

}  // namespace
}  // namespace velmo_render
