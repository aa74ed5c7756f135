/*
 * Exercises the modal session loop of the shared Application: beginning a session, running its
 * pending events, waiting for more, and ending it. A ModalUser stands in for the person at the
 * window, with one hook called as the session begins and one called when a wait finds nothing to
 * do. The application is shared by the tests, so each one scopes its user and ends its sessions
 * before it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/appkit/appkit_application.h"

namespace appkit {
namespace {

// Installs a modal user for one test and removes it afterwards.
struct ScopedModalUser {
  // Installing a user hands back the one it replaces, which is kept here so that the destructor
  // can restore it.
  explicit ScopedModalUser(Application::ModalUser user)
      : previous(Application::shared().set_modal_user(std::move(user))) {}
  ~ScopedModalUser() { Application::shared().set_modal_user(std::move(previous)); }
  Application::ModalUser previous;
};

struct TestWindow : Window {
  TestWindow()
      : Window(make_rect(0, 0, 10, 10), window_style_titled, BackingStoreType::buffered, false) {}
};

// The launcher's shape of loop: run, and wait while the session goes on.
ModalResponse run_until_end(Application& app, ModalSession* session) {
  ModalResponse response;
  while ((response = app.run_modal_session(session)) == modal_response_continue) {
    app.wait_for_event(session);
  }
  return response;
}

TEST(AppkitApplication, SessionRunsPendingEventsAndReportsItsEnd) {
  Application& app = Application::shared();
  int ran = 0;
  // The begin hook finds the window already visible, and what it posts stays pending until the
  // first run, which handles both events and brings ran to 2.
  ScopedModalUser user({[&](Application& a, Window& w) {
                          EXPECT_TRUE(w.is_visible());
                          a.post_event([&] { ++ran; });
                          a.post_event([&] { ++ran; });
                        },
                        nullptr});
  TestWindow window;
  ModalSession* session = app.begin_modal_session_for_window(window);
  EXPECT_EQ(app.modal_window(), &window);
  EXPECT_EQ(app.run_modal_session(session), modal_response_continue);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(app.run_modal_session(session), modal_response_continue);  // nothing pending

  // Events after a stop wait; the stopped session answers with its code every time.
  app.post_event([&] { app.stop_modal(); });
  app.post_event([&] { ++ran; });
  EXPECT_EQ(app.run_modal_session(session), modal_response_stop);
  EXPECT_EQ(app.run_modal_session(session), modal_response_stop);
  EXPECT_EQ(ran, 2);
  app.end_modal_session(session);
  EXPECT_EQ(app.modal_window(), nullptr);

  // The event left pending belonged to the ended session: the next one does not see it.
  TestWindow other;
  session = app.begin_modal_session_for_window(other);
  // The second window's hook has already posted its two increments ahead of this stop, so ran goes
  // from 2 to 4; had the event left by the first session survived, it would reach 5.
  app.post_event([&] { app.stop_modal_with_code(7); });
  EXPECT_EQ(app.run_modal_session(session), 7);
  EXPECT_EQ(ran, 4);  // the began hook ran again for the second window
  app.end_modal_session(session);
}

TEST(AppkitApplication, WaitWithoutAUserAbortsInsteadOfHanging) {
  Application& app = Application::shared();
  // The first round has no user at all, the second has one whose idle hook returns false, meaning
  // no more will come from it. Either way the wait must end the session, or the loop would never
  // finish.
  for (bool with_departing_user : {false, true}) {
    Application::ModalUser departing{nullptr, [](Application&, Window&) { return false; }};
    ScopedModalUser user(with_departing_user ? departing : Application::ModalUser{});
    TestWindow window;
    ModalSession* session = app.begin_modal_session_for_window(window);
    EXPECT_EQ(run_until_end(app, session), modal_response_abort);
    app.end_modal_session(session);
  }
}

// The first run finds nothing, then each of four waits calls the hook once and is followed by a
// run. Three of those runs handle an empty event and the last handles the stop: five runs, four
// waits.
TEST(AppkitApplication, IdleUserActsOncePerWait) {
  Application& app = Application::shared();
  int actions = 0;
  ScopedModalUser user({nullptr, [&](Application& a, Window&) {
                          if (++actions < 4) {
                            a.post_event([] {});
                          } else {
                            a.post_event([&a] { a.stop_modal(); });
                          }
                          return true;
                        }});
  TestWindow window;
  ModalSession* session = app.begin_modal_session_for_window(window);
  // The counters belong to the shared application and carry over from earlier sessions, so only
  // the differences are compared.
  const std::size_t runs = app.modal_session_runs();
  const std::size_t waits = app.modal_session_waits();
  EXPECT_EQ(run_until_end(app, session), modal_response_stop);
  EXPECT_EQ(app.modal_session_runs() - runs, 5u);
  EXPECT_EQ(app.modal_session_waits() - waits, 4u);
  app.end_modal_session(session);
}

TEST(AppkitApplication, WaitSleepsUntilAnotherThreadPostsAnEvent) {
  Application& app = Application::shared();
  std::thread user_thread;
  std::atomic<int> ran{0};
  // The hook starts a thread that posts from outside the loop, while the idle hook returns true
  // without posting anything, so the wait has to sleep until an event arrives.
  ScopedModalUser user({[&](Application& a, Window&) {
                          user_thread = std::thread([&a, &ran] {
                            for (int i = 0; i < 5; ++i) a.post_event([&ran] { ++ran; });
                            a.post_event([&a] { a.stop_modal(); });
                          });
                        },
                        [](Application&, Window&) { return true; }});
  TestWindow window;
  ModalSession* session = app.begin_modal_session_for_window(window);
  const std::size_t runs_before = app.modal_session_runs();
  EXPECT_EQ(run_until_end(app, session), modal_response_stop);
  // Each run after the first was woken by at least one of the six events.
  EXPECT_LE(app.modal_session_runs() - runs_before, 7u);
  // The stop is posted after the five increments, so they have been run by the time the session
  // reports its end.
  EXPECT_EQ(ran.load(), 5);
  app.end_modal_session(session);
  // The thread must be joined before user_thread goes out of scope, since destroying a joinable
  // std::thread terminates the program.
  user_thread.join();
}

}  // namespace
}  // namespace appkit
