// The movie file writer's refusals and failures: each throws its text, a refusal changes
// nothing, and after a lost write, a failed seek or a failed close every later call throws.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/temp_folder.h"
#include "tests/utils/VIDEO/writer_test_util.h"
#include "utils/VIDEO/mov_writer_hl.h"

namespace {

std::string thrown_by(const std::function<void()>& f) {
  StdoutCapture quiet;
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<no throw>";
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

const char* const kFailed = "Movie writer failed by an earlier error";

TEST(MovWriterFailure, SoundAnnouncementRefusals) {
  struct Case {
    const char* name;
    uint32_t tracks, rate;
    uint16_t bits;
    uint32_t channels;
    bool is_float;
    const char* thrown;
  };
  const Case cases[] = {
      {"65 tracks", 65, 48000, 16, 2, false, "Unsupported audio track count (max 64 supported)"},
      {"zero rate", 1, 0, 16, 2, false, "Invalid 0 frequency"},
      {"zero channels", 1, 48000, 16, 0, false, "Invalid 0 nb channels by track"},
      {"65536 channels", 1, 1, 8, 65536, false,
       "Unsupported audio channel count (max 65535 by track)"},
      {"24-bit float", 1, 48000, 24, 2, true, "Unsupported audio quantif for float"},
      {"16-bit float", 1, 48000, 16, 2, true, "Unsupported audio quantif for float"},
      {"12-bit integer", 1, 48000, 12, 2, false, "Unsupported audio quantif for integer"},
      {"64-bit integer", 1, 48000, 64, 2, false, "Unsupported audio quantif for integer"},
      // 192000 x 8 x 65535 bytes a second: refused before anything is allocated.
      {"block over 4 GiB", 1, 192000, 64, 65535, true,
       "Unsupported audio block size (one second of every track must stay below 4 GiB)"},
      // 64 x 2^26 bytes: the 32-bit product would wrap to 0.
      {"block wraps 32 bits", 64, 1u << 24, 32, 1, false,
       "Unsupported audio block size (one second of every track must stay below 4 GiB)"},
  };
  for (const Case& c : cases) {
    TempMovie file("a");
    std::unique_ptr<Mov_Writer_Video> w(new_writer(file, VRational{25, 1}));
    EXPECT_EQ(thrown_by([&] {
                w->set_audio_tracks_properties(c.tracks, c.rate, c.bits, c.channels, c.is_float, 0);
              }),
              c.thrown)
        << c.name;
    // Nothing changed: the movie has no sound and a valid announcement is still accepted.
    EXPECT_FALSE(w->have_audio_tracks()) << c.name;
    w->set_audio_tracks_properties(1, 1000, 16, 1, false, 0);
    EXPECT_TRUE(w->have_audio_tracks()) << c.name;
  }
}

TEST(MovWriterFailure, CallRefusals) {
  struct Case {
    const char* name;
    std::function<void(Mov_Writer_Video*)> call;
    std::string thrown;
  };
  uint8_t frame[16] = {1, 2, 3};
  uint8_t sound[64] = {0};
  uint8_t* one_plane[1] = {sound};
  const Case cases[] = {
      {"no frame", [](Mov_Writer_Video* w) { w->close(); }, "STBL : Duration 0 for the file"},
      {"closing twice",
       [&](Mov_Writer_Video* w) {
         w->add_video_chunk(frame, 16);
         w->close();
         w->close();
       },
       "Invalid file pointer"},
      {"frame after close",
       [&](Mov_Writer_Video* w) {
         w->add_video_chunk(frame, 16);
         w->close();
         w->add_video_chunk(frame, 16);
       },
       "Invalid file pointer"},
      {"close after a failed close",
       [&](Mov_Writer_Video* w) {
         try {
           w->close();
         } catch (const std::runtime_error&) {
         }
         w->add_video_chunk(frame, 16);
       },
       kFailed},
      {"second announcement",
       [](Mov_Writer_Video* w) {
         w->set_audio_tracks_properties(1, 1000, 16, 1, false, 0);
         w->set_audio_tracks_properties(1, 1000, 16, 1, false, 0);
       },
       "Set audio tracks call multiple times"},
      {"sound without tracks",
       [&](Mov_Writer_Video* w) { w->add_audio_interleaved_for_track(sound, 4, 0); },
       "Invalid audio track index : 0 Nb Audio tracks (0)"},
      {"track beyond the count",
       [&](Mov_Writer_Video* w) {
         w->set_audio_tracks_properties(2, 1000, 16, 1, false, 0);
         w->add_audio_interleaved_for_track(sound, 4, 2);
       },
       "Invalid audio track index : 2 Nb Audio tracks (2)"},
      {"planar mono without a plane",
       [&](Mov_Writer_Video* w) {
         w->set_audio_tracks_properties(1, 1000, 16, 1, false, 0);
         w->add_audio_planar_for_track(one_plane, 0, 4, 0);
       },
       "Error add planar audio (not enough audio plane)"},
      {"planar stereo with one plane",
       [&](Mov_Writer_Video* w) {
         w->set_audio_tracks_properties(1, 1000, 16, 2, false, 0);
         w->add_audio_planar_for_track(one_plane, 1, 4, 0);
       },
       "Error add planar audio (not enough audio plane)"},
      // 1000 seconds per frame at 4.4 MHz: 4.4e9 samples do not fit the index's 32 bits, and
      // the frame is refused before the file is padded with a thousand silent seconds.
      {"sample count over 32 bits",
       [&](Mov_Writer_Video* w) {
         w->set_audio_tracks_properties(1, 4400000, 8, 1, false, 0);
         w->add_video_chunk(frame, 16);
         w->close();
       },
       "Audio sample count too large for the movie index"},
  };
  for (const Case& c : cases) {
    TempMovie file("c");
    const VRational rate =
        std::string(c.name) == "sample count over 32 bits" ? VRational{1, 1000} : VRational{25, 1};
    std::unique_ptr<Mov_Writer_Video> w(new_writer(file, rate));
    EXPECT_EQ(thrown_by([&] { c.call(w.get()); }), c.thrown) << c.name;
  }
}

// The sound length of a movie as close counts it, and as the start of a render must count it to
// refuse in advance what close would refuse: frames / rate x sample rate in double precision, to
// the nearest, and at most 32 bits in the index.
TEST(MovWriterFailure, SoundSampleCountAndTheIndexLimit) {
  constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();
  struct Case {
    uint64_t frames;
    VRational rate;
    uint32_t sample_rate;
    uint64_t samples;
    bool fits;
  };
  const Case cases[] = {
      {0, {25, 1}, 48000, 0, true},
      {30, {30000, 1001}, 48000, 48048, true},
      {1, {2, 1}, 1, 1, true},  // half a sample rounds up
      {1, {3, 1}, 1, 0, true},
      // 29.97 fps at the exact rational: fits, though the host's 16.16 rate would give more.
      {167606, {30000, 1001}, 767993, 4294965166u, true},
      // 0.1804 fps as the module passes it, in thousandths (0.180): over by 6 million.
      {1106, {180, 1000}, 700000, 4301111111u, false},
      {1, {1, 1}, 4294967295u, 4294967295u, true},  // the largest count the index holds
      {2, {1, 1}, 2147483648u, 4294967296u, false},
      {4294967295u, {1, 4294967295u}, 4294967295u, kSaturated, false},  // beyond 64 bits
  };
  for (const Case& c : cases) {
    const uint64_t samples = Mov_Writer_Video::sound_sample_count(c.frames, c.rate, c.sample_rate);
    EXPECT_EQ(samples, c.samples) << c.frames << " at " << c.rate.num << "/" << c.rate.den;
    EXPECT_EQ(thrown_by([&] { Mov_Writer_Video::check_sound_sample_count(samples); }),
              c.fits ? "<no throw>" : "Audio sample count too large for the movie index")
        << c.frames << " at " << c.rate.num << "/" << c.rate.den;
  }
}

// At 1/89478 fps one frame lasts 89478 s: 4,294,944,000 samples at 48 kHz, just inside the
// index's 32 bits, and a second frame would pass them. That frame is refused before anything is
// written (its second of sound is not reserved), by either way of adding it, and the writer is
// not failed: it still holds the movie of the one frame, whose sound close can count.
TEST(MovWriterFailure, AFrameWhoseSoundPassesTheIndexIsRefusedBeforeItIsWritten) {
  const TempFolder dir("velmo_sound_guard_");
  const std::string path = dir + "/m.mov";
  const auto bytes_on_disk = [&] {
    uintmax_t total = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir.path())) total += f.file_size();
    return total;
  };
  uint8_t frame[16] = {1, 2, 3};
  const std::function<void(Mov_Writer_Video&)> second_frames[] = {
      [&](Mov_Writer_Video& w) { w.add_video_chunk(frame, 16); },
      [](Mov_Writer_Video& w) { w.clone_last_video_frame(); },
  };
  for (const auto& second_frame : second_frames) {
    char codec[] = "Hap1";
    Mov_Writer_Video w(path.c_str(), 64, 32, 24, VRational{1, 89478}, codec, 0, 1.0f, false, 0,
                       false);
    w.set_audio_tracks_properties(1, 48000, 16, 1, false, 0);
    w.add_video_chunk(frame, 16);
    EXPECT_EQ(thrown_by([&] { second_frame(w); }),
              "Audio sample count too large for the movie index");
    // The header, the one reserved second (96000 bytes) and the frame, flushed or not: the
    // refused frame reserved no more sound.
    EXPECT_LT(bytes_on_disk(), 2 * 96000u);
    EXPECT_EQ(w.get_duration_f(), 1u);
    EXPECT_EQ(w.get_nb_expected_sample(), 4294944000u);
    std::vector<uint8_t> samples(200, 9);
    EXPECT_EQ(thrown_by([&] { w.add_audio_interleaved_for_track(samples.data(), 100, 0); }),
              "<no throw>");
  }
}

