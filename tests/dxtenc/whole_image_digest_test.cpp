// Digests of whole pictures through dxtenc_compress (slice loop, padding, gatherers and block
// encoders together) over a photo-like 1080p frame and an odd-sized test card, in both pixel
// formats and every built Fast codec, over smaller pictures at Normal and Slow (the colour set
// and the cluster fit), and Hap Q and Hap Q Alpha: the bytes of a faster build must not move.
#include <gtest/gtest.h>

#include <vector>

#include "dxtenc/dxtenc.h"
#include "varied_images.h"

namespace {

struct Picture {
  const char* name;
  int w, h;
  int64_t stride8;
  std::vector<uint8_t> argb8;
};

const std::vector<Picture>& pictures() {
  static const std::vector<Picture> p = [] {
    std::vector<Picture> v;
    v.push_back({"photo 1920x1080", 1920, 1080, 4 * 1920, varied::photo(1920, 1080, 4 * 1920, 21)});
    v.push_back({"card 517x301", 517, 301, 4 * 517 + 20, varied::card(517, 301, 4 * 517 + 20, 22)});
    v.push_back({"photo 360x202", 360, 202, 4 * 360, varied::photo(360, 202, 4 * 360, 23)});
    v.push_back({"card 131x77", 131, 77, 4 * 131 + 12, varied::card(131, 77, 4 * 131 + 12, 23)});
    return v;
  }();
  return p;
}

uint64_t encode_digest(const Picture& pic, bool wide, DxtEncCodec codec, uint8_t quality, uint8_t opaque,
                       DxtEncPaddingMode padding, uint32_t threads) {
  DxtEncodeurContext ctx{};
  ctx.opaque_source = opaque;
  if (dxtenc_init_context(&ctx, uint16_t(pic.w), uint16_t(pic.h), codec, quality, 0,
                          wide ? DXTENC_PIXFMT_ARGB15_1_LE : DXTENC_PIXFMT_ARGB8, padding, threads, 0xF8) != 0) {
    ADD_FAILURE() << "set-up refused";
    return 0;
  }
  const int64_t stride16 = 2 * pic.stride8 + 8;
  const std::vector<uint8_t> wide_src = wide ? varied::to_argb15(pic.argb8, pic.w, pic.h, pic.stride8, stride16)
                                             : std::vector<uint8_t>();
  std::vector<uint8_t> out(get_dxt_buffer_size(pic.w, pic.h, codec, padding));
  const uint8_t* planes[4] = {wide ? wide_src.data() : pic.argb8.data(), nullptr, nullptr, nullptr};
  const int64_t strides[4] = {wide ? stride16 : pic.stride8, 0, 0, 0};
  dxtenc_compress(&ctx, out.data(), planes, strides);
  return varied::fnv1a(0xcbf29ce484222325ull, out.data(), out.size());
}

struct Case {
  int picture;
  bool wide;
  DxtEncCodec codec;
  uint8_t opaque;
  DxtEncPaddingMode padding;
  uint64_t want;
};

TEST(WholeImageDigest, FastCodecsOverVariedPictures) {
  const Case cases[] = {
      {0, false, DXTENC_CODEC_DXT1, 0, DXTENC_PAD_REPEAT, 0x6dac1136892d966aull},
      {0, false, DXTENC_CODEC_DXT5, 0, DXTENC_PAD_REPEAT, 0x5324e2713686596full},
      {0, false, DXTENC_CODEC_DXT5, 1, DXTENC_PAD_REPEAT, 0x192cecfc59b9a04aull},
      {0, false, DXTENC_CODEC_RGTC1_LUMA, 1, DXTENC_PAD_REPEAT, 0xd44a4a7b8f5f2670ull},
      {0, false, DXTENC_CODEC_RGTC1_ALPHA, 0, DXTENC_PAD_REPEAT, 0xb5672a8dd6177abull},
      {0, true, DXTENC_CODEC_DXT1, 0, DXTENC_PAD_REPEAT, 0x6dac1136892d966aull},
      {0, true, DXTENC_CODEC_DXT5, 0, DXTENC_PAD_REPEAT, 0x5324e2713686596full},
      {1, false, DXTENC_CODEC_DXT1, 0, DXTENC_PAD_REPEAT, 0x34fbd1857ff26349ull},
      {1, false, DXTENC_CODEC_DXT1, 0, DXTENC_PAD_BLACK_OPAQUE, 0xffbc75cc6b8a266aull},
      {1, false, DXTENC_CODEC_DXT5, 0, DXTENC_PAD_BLACK_FULL, 0x6cba05f9c29c2973ull},
      {1, false, DXTENC_CODEC_DXT5, 0, DXTENC_PAD_NO_PARTIAL, 0xa4e9a42318fc5b27ull},
      {1, false, DXTENC_CODEC_RGTC1_LUMA, 1, DXTENC_PAD_REPEAT, 0x43b6125c2c72db46ull},
      {1, false, DXTENC_CODEC_RGTC1_ALPHA, 0, DXTENC_PAD_REPEAT, 0xc5cccc37e60fb1f3ull},
      {1, true, DXTENC_CODEC_DXT1, 0, DXTENC_PAD_REPEAT, 0x34fbd1857ff26349ull},
      {1, true, DXTENC_CODEC_DXT5, 0, DXTENC_PAD_BLACK_OPAQUE, 0x53e6fc69429e5a25ull},
  };
  for (const Case& c : cases) {
    const Picture& pic = pictures()[c.picture];
    SCOPED_TRACE(testing::Message() << pic.name << (c.wide ? " argb15_1_le" : " argb8") << " codec " << c.codec
                                    << " opaque " << int(c.opaque) << " padding " << c.padding);
    const uint64_t sliced = encode_digest(pic, c.wide, c.codec, 1, c.opaque, c.padding, 8);
    EXPECT_EQ(sliced, c.want) << std::hex << "0x" << sliced;
    EXPECT_EQ(encode_digest(pic, c.wide, c.codec, 1, c.opaque, c.padding, 1), sliced) << "one slice";
  }
}

// A codec at a level on one picture, and the digest it must give.
struct LevelCase {
  int picture;
  bool wide;
  DxtEncCodec codec;
  uint8_t quality;
  uint8_t opaque;
  DxtEncPaddingMode padding;
  uint64_t want;
};

void expect_level_digests(const std::vector<LevelCase>& cases, uint32_t threads) {
  for (const LevelCase& c : cases) {
    const Picture& pic = pictures()[c.picture];
    SCOPED_TRACE(testing::Message() << pic.name << (c.wide ? " argb15_1_le" : " argb8") << " codec " << c.codec
                                    << " quality " << int(c.quality) << " opaque " << int(c.opaque) << " padding "
                                    << c.padding);
    const uint64_t got = encode_digest(pic, c.wide, c.codec, c.quality, c.opaque, c.padding, threads);
    EXPECT_EQ(got, c.want) << std::hex << "0x" << got;
  }
}

// Hap Q and Hap Q Alpha: Fast on the whole frame, Normal on the test card, Slow on a small card.
// One slice against several is the YCoCg image test's.
TEST(WholeImageDigest, YcocgCodecsOverVariedPictures) {
  expect_level_digests({
      {0, false, DXTENC_CODEC_YCOCG_DXT5, 1, 0, DXTENC_PAD_REPEAT, 0x57d9c204245363a6ull},
      {0, true, DXTENC_CODEC_YCOCG_DXT5, 1, 0, DXTENC_PAD_REPEAT, 0x615996d9820d464full},
      {0, false, DXTENC_CODEC_YCOCG_DXT5_ALPHA, 1, 0, DXTENC_PAD_REPEAT, 0x3242735914be41b0ull},
      {1, false, DXTENC_CODEC_YCOCG_DXT5, 2, 0, DXTENC_PAD_REPEAT, 0x78197b65c73e3107ull},
      {1, true, DXTENC_CODEC_YCOCG_DXT5, 2, 0, DXTENC_PAD_BLACK_OPAQUE, 0xd0a715cafc14e01ull},
      {1, false, DXTENC_CODEC_YCOCG_DXT5_ALPHA, 1, 1, DXTENC_PAD_BLACK_FULL, 0x24ae024cbba7fbc0ull},
      {1, false, DXTENC_CODEC_YCOCG_DXT5_ALPHA, 2, 0, DXTENC_PAD_NO_PARTIAL, 0x1965f68c01f5eec7ull},
      {3, false, DXTENC_CODEC_YCOCG_DXT5, 3, 0, DXTENC_PAD_REPEAT, 0xd5b67ed28376d7b1ull},
      {3, true, DXTENC_CODEC_YCOCG_DXT5_ALPHA, 3, 0, DXTENC_PAD_REPEAT, 0xb25b1c5dc38b15a7ull},
  }, 8);
}

// Normal and Slow send most blocks of these pictures through the colour set and the cluster fit
// (Normal the low-contrast ones through the range fit); three slices, as the 1080p cases show that
// slicing changes nothing.
TEST(WholeImageDigest, NormalAndSlowOverVariedPictures) {
  expect_level_digests({
      {2, false, DXTENC_CODEC_DXT1, 2, 0, DXTENC_PAD_REPEAT, 0xe15c4a512adf9765ull},
      {2, true, DXTENC_CODEC_DXT5, 3, 0, DXTENC_PAD_REPEAT, 0xf6cf6267800c58aaull},
      {2, false, DXTENC_CODEC_DXT5, 2, 1, DXTENC_PAD_REPEAT, 0xdd69911033b52879ull},
      {1, false, DXTENC_CODEC_DXT1, 3, 0, DXTENC_PAD_REPEAT, 0xe1fd3f6c0f6fe79full},
      {1, true, DXTENC_CODEC_DXT5, 2, 0, DXTENC_PAD_BLACK_OPAQUE, 0x190205aaa402f4adull},
  }, 3);
}

}  // namespace
