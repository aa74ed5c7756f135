#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/velmo_render_args.h"
#include "host/velmo_render_module.h"
#include "host/velmo_render_plan.h"
#include "host/velmo_render_rate_time.h"
#include "tests/common/temp_folder.h"
#include "tests/host/png_fixture.h"
#include "utils/VIDEO/mov_writer_hl.h"
#include "utils/v_rational.h"

namespace velmo_render {
namespace {

FrameRate rate_of(const char* text) {
  FrameRate rate;
  EXPECT_TRUE(parse_frame_rate(text, &rate)) << text;
  return rate;
}

struct RateCase {
  const char* text;
  uint32_t num, den;
  int32_t fixed;
};

// The three NTSC rates must land on the host's own 16.16 codes whichever way they are written.
TEST(FrameRate, TextToFractionAndFixedPoint) {
  const RateCase cases[] = {
      {"25", 25, 1, 25 << 16},          {"50/2", 25, 1, 25 << 16},
      {"12.5", 25, 2, 0xC8000},         {"29.97", 2997, 100, 0x1DF852},
      {"30000/1001", 30000, 1001, 0x1DF852}, {"23.976", 2997, 125, 0x17F9DB},
      {"24000/1001", 24000, 1001, 0x17F9DB}, {"59.94", 2997, 50, 0x3BF0A4},
      {"60000/1001", 60000, 1001, 0x3BF0A4}, {"0.5", 1, 2, 0x8000},
      {"32767.5", 65535, 2, 0x7FFF8000},  {"120000/1001", 120000, 1001, 0x77E150},
  };
  for (const auto& c : cases) {
    FrameRate r;
    ASSERT_TRUE(parse_frame_rate(c.text, &r)) << c.text;
    EXPECT_EQ(r.fixed, c.fixed) << c.text;
    if (c.den != 0) {
      EXPECT_EQ(r.num, c.num) << c.text;
      EXPECT_EQ(r.den, c.den) << c.text;
    }
  }
}

TEST(FrameRate, RefusesWhatIsNotAPositiveRateBelow32768) {
  for (const char* text : {"", "0", "0.0", "0/1", "25/0", "-25", "+25", "abc", "1e3", "25.",
                           ".", "/1001", "25/", "32768", "40000", "0.000001", "1.0000000001",
                           "99999999999", "2147483648/1", " 25", "25fps"}) {
    FrameRate r;
    EXPECT_FALSE(parse_frame_rate(text, &r)) << '"' << text << '"';
  }
}

// The slowest rate the module's refusal names is one the command line takes and the module does
// not refuse, and the rate a hair below it is refused.
TEST(FrameRate, TheSlowestRateNamedIsTheTrueLimit) {
  const std::string why = rate_the_module_refuses(rate_of("1/3000"));
  const std::string lead = "the slowest it takes is ";
  const size_t at = why.find(lead);
  ASSERT_NE(at, std::string::npos) << why;
  const size_t begin = at + lead.size();
  const std::string limit = why.substr(begin, why.find_first_of(", ", begin) - begin);
  FrameRate slowest;
  ASSERT_TRUE(parse_frame_rate(limit, &slowest)) << limit;
  EXPECT_EQ(rate_the_module_refuses(slowest), "") << limit;
  // The same fraction, scaled to the largest denominator the command line takes, less one.
  const uint64_t scale = 0x7FFFFFFF / slowest.den;
  ASSERT_GT(scale, 1u) << limit;
  const std::string below =
      std::to_string(slowest.num * scale - 1) + "/" + std::to_string(slowest.den * scale);
  FrameRate hair;
  ASSERT_TRUE(parse_frame_rate(below, &hair)) << below;
  EXPECT_NE(rate_the_module_refuses(hair), "") << below;
}

TEST(Tone, SamplesPerFrameAddUpExactly) {
  const FrameRate ntsc{30000, 1001, 0x1DF852};
  uint64_t total = 0, first = 0;
  std::set<uint32_t> sizes;
  for (uint32_t i = 0; i < 30000; ++i) {
    const uint32_t n = samples_for_frame(i, ntsc, 48000, &first);
    ASSERT_EQ(first, total);
    total += n;
    sizes.insert(n);
  }
  EXPECT_EQ(total, 48000ull * 1001);  // 30000 frames last exactly 1001 seconds
  EXPECT_EQ(sizes, (std::set<uint32_t>{1601, 1602}));
}

// Before the render, one line where the movie's rate is not the one asked for. The NTSC decimals
// are the NTSC rates, as their fractions are; another spelling of an NTSC or a whole rate's code
// is said to be that rate.
TEST(Close, TheMoviesOwnRateIsSaidWhereItDiffers) {
  for (const char* same : {"25", "30000/1001", "24000/1001", "60000/1001", "0.5", "12.345", "1/8", "29.97",
                           "23.976", "59.94", "2997/100", "29.970"}) {
    EXPECT_EQ(rate_note(rate_of(same)), "") << same;
  }
  const struct {
    const char* asked;
    const char* note;
  } cases[] = {
      {"1/1001", "warning: --fps 1/1001: the movie's rate is 0.001 fps (1/1000): the module keeps a rate that is "
                 "neither whole nor NTSC in thousandths of a frame a second"},
      {"1/3", "warning: --fps 1/3: the movie's rate is 0.333 fps (333/1000): the module keeps a rate that is "
              "neither whole nor NTSC in thousandths of a frame a second"},
      {"0.0123", "warning: --fps 0.0123: the movie's rate is 0.012 fps (12/1000): the module keeps a rate that "
                 "is neither whole nor NTSC in thousandths of a frame a second"},
      {"29.970001", "warning: --fps 29.970001: the movie's rate is 29.97 fps (30000/1001): the host's code for it "
                    "is that of the NTSC rate"},
      {"59.940007", "warning: --fps 59.940007: the movie's rate is 59.94 fps (60000/1001): the host's code for it "
                    "is that of the NTSC rate"},
      {"25.000001", "warning: --fps 25.000001: the movie's rate is 25 fps (25/1): the host's code for it is that "
                    "of 25 fps"},
      {"24000001/1000000", "warning: --fps 24.000001: the movie's rate is 24 fps (24/1): the host's code for it "
                           "is that of 24 fps"},
  };
  for (const auto& c : cases) EXPECT_EQ(rate_note(rate_of(c.asked)), c.note);
}

// Every decimal spelling whose 16.16 code is one of the host's NTSC codes is that NTSC rate to
// the host, as its fraction is: the same time of any count of frames, the same sound samples for
// each frame and in all. A rate close to a code but not on it keeps its own time.
TEST(HostTime, ADecimalNtscRateKeepsTheTimeOfItsFraction) {
  const struct {
    const char* decimal;
    const char* fraction;
  } cases[] = {
      {"29.97", "30000/1001"}, {"23.976", "24000/1001"}, {"59.94", "60000/1001"},
      {"2997/100", "30000/1001"},
      // Spellings further from the fraction whose code is still the host's.
      {"29.970001", "30000/1001"}, {"23.976005", "24000/1001"}, {"59.940007", "60000/1001"},
  };
  for (const auto& c : cases) {
    const FrameRate decimal = rate_of(c.decimal), fraction = rate_of(c.fraction);
    ASSERT_EQ(decimal.fixed, fraction.fixed) << c.decimal;
    for (const uint32_t frames : {1u, 670418u}) {
      const A_Time d = host_time(frames, decimal), f = host_time(frames, fraction);
      EXPECT_EQ(d.value, f.value) << c.decimal << ", " << frames << " frames";
      EXPECT_EQ(d.scale, f.scale) << c.decimal << ", " << frames << " frames";
      int32_t value = 0;
      EXPECT_TRUE(host_time_of_frames(frames, decimal, &value)) << c.decimal << ", " << frames << " frames";
      EXPECT_EQ(value, f.value) << c.decimal << ", " << frames << " frames";
      for (const uint32_t sound_rate : {48000u, 192000u}) {
        uint64_t total_d = 0, total_f = 0, first = 0;
        samples_for_frame(frames, decimal, sound_rate, &total_d);
        samples_for_frame(frames, fraction, sound_rate, &total_f);
        EXPECT_EQ(total_d, total_f) << c.decimal << ", " << frames << " frames at " << sound_rate << " Hz";
        EXPECT_EQ(samples_for_frame(frames - 1, decimal, sound_rate, &first),
                  samples_for_frame(frames - 1, fraction, sound_rate, &first))
            << c.decimal << ", the last of " << frames << " frames at " << sound_rate << " Hz";
      }
    }
    // Frame by frame, over the first 1001 frames.
    for (const uint32_t sound_rate : {48000u, 192000u}) {
      EXPECT_EQ(sound_samples_per_frame(decimal, sound_rate), sound_samples_per_frame(fraction, sound_rate))
          << c.decimal << " at " << sound_rate << " Hz";
      uint64_t first = 0;
      for (uint32_t i = 0; i < 1001; ++i) {
        ASSERT_EQ(samples_for_frame(i, decimal, sound_rate, &first), samples_for_frame(i, fraction, sound_rate, &first))
            << c.decimal << ", frame " << i << " at " << sound_rate << " Hz";
      }
    }
  }
  // 29.97 counts time as a 29.97 composition does: frames of 1001/30000 s.
  const A_Time ntsc = host_time(670418, rate_of("29.97"));
  EXPECT_EQ(ntsc.value, 670418 * 1001);
  EXPECT_EQ(ntsc.scale, 30000u);
  uint64_t total = 0;
  samples_for_frame(670418, rate_of("29.97"), 192000, &total);
  EXPECT_EQ(total, 670418ull * 1001 * 192000 / 30000);
  // Near a code but not on it: the rate as written.
  const struct {
    const char* text;
    int32_t value;  // of 1000 frames
    uint32_t scale;
  } near[] = {{"29.971", 1000 * 1000, 29971}, {"29.9699", 1000 * 10000, 299699}, {"23.977", 1000 * 1000, 23977},
              {"59.9", 1000 * 10, 599}, {"30", 1000, 30}};
  for (const auto& n : near) {
    const FrameRate rate = rate_of(n.text);
    const A_Time t = host_time(1000, rate);
    EXPECT_EQ(t.value, n.value) << n.text;
    EXPECT_EQ(t.scale, n.scale) << n.text;
    uint64_t samples = 0;
    samples_for_frame(1000, rate, 48000, &samples);
    EXPECT_EQ(samples, 48000ull * t.value / t.scale) << n.text;
  }
}

// The checks of the command line and of the plan count the host's time: a million frames of a
// spelling of 29.97 in millionths, or of 24 or 25 a hair off whose code is the whole rate's, fit
// the host's time record as those rates' do, while a rate near a code, kept as written, does not;
// both checks then say how many frames fit, and that many do.
TEST(HostTime, TheChecksCountTheTimeOfTheHostsRate) {
  const struct {
    const char* fps;
    uint32_t most;  // 0: a million frames fit
  } cases[] = {{"29.970001", 0}, {"30000/1001", 0}, {"24.0000001", 0}, {"25.000001", 0},
               {"29.97003", 21474}, {"25.0004", 858993}};
  for (const auto& c : cases) {
    const char* words[] = {"velmo-render", "--fps", c.fps, "--sound", "mono", "o.mov", "--frames", "1000000"};
    RenderArgs args;
    std::string error;
    EXPECT_EQ(parse_render_args(8, words, &args, &error), c.most == 0) << c.fps << ": " << error;
    if (c.most == 0) {
      SourcePlan plan;
      testing::internal::CaptureStderr();
      EXPECT_EQ(plan_source(args, &plan), 0) << c.fps;
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.fps;
      continue;
    }
    EXPECT_EQ(error, "--frames: the duration does not fit the host's time record at this rate: at most " +
                         std::to_string(c.most) + " frames fit");
    // As many frames from a sequence meet the plan's own check.
    ASSERT_TRUE(parse_render_args(6, words, &args, &error)) << c.fps << ": " << error;
    for (const uint32_t frames : {c.most + 1, c.most}) {
      args.frames = frames;
      SourcePlan plan;
      testing::internal::CaptureStderr();
      EXPECT_EQ(plan_source(args, &plan), frames == c.most ? 0 : 2) << c.fps << ", " << frames << " frames";
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                frames == c.most ? ""
                                 : "velmo-render: the duration does not fit the host's time record at this frame "
                                   "rate: at most " + std::to_string(c.most) + " frames fit\n")
          << c.fps;
    }
  }
}

// A spelling whose 16.16 code is a whole rate's is that rate to the host, as it is to the module:
// the time of any count of frames and its sound, frame by frame and in all, are the whole rate's.
// A rate a code away keeps its own time.
TEST(HostTime, ASpellingOfAWholeCodeKeepsTheTimeOfThatRate) {
  const struct {
    const char* spelling;
    const char* whole;
  } cases[] = {{"24.0000001", "24"}, {"25.000001", "25"}, {"1.000007", "1"}, {"120000001/1000000", "120"}};
  for (const auto& c : cases) {
    const FrameRate spelling = rate_of(c.spelling), whole = rate_of(c.whole);
    ASSERT_EQ(spelling.fixed, whole.fixed) << c.spelling;
    for (const uint32_t frames : {1u, 215u, 1000000u}) {
      const A_Time s = host_time(frames, spelling), w = host_time(frames, whole);
      EXPECT_EQ(s.value, w.value) << c.spelling << ", " << frames << " frames";
      EXPECT_EQ(s.scale, w.scale) << c.spelling << ", " << frames << " frames";
      uint64_t total_s = 0, total_w = 0, first = 0;
      samples_for_frame(frames, spelling, 48000, &total_s);
      samples_for_frame(frames, whole, 48000, &total_w);
      EXPECT_EQ(total_s, total_w) << c.spelling << ", " << frames << " frames";
      EXPECT_EQ(samples_for_frame(frames - 1, spelling, 44100, &first),
                samples_for_frame(frames - 1, whole, 44100, &first))
          << c.spelling << ", the last of " << frames << " frames";
    }
    EXPECT_EQ(sound_samples_per_frame(spelling, 44100), sound_samples_per_frame(whole, 44100)) << c.spelling;
  }
  const A_Time own = host_time(1000, rate_of("25.00001"));
  EXPECT_EQ(own.value, 1000 * 100000);
  EXPECT_EQ(own.scale, 2500001u);
}

// Drives the real host, up to the module's start, against the module over the recording movie
// encoder; whether the start was accepted. The plan of the built-in composition is made as
// plan_source makes it but without its checks, which refuse a sound the movie index cannot count
// before the module sees it: here the module's own start check is what answers.
bool module_starts(const std::vector<const char*>& options, const std::string& output) {
  std::vector<const char*> words = {"velmo-render", "--quiet"};
  words.insert(words.end(), options.begin(), options.end());
  words.push_back(output.c_str());
  RenderArgs args;
  std::string error;
  if (!parse_render_args(static_cast<int>(words.size()), words.data(), &args, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  SourcePlan plan;
  plan.args = &args;
  plan.width = args.width;
  plan.height = args.height;
  plan.frames = args.frames.value_or(k_default_frames);
  HostedModule module;
  if (module.load(VELMO_RECORDING_MODULE, plan) != 0 || module.set_up_output(args, plan) != 0) {
    ADD_FAILURE() << "no output set up";
    return false;
  }
  const bool started = module.start();
  if (started) {
    EXPECT_TRUE(module.end());
  }
  EXPECT_EQ(module.close(0), 0);
  return started;
}

// Near the most sound the movie index counts, the module's start counts the frames of the
// duration it is handed at the movie's rate: a decimal NTSC rate starts exactly where its
// fraction does, and is refused a frame later as the fraction is.
TEST(HostedStart, ADecimalNtscRateStartsWhereItsFractionDoes) {
  const TempFolder dir;
  const std::string out = dir + "/o.mov";
  const struct {
    const char* fps;
    const char* frames;
    bool started;
  } cases[] = {
      {"30000/1001", "670418", true}, {"29.97", "670418", true},
      {"30000/1001", "670419", false}, {"29.97", "670419", false},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    const bool started = module_starts(
        {"--fps", c.fps, "--sound-rate", "192000", "--sound", "mono", "--size", "16x16", "--frames", c.frames}, out);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(started, c.started) << c.fps << ", " << c.frames << " frames: " << said;
    if (!c.started) {
      EXPECT_NE(said.find("Audio sample count too large for the movie index"), std::string::npos) << said;
    }
  }
}

// The largest count from 1 to 2^32 - 1 that `takes` takes, where it takes 1 and every count below
// one it takes.
uint64_t largest_count_taken(const std::function<bool(uint64_t)>& takes) {
  uint64_t lo = 1, hi = UINT32_MAX;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo + 1) / 2;
    if (takes(mid)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

// velmo-render's check before the render takes exactly the frames whose sound the movie writer
// the module sets up will take, frame after frame, at the rate the module gives the movie: the
// host's own rate where its code is whole or NTSC, whichever spelling gave the code (24.0000001,
// 29.970001), and thousandths for any other. A count one larger is refused before anything
// starts, with the count that fits.
TEST(HostedStart, TheSoundOfTheFramesIsCheckedAsTheMovieWriterChecksIt) {
  const TempFolder dir;
  const std::string path = dir + "/w.mov";
  const struct {
    const char* fps;
    const char* sound_rate;
    VRational movie;  // as the module makes it of the host's code
    uint64_t most;    // frames whose sound the index counts
  } cases[] = {
      {"25", "768000", {25, 1}, 139810},
      {"25", "192000", {25, 1}, 559240},
      {"1", "96000", {1, 1}, 44739},
      {"30000/1001", "192000", {30000, 1001}, 670418},
      {"24000/1001", "768000", {24000, 1001}, 134083},
      {"29.97", "192000", {30000, 1001}, 670418},
      {"59.94", "768000", {60000, 1001}, 335209},
      {"23.976", "96000", {24000, 1001}, 1072669},
      {"29.970001", "192000", {30000, 1001}, 670418},
      {"25.0004", "768000", {25000, 1000}, 139810},
      {"1.0004", "96000", {1000, 1000}, 44739},
      {"25.0005", "768000", {25001, 1000}, 139815},
      {"0.1804", "48000", {180, 1000}, 16106},
      {"12.345", "192000", {12345, 1000}, 276152},
      {"24.0000001", "192000", {24, 1}, 536870},
      {"25.000001", "768000", {25, 1}, 139810},
  };
  for (const auto& c : cases) {
    const std::string row = std::string(c.fps) + " fps at " + c.sound_rate + " Hz";
    const char* words[] = {"velmo-render", "--quiet", "--fps", c.fps, "--sound", "mono", "--sound-rate",
                           c.sound_rate, "--size", "16x16", "o.mov"};
    RenderArgs args;
    std::string error;
    ASSERT_TRUE(parse_render_args(11, words, &args, &error)) << row << ": " << error;
    VRational movie = {0, 0};
    ASSERT_TRUE(movie_rate_of_fixed_fps(&movie, args.fps.fixed)) << row;
    EXPECT_EQ(movie.num, c.movie.num) << row;
    EXPECT_EQ(movie.den, c.movie.den) << row;
    char codec[] = "Hap1";
    Mov_Writer_Video writer(Mov_Writer_Video::FileLater{}, path.c_str(), 16, 16, 24, movie, codec, 0, 1.0f, false,
                            0, false);
    writer.set_audio_tracks_properties(1, args.sound_rate, 16, 1, false, 0);
    const auto writer_takes = [&](uint64_t frames) {
      try {
        writer.check_sound_fits(frames);
        return true;
      } catch (const std::runtime_error&) {
        return false;
      }
    };
    std::string said;
    const auto host_takes = [&](uint64_t frames) {
      args.frames = static_cast<uint32_t>(frames);
      SourcePlan plan;
      testing::internal::CaptureStderr();
      const int status = plan_source(args, &plan);
      said = testing::internal::GetCapturedStderr();
      return status == 0;
    };
    const uint64_t most = largest_count_taken(writer_takes);
    EXPECT_EQ(most, c.most) << row;
    EXPECT_EQ(largest_count_taken(host_takes), most) << row;
    EXPECT_TRUE(host_takes(most)) << row << ": " << said;
    EXPECT_EQ(said, "") << row;
    EXPECT_FALSE(host_takes(most + 1)) << row;
    EXPECT_NE(said.find("; at most " + std::to_string(most) + " frames fit at the movie's rate of "),
              std::string::npos)
        << row << ": " << said;
  }
  // In full, where the movie's rate is not the one asked.
  const char* words[] = {"velmo-render", "--fps", "25.0004", "--sound", "mono", "--sound-rate", "768000",
                         "--frames", "139811", "o.mov"};
  RenderArgs args;
  std::string error;
  ASSERT_TRUE(parse_render_args(10, words, &args, &error)) << error;
  SourcePlan plan;
  testing::internal::CaptureStderr();
  EXPECT_EQ(plan_source(args, &plan), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "velmo-render: --sound-rate: 768000 Hz gives more sound in 139811 frames than the movie index counts "
            "(4294967295 samples); at most 139810 frames fit at the movie's rate of 25 fps: choose fewer frames, a "
            "lower rate or --sound none\n");
}

// A sequence's length is checked as --frames is. At 98/65536 fps (about 0.0015) the movie runs
// at 1/1000 fps: a frame holds 6272000 samples at 6272 Hz in the movie (4194304 as the host hands
// them over), and the index counts those of 684 frames. The images are links to one file.
TEST(HostedStart, TheSoundOfASequenceIsCheckedOverItsImages) {
  const TempFolder dir;
  write_png8_rgb(dir + "/0.png", 1, 1, {1, 2, 3});
  for (int i = 1; i < 685; ++i) {
    ASSERT_EQ(link((dir + "/0.png").c_str(), (dir + "/" + std::to_string(i) + ".png").c_str()), 0) << i;
  }
  const std::string input = dir + "/%d.png";
  const struct {
    std::vector<const char*> frames;  // none: the whole sequence
    int status;
    const char* said;
  } cases[] = {
      {{}, 2,
       "velmo-render: --sound-rate: 6272 Hz gives more sound in 685 frames than the movie index counts "
       "(4294967295 samples); at most 684 frames fit at the movie's rate of 0.001 fps: choose fewer frames, a "
       "lower rate or --sound none\n"},
      {{"--frames", "684"}, 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<const char*> words = {"velmo-render", "--quiet", "--input", input.c_str(), "--fps", "98/65536",
                                      "--sound", "mono", "--sound-rate", "6272", "o.mov"};
    words.insert(words.end() - 1, c.frames.begin(), c.frames.end());
    RenderArgs args;
    std::string error;
    ASSERT_TRUE(parse_render_args(static_cast<int>(words.size()), words.data(), &args, &error)) << error;
    SourcePlan plan;
    testing::internal::CaptureStderr();
    EXPECT_EQ(plan_source(args, &plan), c.status) << c.frames.size();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
  }
}

}  // namespace
}  // namespace velmo_render
