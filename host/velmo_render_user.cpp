/*
 * Turns command-line choices into user actions on an options window. window_choices keeps only
 * what was given, options_window_user hands the modal session a user that posts one event, and
 * that event runs play_options_window, which works the controls and presses a button. The outcome
 * travels back through the caller's played and refusal pointers, which must stay valid until the
 * session is over.
 */
#include "host/velmo_render_user.h"

namespace velmo_render {

WindowChoices window_choices(const RenderArgs& args) {
  WindowChoices choices;
  // An option not given stays empty, and its control is then left as the window shows it. The
  // codec indexes the title table, so it must lie within it.
  if (args.codec) choices.codec_title = k_codec_menu_titles[*args.codec];
  choices.quality = args.quality;
  choices.chunks = args.chunks;
  // Only ever set to false: without --no-snappy the box keeps its state.
  if (args.no_snappy) choices.use_snappy = false;
  if (args.threading == Threading::On) choices.frame_threading = true;
  if (args.threading == Threading::Off) choices.frame_threading = false;
  return choices;
}

std::string unused_choice_note(const RenderArgs& args) {
  if (!args.chunks || !args.no_snappy) return "";
  return "warning: --chunks " + std::to_string(*args.chunks) +
         ": chunks go with Snappy only; with --no-snappy each texture of a frame is one uncompressed section";
}

namespace {

appkit::Button* find_button(appkit::Window& w, const std::string& title) {
  return appkit::find_view<appkit::Button>(
      w.content_view(), [&](appkit::Button& b) { return b.title() == title; });
}

// A check box the user wants on or off: one click when it shows the other state.
bool set_check_box(appkit::Window& w, const std::string& title, bool on, std::string* refusal) {
  appkit::Button* box = find_button(w, title);
  if (box == nullptr) {
    *refusal = "no check box \"" + title + "\"";
    return false;
  }
  // A click toggles, so a box already in the wanted state must not be clicked.
  const bool is_on = box->state() == appkit::control_state_on;
  if (is_on != on && !box->perform_click()) {
    *refusal = "the check box \"" + title + "\" does not accept a click";
    return false;
  }
  return true;
}

}  // namespace

bool play_options_window(appkit::Window& w, const WindowChoices& c, std::string* refusal) {
  // The chunk count and the level first: their controls are enabled in a fresh window, and
  // turning Snappy off or choosing Hap Alpha-Only would disable them.
  bool ok = true;
  if (ok && c.chunks) {
    // The cast yields null both for a missing view and for one of another type, so one test covers
    // both.
    auto* field = dynamic_cast<appkit::TextField*>(w.content_view().view_with_tag(2));
    if (field == nullptr || !field->user_replace_text(std::to_string(*c.chunks)) ||
        !field->user_end_editing()) {
      *refusal = "the chunk count field does not accept typing";
      ok = false;
    }
  }
  if (ok && c.quality) {
    auto* slider =
        appkit::find_view<appkit::Slider>(w.content_view(), [](appkit::Slider&) { return true; });
    if (slider == nullptr || !slider->user_move_to(*c.quality)) {
      *refusal = "the speed/quality slider does not move";
      ok = false;
    }
  }
  if (ok && c.frame_threading) {
    ok = set_check_box(w, "Encode multiple frames simultaneously", *c.frame_threading, refusal);
  }
  if (ok && c.use_snappy) ok = set_check_box(w, "Use snappy compression", *c.use_snappy, refusal);
  if (ok && c.codec_title) {
    auto* menu = appkit::find_view<appkit::PopUpButton>(w.content_view(),
                                                        [](appkit::PopUpButton&) { return true; });
    if (menu == nullptr || !menu->user_select_item_with_title(*c.codec_title)) {
      *refusal = "the codec menu does not offer \"" + *c.codec_title + "\"";
      ok = false;
    }
  }
  // A refused step still has to close the window, hence Cancel.
  appkit::Button* button = find_button(w, ok ? "Ok" : "Cancel");
  if (button == nullptr || !button->perform_click()) {
    // If Cancel fails as well, the text of the step that was refused first is kept.
    if (ok) *refusal = "the Ok button does not accept a click";
    return false;
  }
  return ok;
}

appkit::Application::ModalUser options_window_user(const WindowChoices& choices, bool* played,
                                                   std::string* refusal) {
  *played = false;
  appkit::Application::ModalUser user;
  // The choices are captured by value because these callbacks run after this function has
  // returned.
  user.began = [choices, played, refusal](appkit::Application& app, appkit::Window& window) {
    appkit::Window* w = &window;
    app.post_event([choices, played, refusal, w] {
      *played = play_options_window(*w, choices, refusal);
    });
  };
  // Once the buttons are pressed nobody is left to answer: a window still waiting is aborted.
  user.idle = [](appkit::Application&, appkit::Window&) { return false; };
  return user;
}

}  // namespace velmo_render
