#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/velmo_render_args.h"
#include "host/velmo_render_module.h"
#include "host/velmo_render_plan.h"
#include "host/velmo_render_rate_time.h"
#include "tests/common/temp_folder.h"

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

// Before the render, one line where the movie's rate is not the one asked for.
TEST(Close, TheMoviesOwnRateIsSaidWhereItDiffers) {
  for (const char* same : {"25", "30000/1001", "24000/1001", "60000/1001", "0.5", "12.345", "1/8"}) {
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
      {"29.97", "warning: --fps 29.97: the movie's rate is 29.97 fps (30000/1001): the host's code for it is that "
                "of the NTSC rate"},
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
// spelling of 29.97 in millionths fit the host's time record as 30000/1001's do, while a rate near
// the code, kept as written, does not.
TEST(HostTime, TheChecksCountTheTimeOfTheHostsRate) {
  const struct {
    const char* fps;
    bool fits;
  } cases[] = {{"29.970001", true}, {"30000/1001", true}, {"29.97003", false}};
  for (const auto& c : cases) {
    const char* words[] = {"velmo-render", "--fps", c.fps, "--frames", "1000000", "--sound", "mono", "o.mov"};
    RenderArgs args;
    std::string error;
    EXPECT_EQ(parse_render_args(8, words, &args, &error), c.fits) << c.fps << ": " << error;
    if (c.fits) {
      SourcePlan plan;
      testing::internal::CaptureStderr();
      EXPECT_EQ(plan_source(args, &plan), 0) << c.fps;
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.fps;
    } else {
      EXPECT_NE(error.find("--frames: the duration does not fit the host's time record"), std::string::npos)
          << error;
    }
  }
}

// Drives the real host, up to the module's start, against the module over the recording movie
// encoder; whether the start was accepted.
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
  if (plan_source(args, &plan) != 0) {
    ADD_FAILURE() << "no plan";
    return false;
  }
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

}  // namespace
}  // namespace velmo_render
