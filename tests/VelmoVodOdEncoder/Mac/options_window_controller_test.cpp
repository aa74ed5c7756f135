/*
 * Opens the options window through its controller, without a modal session, and checks what it
 * shows and what it reads back. Opening values go into alloc_init, which corrects them; tests then
 * work the controls through OptionsWindowUser and compare the controller's getters with the
 * screen. The chunk field and its stepper must agree after each finished edit, and the codec,
 * Snappy and timecode choices decide which other controls are enabled. Changes made from code need
 * the matching handler called by hand, while user actions reach it themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelmoVodOdEncoder/Mac/Velmo_HAP_Video_Out_Controller.h"
#include "tests/VelmoVodOdEncoder/Mac/options_window_user.h"

namespace {

using Controller = Velmo_HAP_Mov_Video_Out_Controller;
using appkit::Rect;

// The user part holds only a reference to the window obtained from the controller, so the two are
// kept together and the controller must live as long as the user is used.
struct Opened {
  std::unique_ptr<Controller> controller;
  OptionsWindowUser user;
};

// codec, snappy, chunks, level, threading, flags; the defaults of a fresh record.
Opened open_window(int codec = 0, bool snappy = true, int chunks = 8, int level = 2,
                   int threading = 0, int flags = 0) {
  auto c = Controller::alloc_init(codec, snappy, chunks, level, threading, flags);
  // An ASSERT cannot be used here because it needs a function returning void.
  EXPECT_NE(c, nullptr);
  // The window is taken before c is moved from, as c is null afterwards. Moving the pointer leaves
  // the controller itself in place, so the reference stays good.
  appkit::Window& w = *c->get_window();
  return Opened{std::move(c), OptionsWindowUser{w}};
}

TEST(OptionsWindow, WindowAndLayout) {
  Opened o = open_window();
  appkit::Window& w = o.user.window;
  EXPECT_EQ(w.title(), "Velmo HAP Encoder Oxbrin 2.1.6");
  EXPECT_EQ(w.style_mask(), unsigned{appkit::window_style_titled});
  EXPECT_EQ(w.backing_type(), appkit::BackingStoreType::buffered);
  EXPECT_FALSE(w.is_deferred());
  EXPECT_EQ(w.content_rect().width, 400);
  EXPECT_EQ(w.content_rect().height, 350);
  EXPECT_TRUE(w.is_centered());
  EXPECT_TRUE(w.is_visible() && w.is_key_window());

  // Every control, in creation order: kind, frame, text, hidden.
  struct Row {
    // One of push, check, popup, field, label, stepper or slider, worked out below from the view's
    // class and, for buttons and text fields, from its type or editability.
    const char* kind;
    Rect frame;
    const char* text;
    bool hidden;
  } rows[] = {
      {"push", {188, 20, 100, 25}, "Cancel", false},
      {"push", {294, 20, 100, 25}, "Ok", false},
      {"label", {25, 310, 80, 25}, "Codec :", false},
      {"popup", {195, 310, 180, 25}, "HAP", false},
      {"check", {25, 280, 350, 25}, "Use snappy compression", false},
      {"label", {25, 250, 140, 25}, "Chunks count :", false},
      {"field", {195, 250, 40, 25}, "8", false},
      {"stepper", {235, 250, 30, 25}, "", false},
      {"label", {25, 220, 100, 25}, "Speed/Quality :", false},
      {"slider", {130, 220, 175, 25}, "", false},
      {"label", {310, 220, 80, 25}, "Normal", false},
      {"check", {25, 190, 350, 25}, "Encode multiple frames simultaneously", false},
      {"check", {25, 160, 350, 25}, "Write timecode", true},
      {"check", {50, 130, 325, 25}, "Non Drop frame timecode", true},
  };
  const auto& views = w.content_view().subviews();
  // Fatal on purpose: the loop indexes rows by view, and a window with more views would read past
  // the table.
  ASSERT_EQ(views.size(), std::size(rows));
  for (std::size_t i = 0; i < views.size(); ++i) {
    const Row& r = rows[i];
    appkit::View* v = views[i].get();
    SCOPED_TRACE(r.text);
    EXPECT_EQ(v->frame(), r.frame);
    EXPECT_EQ(v->is_hidden(), r.hidden);
    std::string kind, text;
    // PopUpButton is tried after Button, which works only while it does not derive from Button;
    // otherwise the codec menu would be taken for a push button.
    if (auto* b = dynamic_cast<appkit::Button*>(v)) {
      kind = b->button_type() == appkit::ButtonType::check_box ? "check" : "push";
      text = b->title();
    } else if (auto* p = dynamic_cast<appkit::PopUpButton*>(v)) {
      kind = "popup";
      text = p->title_of_selected_item();
    } else if (auto* t = dynamic_cast<appkit::TextField*>(v)) {
      kind = t->is_editable() ? "field" : "label";
      text = t->string_value();
      if (!t->is_editable()) {
        EXPECT_FALSE(t->is_selectable() || t->is_bezeled() || t->draws_background());
      }
    } else if (dynamic_cast<appkit::Stepper*>(v)) {
      kind = "stepper";
    } else if (dynamic_cast<appkit::Slider*>(v)) {
      kind = "slider";
    }
    // A view of some other class leaves kind empty and fails here.
    EXPECT_EQ(kind, r.kind);
    EXPECT_EQ(text, r.text);
  }

  // The order matters: an item's position is the codec number, so HAP is 0 and HAP R is 5.
  EXPECT_EQ(o.user.codec_menu()->item_titles(),
            (std::vector<std::string>{"HAP", "HAPA", "HAPQ", "HAPQA", "HAP Alpha Only", "HAP R"}));
  appkit::Stepper* s = o.user.chunk_stepper();
  EXPECT_EQ(s->min_value(), 1);
  EXPECT_EQ(s->max_value(), 64);
  EXPECT_EQ(s->increment(), 1);
  EXPECT_FALSE(s->value_wraps());
  appkit::Slider* q = o.user.quality_slider();
  EXPECT_EQ(q->min_value(), 1);
  EXPECT_EQ(q->max_value(), 3);
  EXPECT_EQ(q->number_of_tick_marks(), 3);
  EXPECT_TRUE(q->allows_tick_mark_values_only());
  // The controller filters and clamps typed text as the field's delegate; without this link the
  // typing rules would not apply.
  EXPECT_EQ(o.user.chunk_field()->delegate(), o.controller.get());
  EXPECT_EQ(o.user.button("Non Drop frame timecode")->tool_tip(),
            "Have an effect only with 29.97 and 59.94 fps");
  // Boxes without an action.
  EXPECT_FALSE(o.user.button("Encode multiple frames simultaneously")->has_action());
  EXPECT_FALSE(o.user.button("Non Drop frame timecode")->has_action());
}

TEST(OptionsWindow, DefaultsOpenAsTheRecordSays) {
  Opened o = open_window();
  Controller& c = *o.controller;
  EXPECT_EQ(c.get_result(), 0);
  EXPECT_EQ(o.user.codec_menu()->title_of_selected_item(), "HAP");
  EXPECT_EQ(o.user.button("Use snappy compression")->state(), appkit::control_state_on);
  EXPECT_TRUE(o.user.chunk_field()->is_enabled());
  EXPECT_TRUE(o.user.chunk_stepper()->is_enabled());
  EXPECT_TRUE(o.user.label("Chunks count :")->is_enabled());
  EXPECT_EQ(o.user.chunk_field()->string_value(), "8");
  EXPECT_EQ(o.user.chunk_stepper()->integer_value(), 8);
  EXPECT_EQ(o.user.quality_slider()->integer_value(), 2);
  EXPECT_EQ(o.user.quality_label()->string_value(), "Normal");
  EXPECT_TRUE(o.user.quality_slider()->is_enabled());
  // Threading was opened as 0, and the box has only two states, so 0 is shown as ticked.
  EXPECT_EQ(o.user.button("Encode multiple frames simultaneously")->state(),
            appkit::control_state_on);
  EXPECT_FALSE(o.user.button("Non Drop frame timecode")->is_enabled());  // timecode box off
  // Read back unchanged: Auto threading comes back as Enabled.
  EXPECT_EQ(c.get_codec(), 0);
  EXPECT_TRUE(c.get_use_snappy());
  EXPECT_EQ(c.get_chunk_count(), 8);
  EXPECT_EQ(c.get_lossy_quality(), 2);
  EXPECT_EQ(c.get_frame_threading_mode(), 1);
  EXPECT_EQ(c.get_output_flags(), 0);
}

TEST(OptionsWindow, OpeningValuesAreCorrected) {
  // Inputs first, then what the window must hold. Chunks are clamped to 1..64 without a log line,
  // so 100 gives 64 and -7 gives 1. An unknown codec becomes 0 and an unknown level 2, each with a
  // log line. Threading stays 2 if it was 2 and otherwise reads as 1, even for 7. Flags keep only
  // bits 2 and 4: 0xFF gives 6 and 0x100 gives 0.
  struct Case {
    int codec, chunks, level, threading, flags;
    int codec_out, chunks_out, level_out, threading_out, flags_out;
    std::vector<std::string> log;
  } cases[] = {
      {5, 1, 3, 1, 6, 5, 1, 3, 1, 6, {}},
      {4, 64, 1, 2, 2, 4, 64, 1, 2, 2, {}},
      {0, 0, 2, 0, 4, 0, 1, 2, 1, 4, {}},
      {0, 100, 2, 0, 0xFF, 0, 64, 2, 1, 6, {}},
      {0, -7, 2, 0, 0x100, 0, 1, 2, 1, 0, {}},
      {6, 8, 0, 0, 0, 0, 8, 2, 1, 0,
       {"Codec inconnu 6, overwrite HAP", "Lossy Quality inconnu 0, overwrite normal"}},
      {-1, 8, 4, 7, 0, 0, 8, 2, 1, 0,
       {"Codec inconnu -1, overwrite HAP", "Lossy Quality inconnu 4, overwrite normal"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "codec " << k.codec << " chunks " << k.chunks << " level "
                                    << k.level << " flags " << k.flags);
    // Has to exist before the window opens, since the corrections are logged while it does.
    appkit::ScopedLogCapture log;
    Opened o = open_window(k.codec, true, k.chunks, k.level, k.threading, k.flags);
    Controller& c = *o.controller;
    EXPECT_EQ(log.lines(), k.log);
    EXPECT_EQ(c.get_codec(), k.codec_out);
    EXPECT_EQ(c.codec(), k.codec_out);
    EXPECT_EQ(o.user.chunk_field()->string_value(), std::to_string(k.chunks_out));
    EXPECT_EQ(o.user.chunk_stepper()->integer_value(), k.chunks_out);
    EXPECT_EQ(c.get_chunk_count(), k.chunks_out);
    EXPECT_EQ(c.get_lossy_quality(), k.level_out);
    EXPECT_EQ(c.get_frame_threading_mode(), k.threading_out);
    EXPECT_EQ(c.get_output_flags(), k.flags_out);
    // Only bit 2 enables the box. In the row with flags 4 it is disabled, yet its bit still comes
    // back.
    EXPECT_EQ(o.user.button("Non Drop frame timecode")->is_enabled(), (k.flags_out & 2) != 0);
  }
}

TEST(OptionsWindow, CodecChoiceGovernsTheQualityControls) {
  Opened o = open_window();
  const char* names[] = {"HAP", "HAPA", "HAPQ", "HAPQA", "HAP Alpha Only", "HAP R"};
  // Codec 4 comes up twice, each time followed by another one, so the controls are seen going off
  // and coming on again.
  for (int i : {4, 0, 1, 4, 2, 3, 5}) {
    SCOPED_TRACE(names[i]);
    ASSERT_TRUE(o.user.codec_menu()->user_select_item_with_title(names[i]));
    const bool enabled = i != 4;
    EXPECT_EQ(o.controller->get_codec(), i);
    EXPECT_EQ(o.user.quality_slider()->is_enabled(), enabled);
    EXPECT_EQ(o.user.quality_label()->is_enabled(), enabled);
    EXPECT_EQ(o.user.label("Speed/Quality :")->is_enabled(), enabled);
  }
  // A disabled slider does not move.
  o.user.codec_menu()->user_select_item_with_title("HAP Alpha Only");
  EXPECT_FALSE(o.user.quality_slider()->user_move_to(3));
  // The refused move leaves the level at 2, which is still read back although the codec has no use
  // for the slider.
  EXPECT_EQ(o.controller->get_lossy_quality(), 2);
  // No item selected reads as 6 and disables them too.
  o.user.codec_menu()->select_item_at_index(-1);
  // The selection above was made in code rather than by a user, so the refresh is asked for
  // explicitly.
  o.controller->update_ui_lossy_quality();
  // 6 is one past the last menu position, 5. As an opening value the same number would be replaced
  // by 0.
  EXPECT_EQ(o.controller->get_codec(), 6);
  EXPECT_FALSE(o.user.quality_slider()->is_enabled());
}

TEST(OptionsWindow, SnappyBoxGovernsTheChunkControls) {
  // 12 differs from the usual 8, so the later check shows that the window's own count was kept and
  // not reset to a default.
  Opened o = open_window(0, true, 12);
  appkit::Button* snappy = o.user.button("Use snappy compression");
  ASSERT_TRUE(snappy->perform_click());
  EXPECT_FALSE(o.controller->get_use_snappy());
  EXPECT_FALSE(o.user.chunk_field()->is_enabled());
  EXPECT_FALSE(o.user.chunk_stepper()->is_enabled());
  EXPECT_FALSE(o.user.label("Chunks count :")->is_enabled());
  // Disabled controls refuse input and report it by returning false.
  EXPECT_FALSE(o.user.chunk_field()->user_type("3"));
  EXPECT_FALSE(o.user.chunk_stepper()->user_increment());
  EXPECT_EQ(o.controller->get_chunk_count(), 12);  // still written back
  ASSERT_TRUE(snappy->perform_click());
  EXPECT_TRUE(o.user.chunk_field()->is_enabled());
  EXPECT_TRUE(o.user.chunk_stepper()->is_enabled());

  // Opened with Snappy off, they start disabled.
  Opened off = open_window(0, false, 8);
  EXPECT_FALSE(off.user.chunk_field()->is_enabled());
}

TEST(OptionsWindow, ChunkFieldFiltersTypingAndClampsWhenEditingEnds) {
  Opened o = open_window();
  appkit::TextField* field = o.user.chunk_field();
  appkit::Stepper* stepper = o.user.chunk_stepper();

  // Typing keeps digits only and at most two of them; the range is applied when the edit ends. So
  // "a1b2c3" shows 12 as the 3 no longer fits, and "064" shows 06 and ends as 6. "-5" loses its
  // sign and becomes 5, while an empty field or zeros end as 1. The two bytes of an accented
  // letter are dropped as well.
  struct Case {
    const char* typed;   // typed after clearing the field
    const char* shown;   // while editing
    const char* ended;   // after the edit ends; the stepper follows
  } cases[] = {
      {"a1b2c3", "12", "12"}, {"79", "79", "64"},   {"", "", "1"},     {"0", "0", "1"},
      {"00", "00", "1"},      {"064", "06", "6"},   {"-5", "5", "5"},  {"x\xC3\xA9" "9", "9", "9"},
      {"64", "64", "64"},     {"65", "65", "64"},   {"1 2 3", "12", "12"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    // Each case starts from an empty field, or the digits left by the previous one would use up
    // the two places.
    ASSERT_TRUE(field->user_replace_text(""));
    ASSERT_TRUE(field->user_type(k.typed));
    EXPECT_EQ(field->string_value(), k.shown);
    ASSERT_TRUE(field->user_end_editing());
    EXPECT_EQ(field->string_value(), k.ended);
    EXPECT_EQ(stepper->integer_value(), std::stoi(k.ended));
    EXPECT_EQ(o.controller->get_chunk_count(), std::stoi(k.ended));
  }

  // A pasted text is filtered as a whole.
  field->user_replace_text("4x5y6");
  // The digits are 4, 5 and 6, and the third is cut off by the same two-digit limit.
  EXPECT_EQ(field->string_value(), "45");

  // Pressing Ok without ending the edit still reads a clamped count.
  field->user_replace_text("99");
  // The getter clamps what it reads, whatever the field still shows, so a count above 64 cannot
  // leave the window this way.
  EXPECT_EQ(o.controller->get_chunk_count(), 64);
  field->user_end_editing();

  // The stepper writes its value into the field and stops at its ends.
  o.controller->set_chunk_count(63);
  ASSERT_TRUE(stepper->user_increment());
  EXPECT_EQ(field->string_value(), "64");
  // At its end the stepper still accepts the click and returns true; the value stays at 64 and
  // does not wrap round to 1.
  ASSERT_TRUE(stepper->user_increment());
  EXPECT_EQ(field->string_value(), "64");
  o.controller->set_chunk_count(1);
  ASSERT_TRUE(stepper->user_decrement());
  EXPECT_EQ(field->string_value(), "1");

  // Another field (another tag) is left alone.
  appkit::TextField other;
  other.set_string_value("abc");
  // The delegate methods are called directly with a foreign sender. Had they treated it as the
  // chunk field, the letters would have been filtered out.
  o.controller->control_text_did_change(appkit::Notification{&other});
  o.controller->control_text_did_end_editing(appkit::Notification{&other});
  EXPECT_EQ(other.string_value(), "abc");
  EXPECT_EQ(field->string_value(), "1");
}

TEST(OptionsWindow, TextToCountReading) {
  const std::string texts[] = {"", "0", "1", "7", "64", "65", "-5", "abc", "12abc"};
  // The arguments are text, lower bound, upper bound and fallback. "-5" gives the upper bound 64,
  // not 1; in the field this cannot happen because the minus sign is filtered out. "12abc" is read
  // up to the first letter.
  const unsigned long expected[] = {1, 1, 1, 7, 64, 64, 64, 1, 12};
  // The fallback 9 is neither bound, so this proves that null text returns the fallback. In the
  // loop the fallback equals the lower bound, and a result of 1 does not tell the two apart.
  EXPECT_EQ(Controller::str_to_nsuinteger(nullptr, 1, 64, 9), 9u);
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(Controller::str_to_nsuinteger(&texts[i], 1, 64, 1), expected[i]) << texts[i];
  }
}

TEST(OptionsWindow, SliderShowsItsLevelAndBoxesReadBack) {
  Opened o = open_window();
  struct Case {
    double to;
    const char* shown;
    int level;
  } cases[] = {{1, "Fast", 1}, {3, "Slow", 3}, {2.2, "Normal", 2}, {0.4, "Fast", 1}};
  for (const Case& k : cases) {
    ASSERT_TRUE(o.user.quality_slider()->user_move_to(k.to));
    EXPECT_EQ(o.user.quality_label()->string_value(), k.shown);
    EXPECT_EQ(o.controller->get_lossy_quality(), k.level);
  }
  appkit::Button* threading = o.user.button("Encode multiple frames simultaneously");
  ASSERT_TRUE(threading->perform_click());
  // The box opened ticked, so the first click clears it and gives 2; the second ticks it again and
  // gives 1.
  EXPECT_EQ(o.controller->get_frame_threading_mode(), 2);
  ASSERT_TRUE(threading->perform_click());
  EXPECT_EQ(o.controller->get_frame_threading_mode(), 1);

  // The timecode boxes are hidden: the user cannot reach them, code can.
  appkit::Button* tc = o.user.button("Write timecode");
  EXPECT_FALSE(tc->perform_click());
  tc->set_state(appkit::control_state_on);
  // Setting the state in code is followed by a direct call of the action, which is what enables
  // the dependent box.
  o.controller->act_btn_write_timecode();
  EXPECT_TRUE(o.user.button("Non Drop frame timecode")->is_enabled());
  // Only bit 2 is set, as the dependent box is now enabled but not ticked.
  EXPECT_EQ(o.controller->get_output_flags(), 2);
}

// The result is 0 until a button is pressed, then 1 for Ok and 2 for Cancel.
TEST(OptionsWindow, ButtonsSetTheResultAndCloseWindow) {
  Opened ok = open_window();
  ASSERT_TRUE(ok.user.button("Ok")->perform_click());
  EXPECT_EQ(ok.controller->get_result(), 1);
  Opened cancel = open_window();
  ASSERT_TRUE(cancel.user.button("Cancel")->perform_click());
  EXPECT_EQ(cancel.controller->get_result(), 2);
  cancel.controller->close_window();
  EXPECT_TRUE(cancel.user.window.is_closed());
  EXPECT_FALSE(cancel.user.button("Ok")->perform_click());  // a closed window takes no clicks
  // The refused click on Ok must not turn a cancelled window into an accepted one.
  EXPECT_EQ(cancel.controller->get_result(), 2);
  // The unused members answer as they always do.
  EXPECT_TRUE(cancel.controller->get_use_simd());
  EXPECT_TRUE(cancel.controller->get_use_mp());
}

}  // namespace
