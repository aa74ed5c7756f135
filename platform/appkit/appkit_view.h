// Views and controls of the headless toolkit: frames, hidden state, tooltips and tags for every
// view; enabled state and a target/action for controls; notifications sent to delegates.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/appkit_geometry.h"

namespace appkit {

class Window;

class View {
 public:
  explicit View(Rect frame = Rect{});
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  Rect frame() const { return frame_; }
  void set_frame(Rect frame) { frame_ = frame; }

  bool is_hidden() const { return hidden_; }
  void set_hidden(bool hidden) { hidden_ = hidden; }
  // Hidden itself or inside a hidden view.
  bool is_hidden_or_has_hidden_ancestor() const;

  const std::string& tool_tip() const { return tool_tip_; }
  void set_tool_tip(std::string tip) { tool_tip_ = std::move(tip); }

  int tag() const { return tag_; }
  void set_tag(int tag) { tag_ = tag; }

  void add_subview(std::shared_ptr<View> view);
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  View* superview() const { return superview_; }
  // The window whose content this view is part of, or null.
  Window* window() const;
  // Itself or the first view below it, depth first, with the tag.
  View* view_with_tag(int tag);

 private:
  friend class Window;
  Rect frame_;
  bool hidden_ = false;
  std::string tool_tip_;
  int tag_ = 0;
  View* superview_ = nullptr;
  Window* window_ = nullptr;  // set on a window's content view only
  std::vector<std::shared_ptr<View>> subviews_;
};

// The target and its action message, bound together: a control sends it by calling it.
using Action = std::function<void()>;

class Control : public View {
 public:
  explicit Control(Rect frame = Rect{}) : View(frame) {}

  bool is_enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }

  void set_action(Action action) { action_ = std::move(action); }
  bool has_action() const { return static_cast<bool>(action_); }
  // What a user event on the control ends with; nothing when no action is set.
  void send_action();

  // A user can act on the control: enabled, not hidden, and its window (if any) on screen.
  bool accepts_user_input() const;

 private:
  bool enabled_ = true;
  Action action_;
};

// What a delegate is told; `object` is the control it is about.
struct Notification {
  View* object = nullptr;
};

// Depth-first search below a view for the first view of type T that satisfies the predicate.
template <class T, class Pred>
T* find_view(View& root, Pred pred) {
  for (const auto& child : root.subviews()) {
    if (auto* typed = dynamic_cast<T*>(child.get())) {
      if (pred(*typed)) return typed;
    }
    if (T* found = find_view<T>(*child, pred)) return found;
  }
  return nullptr;
}

}  // namespace appkit
