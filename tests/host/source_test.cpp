#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/velmo_render_source.h"

namespace velmo_render {
namespace {

std::string temp_dir() {
  char templ[] = "/tmp/velmo_render_testXXXXXX";
  const char* d = mkdtemp(templ);
  return d ? d : "/tmp";
}

TEST(Composition, MovesAndHoldsASoftMatte) {
  FrameRate rate;  // 30000/1001
  SourceImage a, again, later;
  compose_frame(96, 54, 0, rate, &a);
  compose_frame(96, 54, 0, rate, &again);
  compose_frame(96, 54, 45, rate, &later);
  ASSERT_EQ(a.width, 96u);
  ASSERT_EQ(a.height, 54u);
  ASSERT_EQ(a.rgba.size(), 96u * 54 * 4);
  EXPECT_EQ(a.rgba, again.rgba);
  EXPECT_NE(a.rgba, later.rgba);
  // The matte is opaque inside, a low ramp outside and soft between: many alpha levels.
  std::set<uint16_t> alphas;
  uint16_t lo = 65535, hi = 0;
  for (size_t i = 3; i < a.rgba.size(); i += 4) {
    alphas.insert(a.rgba[i]);
    lo = std::min(lo, a.rgba[i]);
    hi = std::max(hi, a.rgba[i]);
  }
  EXPECT_EQ(hi, 65535);
  EXPECT_LT(lo, 65535 / 8);
  EXPECT_GT(alphas.size(), 40u);
  // Colour has detail: neighbouring pixels differ somewhere by more than a gradient step.
  int sharp = 0;
  for (size_t i = 0; i + 4 < a.rgba.size(); i += 4) {
    if (std::abs(int(a.rgba[i]) - int(a.rgba[i + 4])) > 8000) ++sharp;
  }
  EXPECT_GT(sharp, 20);
}

// An 8-bit RGB file written by libpng's own simple writer, for the reader's expansion rules.
void write_png8_rgb(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint8_t>& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr));
}

TEST(Png, SixteenBitRoundTripAndEightBitExpansion) {
  const std::string dir = temp_dir();
  SourceImage src;
  compose_frame(13, 7, 3, FrameRate{}, &src);
  std::string error;
  ASSERT_TRUE(write_png16(dir + "/a.png", src, &error)) << error;
  SourceImage back;
  ASSERT_TRUE(read_png(dir + "/a.png", &back, &error)) << error;
  EXPECT_EQ(back.width, 13u);
  EXPECT_EQ(back.height, 7u);
  EXPECT_EQ(back.rgba, src.rgba);

  std::vector<uint8_t> rgb = {0, 1, 2, 127, 128, 255, 9, 200, 77, 255, 255, 255};
  write_png8_rgb(dir + "/b.png", 2, 2, rgb);
  ASSERT_TRUE(read_png(dir + "/b.png", &back, &error)) << error;
  ASSERT_EQ(back.rgba.size(), 16u);
  for (int p = 0; p < 4; ++p) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(back.rgba[4 * p + c], rgb[3 * p + c] * 257);
    EXPECT_EQ(back.rgba[4 * p + 3], 65535);  // no alpha in the file: opaque
  }
}

