// Pixel gatherers against a per-pixel model of each source format, over random blocks whose
// 16-bit values cover the whole range (above full scale too) and with negative strides.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dxtenc/gather.h"

namespace {

// Fills random 4x4 source blocks, runs each gatherer on them and compares its output with a slow
// per-pixel model. A Source owns the bytes and hands out plane pointers and strides, which go
// straight to the gatherer, and its pixel() reads the same memory to give the expected 8-bit
// values. The table-driven tests loop over formats and alternate top-down and bottom-up blocks,
// each from its own fixed seed, so a failure repeats. The remaining tests pin down truncation,
// saturation, the smallest range and consecutive-sample input with hand-made bytes.
struct Px {
  int r, g, b, a;
};

// The branch matters from 32768 up: 32767 >> 7 is already 255, but 32768 >> 7 is 256, which no
// longer fits a byte.
int reduce15(int v) { return v >= 32768 ? 255 : v >> 7; }

// A source block of one format with random content; pixel() gives the expected 8-bit values.
struct Source {
  DxtEnc_PixFmt fmt;
  std::vector<uint8_t> data[4];
  // These point into data, so a copied Source would still read the original's buffers. Planes the
  // format lacks stay null with stride 0, and the gatherers receive them that way.
  const uint8_t* planes[4] = {};
  int64_t strides[4] = {};

  Source(DxtEnc_PixFmt f, std::mt19937& rng, bool bottom_up) : fmt(f) {
    int planes_n = (f == DXTENC_PIXFMT_RGB8_P || f == DXTENC_PIXFMT_RGB16_LE_P) ? 3 : 1;
    int bytes = f == DXTENC_PIXFMT_ARGB8 ? 4 : f == DXTENC_PIXFMT_ARGB15_1_LE ? 8
                : f == DXTENC_PIXFMT_RGB8_P ? 1 : 2;
    // Three spare pixels per row make a gatherer that ignores the stride read the wrong bytes; for
    // ARGB8 the stride is 28, not 16.
    int64_t stride = 4 * bytes + 3 * bytes;  // rows wider than the block
    for (int p = 0; p < planes_n; ++p) {
      data[p].resize(4 * stride);
      for (auto& v : data[p]) v = static_cast<uint8_t>(rng());
      // Bottom-up blocks start at the last stored row and step backwards, so y = 3 lands on the
      // start of the buffer and all four rows stay inside it.
      planes[p] = bottom_up ? data[p].data() + 3 * stride : data[p].data();
      strides[p] = bottom_up ? -stride : stride;
    }
  }
  static int u16(const uint8_t* p) { return p[0] | (p[1] << 8); }
  Px pixel(int x, int y) const {
    switch (fmt) {
      case DXTENC_PIXFMT_ARGB8: {
        const uint8_t* p = planes[0] + y * strides[0] + 4 * x;
        return {p[1], p[2], p[3], p[0]};
      }
      case DXTENC_PIXFMT_ARGB15_1_LE: {
        const uint8_t* p = planes[0] + y * strides[0] + 8 * x;
        // Each pixel is four little-endian words with alpha first, so red starts at byte 2.
        return {reduce15(u16(p + 2)), reduce15(u16(p + 4)), reduce15(u16(p + 6)), reduce15(u16(p))};
      }
      case DXTENC_PIXFMT_RGB8_P:
        return {planes[0][y * strides[0] + x], planes[1][y * strides[1] + x],
                planes[2][y * strides[2] + x], 255};
      default:
        // These samples use the full 16-bit range, so the high byte is the result, with no
        // saturation step as in reduce15.
        return {u16(planes[0] + y * strides[0] + 2 * x) >> 8, u16(planes[1] + y * strides[1] + 2 * x) >> 8,
                u16(planes[2] + y * strides[2] + 2 * x) >> 8, 255};
    }
  }
};

void expect_min_max(const uint8_t* v, uint64_t mn, uint64_t mx) {
  EXPECT_EQ(mn, *std::min_element(v, v + 16));
  EXPECT_EQ(mx, *std::max_element(v, v + 16));
}

struct AlphaCase {
  const char* name;
  DxtEncAlphaGatherFn fn;
  DxtEnc_PixFmt fmt;
  // When set, 255 is expected in every pixel. The to_alpha_from_opaque case runs on ARGB8 with
  // random alpha, so reading the source alpha would show.
  bool fixed_opaque;
};

TEST(Gather, AlphaMembers) {
  const AlphaCase cases[] = {
      {"to_alpha_argb8", to_alpha_argb8, DXTENC_PIXFMT_ARGB8, false},
      {"to_alpha_argb15_1_le", to_alpha_argb15_1_le, DXTENC_PIXFMT_ARGB15_1_LE, false},
      {"to_alpha_from_opaque", to_alpha_from_opaque, DXTENC_PIXFMT_ARGB8, true},
      {"to_alpha_rgb8_p", to_alpha_rgb8_p, DXTENC_PIXFMT_RGB8_P, true},
      {"to_alpha_rgb16_le_p", to_alpha_rgb16_le_p, DXTENC_PIXFMT_RGB16_LE_P, true},
  };
  std::mt19937 rng(11);
  for (const AlphaCase& c : cases) {
    for (int trial = 0; trial < 40; ++trial) {
      SCOPED_TRACE(c.name);
      Source s(c.fmt, rng, trial % 2 == 1);
      uint8_t v[16];
      uint64_t mn = 7, mx = 7;
      c.fn(v, s.planes[0], s.planes[3], s.strides[0], s.strides[3], &mn, &mx);
      for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(v[i], c.fixed_opaque ? 255 : s.pixel(i % 4, i / 4).a) << "pixel " << i;
      }
      expect_min_max(v, mn, mx);
    }
  }
}

