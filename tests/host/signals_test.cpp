// The interrupt watch: a first signal is noted and the program goes on, a second counts only a
// second after the first; the pipe and file-size signals are ignored; the watch puts back the
// handlers it found; a Ctrl-C's acknowledgement starts a line of its own on the terminal that
// echoed it; without a thread of its own, the watch only notes the first interrupt.
#include "host/velmo_render_signals.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/velmo_render_console.h"
#include "host/velmo_render_run.h"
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
    // Closed for writing (EBADF, as a closed one), with its number taken: a number left free would
    // be the next descriptor the test opens, which the acknowledgement would then be written to.
    const int read_only = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (read_only < 0 || dup2(read_only, 2) != 2) return 3;
    ::close(read_only);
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

// A signal the program was started with ignored (nohup's SIGHUP, the SIGINT of a script's
// background job, `trap '' TERM`) stays ignored while the watch lasts: neither a first interrupt
// nor a second one, a second after the first. The others are watched as ever, once and twice;
// with all three ignored, the watch starts no thread and takes nothing.
TEST(InterruptWatch, ASignalIgnoredAtTheStartStaysIgnored) {
  const std::string ack =
      "velmo-render: stopping after the frames in flight; a second interrupt, a second or more later, stops at once\n";
  const struct {
    const char* what;
    std::vector<int> ignored;
    int watched;  // one that is not, sent once, then again after the ignored ones; 0 for none
  } cases[] = {
      {"nohup", {SIGHUP}, SIGINT},
      {"nohup, SIGTERM", {SIGHUP}, SIGTERM},
      {"a script's background job", {SIGINT}, SIGTERM},
      {"trap '' TERM", {SIGTERM}, SIGHUP},
      {"all three", {SIGINT, SIGTERM, SIGHUP}, 0},
  };
  set_interrupt_clock(fake_clock);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    const pid_t child = fork_test_child();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(fileno(err), 2);
      const auto fault = [](const std::string& what) {
        const std::string line = "velmo-test: " + what + "\n";
        (void)!write(STDERR_FILENO, line.data(), line.size());
        _exit(1);
      };
      for (const int signo : c.ignored) signal(signo, SIG_IGN);
      InterruptWatch watch;
      InterruptWatch::note_render_started(true);
      for (const int signo : c.ignored) {
        struct sigaction now = {};
        sigaction(signo, nullptr, &now);
        if (now.sa_handler != SIG_IGN) fault(std::string(signal_name(signo)) + " is no longer ignored");
        kill(getpid(), signo);
      }
      if (c.watched == 0) {
        if (some_thread_takes_interrupts()) fault("a thread waits for interrupts");
        if (InterruptWatch::signal_seen() != 0) fault("the watch saw an interrupt");
        _exit(0);
      }
      g_now_ns = 5000000000;
      interrupt_this_process(c.watched);
      if (InterruptWatch::signal_seen() != c.watched) fault("the watch saw another interrupt first");
      g_now_ns = 7000000000;
      // Each would end the program here, were it taken as a second interrupt.
      for (const int signo : c.ignored) interrupt_this_process(signo);
      interrupt_this_process_for_good(c.watched);
    }
    const int status = wait_test_child(child);
    const std::string said = text_of_temp_file(err);
    if (c.watched == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << said;
      EXPECT_EQ(said, "");
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.watched) << status << ": " << said;
      EXPECT_EQ(said, ack);
    }
  }
  set_interrupt_clock(nullptr);
}

// A render started with interrupts ignored runs to its end whatever of them comes meanwhile: the
// whole movie, status 0.
TEST(InterruptWatch, ARenderWithItsInterruptsIgnoredRunsToItsEnd) {
  static const std::vector<int>* g_sent = nullptr;
  const std::vector<int> nohup = {SIGHUP}, all = {SIGINT, SIGTERM, SIGHUP};
  for (const std::vector<int>* ignored : {&nohup, &all}) {
    SCOPED_TRACE(ignored->size() == 1 ? "nohup" : "all three");
    const TempFolder dir;
    const std::string out = dir + "/o.mov";
    struct sigaction before[3];
    for (size_t i = 0; i < ignored->size(); ++i) {
      struct sigaction ignore = {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction((*ignored)[i], &ignore, &before[i]);
    }
    g_sent = ignored;
    const RenderFaults faults(nullptr, [] {
      for (const int signo : *g_sent) kill(getpid(), signo);
    });
    const Printed p = run_printing({"--size", "16x8", "--frames", "3", out.c_str()}, VELMO_MODULE);
    for (size_t i = 0; i < ignored->size(); ++i) sigaction((*ignored)[i], &before[i], nullptr);
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err.rfind("velmo-render: wrote " + out + ": 3 frames, ", 0), 0u) << p.err;
  }
}

