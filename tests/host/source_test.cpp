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
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/velmo_render_composition.h"
#include "host/velmo_render_layout.h"
#include "host/velmo_render_plan.h"
#include "host/velmo_render_png.h"
#include "host/velmo_render_sequence.h"
#include "host/velmo_render_tone.h"
#include "tests/common/temp_folder.h"
#include "tests/host/png_fixture.h"

namespace velmo_render {
namespace {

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

TEST(Png, SixteenBitRoundTripAndEightBitExpansion) {
  const TempFolder dir;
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
  const TempFolder dir;
  SourceImage src;
  compose_frame(40, 30, 0, FrameRate{}, &src);
  std::string error;
  ASSERT_TRUE(write_png16(dir + "/good.png", src, &error));
  std::ifstream in(dir + "/good.png", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(dir + "/cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(dir + "/text.png", std::ios::binary) << "not a png at all";
  std::string flipped = bytes;
  flipped[40] ^= 0x55;  // the last letter of the first data chunk's type
  std::ofstream(dir + "/crc.png", std::ios::binary) << flipped;
  flipped = bytes;
  flipped[30] ^= 0x55;  // the header chunk's checksum
  std::ofstream(dir + "/sum.png", std::ios::binary) << flipped;
  // Each reason is the system's, where the file ends, or libpng's own (which names the chunk).
  const struct {
    const char* name;
    std::string reason;
  } cases[] = {{"/missing.png", "cannot open: No such file or directory"},
               {"/cut.png", "the file ends early, at byte " + std::to_string(bytes.size() / 2) +
                                ", in the data of its IDAT chunk"},
               {"/text.png", "not a PNG file"},
               {"/crc.png", "IDA[01]: invalid chunk type"},
               {"/sum.png", "IHDR: CRC error"}};
  for (const auto& c : cases) {
    SourceImage out;
    error.clear();
    EXPECT_FALSE(read_png(dir + c.name, &out, &error)) << c.name;
    EXPECT_EQ(error.find(dir + c.name + ": " + c.reason), 0u) << error;
  }
  // A file that cannot be read where it can be opened: the process's own memory, at address 0.
  SourceImage out;
  if (FILE* f = std::fopen("/proc/self/mem", "rb")) {
    std::fclose(f);
    EXPECT_FALSE(read_png("/proc/self/mem", &out, &error));
    EXPECT_EQ(error, "/proc/self/mem: cannot read at byte 0: Input/output error");
  }
}

// A small file whose header claims a huge image is refused from the header, before anything
// of that size is allocated (the limits of the sanitizers' allocator would catch it otherwise);
// a frame of another size than the run's is refused the same way.
TEST(Png, HeadersThatCannotBeTrueAreRefusedBeforeAllocating) {
  const TempFolder dir;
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

// PNG files made chunk by chunk: a 4 x 2 8-bit RGB image whose pixels are known, with other
// chunks between its header and its data.
std::string png_chunk(const char* type, const std::string& data) {
  std::string out;
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int k = 0; k < 4; ++k) out += static_cast<char>(n >> (24 - 8 * k));
  const std::string body = type + data;
  out += body;
  const uint32_t crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  for (int k = 0; k < 4; ++k) out += static_cast<char>(crc >> (24 - 8 * k));
  return out;
}

std::string deflated(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
            data.size(), 9);
  out.resize(size);
  return out;
}

uint8_t tiny_png_sample(int i) { return static_cast<uint8_t>(i * 21 + 7); }

// Signature and header (33 bytes), then `middle`, the image data, `after_data` and the end.
std::string tiny_png(const std::string& middle, const std::string& after_data = std::string()) {
  std::string ihdr;
  for (uint32_t v : {4u, 2u}) {
    for (int k = 0; k < 4; ++k) ihdr += static_cast<char>(v >> (24 - 8 * k));
  }
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  std::string rows;
  for (int y = 0, i = 0; y < 2; ++y) {
    rows += '\0';  // no filter
    for (int x = 0; x < 12; ++x) rows += static_cast<char>(tiny_png_sample(i++));
  }
  return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr) + middle +
         png_chunk("IDAT", deflated(rows)) + after_data + png_chunk("IEND", "");
}

// A chunk's header that claims 2^31 - 1 bytes and 7 of them, where the file ends: after the
// image's header (at byte 33, the file 48 bytes long) or in place of the end chunk.
std::string huge_chunk_file(const char* type, bool after_data = false) {
  const std::string claim = std::string("\x7f\xff\xff\xff", 4) + type + "Comment";
  const std::string whole = tiny_png("");
  return whole.substr(0, after_data ? whole.size() - 12 : 33) + claim;
}

// Chunks this reader does not use, in tiny files: each claims far more than the file holds, or
// inflates to far more, many times over. The image reads (the chunk skipped, nothing of its
// claimed size allocated) or the file is refused for the PNG's reason, which names the chunk.
// Ordinary metadata, however large, never stops an image from reading.
TEST(Png, ChunksOfAnyClaimedSizeCostNoMemoryAndNameTheirReason) {
  const TempFolder dir;
  struct Case {
    std::string name;
    std::string bytes;
    std::string refusal;  // empty: the image reads; k_libpng_reason: refused in libpng's words
  };
  // Whatever libpng's version says of a broken header, the read fails with a reason of its own.
  const std::string k_libpng_reason = "(libpng's reason)";
  std::vector<Case> cases;
  // Every chunk libpng knows but the header, a private one and an unknown critical one.
  for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "eXIf", "pCAL", "sCAL", "bKGD",
                           "cHRM", "gAMA", "hIST", "oFFs", "pHYs", "sBIT", "sRGB", "sTER", "tIME",
                           "PLTE", "tRNS", "IDAT", "prVt", "cRIt"}) {
    cases.push_back({std::string("huge ") + type, huge_chunk_file(type),
                     "the file ends early, at byte 48, in the data of its " + std::string(type) + " chunk"});
  }
  cases.push_back({"huge IHDR", std::string("\x89PNG\r\n\x1a\n\x7f\xff\xff\xffIHDR", 16),
                   k_libpng_reason});
  const std::string at = std::to_string(tiny_png("").size() - 12);
  cases.push_back({"huge tEXt after the data", huge_chunk_file("tEXt", true),
                   "the file ends early, at byte " + std::to_string(std::stoul(at) + 15) +
                       ", in the data of its tEXt chunk"});
  // Bombs: a few kilobytes each, which libpng would inflate to 7.5 MB of text and keep, or a
  // colour profile that claims 2 GB, or inflates to 7.5 MB.
  const std::string text = std::string(15 << 19, 'A');
  const std::string bomb = deflated(text);
  std::string profile(132, 'A');  // a profile's header starts with its length
  profile.replace(0, 4, "\x7f\xff\xff\xff", 4);
  const std::string ztxt = png_chunk("zTXt", std::string("Comment\0\0", 9) + bomb);
  const std::string itxt = png_chunk("iTXt", std::string("XML:com.adobe.xmp\0\1\0\0\0", 22) + bomb);
  const std::string icc("icc\0\0", 5);
  cases.push_back({"zTXt bombs", tiny_png(ztxt + ztxt + ztxt + ztxt), ""});
  cases.push_back({"iTXt bombs", tiny_png(itxt + itxt, itxt), ""});
  cases.push_back({"iCCP bomb", tiny_png(png_chunk("iCCP", icc + deflated(profile + text))), ""});
  cases.push_back({"iCCP claiming 2 GB", tiny_png(png_chunk("iCCP", icc + deflated(profile))), ""});
  // Ordinary metadata: a 1 MB XMP packet, a 500 KB colour profile (its bytes do not compress),
  // many small texts and the usual small chunks, before the image data and after it.
  std::string noise(500 << 10, '\0');
  uint32_t seed = 1;
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 23);
  std::string texts;
  for (int i = 0; i < 2000; ++i) {
    texts += png_chunk("tEXt", std::string("Comment\0", 8) + std::to_string(i));
  }
  const std::string xmp =
      std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + std::string(1 << 20, 'x');
  cases.push_back({"ordinary metadata",
                   tiny_png(png_chunk("gAMA", std::string("\0\0\xb1\x8f", 4)) +
                                png_chunk("iCCP", icc + deflated(noise)) +
                                png_chunk("pHYs", std::string("\0\0\x0b\x13\0\0\x0b\x13\1", 9)) +
                                png_chunk("iTXt", xmp) + texts,
                            png_chunk("tIME", std::string("\x07\xea\x01\x02\x03\x04\x05", 7)) +
                                texts),
                   ""});
  for (const Case& c : cases) {
    const std::string path = dir + "/hostile.png";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    SourceImage out;
    std::string error;
    const bool read = read_png(path, &out, &error);
    if (c.refusal.empty()) {
      ASSERT_TRUE(read) << c.name << ": " << error;
      ASSERT_EQ(out.rgba.size(), 4u * 2 * 4) << c.name;
      for (int i = 0, p = 0; p < 8; ++p) {
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(out.rgba[4 * p + k], tiny_png_sample(i++) * 257) << c.name;
        }
        EXPECT_EQ(out.rgba[4 * p + 3], 65535) << c.name;
      }
    } else if (c.refusal == k_libpng_reason) {
      EXPECT_FALSE(read) << c.name;
      EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << c.name << ": " << error;
      EXPECT_GT(error.size(), path.size() + 2) << c.name;
    } else {
      EXPECT_FALSE(read) << c.name;
      EXPECT_EQ(error, path + ": " + c.refusal) << c.name;
    }
  }
}

