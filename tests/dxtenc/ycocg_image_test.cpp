// Whole pictures through the scaled YCoCg-DXT5 encoders (Hap Q and Hap Q Alpha) at every level:
// sliced output equals one slice, exact 16-bit twins give the same bytes, every block keeps the
// format's invariants, decoded quality per level, the alpha plane of codec 5, and pinned bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <vector>

#include "dxtenc/dxtenc.h"
#include "utils/HAP/dxt_decoders.h"

namespace {

struct Picture {
  int w, h;
  int64_t stride;
  std::vector<uint8_t> px;  // ARGB8
};

uint8_t clamp8(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

// Rendered-looking content: soft gradients, discs with hard and soft edges, a fine checker,
// thin stripes, noise, and alpha that varies.
Picture make_picture(int w, int h, uint32_t seed, int64_t pad = 0) {
  std::mt19937 rng(seed);
  Picture p{w, h, 4 * w + pad, {}};
  p.px.assign(static_cast<size_t>(p.stride) * h, 0);
  struct Disc {
    double x, y, r, soft;
    double c[3];
  };
  std::vector<Disc> discs;
  for (int i = 0; i < 12; ++i) {
    discs.push_back({double(rng() % w), double(rng() % h), 4.0 + rng() % (w / 3 + 1), (rng() % 2) ? 6.0 : 0.5,
                     {double(rng() % 256), double(rng() % 256), double(rng() % 256)}});
  }
  std::uniform_int_distribution<int> noise(-3, 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double r = 128 + 90 * std::sin(x * 0.03 + seed) * std::cos(y * 0.05);
      double g = 200.0 * y / h + 30 * std::sin(std::hypot(x - w / 2.0, y - h / 2.0) * 0.2);
      double b = 100 + 80 * std::cos((x + y) * 0.04);
      if (x > w * 3 / 4 && ((x / 2 + y / 2) % 2 == 0)) r = g = b = 220;
      if (y > h * 3 / 4 && x % 5 < 2) b = 15;
      for (const Disc& d : discs) {
        const double dist = std::hypot(x - d.x, y - d.y);
        const double k = std::clamp((d.r - dist) / d.soft, 0.0, 1.0) * 0.85;
        r = d.c[0] * k + r * (1 - k);
        g = d.c[1] * k + g * (1 - k);
        b = d.c[2] * k + b * (1 - k);
      }
      uint8_t* q = p.px.data() + y * p.stride + 4 * x;
      q[0] = clamp8(255 - std::abs(std::sin(x * 0.05) * 200));
      q[1] = clamp8(r + noise(rng));
      q[2] = clamp8(g + noise(rng));
      q[3] = clamp8(b + noise(rng));
    }
  }
  return p;
}

// The 16-bit twin with values v << 7 (low bits repeated), 255 as full scale.
std::vector<uint8_t> to_argb15(const Picture& p, int64_t stride16, bool exact_only) {
  std::vector<uint8_t> out(static_cast<size_t>(stride16) * p.h, 0);
  for (int y = 0; y < p.h; ++y) {
    for (int i = 0; i < 4 * p.w; ++i) {
      const uint8_t v = p.px[y * p.stride + i];
      const uint16_t wv = v == 255 ? 32768 : (exact_only ? uint16_t(v * 128) : uint16_t((v << 7) | (v & 0x7F)));
      out[y * stride16 + 2 * i] = uint8_t(wv);
      out[y * stride16 + 2 * i + 1] = uint8_t(wv >> 8);
    }
  }
  return out;
}

struct Encoding {
  int32_t init_result;
  std::vector<uint8_t> bytes;
};

Encoding encode(const uint8_t* image, int64_t stride, int w, int h, uint32_t codec, uint8_t quality,
                uint32_t pix_fmt = 0, uint32_t padding = 0, uint32_t threads = 1, uint8_t opaque = 0,
                size_t guard = 0) {
  DxtEncodeurContext ctx{};
  ctx.opaque_source = opaque;
  const int32_t r = dxtenc_init_context(&ctx, uint16_t(w), uint16_t(h), DxtEncCodec(codec), quality, 0,
                                        DxtEnc_PixFmt(pix_fmt), DxtEncPaddingMode(padding), threads, 0xF8);
  std::vector<uint8_t> out(get_dxt_buffer_size(w, h, ctx.codec, ctx.padding) + guard, 0xA5);
  const uint8_t* planes[4] = {image, nullptr, nullptr, nullptr};
  const int64_t strides[4] = {stride, 0, 0, 0};
  if (r == 0) dxtenc_compress(&ctx, out.data(), planes, strides);
  return {r, out};
}
Encoding encode(const Picture& p, uint32_t codec, uint8_t quality, uint32_t threads = 1) {
  return encode(p.px.data(), p.stride, p.w, p.h, codec, quality, 0, 0, threads);
}

// Every padding of every size, codec and level in the plain native build; under the sanitizers
// one padding for each, in turn, so that each still meets every size and level (the emulator
// leaves slicing, the driver's portable doing, to those).
TEST(YcocgImage, SlicesGiveTheBytesOfOneOverSizesAndPaddings) {
  const int sizes[][2] = {{1, 1}, {5, 5}, {7, 33}, {13, 70}, {37, 101}};
  const size_t guard = 48;
  for (uint32_t size_index = 0; size_index < std::size(sizes); ++size_index) {
    const int(&wh)[2] = sizes[size_index];
    const Picture p = make_picture(wh[0], wh[1], uint32_t(wh[0] * 7 + wh[1]), 12);
    for (uint32_t codec : {4u, 5u}) {
      for (uint8_t q = 1; q <= 3; ++q) {
        for (uint32_t padding : {0u, 1u, 2u, 3u, 4u}) {
          if (!VELMO_WHOLE_SWEEPS && padding != (size_index + codec + q) % 5) continue;
          SCOPED_TRACE(testing::Message() << p.w << "x" << p.h << " codec " << codec << " quality " << int(q)
                                          << " padding " << padding);
          const Encoding one = encode(p.px.data(), p.stride, p.w, p.h, codec, q, 0, padding, 1, 0, guard);
          ASSERT_EQ(one.init_result, 0);
          for (size_t i = one.bytes.size() - guard; i < one.bytes.size(); ++i) ASSERT_EQ(one.bytes[i], 0xA5);
          for (uint32_t threads : {3u, 0u}) {
            EXPECT_EQ(encode(p.px.data(), p.stride, p.w, p.h, codec, q, 0, padding, threads, 0, guard).bytes,
                      one.bytes)
                << threads << " threads";
          }
        }
      }
    }
  }
}

// 16-bit input gives the 8-bit bytes where the values map exactly: 0 and full scale.
TEST(YcocgImage, ExactSixteenBitTwinsGiveTheSameBytes) {
  Picture p = make_picture(45, 27, 9);
  for (size_t i = 0; i < p.px.size(); ++i) p.px[i] = (i % 4 == 0) ? p.px[i] : (p.px[i] >= 128 ? 255 : 0);
  const int64_t stride16 = 8 * p.w + 16;  // whole pixels: the padding kernel steps by them
  const std::vector<uint8_t> wide = to_argb15(p, stride16, true);
  for (uint32_t codec : {4u, 5u}) {
    for (uint8_t q = 1; q <= 3; ++q) {
      const Encoding a = encode(p, codec, q, 4);
      const Encoding b = encode(wide.data(), stride16, p.w, p.h, codec, q, 5, 0, 4);
      ASSERT_EQ(b.init_result, 0);
      const size_t at = std::mismatch(a.bytes.begin(), a.bytes.end(), b.bytes.begin()).first - a.bytes.begin();
      EXPECT_EQ(at, a.bytes.size()) << "codec " << codec << " quality " << int(q) << " first difference at byte " << at;
    }
  }
}

struct BlockStats {
  int blocks = 0, single_y = 0, uniform_chroma = 0;
};

// Checks every colour block: the Y half reads as eight levels (alpha0 above alpha1) or is one
// value with a zero tail; both colours carry the same scale bits, 0, 1 or 3; a block of constant
// Co and Cg in the source has one code.
BlockStats check_invariants(const uint8_t* blocks, const Picture& p) {
  BlockStats st;
  const int cols = (p.w + 3) / 4, rows = (p.h + 3) / 4;
  for (int by = 0; by < rows; ++by) {
    for (int bx = 0; bx < cols; ++bx) {
      const uint8_t* b = blocks + (size_t(by) * cols + bx) * 16;
      ++st.blocks;
      const bool zero_tail = std::all_of(b + 1, b + 8, [](uint8_t v) { return v == 0; });
      EXPECT_TRUE(b[0] > b[1] || zero_tail) << "block " << bx << "," << by;
      st.single_y += zero_tail ? 1 : 0;
      const int c0 = b[8] | b[9] << 8, c1 = b[10] | b[11] << 8;
      EXPECT_EQ(c0 & 31, c1 & 31);
      EXPECT_TRUE((c0 & 31) == 0 || (c0 & 31) == 1 || (c0 & 31) == 3) << (c0 & 31);
      bool constant = true;
      const uint8_t* first = p.px.data() + size_t(by * 4) * p.stride + bx * 16;
      for (int i = 0; i < 16; ++i) {
        const int x = std::min(bx * 4 + i % 4, p.w - 1), y = std::min(by * 4 + i / 4, p.h - 1);
        const uint8_t* q = p.px.data() + size_t(y) * p.stride + 4 * x;
        constant = constant && q[1] - q[3] == first[1] - first[3] && 2 * q[2] - q[1] - q[3] == 2 * first[2] - first[1] - first[3];
      }
      if (constant) {
        const uint32_t word = uint32_t(b[12]) | uint32_t(b[13]) << 8 | uint32_t(b[14]) << 16 | uint32_t(b[15]) << 24;
        EXPECT_EQ(word, (word & 3) * 0x55555555u);
        ++st.uniform_chroma;
      }
    }
  }
  return st;
}

TEST(YcocgImage, EveryBlockKeepsTheInvariants) {
  Picture p = make_picture(160, 96, 3);
  // A flat band and a grey band: single Y values and constant chroma occur too.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < p.w; ++x) {
      uint8_t* q = p.px.data() + y * p.stride + 4 * x;
      q[1] = q[2] = q[3] = uint8_t(y < 8 ? 90 : x);
    }
  for (uint8_t q = 1; q <= 3; ++q) {
    SCOPED_TRACE(int(q));
    const Encoding e = encode(p, 4, q, 4);
    const BlockStats st = check_invariants(e.bytes.data(), p);
    EXPECT_GT(st.single_y, 40);
    EXPECT_GT(st.uniform_chroma, 60);
    // The same on the 16-bit twin, whose values do not map exactly.
    const std::vector<uint8_t> wide = to_argb15(p, 8 * p.w, false);
    const Encoding w = encode(wide.data(), 8 * p.w, p.w, p.h, 4, q, 5, 0, 4);
    check_invariants(w.bytes.data(), p);
  }
}

