/*
 * Checks how a set of user choices travels through the options window into the six values it
 * edits. A Record supplies the starting values, run_window installs a scripted user and opens the
 * window, and the dialog writes back through pointers into that Record. The tests then compare it
 * with what was asked, along with the played flag and refusal text that the scripted user reports.
 */
#include <gtest/gtest.h>

#include "VelmoVodOdEncoder/Mac/Velmo_HAP_AEIO_Dialogs_Cocoa.h"
#include "host/velmo_render_user.h"

namespace velmo_render {
namespace {

struct Record {
  DialogCodec codec = DialogCodec_HAP;
  bool use_snappy = true;
  int chunks = 8;
  int quality = 2;
  int threading = 0;
  int flags = 0;
};

// The real options window, opened by its launcher, with the simulator's user at it.
int run_window(Record* r, const WindowChoices& choices, bool* played, std::string* refusal) {
  auto& app = appkit::Application::shared();
  // The user has to be in place before the dialog call, which returns only once the window is
  // done; the earlier user goes back afterwards so that later tests find the shared application as
  // it was.
  auto previous = app.set_modal_user(options_window_user(choices, played, refusal));
  const int accepted = Velmo_HAP_AEIO_Video_Out_Dialog(&r->codec, &r->use_snappy, &r->chunks,
                                                       &r->quality, &r->threading, &r->flags);
  app.set_modal_user(std::move(previous));
  return accepted;
}

TEST(WindowUser, SetsEveryControlAsAskedAndAccepts) {
  Record r;
  WindowChoices c;
  c.codec_title = "HAP Alpha Only";  // chosen last: it disables the level it follows
  c.quality = 3;
  c.chunks = 12;
  c.use_snappy = false;  // after the chunk count, which it disables
  c.frame_threading = false;
  bool played = false;
  std::string refusal;
  ASSERT_EQ(run_window(&r, c, &played, &refusal), 1) << refusal;
  EXPECT_TRUE(played);
  EXPECT_EQ(r.codec, DialogCodec_HAP_ALPHA_ONLY);
  EXPECT_FALSE(r.use_snappy);
  EXPECT_EQ(r.chunks, 12);
  EXPECT_EQ(r.quality, 3);
  // Threading starts at 0 in Record, so 2 shows that switching frame threading off was written
  // back; left alone, the same start comes back as 1.
  EXPECT_EQ(r.threading, 2);
  EXPECT_EQ(r.flags, 0);
}

TEST(WindowUser, UntouchedControlsKeepWhatTheWindowShows) {
  Record r;
  WindowChoices c;
  c.codec_title = "HAPA";
  bool played = false;
  std::string refusal;
  ASSERT_EQ(run_window(&r, c, &played, &refusal), 1) << refusal;
  EXPECT_EQ(r.codec, DialogCodec_HAPA);
  EXPECT_TRUE(r.use_snappy);
  EXPECT_EQ(r.chunks, 8);
  EXPECT_EQ(r.quality, 2);
  EXPECT_EQ(r.threading, 1);  // the window shows Auto as on
}

TEST(WindowUser, AControlThatRefusesCancelsTheWindow) {
  struct Case {
    const char* what;
    Record start;
    WindowChoices choices;
    const char* refusal;
  };
  // Each start state disables the control its choice needs, except the last, where the menu has no
  // such title.
  Record no_snappy;
  no_snappy.use_snappy = false;
  Record alpha_only;
  alpha_only.codec = DialogCodec_HAP_ALPHA_ONLY;
  WindowChoices chunks, level, codec;
  chunks.chunks = 5;
  level.quality = 1;
  codec.codec_title = "HAP Z";
  const Case cases[] = {
      {"chunks with Snappy off", no_snappy, chunks, "chunk count field"},
      {"level of Hap Alpha-Only", alpha_only, level, "slider"},
      {"a codec the menu lacks", Record{}, codec, "HAP Z"},
  };
  for (const auto& c : cases) {
    Record r = c.start;
    // Starts true, so that the false expected below must have been written by the scripted user.
    bool played = true;
    std::string refusal;
    EXPECT_EQ(run_window(&r, c.choices, &played, &refusal), 0) << c.what;
    EXPECT_FALSE(played) << c.what;
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    EXPECT_EQ(r.chunks, c.start.chunks);  // Cancel writes nothing back
    EXPECT_EQ(r.quality, c.start.quality);
    EXPECT_EQ(r.codec, c.start.codec);
  }
}

}  // namespace
}  // namespace velmo_render
