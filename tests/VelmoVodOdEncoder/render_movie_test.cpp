// A whole render through the render callbacks, served by the host suites, into a real movie file
// that ffprobe must read back: codec tag, frame count, duration and the sound stream.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoVodOdEncoder/VelmoVodOdEncoder_options.h"
#include "VelmoVodOdEncoder/VelmoVodOdEncoder_render.h"
#include "host/host_suites.h"
#include "utils/HAP_ENCODER/Hap_Mov_Encoder2.h"

namespace {

using velmo_host::Host;

bool have_ffprobe() { return std::system("ffprobe -version > /dev/null 2>&1") == 0; }

// ffprobe's key=value lines of every stream, one map per stream in file order.
std::vector<std::map<std::string, std::string>> probe(const std::string& path) {
  const std::string cmd = "ffprobe -v error -count_frames -show_entries "
                          "stream=codec_type,codec_name,codec_tag_string,nb_read_frames,duration,channels,sample_rate "
                          "-of default=nw=0 '" + path + "'";
  std::vector<std::map<std::string, std::string>> streams;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return streams;
  char line[512];
  while (std::fgets(line, sizeof(line), p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (s == "[STREAM]") streams.emplace_back();
    const size_t eq = s.find('=');
    if (eq != std::string::npos && !streams.empty()) streams.back()[s.substr(0, eq)] = s.substr(eq + 1);
  }
  pclose(p);
  return streams;
}

struct Render {
  const char* name;
  DialogCodec codec;
  const char* tag;
  A_short depth;  // host depth: 32 gives 8-bit frames, 64 gives 16-bit frames
  A_Fixed fps;
  double frame_seconds;
  A_short channels, sample_size;
  const char* sound_codec;
  double mean_error;  // bound of the mean absolute error over all channels of all frames, just
                      // above the 2.01 every case gives
};

// Decodes the video stream to 8-bit RGBA with ffmpeg: every frame, width × height × 4 bytes.
std::vector<uint8_t> decode_rgba(const std::string& path) {
  const std::string cmd = "ffmpeg -v error -i '" + path + "' -map 0:v -f rawvideo -pix_fmt rgba -";
  std::vector<uint8_t> bytes;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  pclose(p);
  return bytes;
}

// Renders the frames and returns what was handed in, as 8-bit RGBA.
void render(const Render& r, const std::string& path, int frames, std::vector<uint8_t>* source) {
  Host host;
  AEIO_OutSpecH out = host.add_output();
  velmo_host::Output& o = host.output(out);
  o.path = std::u16string(path.begin(), path.end());
  o.width = 64;
  o.height = 32;
  o.depth = r.depth;
  o.fps = r.fps;
  o.channels = r.channels;
  o.sample_size = r.sample_size;
  o.sound_rate = 48000.0;
  o.alpha.alpha = AEIO_Alpha_STRAIGHT;
  VHE_FlatFileOutputOptions options;
  InitOptions(&options);
  options.codec = r.codec;
  options.lossy_quality = 1;
  o.options = host.new_handle(&options, sizeof(options));

  ASSERT_EQ(My_StartAdding(host.in_data(), out, 0), A_Err_NONE) << (host.reports.empty() ? "" : host.reports.back());
  const bool wide = r.depth == 64;
  const int pixel_bytes = wide ? 8 : 4;
  std::vector<uint8_t> pixels(64 * 32 * pixel_bytes);
  PF_EffectWorld world = {0, pixels.data(), 64 * pixel_bytes, 64, 32};
  host.default_pixel_format = wide ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB32;
  const uint32_t samples_per_frame = static_cast<uint32_t>(48000 * r.frame_seconds);
  std::vector<uint8_t> sound(static_cast<size_t>(samples_per_frame) * (r.channels ? r.channels : 1) *
                             (r.sample_size ? r.sample_size : 1));
  for (int f = 0; f < frames; ++f) {
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 64; ++x) {
        uint8_t* px = &pixels[(y * 64 + x) * pixel_bytes];
        const int v[4] = {255, (x * 4 + f * 8) & 255, y * 8, (x + y) * 2};  // A, R, G, B
        source->insert(source->end(), {uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]), uint8_t(v[0])});
        for (int c = 0; c < 4; ++c) {
          if (wide) {
            const uint16_t w16 = static_cast<uint16_t>(v[c] * 32768 / 255);
            px[c * 2] = static_cast<uint8_t>(w16 & 0xFF);
            px[c * 2 + 1] = static_cast<uint8_t>(w16 >> 8);
          } else {
            px[c] = static_cast<uint8_t>(v[c]);
          }
        }
      }
    }
    ASSERT_EQ(My_AddFrame(host.in_data(), out, f, frames, &world, nullptr, 0, nullptr), A_Err_NONE);
    if (r.channels) {
      const A_Time t = {f, 25};
      ASSERT_EQ(My_AddSoundChunk(host.in_data(), out, &t, samples_per_frame, sound.data()), A_Err_NONE);
    }
  }
  ASSERT_EQ(My_EndAdding(host.in_data(), out, 0), A_Err_NONE);
  EXPECT_EQ(host.outstanding_suites(), 0);
  EXPECT_EQ(host.total_locks(), 0);
  EXPECT_EQ(host.live_handles(), 1u);
  EXPECT_TRUE(g_outfiles.empty());
}