struct LumaCase {
  const char* name;
  DxtEncLumaGatherFn fn;
  DxtEnc_PixFmt fmt;
};

TEST(Gather, LumaMembers) {
  const LumaCase cases[] = {
      {"to_alpha_argb8_luma", to_alpha_argb8_luma, DXTENC_PIXFMT_ARGB8},
      {"to_alpha_argb15_1_le_luma", to_alpha_argb15_1_le_luma, DXTENC_PIXFMT_ARGB15_1_LE},
      {"to_alpha_rgb8_p_luma", to_alpha_rgb8_p_luma, DXTENC_PIXFMT_RGB8_P},
      {"to_alpha_rgb16_le_p_luma", to_alpha_rgb16_le_p_luma, DXTENC_PIXFMT_RGB16_LE_P},
  };
  std::mt19937 rng(12);
  for (const LumaCase& c : cases) {
    for (int trial = 0; trial < 40; ++trial) {
      SCOPED_TRACE(c.name);
      Source s(c.fmt, rng, trial % 2 == 1);
      uint8_t v[16];
      uint64_t mn, mx;
      c.fn(v, s.planes[0], s.planes[1], s.planes[2], s.strides[0], s.strides[1], s.strides[2], &mn, &mx);
      for (int i = 0; i < 16; ++i) {
        Px p = s.pixel(i % 4, i / 4);
        // The mean is taken after reduction to 8 bits, and the order matters: 16-bit values 255,
        // 255 and 0 reduce to 1, 1 and 0, giving 2 / 3 = 0, whereas averaging first gives 170,
        // which reduces to 1.
        ASSERT_EQ(v[i], (p.r + p.g + p.b) / 3) << "pixel " << i;
      }
      expect_min_max(v, mn, mx);
    }
  }
}

TEST(Gather, LumaTruncates) {
  // The first pixel is A 9, R 255, G 255, B 254. Its colour sum 764 / 3 is 254.67, so rounding to
  // nearest would give 255 instead of 254.
  const uint8_t px[64] = {9, 255, 255, 254};
  uint8_t v[16];
  uint64_t mn, mx;
  to_alpha_argb8_luma(v, px, px, px, 0, 0, 0, &mn, &mx);
  EXPECT_EQ(v[0], 254);
}

struct RgbaCase {
  const char* name;
  DxtEncRgbaGatherFn fn;
  DxtEnc_PixFmt fmt;
  bool opaque;
};

