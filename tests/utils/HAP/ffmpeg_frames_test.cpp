// Frames of another encoder: ffmpeg's Hap encoder writes one frame of each variant it has, with
// and without Snappy chunks; we load, recognise and decode its textures, and our block decoders
// must give the pixels that ffmpeg's own decoder gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "utils/HAP/dxt_decoders.h"
#include "utils/HAP/hap_frame_read.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool have_ffmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

bool run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr uint32_t kFrameW = 64, kFrameH = 48;

// Our reading of the texture as 8-bit RGBA, through the block decoders.
Bytes our_pixels(const Bytes& texture, HAPCodec codec) {
  Bytes rgba(kFrameW * kFrameH * 4);
  const uint32_t bx = kFrameW / 4, block_bytes = codec == HAP ? 8 : 16;
  for (uint32_t b = 0; b < bx * (kFrameH / 4); ++b) {
    uint8_t px[64];
    const uint8_t* block = texture.data() + b * block_bytes;
    if (codec == HAP) decode_dxt1_block(block, px);
    if (codec == HAPA) decode_dxt5_block(block, px);
    if (codec == HAPQ) decode_dxt5_ycocg_scaled_block(block, px);
    for (int i = 0; i < 16; ++i) {
      const uint32_t x = (b % bx) * 4 + i % 4, y = (b / bx) * 4 + i / 4;
      uint8_t* out = &rgba[(y * kFrameW + x) * 4];
      if (codec == HAPA) {
        out[0] = px[4 * i + 1];
        out[1] = px[4 * i + 2];
        out[2] = px[4 * i + 3];
        out[3] = px[4 * i];
      } else {
        out[0] = px[3 * i];
        out[1] = px[3 * i + 1];
        out[2] = px[3 * i + 2];
        out[3] = 255;
      }
    }
  }
  return rgba;
}

TEST(FfmpegFrames, DecodeToWhatFfmpegDecodes) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  const struct { const char* format; HAPCodec codec; DXT_Codec blocks; } variants[] = {
      {"hap", HAP, DXT1}, {"hap_alpha", HAPA, DXT5}, {"hap_q", HAPQ, DXT5}};
  const struct { const char* compressor; uint32_t chunks; uint32_t expected_chunks; } packings[] = {
      {"none", 1, 1}, {"none", 8, 1}, {"snappy", 1, 1}, {"snappy", 8, 8}, {"snappy", 64, 64}};
  // A picture with varied colour and alpha, so that every block is worth decoding.
  const std::string source =
      "-f lavfi -i \"testsrc2=size=64x48:rate=1,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*4+Y'\"";
  // ffmpeg starts slowly: one run writes every movie, one more demuxes and decodes them all.
  struct Case {
    const char* format;
    HAPCodec codec;
    DXT_Codec blocks;
    uint32_t expected_chunks;
    std::string name;
  };
  std::vector<Case> cases;
  std::string encode = "ffmpeg -v error -y " + source;
  std::string inputs = "ffmpeg -v error -y", outputs;
  for (const auto& v : variants) {
    for (const auto& p : packings) {
      const std::string name = std::string("ffmpeg_") + v.format + "_" + p.compressor + "_" + std::to_string(p.chunks);
      const std::string input = std::to_string(cases.size());
      cases.push_back({v.format, v.codec, v.blocks, p.expected_chunks, name});
      encode += " -map 0:v -frames:v 1 -c:v hap -format " + std::string(v.format) + " -chunks " +
                std::to_string(p.chunks) + " -compressor " + p.compressor + " " + name + ".mov";
      inputs += " -i " + name + ".mov";
      outputs += " -map " + input + ":v -c copy -f data " + name + ".bin -map " + input +
                 ":v -f rawvideo -pix_fmt rgba " + name + ".rgba";
    }
  }
  ASSERT_TRUE(run(encode));
  ASSERT_TRUE(run(inputs + outputs));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = read_file(c.name + ".bin");
    const Bytes theirs = read_file(c.name + ".rgba");
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(theirs.size(), kFrameW * kFrameH * 4u);

    HAP_Frame f{};
    load_hap_frame_from_buffer(&f, kFrameW, kFrameH, bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(f.codec, c.codec);
    EXPECT_EQ(f.texture_count, 1);
    EXPECT_EQ(f.chunk_counts[0], c.expected_chunks);
    Bytes texture(get_dxt_data_length(kFrameW, kFrameH, c.blocks));
    DXT_Frame t{kFrameW, kFrameH, texture.data(), texture.size(), c.blocks};
    decode_hap_frame_multi_thread_for_texture(&f, &t, 0);
    Bytes again(texture.size());
    DXT_Frame t2{kFrameW, kFrameH, again.data(), again.size(), c.blocks};
    decode_hap_frame_mono_thread_for_texture(&f, &t2, 0);
    EXPECT_EQ(again, texture);

    const Bytes ours = our_pixels(texture, c.codec);
    int worst = 0, differ = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      worst = std::max(worst, std::abs(ours[i] - theirs[i]));
      differ += ours[i] != theirs[i];
    }
    // ffmpeg rounds the interpolated palette entries, and Hap Q's colour reconstruction, its own
    // way: a channel may differ by 1 (2 for Hap Q), which a wrong texture byte never stays within.
    EXPECT_LE(worst, c.codec == HAPQ ? 2 : 1) << differ << " channel values differ";
    EXPECT_LT(differ, static_cast<int>(ours.size() / (c.codec == HAPQ ? 6 : 50)));
    for (const char* ext : {".mov", ".bin", ".rgba"}) std::remove((c.name + ext).c_str());
  }
}

}  // namespace
