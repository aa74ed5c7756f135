/*
 * Replays a user's typing in a text field and notifies its delegate, if there is one. Typing or
 * replacing text opens an edit, which user_end_editing closes.
 */
#include "platform/appkit/appkit_text_field.h"

namespace appkit {

bool TextField::begin_user_edit() {
  if (!editable_ || !accepts_user_input()) return false;
  editing_ = true;
  return true;
}

void TextField::notify_change() {
  if (delegate_ != nullptr) delegate_->control_text_did_change(Notification{this});
}

bool TextField::user_type(const std::string& characters) {
  if (!begin_user_edit()) return false;
  for (std::size_t i = 0; i < characters.size();) {
    // One keystroke is one UTF-8 character.
    std::size_t end = i + 1;
    while (end < characters.size() &&
           (static_cast<unsigned char>(characters[end]) & 0xC0) == 0x80) {
      ++end;
    }
    text_.append(characters, i, end - i);
    // Sent once per character, so typing "12" into an empty field reports "1" and then "12".
    notify_change();
    i = end;
  }
  return true;
}

bool TextField::user_replace_text(const std::string& text) {
  if (!begin_user_edit()) return false;
  text_ = text;
  notify_change();
  return true;
}

bool TextField::user_end_editing() {
  if (!editing_) return false;
  // Cleared before the delegate runs, so ending again from inside the callback is refused.
  editing_ = false;
  if (delegate_ != nullptr) delegate_->control_text_did_end_editing(Notification{this});
  return true;
}

}  // namespace appkit
