// The interrupt watch: a first signal is noted and the program goes on, a second counts only a
// second after the first; the pipe and file-size signals are ignored; the watch puts back the
// handlers it found.
#include "host/velmo_render_signals.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/temp_folder.h"
#include "tests/host/render_seams.h"
#include "tests/host/run_fixture.h"
#include "tests/host/waits.h"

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
    interrupt_this_process(SIGTERM);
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
  set_interrupt_clock(fake_clock);
  for (const int64_t later_ns : {int64_t{999999999}, int64_t{1000000000}}) {
    const pid_t child = fork_test_child();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InterruptWatch watch;
      g_now_ns = 5000000000;
      interrupt_this_process(SIGTERM);
      interrupt_this_process(SIGTERM);  // at once
      g_now_ns = 5000000000 + later_ns;
      interrupt_this_process(SIGINT);
      _exit(InterruptWatch::signal_seen() == SIGTERM ? 0 : 1);
    }
    const int status = wait_test_child(child);
    if (later_ns < 1000000000) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    }
  }
  set_interrupt_clock(nullptr);
}

// What a child that runs `body` with its stderr on a pipe writes there: read once it has ended,
// the few lines it writes fit in the pipe.
template <class Body>
std::string stderr_of_child(Body body) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t child = fork_test_child();
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    close(fds[1]);
    _exit(body());
  }
  close(fds[1]);
  const int status = wait_test_child(child);
  std::string said;
  char buf[512];
  ssize_t n = 0;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
  close(fds[0]);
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
  set_interrupt_clock(fake_clock);
  g_now_ns = 7000000000;
  for (const bool started : {false, true}) {
    const std::string said = stderr_of_child([started] {
      InterruptWatch watch;
      InterruptWatch::note_render_started(started);
      interrupt_this_process(SIGINT);
      interrupt_this_process(SIGTERM);  // at the same time on the test's clock: one request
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
    interrupt_this_process(SIGTERM);
    return InterruptWatch::line_open() ? 1 : 0;
  });
  EXPECT_EQ(after_bar, "\n" + during);
  const std::string closed = stderr_of_child([] {
    close(2);
    InterruptWatch watch;
    errno = EDOM;
    interrupt_this_process(SIGHUP);
    return errno == EDOM && InterruptWatch::signal_seen() == SIGHUP ? 0 : 1;
  });
  EXPECT_EQ(closed, "");
  set_interrupt_clock(nullptr);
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

// The clock of the render below, and what the movie's rename does while it waits: as the only
// thread left in the module's end call asleep in a slow file system's write, it takes no signal.
std::atomic<int64_t> g_held_clock_ns{0};
int64_t held_clock() { return g_held_clock_ns.load(); }

void interrupt_twice_while_held() {
  if (!some_thread_takes_interrupts()) {
    const char said[] = "velmo-test: no thread of the render takes an interrupt\n";
    (void)!write(2, said, sizeof said - 1);
    _exit(3);
  }
  g_held_clock_ns = 1000000000;
  interrupt_this_process(SIGINT);
  g_held_clock_ns = 3000000000;
  interrupt_this_process_for_good(SIGINT);
}

// While the render waits where no signal reaches its thread (the module's end call in a write
// that takes seconds, its other threads gone), an interrupt is still taken at once and
// acknowledged, and a second one a second later ends the program after its last line: the
// unfinished movie removed and the earlier file kept as it was, never replaced by the movie.
TEST(InterruptWatch, BothInterruptsAreTakenWhileTheEndCallWaitsInAWrite) {
  void* lib = dlopen(VELMO_FRAME_FAULT_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  const auto hold_rename = reinterpret_cast<void (*)(void (*)())>(dlsym(lib, "velmo_hold_rename"));
  ASSERT_NE(hold_rename, nullptr) << dlerror();
  const TempFolder dir;
  const std::string out = dir + "/o.mov";
  std::ofstream(out) << "keep";
  FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  const pid_t child = fork_test_child();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(fileno(err), 2);
    set_interrupt_clock(held_clock);
    hold_rename(interrupt_twice_while_held);
    run({"--quiet", "--size", "16x8", "--frames", "3", out.c_str()}, VELMO_FRAME_FAULT_MODULE);
    _exit(0);
  }
  const int status = wait_test_child(child);
  dlclose(lib);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  const std::string said = text_of_temp_file(err);
  const std::string ack =
      "velmo-render: stopping after the frames in flight; a second interrupt, a second or more later, stops at once\n";
  const std::string words = "velmo-render: interrupted again by SIGINT: " + out +
                            " is kept as it was, and the unfinished movie " + out + ".velmo-";
  EXPECT_EQ(said.substr(0, ack.size()), ack) << said;
  EXPECT_EQ(said.substr(std::min(said.size(), ack.size()), words.size()), words) << said;
  EXPECT_EQ(said.substr(said.size() - std::min<size_t>(said.size(), 17)), ".tmp was removed\n") << said;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"o.mov"});
  std::ifstream in(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep");
}

}  // namespace
}  // namespace velmo_render
