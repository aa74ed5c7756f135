// Colour-set builders: first-occurrence points, counts and remap against a plain reference on
// random blocks of few colours, the 16-bit reduction at its edges, strides, and that nothing
// beyond the N points is written.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "dxtenc/colour_set.h"
#include "tests/dxtenc/blocks/block_test_util.h"

namespace {

using blocktest::Argb8Block;
using blocktest::SplitMix64;

// The same 4 x 4 pixels as argb15_1_le with a chosen 16-bit value per channel.
struct Argb15Block {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(128, 0);
  void set(int p, int c, uint16_t v) {  // c = 0 alpha, 1 red, 2 green, 3 blue
    bytes[8 * p + 2 * c] = uint8_t(v);
    bytes[8 * p + 2 * c + 1] = uint8_t(v >> 8);
  }
};

// A set whose every field holds a sentinel, so that unwritten entries show.
ColourSet poisoned_set() {
  ColourSet s;
  std::memset(&s, 0x7B, sizeof s);
  return s;
}

void build8(ColourSet* s, const uint8_t* plane0, int64_t stride) {
  cs_init_argb8(&s->points[0][0], &s->count, s->remap, plane0, nullptr, nullptr, stride, 0, 0);
}
void build15(ColourSet* s, const uint8_t* plane0, int64_t stride) {
  cs_init_argb15_1_le(&s->points[0][0], &s->count, s->remap, plane0, nullptr, nullptr, stride, 0, 0);
}

// Reference: a map from colour to the first pixel that carries it.
void expect_set_of(const ColourSet& s, const int (*rgb)[3]) {
  std::map<std::vector<int>, int> point_of;
  std::vector<std::vector<int>> points;
  std::vector<int> counts, remap(16);
  for (int t = 0; t < 16; ++t) {
    std::vector<int> key(rgb[t], rgb[t] + 3);
    auto it = point_of.find(key);
    if (it == point_of.end()) {
      it = point_of.emplace(key, int(points.size())).first;
      points.push_back(key);
      counts.push_back(0);
    }
    remap[t] = it->second;
    ++counts[it->second];
  }
  ASSERT_EQ(s.count, points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(s.points[i][c], float(points[i][c]) / 255.0f) << i;
    EXPECT_EQ(s.pixel_counts[i], counts[i]);
  }
  for (int t = 0; t < 16; ++t) EXPECT_EQ(s.remap[t], remap[t]) << t;
  // Nothing else is written: the fourth lanes, the points and counts beyond N, the weights.
  uint32_t sentinel;
  std::memset(&sentinel, 0x7B, 4);
  auto bits = [](float f) { uint32_t u; std::memcpy(&u, &f, 4); return u; };
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(bits(s.points[i][3]), sentinel);
    EXPECT_EQ(bits(s.weights[i]), sentinel);
    if (i >= points.size()) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(bits(s.points[i][c]), sentinel);
      EXPECT_EQ(uint32_t(s.pixel_counts[i]), sentinel);
    }
  }
}

TEST(ColourSet, RandomBlocksOfFewColoursMatchTheReference) {
  SplitMix64 rng{15};
  for (int n = 0; n < 3000; ++n) {
    const int palette_size = 1 + int(rng.below(16));
    int palette[16][3];
    for (auto& c : palette)
      for (int& v : c) v = rng.byte();
    // Some palette colours differ in one channel by one step only.
    if (palette_size > 1) palette[1][0] = palette[0][0] ^ 1, palette[1][1] = palette[0][1], palette[1][2] = palette[0][2];
    int rgb[16][3];
    Argb8Block b8;
    Argb15Block b15;
    for (int t = 0; t < 16; ++t) {
      const int* c = palette[rng.below(uint32_t(palette_size))];
      const uint8_t alpha = rng.byte();  // alpha plays no part
      b8.set(t, alpha, uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]));
      b15.set(t, 0, uint16_t(rng.below(32769)));
      for (int ch = 0; ch < 3; ++ch) {
        rgb[t][ch] = c[ch];
        // any 16-bit value that reduces to the byte: 255 covers 32640 to 32768
        const uint32_t span = c[ch] == 255 ? 129 : 128;
        b15.set(t, 1 + ch, uint16_t(c[ch] * 128 + rng.below(span)));
      }
    }
    ColourSet s8 = poisoned_set(), s15 = poisoned_set();
    build8(&s8, b8.px.data(), 16);
    build15(&s15, b15.bytes.data(), 32);
    expect_set_of(s8, rgb);
    expect_set_of(s15, rgb);
    if (HasFailure()) return;
  }
}

