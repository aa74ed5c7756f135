#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "host/velmo_render_rate_time.h"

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

}  // namespace
}  // namespace velmo_render