TEST(RenderMovieTest, FfprobeReadsTheMovieAndFfmpegDecodesItsFramesClose) {
  if (!have_ffprobe()) GTEST_SKIP() << "ffprobe not installed";
  const Render renders[] = {
      {"hap-stereo-s16", DialogCodec_HAP, "Hap1", 32, 25 * 65536, 1.0 / 25, 2, 2, "pcm_s16le", 2.1},
      {"hapa-mono-f32", DialogCodec_HAPA, "Hap5", 32, 0x1DF852, 1001.0 / 30000, 1, 4, "pcm_f32le", 2.1},
      {"hap-16bit-silent", DialogCodec_HAP, "Hap1", 64, 25 * 65536, 1.0 / 25, 0, 0, nullptr, 2.1},
  };
  const int frames = 12;
  for (const auto& r : renders) {
    const std::string path = std::string("render_") + r.name + ".mov";
    std::remove(path.c_str());
    std::vector<uint8_t> source;
    render(r, path, frames, &source);
    const auto streams = probe(path);
    ASSERT_EQ(streams.size(), r.channels ? 2u : 1u) << r.name;
    const auto& video = streams[0];
    EXPECT_EQ(video.at("codec_type"), "video") << r.name;
    EXPECT_EQ(video.at("codec_tag_string"), r.tag) << r.name;
    EXPECT_EQ(video.at("nb_read_frames"), std::to_string(frames)) << r.name;
    EXPECT_NEAR(std::stod(video.at("duration")), frames * r.frame_seconds, 1e-3) << r.name;
    if (r.channels) {
      const auto& audio = streams[1];
      EXPECT_EQ(audio.at("codec_type"), "audio") << r.name;
      EXPECT_EQ(audio.at("codec_name"), r.sound_codec) << r.name;
      EXPECT_EQ(audio.at("channels"), std::to_string(r.channels)) << r.name;
      EXPECT_EQ(audio.at("sample_rate"), "48000") << r.name;
      EXPECT_NEAR(std::stod(audio.at("duration")), frames * r.frame_seconds, 0.01) << r.name;
    }
    // The reference decoder gives back the pictures within the block format's error.
    const std::vector<uint8_t> decoded = decode_rgba(path);
    ASSERT_EQ(decoded.size(), source.size()) << r.name;
    double total = 0;
    int worst = 0;
    for (size_t i = 0; i < source.size(); ++i) {
      const int e = std::abs(int(decoded[i]) - int(source[i]));
      total += e;
      worst = std::max(worst, e);
    }
    const double mean = total / static_cast<double>(source.size());
    std::printf("%s: mean error %.3f, worst %d\n", r.name, mean, worst);
    EXPECT_LT(mean, r.mean_error) << r.name;
  }
}

}  // namespace

namespace {

struct SmallOutput {
  Host host;
  AEIO_OutSpecH out;
  // frame_threading_mode as the options record keeps it: 0 automatic, 2 disabled.
  explicit SmallOutput(const std::u16string& path, A_short channels = 0, A_long threading = 0) {
    out = host.add_output();
    velmo_host::Output& o = host.output(out);
    o.path = path;
    o.width = 16;
    o.height = 8;
    o.channels = channels;
    VHE_FlatFileOutputOptions options;
    InitOptions(&options);
    options.lossy_quality = 1;
    options.frame_threading_mode = threading;
    o.options = host.new_handle(&options, sizeof(options));
  }
};

TEST(RenderMovieTest, SixChannelOutputHasNoSoundTrackAndRefusesSound) {
  SmallOutput s(u"render_six_channels.mov", 6);
  ASSERT_EQ(My_StartAdding(s.host.in_data(), s.out, 0), A_Err_NONE);
  std::vector<uint8_t> pixels(16 * 8 * 4, 200);
  std::vector<int16_t> sound(6 * 100);
  const PF_EffectWorld world = {0, pixels.data(), 64, 16, 8};
  const A_Time t = {0, 25};
  EXPECT_EQ(My_AddFrame(s.host.in_data(), s.out, 0, 1, &world, nullptr, 0, nullptr), A_Err_NONE);
  EXPECT_EQ(My_AddSoundChunk(s.host.in_data(), s.out, &t, 100, sound.data()), 9988);
  EXPECT_EQ(My_EndAdding(s.host.in_data(), s.out, 0), A_Err_NONE);
}

// Two frames at 25 fps hold no sound sample at 1 Hz: the end call writes the movie without a
// sound track, and ffprobe reads its frames.
TEST(RenderMovieTest, SoundWithNoSampleInTotalIsLeftOut) {
  if (!have_ffprobe()) GTEST_SKIP() << "ffprobe not installed";
  const std::string path = "render_no_samples.mov";
  SmallOutput s(std::u16string(path.begin(), path.end()), 2);
  s.host.output(s.out).sound_rate = 1.0;
  s.host.output(s.out).sample_size = 2;
  ASSERT_EQ(My_StartAdding(s.host.in_data(), s.out, 0), A_Err_NONE);
  std::vector<uint8_t> pixels(16 * 8 * 4, 150);
  const PF_EffectWorld world = {0, pixels.data(), 64, 16, 8};
  for (int f = 0; f < 2; ++f) {
    ASSERT_EQ(My_AddFrame(s.host.in_data(), s.out, f, 2, &world, nullptr, 0, nullptr), A_Err_NONE);
  }
  ASSERT_EQ(My_EndAdding(s.host.in_data(), s.out, 0), A_Err_NONE);
  const auto streams = probe(path);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].at("codec_type"), "video");
  EXPECT_EQ(streams[0].at("nb_read_frames"), "2");
  std::remove(path.c_str());
}