TEST(Png, BrokenFilesAreRefusedWithAReason) {
  const std::string dir = temp_dir();
  SourceImage src;
  compose_frame(40, 30, 0, FrameRate{}, &src);
  std::string error;
  ASSERT_TRUE(write_png16(dir + "/good.png", src, &error));
  std::ifstream in(dir + "/good.png", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(dir + "/cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(dir + "/text.png", std::ios::binary) << "not a png at all";
  std::string flipped = bytes;
  flipped[40] ^= 0x55;  // inside the first data chunk: its checksum no longer matches
  std::ofstream(dir + "/crc.png", std::ios::binary) << flipped;
  for (const char* name : {"/missing.png", "/cut.png", "/text.png", "/crc.png"}) {
    SourceImage out;
    error.clear();
    EXPECT_FALSE(read_png(dir + name, &out, &error)) << name;
    EXPECT_NE(error.find(name + 1), std::string::npos) << error;
  }
}

// A small file whose header claims a huge image is refused from the header, before anything
// of that size is allocated (the limits of the sanitizers' allocator would catch it otherwise);
// a frame of another size than the run's is refused the same way.
TEST(Png, HeadersThatCannotBeTrueAreRefusedBeforeAllocating) {
  const std::string dir = temp_dir();
  SourceImage src;
  compose_frame(40, 30, 0, FrameRate{}, &src);
  std::string error;
  ASSERT_TRUE(write_png16(dir + "/good.png", src, &error));
  std::ifstream in(dir + "/good.png", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (uint32_t side : {65535u, 30000u, 4000u}) {
    std::string forged = good;
    for (int k = 0; k < 4; ++k) {  // width and height of the header, then its checksum
      forged[16 + k] = static_cast<char>(side >> (24 - 8 * k));
      forged[20 + k] = static_cast<char>(side >> (24 - 8 * k));
    }
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(forged.data() + 12), 17);
    for (int k = 0; k < 4; ++k) forged[29 + k] = static_cast<char>(crc >> (24 - 8 * k));
    const std::string path = dir + "/forged" + std::to_string(side) + ".png";
    std::ofstream(path, std::ios::binary) << forged;
    SourceImage out;
    error.clear();
    EXPECT_FALSE(read_png(path, &out, &error));
    EXPECT_NE(error.find("more than a file of " + std::to_string(good.size()) + " bytes can hold"),
              std::string::npos) << error;
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(read_png_size(path, &w, &h, &error));
    EXPECT_TRUE(out.rgba.empty());
  }
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(read_png_size(dir + "/good.png", &w, &h, &error)) << error;
  EXPECT_EQ(w, 40u);
  EXPECT_EQ(h, 30u);
  SourceImage out;
  EXPECT_FALSE(read_png(dir + "/good.png", &out, &error, PngExpect{40, 31}));
  EXPECT_NE(error.find("40x30 differs from the output's 40x31"), std::string::npos) << error;
  EXPECT_TRUE(read_png(dir + "/good.png", &out, &error, PngExpect{40, 30})) << error;
}

// A 2 x 2 PNG of 8 bits of one colour type, with or without a tRNS chunk (a transparent colour,
// or alpha for the first palette entry).
bool write_png_of_type(const std::string& path, int color, bool transparency) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
  png_byte palette_alpha[1] = {0};
  png_color_16 transparent = {};
  png_byte row[8] = {0};
  png_bytep rows[2] = {row, row};
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, 2, 2, 8, color, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 2);
    if (transparency && color == PNG_COLOR_TYPE_PALETTE) png_set_tRNS(png, info, palette_alpha, 1, nullptr);
    if (transparency && color != PNG_COLOR_TYPE_PALETTE) png_set_tRNS(png, info, nullptr, 0, &transparent);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return ok;
}

