/*
 * Keeps a window's placement and on-screen flags as plain state, and links its content view back
 * to it so that views below can find their window.
 */
#include "platform/appkit/appkit_window.h"

namespace appkit {

Window::Window(Rect content_rect, unsigned style_mask, BackingStoreType backing, bool defer)
    : content_rect_(content_rect),
      style_mask_(style_mask),
      backing_(backing),
      defer_(defer),
      content_view_(std::make_shared<View>(Rect{0, 0, content_rect.width, content_rect.height})) {
  // This pointer stays valid because windows can be neither copied nor moved.
  content_view_->window_ = this;
}

Window::~Window() { content_view_->window_ = nullptr; }

void Window::center() {
  content_rect_.x = main_screen_frame.x + (main_screen_frame.width - content_rect_.width) / 2;
  content_rect_.y = main_screen_frame.y + (main_screen_frame.height - content_rect_.height) / 2;
}

bool Window::is_centered() const {
  // Centring a throwaway window repeats the same arithmetic, so rounding cannot differ.
  Window probe(content_rect_, style_mask_, backing_, defer_);
  probe.center();
  return probe.content_rect_ == content_rect_;
}

void Window::make_key_and_order_front() {
  visible_ = true;
  key_ = true;
  closed_ = false;
}

void Window::close() {
  visible_ = false;
  key_ = false;
  closed_ = true;
}

}  // namespace appkit