// A render that an interrupt stopped ends, once it is over, by that signal's own default action,
// so that the shell that waits for it sees it killed (and a loop of renders stops), after what
// stdio still held is written. Any other end returns, to exit with the status.
TEST(InterruptWatch, AnInterruptedRenderEndsByItsSignal) {
  const struct {
    int seen;  // the signal the watch took, 0 for none
    int status;
    int ends_by;  // 0: returns
  } cases[] = {
      {SIGINT, 128 + SIGINT, SIGINT},
      {SIGTERM, 128 + SIGTERM, SIGTERM},
      {SIGHUP, 128 + SIGHUP, SIGHUP},
      {SIGINT, 1, 0},               // a failure that came before the interrupt
      {SIGHUP, 128 + SIGINT, 0},    // the status of another signal than the one taken
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.seen ? signal_name(c.seen) : "none") + ", status " + std::to_string(c.status));
    const TempFolder dir;
    const std::string held = dir + "/held";
    const pid_t child = fork_test_child();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.seen != 0) {
        InterruptWatch watch;
        interrupt_this_process(c.seen);
      }
      FILE* f = std::fopen(held.c_str(), "w");
      if (f == nullptr || setvbuf(f, nullptr, _IOFBF, 4096) != 0) _exit(3);
      std::fputs("held in stdio", f);
      end_as_interrupted(c.status);
      _exit(0);  // what stdio holds is not written
    }
    const int status = wait_test_child(child);
    if (c.ends_by != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.ends_by) << status;
      std::ifstream in(held);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "held in stdio");
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
}

// Waits until `done` holds, or fails (tests/host/waits.h) saying that `what` never came.
template <class Done>
void watch_wait_for(Done done, const char* what) {
  const auto deadline = wait_deadline();
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      wait_failed(what);
      return;
    }
    const struct timespec a_while = {0, 1000000};
    nanosleep(&a_while, nullptr);
  }
}

// A child's end where its terminal cannot be set up: what failed, on the test's own stderr.
[[noreturn]] void no_terminal(const char* what) {
  const std::string line = std::string("velmo-test: ") + what + ": " + std::strerror(errno) + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
  _exit(2);
}

// In a child: a session of its own, whose controlling terminal is the pseudo-terminal `tty` on
// stdin, stdout and stderr, with the interrupt key and echo as a user's terminal has them, and
// the echo of control keys as "^C" where `echo_ctl` (else as the byte typed). A watch is started
// and `ready` told once its thread waits; the child ends once an interrupt has been taken and
// acknowledged (the thread waits again).
[[noreturn]] void watch_on_terminal(const std::string& tty, bool echo_ctl, int ready) {
  if (setsid() < 0) no_terminal("no session");
  const int fd = ::open(tty.c_str(), O_RDWR);
  if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) no_terminal("no controlling terminal");
  struct termios t;
  if (tcgetattr(fd, &t) != 0) no_terminal("no terminal settings");
  t.c_lflag |= ISIG | ECHO;
  t.c_lflag = echo_ctl ? t.c_lflag | ECHOCTL : t.c_lflag & ~tcflag_t{ECHOCTL};
  t.c_oflag |= OPOST | ONLCR;
  if (tcsetattr(fd, TCSANOW, &t) != 0) no_terminal("no terminal settings");
  std::fflush(stderr);
  for (int to = 0; to < 3; ++to) dup2(fd, to);
  if (fd > 2) ::close(fd);
  if (tcsetpgrp(STDERR_FILENO, getpgrp()) != 0) no_terminal("not in the terminal's foreground");
  InterruptWatch watch;
  InterruptWatch::note_render_started(true);
  watch_wait_for([] { return some_thread_takes_interrupts(); }, "no thread of the watch waited for interrupts");
  (void)!write(ready, "r", 1);
  ::close(ready);
  watch_wait_for([] { return InterruptWatch::signal_seen() == SIGINT && some_thread_takes_interrupts(); },
                 "the watch never took the interrupt and waited again");
  _exit(0);
}

// What the terminal of a child (watch_on_terminal) shows from its interrupt to its end, the
// interrupt typed there (Ctrl-C) or sent by kill(2); a child that does not end well says so.
std::string terminal_of_interrupted_child(bool typed, bool echo_ctl) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
    return std::string("no pseudo-terminal: ") + std::strerror(errno);
  }
  const std::string tty = ptsname(master);
  int ready[2];
  if (pipe(ready) != 0) return "no pipe";
  const pid_t child = fork_test_child();
  if (child == 0) {
    ::close(master);
    ::close(ready[0]);
    watch_on_terminal(tty, echo_ctl, ready[1]);
  }
  ::close(ready[1]);
  std::string shown;
  const auto deadline = wait_deadline();
  const auto ms_left = [&deadline] {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
  };
  struct pollfd told = {ready[0], POLLIN, 0};
  char r = 0;
  if (child > 0 && poll(&told, 1, ms_left()) > 0 && read(ready[0], &r, 1) == 1) {
    if (typed) {
      (void)!write(master, "\x03", 1);
    } else {
      kill(child, SIGINT);
    }
    // Up to the child's end: the master reads EIO once the terminal's last descriptor is closed.
    for (;;) {
      struct pollfd p = {master, POLLIN, 0};
      char buf[512];
      if (poll(&p, 1, ms_left()) <= 0) {
        shown += "[the terminal never closed]";
        break;
      }
      const ssize_t n = read(master, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      shown.append(buf, static_cast<size_t>(n));
    }
  } else {
    shown += "[the child never said its watch waited]";
  }
  ::close(ready[0]);
  ::close(master);
  const int status = wait_test_child(child);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) shown += "[child status " + std::to_string(status) + "]";
  return shown;
}

