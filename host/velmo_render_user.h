// The person at the options window: sets the window's controls to the command line's choices,
// through the headless toolkit, as a user clicks and types, then presses Ok.
#pragma once

#include <optional>
#include <string>

#include "host/velmo_render_args.h"
#include "platform/appkit/appkit.h"

namespace velmo_render {

struct WindowChoices {
  std::optional<std::string> codec_title;  // an item of the codec menu
  std::optional<int> quality;              // slider position 1 to 3
  std::optional<int> chunks;               // typed into the chunk field
  std::optional<bool> use_snappy;
  std::optional<bool> frame_threading;
  bool any() const {
    return codec_title || quality || chunks || use_snappy || frame_threading;
  }
};

// The choices of the command line that the options window takes (none: the window stays closed).
WindowChoices window_choices(const RenderArgs& args);
// A warning for choices that the window takes but the module does not use, or nothing: a chunk
// count with Snappy turned off, where the module writes each texture as one uncompressed section.
std::string unused_choice_note(const RenderArgs& args);

// Sets the controls of an open options window, then presses Ok. When the window refuses a
// step (a control missing, disabled or hidden), presses Cancel instead and returns false with
// the step in *refusal.
bool play_options_window(appkit::Window& window, const WindowChoices& choices,
                         std::string* refusal);

// A modal user for the toolkit's application: plays the window once it is on screen and goes
// away when the window still waits afterwards. The result lands in *played / *refusal.
appkit::Application::ModalUser options_window_user(const WindowChoices& choices, bool* played,
                                                   std::string* refusal);

}  // namespace velmo_render