// The chunks the reader keeps are still read: a palette and its transparency give the colours
// and the alpha of each entry.
TEST(Png, PaletteAndTransparencyAreKept) {
  const TempFolder dir;
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = 3;
  image.height = 1;
  image.format = PNG_FORMAT_RGBA_COLORMAP;
  image.colormap_entries = 2;
  const uint8_t colours[8] = {10, 20, 30, 40, 200, 150, 100, 255};
  const uint8_t indices[3] = {1, 0, 1};
  ASSERT_TRUE(png_image_write_to_file(&image, (dir + "/p.png").c_str(), 0, indices, 0, colours));
  SourceImage out;
  std::string error;
  ASSERT_TRUE(read_png(dir + "/p.png", &out, &error)) << error;
  ASSERT_EQ(out.rgba.size(), 12u);
  for (int p = 0; p < 3; ++p) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out.rgba[4 * p + k], colours[4 * indices[p] + k] * 257);
  }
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
  const TempFolder dir;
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
    // The first chunk and the chunk headers after it say the same.
    alpha = !c.alpha;
    ASSERT_TRUE(read_png_first_chunk(path, PngExpect{w, h}, &alpha, &error)) << error;
    EXPECT_EQ(alpha, c.alpha) << "first chunk of colour type " << c.color;
    // The reader makes the same of it: some pixel is transparent exactly when the header says so.
    SourceImage image;
    ASSERT_TRUE(read_png(path, &image, &error)) << error;
    EXPECT_EQ(image.rgba[3] != 65535, c.alpha) << "colour type " << c.color;
  }
}

