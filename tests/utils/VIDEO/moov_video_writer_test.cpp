// The movie atom as written by the file writer: track numbering, the timecode track and its
// media data, the user-data variants, and the atom's own refusals.
#include "utils/VIDEO/moov_video_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/utils/VIDEO/movie_tables.h"
#include "tests/utils/VIDEO/writer_test_util.h"

namespace {

// Adds one and the same buffer n times; the tests that use it depend on the frame count, not on
// the picture data.
void add_same_frames(Mov_Writer_Video* w, uint32_t n) {
  std::vector<uint8_t> f = pattern_bytes(64, 3);
  for (uint32_t i = 0; i < n; ++i) w->add_video_chunk(f.data(), static_cast<uint32_t>(f.size()));
}

// Ids run from 1 in the order video, sound, timecode, so two sound tracks put the timecode at 4
// and the next free id at 5.
TEST(MoovVideoWriter, TimecodeTrackTakesTheLastId) {
  TempMovie file("tc");
  std::unique_ptr<Mov_Writer_Video> w(new_writer(file, VRational{25, 1}, 24, true, 90000));
  w->set_audio_tracks_properties(2, 8000, 16, 1, false, 0);
  add_same_frames(w.get(), 10);
  // Called after the frames are in and before close. It replaces the 90000 given at creation, and
  // the sample read back below must be 1234.
  w->set_start_tc(1234);
  w->close();
  const MovieFile m = read_movie(file.str());
  ASSERT_EQ(m.tracks.size(), 4u);
  EXPECT_EQ(m.tracks[0].handler, "vide");
  EXPECT_EQ(m.tracks[1].handler, "soun");
  EXPECT_EQ(m.tracks[2].handler, "soun");
  EXPECT_EQ(m.tracks[3].handler, "tmcd");
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m.tracks[i].track_id, i + 1);
  const WalkedAtom* mvhd = m.moov->find("mvhd");
  ASSERT_NE(mvhd, nullptr);
  EXPECT_EQ(be32(m.bytes, mvhd->payload_offset() + 12), 25u);                       // time scale
  EXPECT_EQ(be32(m.bytes, mvhd->payload_offset() + 16), 10u);                       // duration
  // The next id is the last field of the atom, so it is read back from the end of the payload.
  EXPECT_EQ(be32(m.bytes, mvhd->payload_offset() + mvhd->payload_size() - 4), 5u);  // next id
  // The 12-byte timecode media data follows the main media data; its sample holds the start.
  const uint64_t mdat_end = 32 + be64(m.bytes, 40);
  ASSERT_EQ(m.top.size(), 4u);
  EXPECT_EQ(m.top[2].type, "mdat");
  EXPECT_EQ(m.top[2].offset, mdat_end);
  EXPECT_EQ(m.top[2].size, 12u);
  EXPECT_EQ(be32(m.bytes, mdat_end + 8), 1234u);
  // A chunk offset points at the sample itself, 8 bytes past the start of its mdat.
  EXPECT_EQ(m.tracks[3].chunk_offsets, (std::vector<uint64_t>{mdat_end + 8}));
  EXPECT_EQ(m.tracks[3].entry_type, "tmcd");
  // The video and sound tracks refer to the timecode track.
  EXPECT_NE(m.moov->children[1].find("tref"), nullptr);
}

// At 25/2 the index leaves out the timecode track and prints a warning, yet the 12 bytes with the
// start value 7 are still in the file.
TEST(MoovVideoWriter, UnsupportedTimecodeRateStillWritesItsMediaData) {
  TempMovie file("tc2");
  std::unique_ptr<Mov_Writer_Video> w(new_writer(file, VRational{25, 2}, 24, true, 7));
  add_same_frames(w.get(), 3);
  StdoutCapture out;
  w->close();
  EXPECT_EQ(out.take(), "Warning unsupported fps (25/2), for tc\n");
  const MovieFile m = read_movie(file.str());
  ASSERT_EQ(m.tracks.size(), 1u);
  ASSERT_EQ(m.top.size(), 4u);
  EXPECT_EQ(m.top[2].type, "mdat");
  EXPECT_EQ(m.top[2].size, 12u);
  EXPECT_EQ(be32(m.bytes, m.top[2].offset + 8), 7u);
}

// The index carries a normalised rate, while the sound length uses the rate as given.
TEST(MoovVideoWriter, IndexRateIsNormalisedButSoundLengthIsNot) {
  TempMovie file("r");
  // 50/2 becomes 25/1 in the index. 30 frames then last 30 units at a scale of 25; without the
  // change they would be 60 units at 50.
  std::unique_ptr<Mov_Writer_Video> w(new_writer(file, VRational{50, 2}));
  w->set_audio_tracks_properties(1, 1000, 16, 1, false, 0);
  add_same_frames(w.get(), 30);
  // 30 frames at 50/2 last 1.2 seconds, which is 1200 samples at 1000 Hz. No sound is added in
  // this test, but the track read back still has this length.
  EXPECT_EQ(w->get_nb_expected_sample(), 1200u);
  w->close();
  const MovieFile m = read_movie(file.str());
  EXPECT_EQ(m.track("vide")->media_time_scale, 25u);
  EXPECT_EQ(m.track("vide")->media_duration, 30u);
  EXPECT_EQ(m.track("soun")->sample_count, 1200u);
}

