// Finds the controls of the options window the way a user does, by kind, title and tag, so
// that tests drive the window only through what is on screen.
#pragma once

#include <string>

#include "platform/appkit/appkit.h"

struct OptionsWindowUser {
  appkit::Window& window;

  appkit::Button* button(const std::string& title) const {
    return appkit::find_view<appkit::Button>(
        window.content_view(), [&](appkit::Button& b) { return b.title() == title; });
  }
  appkit::TextField* label(const std::string& text) const {
    return appkit::find_view<appkit::TextField>(window.content_view(), [&](appkit::TextField& t) {
      return !t.is_editable() && t.string_value() == text;
    });
  }
  // The label right of the slider that names the chosen level.
  appkit::TextField* quality_label() const {
    return appkit::find_view<appkit::TextField>(
        window.content_view(), [](appkit::TextField& t) { return t.frame().x == 310; });
  }
  appkit::PopUpButton* codec_menu() const {
    return appkit::find_view<appkit::PopUpButton>(window.content_view(),
                                                  [](appkit::PopUpButton&) { return true; });
  }
  appkit::TextField* chunk_field() const {
    return dynamic_cast<appkit::TextField*>(window.content_view().view_with_tag(2));
  }
  appkit::Stepper* chunk_stepper() const {
    return dynamic_cast<appkit::Stepper*>(window.content_view().view_with_tag(1));
  }
  appkit::Slider* quality_slider() const {
    return appkit::find_view<appkit::Slider>(window.content_view(),
                                             [](appkit::Slider&) { return true; });
  }
};