TEST(Sequence, PatternsAndSearch) {
  struct Case {
    const char* pattern;
    uint32_t index;
    const char* path;  // null: refused
  };
  // A width of any size, as printf takes it (zeros first are the flag), up to the longest name a
  // file system holds: the name with the number, not the whole path, must fit.
  const std::string widest = std::string(254, '0') + "3", in_folder = "a/" + std::string(250, '0') + "3.png";
  const Case cases[] = {
      {"f%04d.png", 7, "f0007.png"}, {"%d.png", 12, "12.png"},   {"a%%b%3d", 5, "a%b  5"},
      {"x%02d", 123, "x123"},        {"none.png", 0, nullptr},    {"%d%d", 1, nullptr},
      {"%s.png", 1, nullptr},        {"end%", 1, nullptr},        {"%10d", 1, "         1"},
      {"%n", 1, nullptr},            {"%010d.png", 1, "0000000001.png"},
      {"%12d", 7, "           7"},   {"%004d", 7, "0007"},        {"%0255d", 3, widest.c_str()},
      {"a/%0251d.png", 3, in_folder.c_str()},                     {"%0256d", 3, nullptr},
      {"%0252d.png", 3, nullptr},    {"%099999999999999999999d", 3, nullptr},
      {"%-4d", 3, nullptr},
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_EQ(format_sequence_path(c.pattern, c.index, &path), c.path != nullptr) << c.pattern;
    if (c.path) {
      EXPECT_EQ(path, c.path);
    }
  }
  const TempFolder dir;
  for (int i : {2, 3, 4, 6}) std::ofstream(dir + "/f" + std::to_string(i) + ".png") << "x";
  uint32_t first = 99;
  EXPECT_EQ(find_sequence(dir + "/f%d.png", 100, &first), 3u);  // 2, 3, 4; 5 is missing
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(find_sequence(dir + "/f%d.png", 2, &first), 2u);
  EXPECT_EQ(find_sequence(dir + "/g%d.png", 100, &first), 0u);
}