// The header says whether an image has alpha: an alpha channel, or a transparent colour or
// palette entry (what the reader turns into alpha).
TEST(Png, TheHeaderTellsWhetherTheImageHasAlpha) {
  const std::string dir = temp_dir();
  const struct {
    int color;
    bool transparency;
    bool alpha;
  } cases[] = {
      {PNG_COLOR_TYPE_RGB, false, false},       {PNG_COLOR_TYPE_RGB, true, true},
      {PNG_COLOR_TYPE_RGB_ALPHA, false, true},  {PNG_COLOR_TYPE_GRAY, false, false},
      {PNG_COLOR_TYPE_GRAY, true, true},        {PNG_COLOR_TYPE_GRAY_ALPHA, false, true},
      {PNG_COLOR_TYPE_PALETTE, false, false},   {PNG_COLOR_TYPE_PALETTE, true, true},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/t" + std::to_string(c.color) + (c.transparency ? "t" : "") + ".png";
    ASSERT_TRUE(write_png_of_type(path, c.color, c.transparency)) << path;
    uint32_t w = 0, h = 0;
    bool alpha = !c.alpha;
    std::string error;
    ASSERT_TRUE(read_png_size(path, &w, &h, &error, &alpha)) << error;
    EXPECT_EQ(alpha, c.alpha) << "colour type " << c.color << (c.transparency ? " with tRNS" : "");
    EXPECT_EQ(w, 2u);
    // The reader makes the same of it: some pixel is transparent exactly when the header says so.
    SourceImage image;
    ASSERT_TRUE(read_png(path, &image, &error)) << error;
    EXPECT_EQ(image.rgba[3] != 65535, c.alpha) << "colour type " << c.color;
  }
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(Sequence, PatternsAndSearch) {
  struct Case {
    const char* pattern;
    uint32_t index;
    const char* path;  // null: refused
  };
  const Case cases[] = {
      {"f%04d.png", 7, "f0007.png"}, {"%d.png", 12, "12.png"},   {"a%%b%3d", 5, "a%b  5"},
      {"x%02d", 123, "x123"},        {"none.png", 0, nullptr},    {"%d%d", 1, nullptr},
      {"%s.png", 1, nullptr},        {"end%", 1, nullptr},        {"%10d", 1, nullptr},
      {"%n", 1, nullptr},
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_EQ(format_sequence_path(c.pattern, c.index, &path), c.path != nullptr) << c.pattern;
    if (c.path) {
      EXPECT_EQ(path, c.path);
    }
  }
  const std::string dir = temp_dir();
  for (int i : {2, 3, 4, 6}) std::ofstream(dir + "/f" + std::to_string(i) + ".png") << "x";
  uint32_t first = 99;
  EXPECT_EQ(find_sequence(dir + "/f%d.png", 100, &first), 3u);  // 2, 3, 4; 5 is missing
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(find_sequence(dir + "/f%d.png", 2, &first), 2u);
  EXPECT_EQ(find_sequence(dir + "/g%d.png", 100, &first), 0u);
}

// Where a sequence stops: what the entry at the gap is, and the next image after it however
// far it lies (with the number in a folder's name, within the next 100 indices).
TEST(Sequence, WhatStopsItAndWhatComesAfter) {
  const std::string dir = temp_dir();
  for (int i : {1, 2, 500}) std::ofstream(dir + "/f" + std::to_string(i) + ".png") << "x";
  ASSERT_EQ(mkdir((dir + "/f3.png").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir + "/f4.png").c_str(), 0644), 0);
  ASSERT_EQ(symlink("f5.png", (dir + "/f5.png").c_str()), 0);
  ASSERT_EQ(symlink("nowhere.png", (dir + "/f6.png").c_str()), 0);
  std::ofstream(dir + "/f007.png") << "x";  // not how "%d" writes 7
  const struct {
    int index;
    const char* why;
  } cases[] = {{1, ""},
               {3, "is a directory"},
               {4, "is a FIFO"},
               {5, "is a symbolic link loop"},
               {6, "is a symbolic link to nothing"},
               {7, "is missing"}};
  for (const auto& c : cases) {
    EXPECT_EQ(why_not_an_image(dir + "/f" + std::to_string(c.index) + ".png"), c.why) << c.index;
  }
  const std::string pattern = dir + "/f%d.png";
  EXPECT_EQ(image_after_gap(pattern, 2), 500u);
  EXPECT_EQ(image_after_gap(pattern, 500), 0u);
  uint32_t first = 0;
  EXPECT_EQ(find_sequence(pattern, 100, &first), 2u);
  // The number in a folder's name: looked for index by index.
  for (int i : {1, 60, 300}) {
    ASSERT_EQ(mkdir((dir + "/s" + std::to_string(i)).c_str(), 0755), 0);
    std::ofstream(dir + "/s" + std::to_string(i) + "/x.png") << "x";
  }
  EXPECT_EQ(image_after_gap(dir + "/s%d/x.png", 1), 60u);
  EXPECT_EQ(image_after_gap(dir + "/s%d/x.png", 60), 0u);
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(HostLayout, EightAndSixteenBitArgbWithOpaqueOutputs) {
  SourceImage img;
  img.width = 2;
  img.height = 1;
  img.rgba = {65535, 32768, 0, 16384, /* second pixel */ 1, 2, 3, 0};
  struct Case {
    int depth;
    size_t rowbytes;
  } cases[] = {{24, 64}, {32, 64}, {48, 64}, {64, 64}};
  for (const auto& c : cases) {
    EXPECT_EQ(host_row_bytes(img.width, c.depth), c.rowbytes);
    std::vector<uint8_t> out;
    lay_out_host_frame(img, c.depth, 80, &out);
    ASSERT_EQ(out.size(), 80u);
    const bool opaque = c.depth == 24 || c.depth == 48;
    if (c.depth > 32) {
      uint16_t px[8];
      std::memcpy(px, out.data(), 16);
      EXPECT_EQ(px[0], opaque ? 32768 : 8192) << c.depth;  // A
      EXPECT_EQ(px[1], 32768);                             // R
      EXPECT_EQ(px[2], 16384);                             // G
      EXPECT_EQ(px[3], 0);                                 // B
      EXPECT_EQ(px[4], opaque ? 32768 : 0);
      EXPECT_EQ(px[5], 1);  // 1 / 65535 of full scale rounds up to 1 / 32768
    } else {
      const uint8_t expect[8] = {static_cast<uint8_t>(opaque ? 255 : 64), 255, 128, 0,
                                 static_cast<uint8_t>(opaque ? 255 : 0), 0, 0, 0};
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8),
                std::vector<uint8_t>(expect, expect + 8)) << c.depth;
    }
    const size_t used = c.depth > 32 ? 16 : 8;
    for (size_t i = used; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "padding, depth " << c.depth;
    std::vector<uint8_t> rgba;
    to_rgba8(img, c.depth, &rgba);
    EXPECT_EQ(rgba[3], opaque ? 255 : 64);
    EXPECT_EQ(rgba[0], 255);
  }
}