TEST(RenderMovieTest, UnwritableFileIsReportedAtStart) {
  SmallOutput s(u"no_such_directory/out.mov");
  EXPECT_EQ(My_StartAdding(s.host.in_data(), s.out, 0), 9995);
  ASSERT_EQ(s.host.reports.size(), 1u);
  EXPECT_FALSE(s.host.reports[0].empty());
  EXPECT_TRUE(g_outfiles.empty());
}

TEST(RenderMovieTest, FullDiskFailsTheEndCallAndStillClosesEverything) {
  SmallOutput s(u"/dev/full");
  ASSERT_EQ(My_StartAdding(s.host.in_data(), s.out, 0), A_Err_NONE);
  std::vector<uint8_t> pixels(16 * 8 * 4, 100);
  const PF_EffectWorld world = {0, pixels.data(), 64, 16, 8};
  A_Err frame_result = A_Err_NONE;
  for (int f = 0; f < 4 && frame_result == A_Err_NONE; ++f) {
    frame_result = My_AddFrame(s.host.in_data(), s.out, f, 4, &world, nullptr, 0, nullptr);
  }
  const A_Err end_result = My_EndAdding(s.host.in_data(), s.out, 0);
  // The failure shows up at a frame or at the end, never as a finished movie.
  EXPECT_TRUE(frame_result == 9988 || end_result == 9997) << frame_result << " " << end_result;
  EXPECT_TRUE(g_outfiles.empty());
  if (end_result == 9997) {
    ASSERT_FALSE(s.host.reports.empty());
  }
}

}  // namespace

namespace {

// A frame that cannot be encoded in the middle of a render: the frame call that meets it says so,
// the end call still closes the movie with the frames before it, readable, and says the render
// failed.
TEST(RenderMovieTest, AFailedFrameLeavesAReadableMovieOfTheFramesBeforeIt) {
  if (!have_ffprobe()) GTEST_SKIP() << "ffprobe not installed";
  const std::string path = "render_failed_frame.mov";
  std::remove(path.c_str());
  SmallOutput s(std::u16string(path.begin(), path.end()), 0, 2);  // one per-frame encoder
  ASSERT_EQ(My_StartAdding(s.host.in_data(), s.out, 0), A_Err_NONE);
  std::vector<uint8_t> pixels(16 * 8 * 4, 90);
  const PF_EffectWorld world = {0, pixels.data(), 64, 16, 8};
  A_Err result = A_Err_NONE;
  int refused_at = -1;
  for (int f = 0; f < 10 && result == A_Err_NONE; ++f) {
    if (f == 5) {
      // Frames 0 to 4 are in the movie; the next one cannot be packed.
      HAP_Mov_Encoder* encoder = g_outfiles.at(s.out).encoder;
      encoder->flush_frames();
      encoder->encoder(0)->frame.data_size = 3;
    }
    result = My_AddFrame(s.host.in_data(), s.out, f, 10, &world, nullptr, 0, nullptr);
    if (result != A_Err_NONE) refused_at = f;
  }
  EXPECT_EQ(result, 9988);
  EXPECT_EQ(refused_at, 6);  // frame 5 is collected when frame 6 comes
  ASSERT_FALSE(s.host.reports.empty());
  EXPECT_NE(s.host.reports.back().find("frame 5 could not be encoded"), std::string::npos);
  EXPECT_EQ(My_EndAdding(s.host.in_data(), s.out, 0), 9997);
  EXPECT_NE(s.host.reports.back().find("the movie holds the 5 frames before it"), std::string::npos);
  EXPECT_TRUE(g_outfiles.empty());
  const auto streams = probe(path);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].at("nb_read_frames"), "5");
  EXPECT_EQ(decode_rgba(path).size(), 5u * 16 * 8 * 4);
  std::remove(path.c_str());
}

}  // namespace