// The first chunk alone decides what a sequence's later images must be: their size, checked
// against the first image's, and a header that libpng takes; the rest of the file is not read.
TEST(Png, TheFirstChunkAloneIsChecked) {
  const TempFolder dir;
  const std::string good = dir + "/good.png";
  write_png8_rgb(good, 4, 2, std::vector<uint8_t>(4 * 2 * 3, 7));
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const struct {
    const char* name;
    std::string bytes;
    PngExpect expect;
    const char* refusal;  // null: read; "": any reason of libpng's
  } cases[] = {
      {"whole", bytes, {4, 2}, nullptr},
      // The image data is never looked at: cut after the header, the header still reads.
      {"cut after its header", bytes.substr(0, 33), {4, 2}, nullptr},
      {"another size", bytes, {5, 2}, "4x2 differs from the output's 5x2"},
      {"cut in its header", bytes.substr(0, 30), {4, 2}, "the file ends early, in its header"},
      {"its header's checksum broken", bytes.substr(0, 29) + "\x01\x02\x03\x04" + bytes.substr(33), {4, 2}, ""},
      {"no PNG", std::string(40, 'x'), {4, 2}, "not a PNG file"},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/case.png";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    bool alpha = true;
    std::string error;
    const bool read = read_png_first_chunk(path, c.expect, &alpha, &error);
    EXPECT_EQ(read, c.refusal == nullptr) << c.name << ": " << error;
    if (c.refusal == nullptr) {
      EXPECT_FALSE(alpha) << c.name;
    } else {
      EXPECT_EQ(error.rfind(path + ": " + c.refusal, 0), 0u) << c.name << ": " << error;
    }
  }
}

