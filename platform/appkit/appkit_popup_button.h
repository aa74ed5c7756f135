// Pop-up menu of the headless toolkit: a list of item titles with one selected item (or none),
// chosen by code in place of the user.
#pragma once

#include <string>
#include <vector>

#include "platform/appkit/appkit_view.h"

namespace appkit {

class PopUpButton : public Control {
 public:
  explicit PopUpButton(Rect frame = Rect{}) : Control(frame) {}

  // The first item added becomes the selected one.
  void add_item_with_title(const std::string& title);
  void add_items_with_titles(const std::vector<std::string>& titles);
  const std::vector<std::string>& item_titles() const { return items_; }
  int number_of_items() const { return static_cast<int>(items_.size()); }

  // -1 and the empty title when nothing is selected.
  int index_of_selected_item() const { return selected_; }
  std::string title_of_selected_item() const;

  // An index outside the items, or a title that no item has, leaves nothing selected.
  void select_item_at_index(int index);
  void select_item_with_title(const std::string& title);

  // The user's choice: selects the item and sends the action. Refused (false) for an index
  // outside the items or when the menu does not accept user input.
  bool user_select_item_at_index(int index);
  bool user_select_item_with_title(const std::string& title);

 private:
  std::vector<std::string> items_;
  int selected_ = -1;
};

}  // namespace appkit