TEST(MovWriterFailure, ConstructorRefusals) {
  char codec[] = "Hap1";
  struct Case {
    const char* name;
    std::string path;
    VRational rate;
    std::string thrown_prefix;
    bool file_created;
  };
  TempMovie zero_num("zn"), zero_den("zd");
  const Case cases[] = {
      {"zero numerator", zero_num.str(), {0, 1}, "Invalid frame rate : 0/1", false},
      {"zero denominator", zero_den.str(), {25, 0}, "Invalid frame rate : 25/0", false},
      {"missing folder",
       "/nonexistent-velmo-dir/x.mov",
       {25, 1},
       "Can't open file : /nonexistent-velmo-dir/x.mov. Error : ",
       false},
  };
  for (const Case& c : cases) {
    const std::string what = thrown_by([&] {
      Mov_Writer_Video w(c.path.c_str(), 64, 32, 24, c.rate, codec, 0, 1.0f, false, 0, false);
    });
    EXPECT_EQ(what.substr(0, c.thrown_prefix.size()), c.thrown_prefix) << c.name;
    EXPECT_EQ(exists(c.path), c.file_created) << c.name;
  }
  EXPECT_EQ(
      thrown_by([&] {
        Mov_Writer_Video w(nullptr, 64, 32, 24, VRational{25, 1}, codec, 0, 1.0f, false, 0, false);
      }),
      "Can't open NULL file");
}

