// How long the host tests wait for what they are owed (a signal taken, a read come to its hold, a
// child process ended) before they fail saying what never came, and the child processes they
// fork, which end with the test. Not a pace: only what never comes waits this long, and the tests
// run under the sanitizers on busy machines.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace velmo_render {

constexpr std::chrono::seconds k_wait_limit{60};
// How a child of the test's ends when one of its waits came to nothing (as timeout(1) ends).
constexpr int k_child_waited_in_vain = 124;

inline std::chrono::steady_clock::time_point wait_deadline() {
  return std::chrono::steady_clock::now() + k_wait_limit;
}

// In a child of the test's (fork_test_child), the test's process; 0 in the test's process.
inline pid_t g_test_process = 0;

// A wait came to nothing: the words (what never came, and where known why) go to stderr, where a
// render in the test's own process has them among what it printed; a child of the test's then
// ends, so that the test's assertions on it fail with them to read; in the test's process the
// test fails.
inline void wait_failed(const std::string& never_came, const std::string& why = std::string()) {
  const std::string words =
      never_came + " within " + std::to_string(k_wait_limit.count()) + " s" + (why.empty() ? "" : ": " + why);
  const std::string line = "velmo-test: " + words + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
  if (g_test_process != 0) _exit(k_child_waited_in_vain);
  ADD_FAILURE() << words;
}

// SIGINT, SIGTERM and SIGHUP at their defaults, whatever the test's runner left them at: a runner
// started in a script's background has SIGINT ignored, which a render keeps ignored. Every render
// and child of the tests begins so.
inline void interrupts_at_their_defaults() {
  for (const int signo : {SIGINT, SIGTERM, SIGHUP}) signal(signo, SIG_DFL);
}

// In a child of the test's: the kernel is to kill it once the test's thread that forked it is
// gone; one whose test went before the request ends now. A change of the child's credentials
// clears the request: it is made again after one.
inline void die_with_the_test() {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != g_test_process) _exit(k_child_waited_in_vain);
}

// Forks, from the test's own thread: 0 in the child, its id in the test, -1 (and the test fails)
// where there is none. What stdio holds is written first, so that neither says it twice.
inline pid_t fork_test_child() {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t test = getpid();
  const pid_t child = fork();
  if (child < 0) ADD_FAILURE() << "no child process: " << std::strerror(errno);
  if (child == 0) {
    g_test_process = test;
    die_with_the_test();
    interrupts_at_their_defaults();
  }
  return child;
}

// The wait status of the child once it has ended. One that has not ended in twice the limit is
// killed, and the test fails: a wait of its own would have failed, and said so, within one.
inline int wait_test_child(pid_t child) {
  int status = -1;
  if (child <= 0) return status;
  const auto deadline = std::chrono::steady_clock::now() + 2 * k_wait_limit;
  for (;;) {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0 && errno != EINTR) {
      ADD_FAILURE() << "no end of child process " << child << " to wait for: " << std::strerror(errno);
      return -1;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      ADD_FAILURE() << "child process " << child << " of the test never ended within " << 2 * k_wait_limit.count()
                    << " s: killed";
      return status;
    }
    const struct timespec a_while = {0, 2000000};
    nanosleep(&a_while, nullptr);
  }
}

}  // namespace velmo_render
