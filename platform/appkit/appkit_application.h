// The application object of the headless toolkit and its modal sessions. User events are
// closures posted to the application (from any thread) and run on the thread that runs the
// session; a headless "modal user" stands in for the person in front of each modal window.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/appkit/appkit_window.h"

namespace appkit {

using ModalResponse = long;
constexpr ModalResponse modal_response_stop = -1000;
constexpr ModalResponse modal_response_abort = -1001;
constexpr ModalResponse modal_response_continue = -1002;

struct ModalSession;

class Application {
 public:
  using Event = std::function<void()>;
  // The person in front of the modal windows; both are called on the session's thread.
  struct ModalUser {
    // A modal session began for the window (already on screen).
    std::function<void(Application&, Window&)> began;
    // The session waits for the user: post the next action, or start nothing and let another
    // thread post. Returning false means the user has gone and the session is aborted.
    std::function<bool(Application&, Window&)> idle;
  };

  static Application& shared();

  ModalSession* begin_modal_session_for_window(Window& window);
  // Runs the events that are pending now (none may be), then returns: the continue response
  // while the session goes on, else the code it was stopped or aborted with.
  ModalResponse run_modal_session(ModalSession* session);
  // Ends the session; events still pending for it are dropped.
  void end_modal_session(ModalSession* session);

  // Stop or abort the innermost session: its next run returns that response.
  void stop_modal();
  void abort_modal();
  void stop_modal_with_code(ModalResponse code);

  // Sleeps until an event is pending or the session was stopped or aborted. When nothing is
  // pending the modal user is asked to act first; with no user, or one that has gone, nothing
  // can ever arrive, so the session is aborted instead of waiting forever.
  void wait_for_event(ModalSession* session);

  // Thread-safe.
  void post_event(Event event);

  ModalUser set_modal_user(ModalUser user);

  // The window of the innermost session, or null.
  Window* modal_window() const;
  // Runs of modal sessions and waits for events since the application started (for tests of
  // event loops).
  std::size_t modal_session_runs() const;
  std::size_t modal_session_waits() const;

 private:
  Application() = default;
  bool session_is_current(const ModalSession* session) const;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Event> events_;
  std::vector<ModalSession*> sessions_;
  ModalUser user_;
  std::size_t runs_ = 0;
  std::size_t waits_ = 0;
};

}  // namespace appkit
