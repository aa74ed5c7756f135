/*
 * Simulates a click, toggling a check box before the action so its receiver reads the new state.
 */
#include "platform/appkit/appkit_button.h"

namespace appkit {

bool Button::perform_click() {
  if (!accepts_user_input()) return false;
  if (type_ == ButtonType::check_box) {
    state_ = state_ == control_state_on ? control_state_off : control_state_on;
  }
  send_action();
  return true;
}

}  // namespace appkit
