// The interrupt watch: a first signal is noted and the program goes on; the watch puts back
// the handlers it found.
#include "host/velmo_render_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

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

}  // namespace
}  // namespace velmo_render
