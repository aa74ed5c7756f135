// Host values turned into the movie encoder's arguments: frame rates, paths and the mappings.
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoVodOdEncoder/VelmoVodOdEncoder_convert.h"

namespace {

// The input is the rate times 65536. Three exact values stand for the 1001-based rates, and whole
// rates get denominator 1. Other values are rounded to thousandths and not reduced: 12.5 gives
// 12500/1000. One below 0x17F9DB is about 23975.98 thousandths, which gives 23976 only because it
// is rounded, not cut. 33 is about 0.504 thousandths and becomes 1.
TEST(FrameRateTest, FixedPointRatesBecomeRationals) {
  const struct { int fixed; uint32_t num, den; } cases[] = {
      {25 * 65536, 25, 1},
      {1 * 65536, 1, 1},
      {60 * 65536, 60, 1},
      {0x17F9DB, 24000, 1001},
      {0x1DF852, 30000, 1001},
      {0x3BF0A4, 60000, 1001},
      {0x17F9DB + 1, 23976, 1000},  // neighbours go through thousandths
      {0x17F9DB - 1, 23976, 1000},
      {0x1DF852 + 1, 29970, 1000},
      {0x1DF852 - 1, 29970, 1000},
      {0x3BF0A4 + 1, 59940, 1000},
      {0x3BF0A4 - 1, 59940, 1000},
      {12 * 65536 + 32768, 12500, 1000},
      {33, 1, 1000},  // the smallest rate that keeps a thousandth
  };
  for (const auto& c : cases) {
    VRational r{25, 1};
    fix_ae_to_v_rational(&r, c.fixed);
    EXPECT_EQ(r.num, c.num) << c.fixed;
    EXPECT_EQ(r.den, c.den) << c.fixed;
  }
}

TEST(FrameRateTest, RatesBelowOneAreRefusedWithTheValue) {
  for (int fixed : {0, -65536, 1, 32}) {  // 1 and 32 would round to 0 thousandths
    // A known start value, so the last check can show that a refused rate leaves the output alone.
    VRational r{25, 1};
    try {
      fix_ae_to_v_rational(&r, fixed);
      FAIL() << fixed;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid fps value : " + std::to_string(fixed));
    }
    EXPECT_EQ(r.num, 25u);
  }
}

std::string path_of(const std::vector<uint16_t>& units, size_t bound) {
  // The caller owns the returned array, and unique_ptr<char[]> frees it with delete[]. The bound
  // counts 16-bit units, not bytes.
  std::unique_ptr<char[]> s(utf16_path_to_c_str(units.data(), bound));
  return s ? std::string(s.get()) : std::string("<null>");
}

TEST(PathTest, Utf16PathsBecomeUtf8WithinTheirBound) {
  const std::vector<uint16_t> ascii = {'/', 'o', 'u', 't', '.', 'm', 'o', 'v', 0};
  EXPECT_EQ(path_of(ascii, ascii.size()), "/out.mov");
  const std::vector<uint16_t> accents = {'/', 0x00E9, 't', 0x00E9, '/', 0x65E5, '.', 'm', 'o', 'v', 0};
  EXPECT_EQ(path_of(accents, accents.size()), "/\xC3\xA9t\xC3\xA9/\xE6\x97\xA5.mov");
  // The two units join into one code point, 0x1F3AC, written as four UTF-8 bytes.
  const std::vector<uint16_t> pair = {'/', 0xD83C, 0xDFAC, 0};
  EXPECT_EQ(path_of(pair, pair.size()), "/\xF0\x9F\x8E\xAC");
  // Halves that are not next to each other become one question mark each, and the x between them
  // is kept.
  const std::vector<uint16_t> lone = {'/', 0xD83C, 'x', 0xDFAC, 0};
  EXPECT_EQ(path_of(lone, lone.size()), "/?x?");
  // No terminating 0 within the bound: the path ends at the bound, nothing past it is read.
  const std::vector<uint16_t> unterminated = {'/', 'a', 'b'};
  EXPECT_EQ(path_of(unterminated, unterminated.size()), "/ab");
  EXPECT_EQ(path_of(ascii, 3), "/ou");
  // A pair cut by the bound leaves a lone high surrogate.
  EXPECT_EQ(path_of(pair, 2), "/?");
  // An empty path is an empty string, whereas a null pointer gives null.
  EXPECT_EQ(path_of({0}, 1), "");
  EXPECT_EQ(utf16_path_to_c_str(nullptr, 10), nullptr);
}

TEST(MappingTest, CodecDepthChunksThreadingQuality) {
  // Codecs 0 to 3 move up by one, 4 becomes 0, 5 stays, and unknown numbers get the selector of
  // codec 0.
  const struct { int32_t codec; uint8_t selector; } codecs[] = {
      {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {5, 5}, {6, 1}, {-1, 1}, {1000, 1}};
  for (const auto& c : codecs) EXPECT_EQ(codec_selector_from_dialog_codec(c.codec), c.selector) << c.codec;

  // Only 24 and 48 give 24; other depths, even 0, give 32.
  const struct { int depth; uint8_t movie; } depths[] = {{24, 24}, {48, 24}, {32, 32}, {64, 32}, {16, 32}, {0, 32}};
  for (const auto& c : depths) EXPECT_EQ(movie_depth_from_host_depth(c.depth), c.movie) << c.depth;

  // Without Snappy the count is 0. With it the low 16 bits are kept and a 0 is raised to 1, so
  // 65536 gives 1 and -1 gives 65535.
  const struct { uint8_t snappy; int32_t chunks; uint16_t count; } chunks[] = {
      {0, 8, 0}, {0, 0, 0}, {1, 8, 8}, {1, 0, 1}, {1, 65536, 1}, {1, 65537, 1}, {1, 100, 100}, {1, 64, 64}, {1, -1, 65535}};
  for (const auto& c : chunks) EXPECT_EQ(chunk_count_from_options(c.snappy, c.chunks), c.count) << c.chunks;

  // 1 and 2 change places, and unknown modes are treated as 0.
  const struct { int32_t mode; int method; } threading[] = {{0, 0}, {1, 2}, {2, 1}, {3, 0}, {-1, 0}};
  for (const auto& c : threading) EXPECT_EQ(threading_method_from_options(c.mode), c.method) << c.mode;

  const struct { int32_t q; uint8_t quality; } qualities[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {7, 3}};
  for (const auto& c : qualities) EXPECT_EQ(quality_from_options(c.q), c.quality) << c.q;
}

TEST(MappingTest, PixelFormats) {
  // 9 is no index the function hands out here, so it shows that refused formats do not write to
  // the output.
  uint8_t index = 9;
  EXPECT_TRUE(encoder_index_from_pixel_format(0x62677261, &index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(encoder_index_from_pixel_format(0x36316561, &index));
  EXPECT_EQ(index, 1);
  index = 9;
  EXPECT_FALSE(encoder_index_from_pixel_format(0x32336561, &index));  // 32-bit float ("ae32")
  EXPECT_FALSE(encoder_index_from_pixel_format(0, &index));
  EXPECT_EQ(index, 9);
}

}  // namespace