// A sequence starts at the lowest index its folder holds, wherever that is, or at the index asked
// for, and runs to its first gap; what stands where it should start is said.
TEST(Sequence, StartsAnywhere) {
  const TempFolder dir;
  for (int i : {1001, 1002, 1003, 1005, 20000}) std::ofstream(dir + "/f" + std::to_string(i) + ".png") << "x";
  std::ofstream(dir + "/f0999.png") << "x";  // not how "%d" writes 999
  ASSERT_EQ(mkdir((dir + "/g7.png").c_str(), 0755), 0);
  std::ofstream(dir + "/g9.png") << "x";
  // Wide numbers: 14 digits are not how "%013d" writes 11, nor 2 how it writes 10.
  for (const char* name : {"w0000000000012.png", "w0000000000013.png", "w00000000000011.png", "w10.png"}) {
    std::ofstream(dir + "/" + name) << "x";
  }
  for (const char* name : {"v20001.png", "v20002.png"}) std::ofstream(dir + "/" + name) << "x";
  ASSERT_EQ(mkdir((dir + "/100%").c_str(), 0755), 0);
  for (const char* name : {"5.png", "6.png"}) std::ofstream(dir + "/100%/" + name) << "x";
  const std::string f = dir + "/f%d.png", g = dir + "/g%d.png";
  const struct {
    std::string pattern;
    std::optional<uint32_t> start;
    uint32_t count, first;
    std::string why;  // of no first image
  } cases[] = {
      {f, std::nullopt, 3, 1001, ""},
      {f, 1002u, 2, 1002, ""},
      {f, 20000u, 1, 20000, ""},
      {f, 999u, 0, 0, dir + "/f999.png is missing"},
      {f, 1004u, 0, 0, dir + "/f1004.png is missing"},
      // A folder where the first image would be is what stands there: the sequence does not
      // start further on.
      {g, std::nullopt, 0, 0, dir + "/g7.png is a directory"},
      {g, 7u, 0, 0, dir + "/g7.png is a directory"},
      {dir + "/h%d.png", std::nullopt, 0, 0, ""},
      {dir + "/none/f%d.png", std::nullopt, 0, 0, "the folder " + dir.path() + "/none is missing"},
      // The number in a folder's name: the folder above it is listed.
      {dir + "/s%d/x.png", std::nullopt, 0, 0, ""},
      {dir + "/w%013d.png", std::nullopt, 2, 12, ""},
      // A digit of the name just before the number is no part of it.
      {dir + "/v2%04d.png", std::nullopt, 2, 1, ""},
      // "%%" above the number is a percent sign of the folder's name, also where it is named.
      {dir + "/100%%/%d.png", std::nullopt, 2, 5, ""},
      {dir + "/100%%/none/%d.png", std::nullopt, 0, 0, "the folder " + dir.path() + "/100%/none is missing"},
  };
  for (const auto& c : cases) {
    uint32_t first = 77;
    EXPECT_EQ(find_sequence(c.pattern, 100, &first, c.start), c.count) << c.pattern << " " << c.start.value_or(0);
    if (c.count != 0) {
      EXPECT_EQ(first, c.first) << c.pattern;
    } else {
      EXPECT_EQ(why_no_first_image(c.pattern, c.start), c.why) << c.pattern;
    }
  }
  for (int i : {41, 42}) {
    ASSERT_EQ(mkdir((dir + "/s" + std::to_string(i)).c_str(), 0755), 0);
    std::ofstream(dir + "/s" + std::to_string(i) + "/x.png") << "x";
  }
  uint32_t first = 0;
  EXPECT_EQ(find_sequence(dir + "/s%d/x.png", 100, &first), 2u);
  EXPECT_EQ(first, 41u);
}

// Where a sequence stops: what the entry at the gap is, and the next image after it however
// far it lies (with the number in a folder's name, within the next 100 indices).
TEST(Sequence, WhatStopsItAndWhatComesAfter) {
  const TempFolder dir;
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
  // Near the last index the search still looks ahead, and stops at the last index (0 is not after it).
  for (const char* folder : {"/t4294967290", "/t0"}) {
    ASSERT_EQ(mkdir((dir + folder).c_str(), 0755), 0);
    std::ofstream(dir + folder + "/x.png") << "x";
  }
  EXPECT_EQ(image_after_gap(dir + "/t%d/x.png", 4294967250u), 4294967290u);
  EXPECT_EQ(image_after_gap(dir + "/t%d/x.png", 4294967290u), 0u);
}

