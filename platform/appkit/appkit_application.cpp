/*
 * Runs modal sessions as a stack over one shared event queue. After beginning a session, a caller
 * alternates run_modal_session, which drains pending events, with wait_for_event until the
 * response is no longer continue, then calls end_modal_session, which frees the session. One mutex
 * guards the stack, queue, user and counters; it is released around events and modal user
 * callbacks, which may call back into the application.
 */
#include "platform/appkit/appkit_application.h"

#include <algorithm>

namespace appkit {

struct ModalSession {
  Window* window = nullptr;
  bool ended = false;
  ModalResponse response = modal_response_continue;
};

Application& Application::shared() {
  static Application app;
  return app;
}

ModalSession* Application::begin_modal_session_for_window(Window& window) {
  auto* session = new ModalSession{&window, false, modal_response_continue};
  ModalUser user;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.push_back(session);
    user = user_;
  }
  window.make_key_and_order_front();
  if (user.began) user.began(*this, window);
  return session;
}

bool Application::session_is_current(const ModalSession* session) const {
  return !sessions_.empty() && sessions_.back() == session;
}

ModalResponse Application::run_modal_session(ModalSession* session) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++runs_;
  if (session == nullptr) return modal_response_abort;
  // Checked again after each event, because an event may stop this session or begin a nested one;
  // the events left over then stay queued.
  while (!session->ended && session_is_current(session) && !events_.empty()) {
    Event event = std::move(events_.front());
    // Removed before unlocking, so a nested run started by this event cannot run it twice.
    events_.pop_front();
    lock.unlock();
    event();
    lock.lock();
  }
  return session->ended ? session->response : modal_response_continue;
}

void Application::end_modal_session(ModalSession* session) {
  if (session == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
    // Nested sessions share the queue, so it is emptied only when the last one ends.
    if (sessions_.empty()) events_.clear();
  }
  delete session;
}

void Application::stop_modal_with_code(ModalResponse code) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sessions_.empty()) return;
  // Only marks the session; it stays on the stack until end_modal_session.
  sessions_.back()->ended = true;
  sessions_.back()->response = code;
  wake_.notify_all();
}

void Application::stop_modal() { stop_modal_with_code(modal_response_stop); }
void Application::abort_modal() { stop_modal_with_code(modal_response_abort); }

void Application::wait_for_event(ModalSession* session) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (session == nullptr) return;
  ++waits_;
  if (session->ended || !events_.empty()) return;
  ModalUser user = user_;
  bool present = false;
  if (user.idle) {
    lock.unlock();
    present = user.idle(*this, *session->window);
    lock.lock();
  }
  // The idle callback ran unlocked and may have posted or stopped; a pending event takes
  // precedence over the abort below.
  if (session->ended || !events_.empty()) return;
  if (!present) {
    session->ended = true;
    session->response = modal_response_abort;
    return;
  }
  wake_.wait(lock, [&] { return session->ended || !events_.empty(); });
}

void Application::post_event(Event event) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(std::move(event));
  wake_.notify_all();
}

Application::ModalUser Application::set_modal_user(ModalUser user) {
  std::lock_guard<std::mutex> lock(mutex_);
  ModalUser previous = std::move(user_);
  user_ = std::move(user);
  return previous;
}

Window* Application::modal_window() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_.empty() ? nullptr : sessions_.back()->window;
}

std::size_t Application::modal_session_runs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return runs_;
}

std::size_t Application::modal_session_waits() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waits_;
}

}  // namespace appkit