// A Ctrl-C typed at a terminal that echoes control keys leaves the cursor after its "^C": the
// acknowledgement starts on the next line rather than after it. Where the terminal echoes the
// key's own byte, which moves no cursor, or did not send the interrupt (kill, on the same
// terminal), the acknowledgement starts the line the cursor is on. The terminal turns each
// newline into a carriage return and a newline.
TEST(InterruptWatch, ACtrlCIsAcknowledgedOnTheLineAfterItsEcho) {
  const std::string ack =
      "velmo-render: stopping after the frames in flight; a second interrupt, a second or more later, "
      "stops at once\r\n";
  struct Case {
    const char* how;
    bool typed, echo_ctl;
    std::string shown;
  };
  for (const Case& c : {Case{"typed", true, true, "^C\r\n" + ack},
                        Case{"typed, echoed as its byte", true, false, "\x03" + ack},
                        Case{"sent by kill", false, true, ack}}) {
    EXPECT_EQ(terminal_of_interrupted_child(c.typed, c.echo_ctl), c.shown) << c.how;
  }
}

// Where no thread can be started (a process at its limit of threads), the watch's handler notes
// the first interrupt on the caller's own thread, whose mask the watch puts back as it found it:
// nothing is said, and further interrupts, seconds later, neither end the program nor change what
// was noted.
TEST(InterruptWatch, WhereNoThreadStartsTheInterruptsAreOnlyNoted) {
  set_interrupt_clock(fake_clock);
  const std::string said = stderr_of_child([] {
    const auto fault = [](const std::string& what) {
      const std::string line = "velmo-test: " + what + "\n";
      (void)!write(STDERR_FILENO, line.data(), line.size());
      return 1;
    };
    sigset_t caller, during;
    sigemptyset(&caller);
    sigaddset(&caller, SIGUSR1);
    pthread_sigmask(SIG_SETMASK, &caller, nullptr);
    fail_thread_starts(true);
    InterruptWatch watch;
    fail_thread_starts(false);
    pthread_sigmask(SIG_SETMASK, nullptr, &during);
    for (int signo = 1; signo < NSIG; ++signo) {
      if (sigismember(&during, signo) != sigismember(&caller, signo)) {
        return fault("the watch left signal " + std::to_string(signo) +
                     (sigismember(&during, signo) ? " blocked" : " unblocked"));
      }
    }
    g_now_ns = 5000000000;
    kill(getpid(), SIGINT);
    watch_wait_for([] { return InterruptWatch::signal_seen() != 0; }, "the handler never noted the interrupt");
    g_now_ns = 7000000000;
    kill(getpid(), SIGINT);  // the end of the program, were it taken as a second interrupt
    kill(getpid(), SIGTERM);
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGINT) || sigismember(&pending, SIGTERM)) return fault("an interrupt stayed pending");
    if (InterruptWatch::signal_seen() != SIGINT) {
      return fault(std::string("the watch noted ") + signal_name(InterruptWatch::signal_seen()));
    }
    return 0;
  });
  EXPECT_EQ(said, "");
  set_interrupt_clock(nullptr);
}

// A second interrupt's line is the last one written: from its look's start on, the messages and
// the bar (the render's thread, which may come to its own end meanwhile) write nothing more.
struct WritingWhileLooked : InterruptWatch::SecondInterrupt {
  std::string looked(int) override {
    report("the render's own last line");
    draw_bar([](size_t) { return std::string("[bar]"); });
    end_open_line();
    return "what stands there";
  }
};

TEST(InterruptWatch, NothingIsWrittenAfterTheSecondInterruptsLine) {
  set_interrupt_clock(fake_clock);
  FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  const pid_t child = fork_test_child();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(fileno(err), 2);
    InterruptWatch watch;
    InterruptWatch::note_render_started(true);
    WritingWhileLooked said;
    InterruptWatch::set_second_interrupt(&said);
    g_now_ns = 5000000000;
    interrupt_this_process(SIGINT);
    g_now_ns = 7000000000;
    interrupt_this_process_for_good(SIGINT);
  }
  const int status = wait_test_child(child);
  set_interrupt_clock(nullptr);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(text_of_temp_file(err),
            "velmo-render: stopping after the frames in flight; a second interrupt, a second or more later, stops at "
            "once\nvelmo-render: interrupted again by SIGINT: what stands there\n");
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