// What the plan of a render says of the sequence it found: where it stops and why, in counts
// that read right at 1, what stands at its start in place of an image, and a pattern it cannot
// use.
TEST(Sequence, ThePlanSaysWhereItStops) {
  const TempFolder dir;
  for (const char* folder : {"/top", "/at_dir", "/at_fifo", "/at_dangling", "/at_loop", "/at_s1", "/at_s1/s1"}) {
    ASSERT_EQ(mkdir((dir + folder).c_str(), 0755), 0);
  }
  for (const char* name : {"/top/4294967294.png", "/top/4294967295.png", "/top/4294967296.png", "/one1.png",
                           "/one3.png"}) {
    write_png8_rgb(dir + name, 2, 2, std::vector<uint8_t>(2 * 2 * 3, 9));
  }
  // Something that is no image at index 1, and images at 2 and 3 (with the number in a folder's
  // name, at_s1/s2/x.png and at_s1/s3/x.png).
  ASSERT_EQ(mkdir((dir + "/at_dir/1.png").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir + "/at_fifo/1.png").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere.png", (dir + "/at_dangling/1.png").c_str()), 0);
  ASSERT_EQ(symlink("1.png", (dir + "/at_loop/1.png").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/at_s1/s1/x.png").c_str(), 0644), 0);
  for (const char* folder : {"/at_dir", "/at_fifo", "/at_dangling", "/at_loop"}) {
    for (const char* name : {"/2.png", "/3.png"}) write_png8_rgb(dir + folder + name, 2, 2, std::vector<uint8_t>(12, 9));
  }
  for (const char* folder : {"/at_s1/s2", "/at_s1/s3"}) {
    ASSERT_EQ(mkdir((dir + folder).c_str(), 0755), 0);
    write_png8_rgb(dir + folder + "/x.png", 2, 2, std::vector<uint8_t>(12, 9));
  }
  const std::string top = dir + "/top/%d.png", one = dir + "/one%d.png", said = "velmo-render: ";
  const std::string at_the_last = " at 4294967295, the last index a sequence may have\n";
  const std::string one_gap = said + "warning: --input: the sequence stops after 1 image: " + dir.path() +
                              "/one2.png is missing, though " + dir.path() + "/one3.png exists\n";
  const auto no_first = [&](const std::string& folder, const std::string& why, const std::string& next) {
    return said + "--input: no first image: " + dir.path() + folder + why + ", though " + dir.path() + folder + next +
           " exists (--start-number 2 starts the sequence there)\n";
  };
  const struct {
    std::string input;
    std::optional<uint32_t> start, frames;
    int status;
    std::string err;  // all that is said
  } cases[] = {
      // The sequence stops at the last index; no index past it (nor 0) is named.
      {top, std::nullopt, std::nullopt, 0, said + "warning: --input: the sequence stops after 2 images" + at_the_last},
      {top, 4294967295u, std::nullopt, 0, said + "warning: --input: the sequence stops after 1 image" + at_the_last},
      {one, std::nullopt, std::nullopt, 0, one_gap},
      {one, std::nullopt, 2u, 2, one_gap + said + "--input: the sequence holds 1 image, 2 frames asked for\n"},
      {dir + "/%0300d.png", std::nullopt, std::nullopt, 2,
       said + "--input: %0300d.png makes names longer than the 255 bytes a file name may have\n"},
      // What stands at the lowest index is no image: refused, naming it and the image after it.
      {dir + "/at_dir/%d.png", std::nullopt, std::nullopt, 2, no_first("/at_dir/", "1.png is a directory", "2.png")},
      {dir + "/at_fifo/%d.png", std::nullopt, std::nullopt, 2, no_first("/at_fifo/", "1.png is a FIFO", "2.png")},
      {dir + "/at_dangling/%d.png", std::nullopt, std::nullopt, 2,
       no_first("/at_dangling/", "1.png is a symbolic link to nothing", "2.png")},
      {dir + "/at_loop/%d.png", std::nullopt, std::nullopt, 2,
       no_first("/at_loop/", "1.png is a symbolic link loop", "2.png")},
      {dir + "/at_s1/s%d/x.png", std::nullopt, std::nullopt, 2, no_first("/at_s1/", "s1/x.png is a FIFO", "s2/x.png")},
      // As --start-number 1 says it, and from 2 the sequence is whole.
      {dir + "/at_fifo/%d.png", 1u, std::nullopt, 2,
       said + "--start-number 1: no first image: " + dir.path() + "/at_fifo/1.png is a FIFO\n"},
      {dir + "/at_fifo/%d.png", 2u, std::nullopt, 0, ""},
  };
  for (const auto& c : cases) {
    RenderArgs args;
    args.input = c.input;
    args.start_number = c.start;
    args.frames = c.frames;
    args.sound = SoundLayout::None;
    args.quiet = true;
    SourcePlan plan;
    testing::internal::CaptureStderr();
    const int status = plan_source(args, &plan);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.input << " " << c.start.value_or(0);
    EXPECT_EQ(status, c.status) << c.input;
  }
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

}  // namespace
}  // namespace velmo_render