TEST(Gather, RgbaMembers) {
  const RgbaCase cases[] = {
      {"to_rgba_argb8", to_rgba_argb8, DXTENC_PIXFMT_ARGB8, false},
      {"to_rgba_argb8_opaque", to_rgba_argb8_opaque, DXTENC_PIXFMT_ARGB8, true},
      {"to_rgba_argb15_1_le", to_rgba_argb15_1_le, DXTENC_PIXFMT_ARGB15_1_LE, false},
      {"to_rgba_argb15_1_le_opaque", to_rgba_argb15_1_le_opaque, DXTENC_PIXFMT_ARGB15_1_LE, true},
      {"to_rgba_rgb8_p", to_rgba_rgb8_p, DXTENC_PIXFMT_RGB8_P, false},
      {"to_rgba_rgb8_p_opaque", to_rgba_rgb8_p_opaque, DXTENC_PIXFMT_RGB8_P, true},
      {"to_rgba_rgb16_le_p", to_rgba_rgb16_le_p, DXTENC_PIXFMT_RGB16_LE_P, false},
      {"to_rgba_rgb16_le_p_opaque", to_rgba_rgb16_le_p_opaque, DXTENC_PIXFMT_RGB16_LE_P, true},
  };
  std::mt19937 rng(13);
  for (const RgbaCase& c : cases) {
    for (int trial = 0; trial < 40; ++trial) {
      SCOPED_TRACE(c.name);
      Source s(c.fmt, rng, trial % 2 == 1);
      uint8_t out[64];
      c.fn(out, s.planes[0], s.planes[1], s.planes[2], s.planes[3], s.strides[0], s.strides[1],
           s.strides[2], s.strides[3]);
      for (int i = 0; i < 16; ++i) {
        Px p = s.pixel(i % 4, i / 4);
        ASSERT_EQ(out[4 * i + 0], p.r);
        ASSERT_EQ(out[4 * i + 1], p.g);
        ASSERT_EQ(out[4 * i + 2], p.b);
        // The planar formats carry no alpha, so pixel() reports 255 and their plain and opaque
        // members must agree.
        ASSERT_EQ(out[4 * i + 3], c.opaque ? 255 : p.a);
      }
    }
  }
}

struct PlanarCase {
  const char* name;
  DxtEncPlanarRgbGatherFn fn;
  DxtEnc_PixFmt fmt;
  // Selects the meaning of the summary: the largest single-channel range when true, a 0 or 1
  // solid-colour flag when false.
  bool range;
};

TEST(Gather, PlanarRgbMembers) {
  const PlanarCase cases[] = {
      {"to_p_rgb_argb8", to_p_rgb_argb8, DXTENC_PIXFMT_ARGB8, false},
      {"to_p_rgb_argb15_1_le", to_p_rgb_argb15_1_le, DXTENC_PIXFMT_ARGB15_1_LE, false},
      {"to_p_rgb_2_argb8", to_p_rgb_2_argb8, DXTENC_PIXFMT_ARGB8, true},
      {"to_p_rgb_2_argb15_1_le", to_p_rgb_2_argb15_1_le, DXTENC_PIXFMT_ARGB15_1_LE, true},
  };
  std::mt19937 rng(14);
  for (const PlanarCase& c : cases) {
    for (int trial = 0; trial < 60; ++trial) {
      SCOPED_TRACE(c.name);
      Source s(c.fmt, rng, trial % 2 == 1);
      // Every third block is made solid in R, G, B but keeps random alpha and low bits.
      if (trial % 3 == 0) {
        int bpp = c.fmt == DXTENC_PIXFMT_ARGB8 ? 4 : 8;
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x)
            for (int k = bpp / 4; k < bpp; ++k) {
              uint8_t* dst = const_cast<uint8_t*>(s.planes[0]) + y * s.strides[0] + x * bpp + k;
              // 16-bit low bytes keep their bits below bit 7, which the reduction drops.
              bool low_byte_of_16 = bpp == 8 && k % 2 == 0;
              // Bit 7 of a low byte survives the reduction, so it comes from pixel 0. With 0xB4
              // there and 0x2D here, the result is 0x2D | 0x80 = 0xAD.
              uint8_t keep = low_byte_of_16 ? 0x7F : 0x00;
              *dst = static_cast<uint8_t>((*dst & keep) | (s.planes[0][k] & ~keep));
            }
      }
      PlanarRgbBlock block;
      // Neither a flag nor a range can be -1, so a summary left unwritten fails.
      int64_t summary = -1;
      // Only block.r is passed, so the gatherer reaches g and b through that pointer and depends
      // on how PlanarRgbBlock lays them out.
      c.fn(block.r, s.planes[0], s.planes[1], s.planes[2], s.strides[0], s.strides[1], s.strides[2], &summary);
      int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
      bool solid = true;
      Px p0 = s.pixel(0, 0);
      for (int i = 0; i < 16; ++i) {
        Px p = s.pixel(i % 4, i / 4);
        ASSERT_EQ(block.r[i], p.r);
        ASSERT_EQ(block.g[i], p.g);
        ASSERT_EQ(block.b[i], p.b);
        int ch[3] = {p.r, p.g, p.b};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], ch[k]), hi[k] = std::max(hi[k], ch[k]);
        // Compares reduced colours and ignores alpha, so differences in dropped low bits still
        // count as solid.
        solid = solid && p.r == p0.r && p.g == p0.g && p.b == p0.b;
      }
      if (c.range) {
        EXPECT_EQ(summary, std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}));
      } else {
        EXPECT_EQ(summary, solid ? 1 : 0);
        if (trial % 3 == 0) {
          // Checks the fill above as well: if it stopped producing solid blocks, the model and the
          // gatherer could agree on 0 and the solid case would go untested.
          EXPECT_EQ(summary, 1);
        }
      }
    }
  }
}