TEST(ColourSet, EdgeBlocks) {
  {  // one colour at varying alpha
    Argb8Block b;
    for (int t = 0; t < 16; ++t) b.set(t, uint8_t(t * 16), 10, 20, 30);
    ColourSet s = poisoned_set();
    build8(&s, b.px.data(), 16);
    EXPECT_EQ(s.count, 1u);
    EXPECT_EQ(s.pixel_counts[0], 16);
    for (int t = 0; t < 16; ++t) EXPECT_EQ(s.remap[t], 0);
  }
  {  // sixteen colours: remap is the identity
    Argb8Block b;
    for (int t = 0; t < 16; ++t) b.set_rgb(t, t, 0, 255 - t);
    ColourSet s = poisoned_set();
    build8(&s, b.px.data(), 16);
    EXPECT_EQ(s.count, 16u);
    for (int t = 0; t < 16; ++t) {
      EXPECT_EQ(s.remap[t], t);
      EXPECT_EQ(s.pixel_counts[t], 1);
    }
  }
  {  // first occurrence: a blue pixel 0 among red ones is point 0
    Argb8Block b;
    for (int t = 0; t < 16; ++t) b.set_rgb(t, 255, 0, 0);
    b.set_rgb(0, 0, 0, 255);
    ColourSet s = poisoned_set();
    build8(&s, b.px.data(), 16);
    ASSERT_EQ(s.count, 2u);
    EXPECT_EQ(s.points[0][2], 1.0f);
    EXPECT_EQ(s.points[1][0], 1.0f);
    EXPECT_EQ(s.pixel_counts[0], 1);
    EXPECT_EQ(s.pixel_counts[1], 15);
    EXPECT_EQ(s.points[0][0], 0.0f);
  }
  {  // 128 / 255 in single precision
    Argb8Block b;
    for (int t = 0; t < 16; ++t) b.set_rgb(t, 128, 0, 0);
    ColourSet s = poisoned_set();
    build8(&s, b.px.data(), 16);
    EXPECT_EQ(s.points[0][0], 0.5019608f);
  }
}

// 32768 and 32640 both give 255; 32639 gives 254; a value above full scale gives 255 and does
// not wrap (32896 >> 7 would be 257, whose low byte is 1).
TEST(ColourSet, SixteenBitReduction) {
  const struct {
    uint16_t a, b;
    uint64_t count;
    float red_a, red_b;
  } cases[] = {
      {32640, 32768, 1, 1.0f, 1.0f},
      {32639, 32640, 2, 254 / 255.0f, 1.0f},
      {127, 0, 1, 0.0f, 0.0f},
      {128, 0, 2, 1 / 255.0f, 0.0f},
      {32896, 32768, 1, 1.0f, 1.0f},
      {65535, 32768, 1, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    Argb15Block b;
    for (int t = 0; t < 16; ++t) b.set(t, 1, c.b);
    b.set(5, 1, c.a);
    ColourSet s = poisoned_set();
    build15(&s, b.bytes.data(), 32);
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    ASSERT_EQ(s.count, c.count);
    EXPECT_EQ(s.points[0][0], c.red_b);
    EXPECT_EQ(s.points[s.remap[5]][0], c.red_a);
  }
}

// Rows are reached through the stride, negative ones included; a 16-bit stride counts whole
// channels (the byte stride halved toward zero).
TEST(ColourSet, StridesAndNegativeRows) {
  SplitMix64 rng{3};
  int rgb[16][3];
  for (auto& p : rgb)
    for (int& v : p) v = int(rng.below(3)) * 100;
  for (int64_t stride : {16, 40, -40}) {
    std::vector<uint8_t> image(4 * 40 + 16, 0xEE);
    uint8_t* top = stride > 0 ? image.data() : image.data() + 3 * 40;
    for (int t = 0; t < 16; ++t) {
      uint8_t* px = top + (t / 4) * stride + 4 * (t % 4);
      px[0] = 0;
      for (int c = 0; c < 3; ++c) px[1 + c] = uint8_t(rgb[t][c]);
    }
    ColourSet s = poisoned_set();
    build8(&s, top, stride);
    SCOPED_TRACE(stride);
    expect_set_of(s, rgb);
  }
  for (int64_t stride : {64, 81, -81}) {  // 81 and -81 step 80 and -80 bytes
    const int64_t step = (stride / 2) * 2;
    std::vector<uint8_t> image(4 * 80 + 32, 0xEE);
    uint8_t* top = step > 0 ? image.data() : image.data() + 3 * 80;
    for (int t = 0; t < 16; ++t) {
      uint8_t* px = top + (t / 4) * step + 8 * (t % 4);
      for (int c = 0; c < 3; ++c) {
        px[2 + 2 * c] = uint8_t(rgb[t][c] << 7);
        px[3 + 2 * c] = uint8_t(rgb[t][c] >> 1);
      }
    }
    ColourSet s = poisoned_set();
    build15(&s, top, stride);
    SCOPED_TRACE(stride);
    expect_set_of(s, rgb);
  }
}

}  // namespace
