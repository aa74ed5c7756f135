/*
 * Views form a tree: a parent shares ownership of its children, and each child points back with a
 * raw pointer. Hidden state, window and input checks climb that chain; tag lookup descends.
 */
#include "platform/appkit/appkit_view.h"

#include "platform/appkit/appkit_window.h"

namespace appkit {

View::View(Rect frame) : frame_(frame) {}

View::~View() {
  // A child held elsewhere can outlive its parent, so its back pointer must not dangle.
  for (auto& child : subviews_) child->superview_ = nullptr;
}

bool View::is_hidden_or_has_hidden_ancestor() const {
  for (const View* v = this; v != nullptr; v = v->superview_) {
    if (v->hidden_) return true;
  }
  return false;
}

void View::add_subview(std::shared_ptr<View> view) {
  // A view that already has a parent is left there, without an error.
  if (!view || view.get() == this || view->superview_ != nullptr) return;
  view->superview_ = this;
  subviews_.push_back(std::move(view));
}

Window* View::window() const {
  const View* top = this;
  while (top->superview_ != nullptr) top = top->superview_;
  return top->window_;
}

View* View::view_with_tag(int tag) {
  if (tag_ == tag) return this;
  for (auto& child : subviews_) {
    if (View* found = child->view_with_tag(tag)) return found;
  }
  return nullptr;
}

void Control::send_action() {
  if (action_) {
    // A copy: the action may replace itself while it runs.
    Action action = action_;
    action();
  }
}

bool Control::accepts_user_input() const {
  if (!enabled_ || is_hidden_or_has_hidden_ancestor()) return false;
  const Window* w = window();
  return w == nullptr || w->is_visible();
}

}  // namespace appkit