TEST(Gather, RangeOfOneStep) {
  uint8_t px[64] = {};
  // Red of pixel 5, at x = 1, y = 1; everything else is zero, so a range of 1 must not be lost.
  px[4 * 5 + 1] = 1;  // one red value of 1
  PlanarRgbBlock block;
  int64_t range = -1;
  to_p_rgb_2_argb8(block.r, px, nullptr, nullptr, 16, 0, 0, &range);
  EXPECT_EQ(range, 1);
}

// Full scale 32768 reduces to 255 and so does everything above it; below, value >> 7.
TEST(Gather, SixteenBitValuesSaturateAboveFullScale) {
  const struct {
    uint16_t in;
    uint8_t out;
  } table[] = {{32768, 255}, {32767, 255}, {128, 1}, {127, 0}, {0, 0},
               {32769, 255}, {40000, 255}, {49152, 255}, {65535, 255}};
  for (const auto& t : table) {
    EXPECT_EQ(reduce_15_1(t.in), t.out) << t.in;
    uint8_t px[128];
    // All 64 words hold the same value, so any output position must equal t.out, and the checks
    // below can sample different pixels and channels.
    for (int i = 0; i < 64; ++i) {
      px[2 * i] = static_cast<uint8_t>(t.in);
      px[2 * i + 1] = static_cast<uint8_t>(t.in >> 8);
    }
    uint8_t v[16];
    uint64_t mn, mx;
    to_alpha_argb15_1_le(v, px, nullptr, 32, 0, &mn, &mx);
    EXPECT_EQ(v[0], t.out);
    to_alpha_argb15_1_le_luma(v, px, nullptr, nullptr, 32, 0, 0, &mn, &mx);
    EXPECT_EQ(v[15], t.out);
    to_alpha_from_block_argb15_1_le(v, px, nullptr, 0, 0, &mn, &mx);
    EXPECT_EQ(v[7], t.out);
    uint8_t rgba[64];
    to_rgba_argb15_1_le(rgba, px, nullptr, nullptr, nullptr, 32, 0, 0, 0);
    EXPECT_EQ(rgba[63], t.out);
    PlanarRgbBlock block;
    int64_t summary;
    to_p_rgb_argb15_1_le(block.r, px, nullptr, nullptr, 32, 0, 0, &summary);
    EXPECT_EQ(block.b[15], t.out);
    to_p_rgb_2_argb15_1_le(block.r, px, nullptr, nullptr, 32, 0, 0, &summary);
    EXPECT_EQ(block.g[3], t.out);
  }
}

TEST(Gather, FromBlockMembersTake16ConsecutiveSamples) {
  uint8_t samples[32];
  // The values run from 3 to 220 without wrapping, so all are distinct and a misplaced sample
  // shows.
  for (int i = 0; i < 32; ++i) samples[i] = static_cast<uint8_t>(7 * i + 3);
  uint8_t v[16];
  uint64_t mn, mx;
  // The stride of 999 would lead far outside the 32-byte buffer, so these members must ignore it.
  to_alpha_from_block_argb8(v, samples, nullptr, 999, 999, &mn, &mx);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v[i], samples[i]);
  expect_min_max(v, mn, mx);
  to_alpha_from_block_rgb8_p(v, samples + 16, nullptr, 999, 999, &mn, &mx);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v[i], samples[16 + i]);
  to_alpha_from_block_argb15_1_le(v, samples, nullptr, 999, 999, &mn, &mx);
  // Sample 0 is 0x0A03 = 2563, which gives 20; from sample 9 on the high byte is at least 136, so
  // the rest saturate to 255.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v[i], reduce15(samples[2 * i] | (samples[2 * i + 1] << 8)));
  to_alpha_from_block_rgb16_le_p(v, samples, nullptr, 999, 999, &mn, &mx);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v[i], samples[2 * i + 1]) << "high byte of sample " << i;
  expect_min_max(v, mn, mx);
}

}  // namespace
