/*
 * Drives the shared application's modal sessions from begin to end and checks the response of each
 * run. A scripted modal user stands in for the person at the window and posts events, from the
 * same thread or another, which the session then runs. Because the tests share one Application,
 * each puts the earlier modal user back and ends its session before it finishes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/appkit/appkit_application.h"

namespace appkit {
namespace {

// Installs a modal user for one test and removes it afterwards.
struct ScopedModalUser {
  // set_modal_user hands back the user it replaces, which is kept for the destructor. Guards in
  // one scope are destroyed in reverse order, so nested ones unwind to the user that was there
  // first.
  explicit ScopedModalUser(Application::ModalUser user)
      : previous(Application::shared().set_modal_user(std::move(user))) {}
  ~ScopedModalUser() { Application::shared().set_modal_user(std::move(previous)); }
  Application::ModalUser previous;
};


TEST(AppkitApplication, SessionRunsPendingEventsAndReportsItsEnd) {
  Application& app = Application::shared();
  int ran = 0;
  ScopedModalUser user([&](Application& a, Window& w) {
    EXPECT_TRUE(w.is_visible());
    a.post_event([&] { ++ran; });
    a.post_event([&] { ++ran; });
  });
  Window window(make_rect(0, 0, 10, 10), window_style_titled, BackingStoreType::buffered, false);
  ModalSession* session = app.begin_modal_session_for_window(window);
  EXPECT_EQ(app.modal_window(), &window);
  EXPECT_EQ(app.run_modal_session(session), modal_response_continue);
  // Both events posted by the user ran within the single run above.
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(app.run_modal_session(session), modal_response_continue);  // nothing pending

  // Events after a stop wait; the stopped session answers with its code every time.
  app.post_event([&] { app.stop_modal(); });
  // Queued behind the stop, so ran must still be 2 after both runs below.
  app.post_event([&] { ++ran; });
  EXPECT_EQ(app.run_modal_session(session), modal_response_stop);
  EXPECT_EQ(app.run_modal_session(session), modal_response_stop);
  EXPECT_EQ(ran, 2);
  app.end_modal_session(session);
  EXPECT_EQ(app.modal_window(), nullptr);

  // The event left pending belonged to the ended session: the next one does not see it.
  ScopedModalUser quiet([](Application&, Window&) {});
  Window other(make_rect(0, 0, 10, 10), window_style_titled, BackingStoreType::buffered, false);
  session = app.begin_modal_session_for_window(other);
  app.post_event([&] { app.stop_modal_with_code(7); });
  EXPECT_EQ(app.run_modal_session(session), 7);
  EXPECT_EQ(ran, 2);
  app.end_modal_session(session);
}

TEST(AppkitApplication, WaitWithoutAnyUserAbortsInsteadOfHanging) {
  Application& app = Application::shared();
  ScopedModalUser none(nullptr);
  Window window(make_rect(0, 0, 10, 10), window_style_titled, BackingStoreType::buffered, false);
  ModalSession* session = app.begin_modal_session_for_window(window);
  EXPECT_EQ(app.run_modal_session(session), modal_response_continue);
  // With no modal user nobody could post a wake-up, so this must return, and the next run answers
  // abort instead of continue.
  app.wait_for_event(session);
  EXPECT_EQ(app.run_modal_session(session), modal_response_abort);
  app.end_modal_session(session);
}

TEST(AppkitApplication, WaitSleepsUntilAnotherThreadPostsAnEvent) {
  Application& app = Application::shared();
  // Declared outside the callback so that the test can join it; destroying a std::thread that is
  // still joinable terminates the program.
  std::thread user_thread;
  std::atomic<int> ran{0};
  ScopedModalUser user([&](Application& a, Window&) {
    user_thread = std::thread([&a, &ran] {
      for (int i = 0; i < 5; ++i) a.post_event([&ran] { ++ran; });
      // Posted after the five increments, so with events run in order ran is 5 by the time the
      // session stops.
      a.post_event([&a] { a.stop_modal(); });
    });
  });
  Window window(make_rect(0, 0, 10, 10), window_style_titled, BackingStoreType::buffered, false);
  ModalSession* session = app.begin_modal_session_for_window(window);
  // The limit below is set on the difference from this value, so runs made by earlier sessions do
  // not matter.
  const std::size_t runs_before = app.modal_session_runs();
  ModalResponse response;
  // Runs first and waits only on continue, so the loop ends without another wait once the stop has
  // been handled.
  while ((response = app.run_modal_session(session)) == modal_response_continue) {
    app.wait_for_event(session);
  }
  // Each run after the first was woken by at least one of the six events.
  EXPECT_LE(app.modal_session_runs() - runs_before, 7u);
  EXPECT_EQ(response, modal_response_stop);
  EXPECT_EQ(ran.load(), 5);
  app.end_modal_session(session);
  // The stop has been seen by now, but the thread may still be returning from its last post, and
  // it holds references to locals of this test.
  user_thread.join();
}

}  // namespace
}  // namespace appkit
