/*
 * Keeps a menu's titles and the index of the selected one, -1 meaning none. Selection by code
 * changes only the index, while the user methods also require accepted input and send the action.
 */
#include "platform/appkit/appkit_popup_button.h"

namespace appkit {

void PopUpButton::add_item_with_title(const std::string& title) {
  items_.push_back(title);
  // After a cleared selection this picks item 0, not the item just added.
  if (selected_ < 0) selected_ = 0;
}

void PopUpButton::add_items_with_titles(const std::vector<std::string>& titles) {
  for (const auto& t : titles) add_item_with_title(t);
}

std::string PopUpButton::title_of_selected_item() const {
  return selected_ >= 0 ? items_[static_cast<std::size_t>(selected_)] : std::string();
}

void PopUpButton::select_item_at_index(int index) {
  selected_ = index >= 0 && index < number_of_items() ? index : -1;
}

void PopUpButton::select_item_with_title(const std::string& title) {
  // Cleared first so that an unmatched title leaves nothing selected; among duplicates the first
  // wins.
  selected_ = -1;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == title) {
      selected_ = static_cast<int>(i);
      return;
    }
  }
}

bool PopUpButton::user_select_item_at_index(int index) {
  if (!accepts_user_input() || index < 0 || index >= number_of_items()) return false;
  selected_ = index;
  send_action();
  return true;
}

bool PopUpButton::user_select_item_with_title(const std::string& title) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == title) return user_select_item_at_index(static_cast<int>(i));
  }
  return false;
}

}  // namespace appkit
