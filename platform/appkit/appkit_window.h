// Window of the headless toolkit: a content view of a given size, a style, a title and its
// on-screen state (centred, key, visible, closed), all readable by code.
#pragma once

#include <memory>
#include <string>

#include "platform/appkit/appkit_geometry.h"
#include "platform/appkit/appkit_view.h"

namespace appkit {

enum WindowStyleMask : unsigned {
  window_style_borderless = 0,
  window_style_titled = 1u << 0,
  window_style_closable = 1u << 1,
  window_style_miniaturizable = 1u << 2,
  window_style_resizable = 1u << 3,
};

enum class BackingStoreType { retained, nonretained, buffered };

// The screen that windows are placed on.
constexpr Rect main_screen_frame{0, 0, 1920, 1080};

class Window {
 public:
  Window(Rect content_rect, unsigned style_mask, BackingStoreType backing, bool defer);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  Rect content_rect() const { return content_rect_; }
  unsigned style_mask() const { return style_mask_; }
  BackingStoreType backing_type() const { return backing_; }
  bool is_deferred() const { return defer_; }

  const std::string& title() const { return title_; }
  void set_title(std::string title) { title_ = std::move(title); }

  View& content_view() { return *content_view_; }

  // Places the content area in the middle of the screen.
  void center();
  bool is_centered() const;
  void make_key_and_order_front();
  bool is_visible() const { return visible_; }
  bool is_key_window() const { return key_; }
  void close();
  bool is_closed() const { return closed_; }

 private:
  Rect content_rect_;
  unsigned style_mask_;
  BackingStoreType backing_;
  bool defer_;
  std::string title_;
  std::shared_ptr<View> content_view_;
  bool visible_ = false;
  bool key_ = false;
  bool closed_ = false;
};

}  // namespace appkit
