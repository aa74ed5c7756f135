// Buttons of the headless toolkit: push buttons and check boxes with a title, a state and a
// target/action, clicked by code in place of the user.
#pragma once

#include <string>

#include "platform/appkit/appkit_view.h"

namespace appkit {

enum class ButtonType { momentary_push_in, check_box };

enum ControlStateValue : int { control_state_off = 0, control_state_on = 1 };

class Button : public Control {
 public:
  explicit Button(Rect frame = Rect{}) : Control(frame) {}

  ButtonType button_type() const { return type_; }
  void set_button_type(ButtonType type) { type_ = type; }

  const std::string& title() const { return title_; }
  void set_title(std::string title) { title_ = std::move(title); }

  ControlStateValue state() const { return state_; }
  void set_state(ControlStateValue state) { state_ = state; }

  // The user's click: a check box toggles its state, then the action is sent. Refused (false,
  // nothing changes) when the button does not accept user input.
  bool perform_click();

 private:
  ButtonType type_ = ButtonType::momentary_push_in;
  std::string title_;
  ControlStateValue state_ = control_state_off;
};

}  // namespace appkit
