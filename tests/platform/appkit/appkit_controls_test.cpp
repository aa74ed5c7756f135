/*
 * Checks the simulated controls from both sides: setters that code calls, and the user_ methods
 * and perform_click, which act as a person would and return false when the control can't be
 * reached. Accepted user actions change the value and notify a delegate or run an action; refused
 * ones leave both alone. The last test covers window placement, view lookup and closing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/appkit.h"

namespace appkit {
namespace {

// Stores the field's text as it stands at each notification, so the list shows the intermediate
// values and not just the final one. The cast relies on the notification's object being the
// TextField that sent it.
struct RecordingDelegate : TextFieldDelegate {
  std::vector<std::string> changes;
  int ends = 0;
  void control_text_did_change(const Notification& n) override {
    changes.push_back(static_cast<TextField*>(n.object)->string_value());
  }
  void control_text_did_end_editing(const Notification&) override { ++ends; }
};

TEST(AppkitControls, TextFieldTellsItsDelegateOfEachKeystrokeAndTheEnd) {
  TextField field;
  RecordingDelegate delegate;
  field.set_delegate(&delegate);
  EXPECT_FALSE(field.user_end_editing());  // not being edited: nothing to end
  // The literal is split before the 1 because a hex escape takes every hex digit that follows it.
  // The two bytes C3 A9 are one UTF-8 character, so four bytes typed make three changes.
  ASSERT_TRUE(field.user_type("a\xC3\xA9" "1"));
  EXPECT_EQ(delegate.changes, (std::vector<std::string>{"a", "a\xC3\xA9", "a\xC3\xA9" "1"}));
  ASSERT_TRUE(field.user_replace_text(""));
  EXPECT_EQ(delegate.changes.back(), "");
  EXPECT_TRUE(field.user_end_editing());
  EXPECT_EQ(delegate.ends, 1);

  // A label, a disabled or a hidden field refuses the user and tells nobody.
  const std::size_t heard = delegate.changes.size();
  // Each obstacle is lifted before the next is set, so that every refusal has a single cause.
  field.set_editable(false);
  EXPECT_FALSE(field.user_type("9"));
  field.set_editable(true);
  field.set_enabled(false);
  EXPECT_FALSE(field.user_replace_text("9"));
  field.set_enabled(true);
  field.set_hidden(true);
  EXPECT_FALSE(field.user_type("9"));
  EXPECT_EQ(delegate.changes.size(), heard);
  EXPECT_EQ(field.string_value(), "");
}

TEST(AppkitControls, ButtonsClickOnlyWhenTheUserCanReachThem) {
  Window window(make_rect(0, 0, 100, 100), window_style_titled, BackingStoreType::buffered, false);
  auto box = std::make_shared<Button>();
  box->set_button_type(ButtonType::check_box);
  int actions = 0;
  box->set_action([&] { ++actions; });
  window.content_view().add_subview(box);

  EXPECT_FALSE(box->perform_click());  // window not on screen yet
  window.make_key_and_order_front();
  EXPECT_TRUE(box->perform_click());
  EXPECT_EQ(box->state(), control_state_on);
  EXPECT_TRUE(box->perform_click());
  EXPECT_EQ(box->state(), control_state_off);
  box->set_enabled(false);
  EXPECT_FALSE(box->perform_click());
  box->set_enabled(true);
  window.content_view().set_hidden(true);  // hidden through its superview
  EXPECT_FALSE(box->perform_click());
  // Five clicks were tried on the box, and only the two that were accepted ran the action.
  EXPECT_EQ(actions, 2);
  EXPECT_EQ(box->window(), &window);

  // This button was never added to a window and can still be clicked; the visibility rule above
  // applies to a button that sits in one.
  auto push = std::make_shared<Button>();  // a push button has no state to toggle
  EXPECT_TRUE(push->perform_click());
  EXPECT_EQ(push->state(), control_state_off);
}

// Adding items to an empty menu selects the first. From code, an unknown title or an index out of
// range clears the selection to -1, while the same mistake by the user is refused and keeps what
// was selected.
TEST(AppkitControls, PopUpSelection) {
  PopUpButton menu;
  EXPECT_EQ(menu.index_of_selected_item(), -1);
  EXPECT_EQ(menu.title_of_selected_item(), "");
  menu.add_items_with_titles({"A", "B", "C"});
  EXPECT_EQ(menu.title_of_selected_item(), "A");
  menu.select_item_with_title("C");
  EXPECT_EQ(menu.index_of_selected_item(), 2);
  menu.select_item_with_title("nope");
  EXPECT_EQ(menu.index_of_selected_item(), -1);
  menu.select_item_at_index(7);
  EXPECT_EQ(menu.index_of_selected_item(), -1);
  int actions = 0;
  menu.set_action([&] { ++actions; });
  EXPECT_TRUE(menu.user_select_item_with_title("B"));
  // With three items the last index is 2, so 3 is the first one out of range.
  EXPECT_FALSE(menu.user_select_item_at_index(3));
  EXPECT_FALSE(menu.user_select_item_with_title("Z"));
  EXPECT_EQ(menu.title_of_selected_item(), "B");
  EXPECT_EQ(actions, 1);
}

// Setting a value clamps it to the range: 100 becomes 64 and -4 becomes 1. A user step at a limit
// still returns true; without wrapping the value stays put, and with it 1 steps down to 64 and 64
// steps up to 1.
TEST(AppkitControls, StepperClampsOrWraps) {
  Stepper stepper;
  stepper.set_min_value(1);
  stepper.set_max_value(64);
  stepper.set_increment(1);
  stepper.set_value_wraps(false);
  stepper.set_integer_value(100);
  EXPECT_EQ(stepper.integer_value(), 64);
  EXPECT_TRUE(stepper.user_increment());
  EXPECT_EQ(stepper.integer_value(), 64);
  stepper.set_integer_value(-4);
  EXPECT_EQ(stepper.integer_value(), 1);
  EXPECT_TRUE(stepper.user_decrement());
  EXPECT_EQ(stepper.integer_value(), 1);
  stepper.set_value_wraps(true);
  EXPECT_TRUE(stepper.user_decrement());
  EXPECT_EQ(stepper.integer_value(), 64);
  EXPECT_TRUE(stepper.user_increment());
  EXPECT_EQ(stepper.integer_value(), 1);
}

TEST(AppkitControls, SliderSnapsUserMovesToTicks) {
  Slider slider;
  slider.set_min_value(1);
  slider.set_max_value(3);
  slider.set_number_of_tick_marks(3);
  slider.set_allows_tick_mark_values_only(true);
  struct Case {
    double to;
    long lands;
  } cases[] = {{0.2, 1}, {1.49, 1}, {1.5, 1}, {1.51, 2}, {2.4, 2}, {2.6, 3}, {9, 3}};
  for (const auto& c : cases) {
    ASSERT_TRUE(slider.user_move_to(c.to));
    EXPECT_EQ(slider.integer_value(), c.lands) << c.to;
    // The stored value itself must be on the tick; the integer reading alone could hide a
    // fraction.
    EXPECT_EQ(slider.double_value(), static_cast<double>(c.lands)) << c.to;
  }
  slider.set_double_value(2.5);  // code is not held to the ticks
  EXPECT_EQ(slider.double_value(), 2.5);
  EXPECT_EQ(slider.integer_value(), 2);
}

TEST(AppkitControls, WindowPlacementAndLookups) {
  Window window(make_rect(0, 0, 400, 350), window_style_titled, BackingStoreType::buffered, false);
  EXPECT_FALSE(window.is_centered());
  window.center();
  EXPECT_TRUE(window.is_centered());
  // Centring changes the origin and keeps the size. The numbers fit a 1920 by 1080 screen: (1920 -
  // 400) / 2 = 760 and (1080 - 350) / 2 = 365.
  EXPECT_EQ(window.content_rect(), make_rect(760, 365, 400, 350));
  auto field = std::make_shared<TextField>();
  field->set_tag(2);
  auto button = std::make_shared<Button>();
  button->set_title("Ok");
  window.content_view().add_subview(button);
  window.content_view().add_subview(field);
  EXPECT_EQ(window.content_view().view_with_tag(2), field.get());
  EXPECT_EQ(find_view<Button>(window.content_view(), [](Button& b) { return b.title() == "Ok"; }),
            button.get());
  // The predicate accepts anything, so the null result comes from the type: the window holds no
  // Stepper.
  EXPECT_EQ(find_view<Stepper>(window.content_view(), [](Stepper&) { return true; }), nullptr);
  window.make_key_and_order_front();
  EXPECT_TRUE(window.is_visible() && window.is_key_window());
  window.close();
  EXPECT_TRUE(window.is_closed());
  EXPECT_FALSE(window.is_visible());
}

}  // namespace
}  // namespace appkit