double decoded_psnr(const uint8_t* blocks, const Picture& p) {
  const int cols = (p.w + 3) / 4;
  double sq = 0;
  for (int by = 0; by < (p.h + 3) / 4; ++by) {
    for (int bx = 0; bx < cols; ++bx) {
      uint8_t rgb[48];
      decode_dxt5_ycocg_scaled_block(blocks + (size_t(by) * cols + bx) * 16, rgb);
      for (int i = 0; i < 16; ++i) {
        const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
        if (x >= p.w || y >= p.h) continue;
        const uint8_t* q = p.px.data() + size_t(y) * p.stride + 4 * x;
        for (int c = 0; c < 3; ++c) sq += std::pow(double(rgb[3 * i + c]) - q[1 + c], 2);
      }
    }
  }
  return 10 * std::log10(255.0 * 255.0 * 3.0 * p.w * p.h / sq);
}

// Normal and Slow are never worse than Fast beyond a small margin, and over all pictures Normal
// is better than Fast and Slow at least as good as Normal.
TEST(YcocgImage, DecodedQualityPerLevel) {
  double total[4] = {0, 0, 0, 0};
  for (uint32_t seed : {1u, 2u, 5u, 8u}) {
    const Picture p = make_picture(192, 128, seed);
    double psnr[4] = {};
    for (uint8_t q = 1; q <= 3; ++q) {
      psnr[q] = decoded_psnr(encode(p, 4, q, 0).bytes.data(), p);
      total[q] += psnr[q];
    }
    SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << psnr[1] << " " << psnr[2] << " " << psnr[3]);
    EXPECT_GT(psnr[1], 30.0);
    // The search scores candidates by fourth powers of chroma distance in its own decoding
    // model, not by the decoder's squared error: on a picture it can lose a little to Fast.
    EXPECT_GT(psnr[2], psnr[1] - 0.2);
    EXPECT_GT(psnr[3], psnr[1] - 0.05);
  }
  EXPECT_GE(total[3], total[2]);
  EXPECT_GT(total[2], total[1]);
}