// The user data atom exists only when metadata was set and passes its checks. A depth of 24 keeps
// VELM but drops the two alpha atoms, and a bad crop box drops all of them while the movie is
// still written.
TEST(MoovVideoWriter, UserDataVariants) {
  struct Case {
    const char* name;
    uint8_t depth;
    int alpha;  // 0 never set, 1 premultiplied, 2 straight
    bool bad_crop;
    std::vector<std::string> atoms;
    std::string printed;
  };
  const Case cases[] = {
      {"never set", 32, 0, false, {}, ""},
      {"premult 32", 32, 1, false, {"VELM", "ALFA", "VELA"}, ""},
      {"straight 32", 32, 2, false, {"VELM", "ALFA", "VELA"}, ""},
      {"straight 24", 24, 2, false, {"VELM"}, ""},
      {"bad crop",
       32,
       2,
       true,
       {},
       "Invalid crop box\nCan't write ALFA and VELM metadata (invalid values)\n"},
  };
  for (const Case& c : cases) {
    // The name is made from depth, alpha and the crop flag. Without the final c, the bad crop case
    // would share its name with the straight 32 case.
    TempMovie file(std::to_string(c.depth) + std::to_string(c.alpha) + (c.bad_crop ? "c" : ""));
    std::unique_ptr<Mov_Writer_Video> w(new_writer(file, VRational{25, 1}, c.depth));
    if (c.alpha != 0) {
      VelmoMetadata meta;
      meta.version = 9;  // the writer keeps its own version 1
      if (c.alpha == 1) set_vel_metadata_alpha_premult_black(&meta);
      if (c.alpha == 2) set_vel_metadata_alpha_straight(&meta);
      if (c.bad_crop) {
        meta.crop_box_set = true;
        meta.display_width = 100;
        meta.display_height = 100;
        meta.origin_x = 37;  // 37 + 64 > 100
      }
      w->set_vel_metadata(&meta);
    }
    add_same_frames(w.get(), 2);
    // Capture starts just before close, so the expected text is what close prints and nothing
    // earlier.
    StdoutCapture out;
    w->close();
    EXPECT_EQ(out.take(), c.printed) << c.name;
    const MovieFile m = read_movie(file.str());
    const WalkedAtom* udta = m.moov->find("udta");
    std::vector<std::string> types;
    if (udta)
      for (const WalkedAtom& a : udta->children) types.push_back(a.type);
    EXPECT_EQ(types, c.atoms) << c.name;
    EXPECT_EQ(udta != nullptr, !c.atoms.empty()) << c.name;
    if (udta) {
      EXPECT_EQ(m.moov->children.back().type, "udta") << c.name;
      const WalkedAtom& velm = udta->children[0];
      EXPECT_EQ(m.bytes[velm.payload_offset()], 1) << c.name;  // version 1, little-endian
      // The stored alpha mode uses the same numbers as the table, 1 for premultiplied and 2 for
      // straight, so the case value can be compared directly.
      EXPECT_EQ(m.bytes[velm.payload_offset() + 2], c.alpha) << c.name;
    }
  }
}

// The constructor is told to expect one sound track. Measuring before it is added throws, and so
// does adding a second one.
TEST(MoovVideoWriter, SoundTrackCountMustMatchTheAnnouncement) {
  std::vector<Atom_Writer> ext;
  const std::vector<uint64_t> offsets = {48};
  const std::vector<uint32_t> sizes = {10};
  const VRational rate{25, 1};
  char codec[] = "Hap1";
  Moov_Video_Writer moov(&rate, 0, 64, 32, 24, codec, 1, offsets, sizes, 1.0f, false, 0, false, 0,
                         1, ext);
  bool large = false;
  try {
    moov.get_atom_size(&large);
    ADD_FAILURE() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Not enough audio track created");
  }
  // 40 samples at 1000 Hz last 0.04 seconds, the length of the one frame at 25/1.
  moov.add_audio_track(16, 1000, 40, 1, offsets, false, 0);
  try {
    moov.add_audio_track(16, 1000, 40, 1, offsets, false, 0);
    ADD_FAILURE() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Not enough audio track set at start");
  }
  // The refused second track must leave nothing behind: the atom can still be measured and
  // written, and holds its header and two tracks.
  std::vector<uint8_t> out(moov.get_atom_size(&large));
  EXPECT_EQ(moov.write_bytes_in_buffer(out.data()), out.size());
  const std::vector<WalkedAtom> top = walk_atoms(out);
  ASSERT_EQ(top.size(), 1u);
  ASSERT_EQ(top[0].children.size(), 3u);
  EXPECT_EQ(top[0].children[0].type, "mvhd");
  EXPECT_EQ(top[0].children[1].type, "trak");
  EXPECT_EQ(top[0].children[2].type, "trak");
  EXPECT_EQ(moov.rate().num, 25u);
  EXPECT_EQ(moov.track_count(), 2u);
  // The timecode option is off, so there is no timecode id and the count of 2 covers video and
  // sound alone.
  EXPECT_EQ(moov.timecode_track_id(), -1);
}

}  // namespace
