// Text fields of the headless toolkit: labels and editable fields with a tag and a delegate
// that is told of every edit and of the end of editing; code types in place of the user.
#pragma once

#include <string>

#include "platform/appkit/appkit_view.h"

namespace appkit {

class TextField;

// The text-field delegate: each notification's object is the field being edited.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual void control_text_did_change(const Notification& /*notification*/) {}
  virtual void control_text_did_end_editing(const Notification& /*notification*/) {}
};

class TextField : public Control {
 public:
  explicit TextField(Rect frame = Rect{}) : Control(frame) {}

  const std::string& string_value() const { return text_; }
  void set_string_value(std::string text) { text_ = std::move(text); }

  bool is_editable() const { return editable_; }
  void set_editable(bool editable) { editable_ = editable; }
  bool is_selectable() const { return selectable_; }
  void set_selectable(bool selectable) { selectable_ = selectable; }
  bool is_bezeled() const { return bezeled_; }
  void set_bezeled(bool bezeled) { bezeled_ = bezeled; }
  bool draws_background() const { return draws_background_; }
  void set_draws_background(bool draws) { draws_background_ = draws; }
  // A wrapping field breaks its text into lines at its width (a multi-line label).
  bool wraps() const { return wraps_; }
  void set_wraps(bool wraps) { wraps_ = wraps; }

  // Not owned; the delegate outlives the field or clears itself.
  TextFieldDelegate* delegate() const { return delegate_; }
  void set_delegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

  bool is_editing() const { return editing_; }

  // The user types the characters one by one at the end of the text; the delegate hears of
  // each one. Refused (false) unless the field is editable and accepts user input.
  bool user_type(const std::string& characters);
  // The user replaces the whole text in one edit (select all, then paste); one notification.
  bool user_replace_text(const std::string& text);
  // The user leaves the field (return, tab, another field): the delegate hears of it when the
  // field was being edited.
  bool user_end_editing();

 private:
  bool begin_user_edit();
  void notify_change();

  std::string text_;
  bool editable_ = true;
  bool selectable_ = true;
  bool bezeled_ = true;
  bool draws_background_ = true;
  bool wraps_ = false;
  bool editing_ = false;
  TextFieldDelegate* delegate_ = nullptr;
};

}  // namespace appkit
