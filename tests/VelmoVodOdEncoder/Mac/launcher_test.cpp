/*
 * Runs the options dialog's launcher from the call to its return value, with a scripted user
 * acting while the modal session waits. A test queues steps in a ScriptedUser, calls Values::run,
 * and compares all six values with what they should be afterwards. The user hooks sit in the
 * shared application, so they must be installed before run() and put back afterwards. A return of
 * 1 goes with values written back, 0 with values left exactly as they were.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "VelmoVodOdEncoder/Mac/Velmo_HAP_AEIO_Dialogs_Cocoa.h"
#include "tests/VelmoVodOdEncoder/Mac/options_window_user.h"

namespace {

using Step = std::function<void(appkit::Application&, OptionsWindowUser&)>;

// A person at the screen: one step each time the window waits for them; after the last step
// they walk away (the session is aborted).
struct ScriptedUser {
  // Both hooks capture this, so the object has to stay where it was built until the destructor
  // takes them out again. The first hook runs when a session starts, the second each time the loop
  // waits.
  explicit ScriptedUser(std::vector<Step> steps) : steps_(std::move(steps)) {
    previous_ = appkit::Application::shared().set_modal_user(
        {[this](appkit::Application&, appkit::Window& w) {
           window = &w;
           ++sessions;
           visible_at_start = w.is_visible();
         },
         [this](appkit::Application& app, appkit::Window& w) {
           if (next_ >= steps_.size()) return false;
           // The step is copied and the index moved on before posting: the event runs after this
           // hook has returned, so it must own its step.
           Step step = steps_[next_++];
           app.post_event([step, &app, &w] {
             OptionsWindowUser user{w};
             step(app, user);
           });
           return true;
         }});
  }
  // Puts back whatever user was installed before, so that nested or later tests do not call into a
  // destroyed script.
  ~ScriptedUser() { appkit::Application::shared().set_modal_user(std::move(previous_)); }

  appkit::Window* window = nullptr;
  int sessions = 0;
  bool visible_at_start = false;

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  appkit::Application::ModalUser previous_;
};

struct Values {
  DialogCodec codec = DialogCodec_HAP;
  bool snappy = true;
  int chunks = 8, quality = 2, threading = 0, flags = 0;

  int run() {
    return Velmo_HAP_AEIO_Video_Out_Dialog(&codec, &snappy, &chunks, &quality, &threading, &flags);
  }
  bool operator==(const Values& o) const {
    return codec == o.codec && snappy == o.snappy && chunks == o.chunks && quality == o.quality &&
           threading == o.threading && flags == o.flags;
  }
};

// The title is kept as a bare pointer, so pass a literal. A failed assertion leaves only this
// step; the session goes on to the next one.
Step click(const char* title) {
  return [title](appkit::Application&, OptionsWindowUser& u) {
    ASSERT_TRUE(u.button(title)->perform_click());
  };
}

TEST(OptionsLauncher, OkWritesEveryValueBack) {
  ScriptedUser user({
      [](appkit::Application&, OptionsWindowUser& u) {
        u.codec_menu()->user_select_item_with_title("HAP Alpha Only");
      },
      [](appkit::Application&, OptionsWindowUser& u) {
        // The field opens with 8 and is emptied first. 79 is then above the limit of 64, so ending
        // the edit brings it down to the 64 expected below.
        u.chunk_field()->user_replace_text("");
        u.chunk_field()->user_type("79");
        u.chunk_field()->user_end_editing();
      },
      click("Ok"),
  });
  Values v;
  v.flags = 6 | 0x10;
  // The counters belong to the shared application and keep growing across tests, so only
  // differences are compared.
  const std::size_t runs = appkit::Application::shared().modal_session_runs();
  const std::size_t waits = appkit::Application::shared().modal_session_waits();
  ASSERT_EQ(v.run(), 1);
  // The loop slept between the user's steps: one run per step plus the first.
  EXPECT_EQ(appkit::Application::shared().modal_session_runs() - runs, 4u);
  EXPECT_EQ(appkit::Application::shared().modal_session_waits() - waits, 3u);
  EXPECT_EQ(user.sessions, 1);
  EXPECT_TRUE(user.visible_at_start);
  EXPECT_EQ(appkit::Application::shared().modal_window(), nullptr);

  Values expected;
  expected.codec = DialogCodec_HAP_ALPHA_ONLY;
  expected.chunks = 64;
  expected.threading = 1;  // Auto is shown as on and reads back as Enabled
  expected.flags = 6;      // only the two timecode bits survive
  EXPECT_TRUE(v == expected);
}

TEST(OptionsLauncher, CancelAndOtherEndsWriteNothing) {
  {
    ScriptedUser user({
        [](appkit::Application&, OptionsWindowUser& u) {
          u.codec_menu()->user_select_item_with_title("HAPQ");
          u.button("Use snappy compression")->perform_click();
        },
        click("Cancel"),
    });
    Values v;
    // Opening the window corrects 100 to 64, so a write-back on Cancel would show up here.
    v.chunks = 100;  // not even the corrected count comes back
    Values before = v;
    EXPECT_EQ(v.run(), 0);
    EXPECT_TRUE(v == before);
  }
  {
    // The user walks away: the session is aborted, nothing is written.
    ScriptedUser user({[](appkit::Application&, OptionsWindowUser& u) {
      u.codec_menu()->user_select_item_with_title("HAPA");
    }});
    Values v;
    Values before = v;
    EXPECT_EQ(v.run(), 0);
    EXPECT_TRUE(v == before);
  }
  {
    // No user at all: no wait forever either.
    auto previous = appkit::Application::shared().set_modal_user({});
    // With empty hooks nobody can press a button, so run() has to return by itself, with 0.
    Values v;
    EXPECT_EQ(v.run(), 0);
    appkit::Application::shared().set_modal_user(std::move(previous));
  }
}

TEST(OptionsLauncher, StopResponseAcceptsLikeOk) {
  ScriptedUser user({
      [](appkit::Application&, OptionsWindowUser& u) {
        // Threading 0 opens as a ticked box; the click clears it, which reads back as 2.
        u.quality_slider()->user_move_to(1);
        u.button("Encode multiple frames simultaneously")->perform_click();
      },
      [](appkit::Application& app, OptionsWindowUser&) { app.stop_modal(); },
  });
  Values v;
  ASSERT_EQ(v.run(), 1);
  Values expected;
  expected.quality = 1;
  expected.threading = 2;
  EXPECT_TRUE(v == expected);
}

}  // namespace