// A full disk: stdio buffers small writes, so the loss shows at the first large write, at the
// flush before a seek, or at close; whichever comes first, it reads as a failed write with the
// system's reason, and the writer is failed from then on.
TEST(MovWriterFailure, FullDisk) {
  if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  char codec[] = "Hap1";
  std::vector<uint8_t> big(1 << 20, 7);
  uint8_t small[16] = {1};
  struct Case {
    const char* name;
    std::function<void(Mov_Writer_Video*)> first;
    std::string first_thrown;
  };
  const Case cases[] = {
      {"small movie fails at close",
       [&](Mov_Writer_Video* w) {
         w->add_video_chunk(small, 16);
         w->close();
       },
       "Error file write : No space left on device"},
      {"large frame",
       [&](Mov_Writer_Video* w) {
         w->add_video_chunk(big.data(), static_cast<uint32_t>(big.size()));
       },
       "Error file write : No space left on device"},
      {"sound block",
       [&](Mov_Writer_Video* w) {
         w->set_audio_tracks_properties(1, 48000, 16, 2, false, 0);
         w->add_video_chunk(small, 16);
       },
       "Error file write : No space left on device"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Mov_Writer_Video> w(new Mov_Writer_Video(
        "/dev/full", 64, 32, 24, VRational{25, 1}, codec, 0, 1.0f, false, 0, false));
    EXPECT_EQ(thrown_by([&] { c.first(w.get()); }), c.first_thrown) << c.name;
    EXPECT_EQ(thrown_by([&] { w->add_video_chunk(small, 16); }), kFailed) << c.name;
    EXPECT_EQ(thrown_by([&] { w->add_audio_interleaved_for_track(small, 1, 0); }), kFailed)
        << c.name;
    EXPECT_EQ(thrown_by([&] { w->close(); }), kFailed) << c.name;
  }
}

// The index is the last thing written and stays in stdio's buffer until the stream is closed:
// with the file limited to the media data, only the final flush can see the loss.
TEST(MovWriterFailure, IndexThatDoesNotReachTheDiskFailsClose) {
  TempMovie file("limit");
  std::unique_ptr<Mov_Writer_Video> w(new_writer(file, VRational{25, 1}));
  std::vector<uint8_t> frame(100, 5);
  w->add_video_chunk(frame.data(), 100);

  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 200;  // room for the 148 bytes of media data, not for the index
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string what = thrown_by([&] { w->close(); });
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(what, "Error file write : File too large");
  EXPECT_EQ(thrown_by([&] { w->close(); }), kFailed);
  w.reset();  // the stream was already closed by the failed close: nothing to close twice
}

}  // namespace