// Codec 5 writes the colour blocks of codec 4, then the RGTC1 blocks of the alpha that codec 3
// writes; an opaque source gives an opaque plane.
TEST(YcocgImage, AlphaPlaneAfterTheColourBlocks) {
  const Picture p = make_picture(50, 22, 6);
  for (uint8_t q = 1; q <= 3; ++q) {
    const Encoding colour = encode(p, 4, q, 3), alpha = encode(p, 3, q, 3), both = encode(p, 5, q, 3);
    ASSERT_EQ(both.bytes.size(), colour.bytes.size() + alpha.bytes.size());
    EXPECT_TRUE(std::equal(colour.bytes.begin(), colour.bytes.end(), both.bytes.begin()));
    EXPECT_TRUE(std::equal(alpha.bytes.begin(), alpha.bytes.end(), both.bytes.begin() + colour.bytes.size()));
    const Encoding opaque = encode(p.px.data(), p.stride, p.w, p.h, 5, q, 0, 0, 3, 1);
    for (size_t b = colour.bytes.size(); b < opaque.bytes.size(); b += 8) {
      uint8_t v[16];
      uncompress_dxt5_alpha_bloc(opaque.bytes.data() + b, v);
      for (uint8_t a : v) ASSERT_EQ(a, 255);
    }
  }
}