TEST(Tone, FormatsAndChannels) {
  // At 8000 Hz, sample 5 of the 440 Hz channel and of the 660 Hz channel.
  const double l = 0.25 * std::sin(6.283185307179586 * 440.0 * 5 / 8000);
  const double r = 0.25 * std::sin(6.283185307179586 * 660.0 * 5 / 8000);
  std::vector<uint8_t> b;
  render_tone(5, 1, 2, 8000, SoundFormat::S16, &b);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(int16_t(b[0] | b[1] << 8), std::lround(l * 32767));
  EXPECT_EQ(int16_t(b[2] | b[3] << 8), std::lround(r * 32767));
  render_tone(5, 1, 2, 8000, SoundFormat::F32, &b);
  ASSERT_EQ(b.size(), 8u);
  float f[2];
  std::memcpy(f, b.data(), 8);
  EXPECT_EQ(f[0], static_cast<float>(l));
  EXPECT_EQ(f[1], static_cast<float>(r));
  // 24 bits little-endian, negative values in two's complement: a sample past half a period.
  render_tone(12, 1, 1, 8000, SoundFormat::S24, &b);
  ASSERT_EQ(b.size(), 3u);
  int32_t v = b[0] | b[1] << 8 | b[2] << 16;
  if (v & 0x800000) v -= 0x1000000;
  EXPECT_EQ(v, std::lround(0.25 * std::sin(6.283185307179586 * 440.0 * 12 / 8000) * 8388607));
  EXPECT_LT(v, 0);
  render_tone(0, 3, 1, 8000, SoundFormat::S16, &b);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 0);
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

}  // namespace
}  // namespace velmo_render