std::vector<uint8_t> integer_picture(int w, int h) {
  std::vector<uint8_t> im(size_t{4} * w * h);
  uint32_t s = 2463534242u;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      uint8_t* p = im.data() + (size_t(y) * w + x) * 4;
      const int ring = ((x - 30) * (x - 30) + (y - 20) * (y - 20)) / 16;
      p[0] = uint8_t(y * 5 + (s & 7));
      p[1] = uint8_t(x * 4 + (s >> 8 & 15));
      p[2] = uint8_t((ring & 32) ? 200 + (s >> 16 & 31) : 40 + y);
      p[3] = uint8_t((x ^ y) * 3);
    }
  }
  return im;
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// The encoded bytes are pinned by their hash: x86-64 and aarch64 must both give these.
TEST(YcocgImage, SameBytesOnEveryTarget) {
  const int w = 67, h = 45;
  const std::vector<uint8_t> im = integer_picture(w, h);
  const struct {
    uint32_t codec;
    uint8_t quality;
    uint64_t hash;
  } table[] = {
      {4, 1, 0xe288ae3a36ade1fbull}, {4, 2, 0xe89d894eed879a57ull}, {4, 3, 0x715084ccf7ba1421ull},
      {5, 1, 0x5f6205d11884ad95ull}, {5, 2, 0x7f85b476bde2de49ull}, {5, 3, 0x1935fea67c74bbdbull},
  };
  for (const auto& t : table) {
    const Encoding e = encode(im.data(), 4 * w, w, h, t.codec, t.quality, 0, 0, 3);
    ASSERT_EQ(e.init_result, 0);
    EXPECT_EQ(fnv1a(e.bytes), t.hash) << "codec " << t.codec << " quality " << int(t.quality) << std::hex << " 0x"
                                      << fnv1a(e.bytes);
  }
}

}  // namespace
