// Interoperability: an independent demuxer (ffprobe, ffmpeg) reads every kind of movie the
// writer makes, with the right codec tags, counts, durations and sound bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/atom_walker.h"
#include "tests/utils/VIDEO/writer_test_util.h"
#include "utils/VIDEO/mov_writer_hl.h"

namespace {

// The command goes through the shell, so quotes and redirections in it work. Its standard output
// is appended to out without clearing it, and the result is true only if the command started and
// exited with status 0.
bool run_command(const std::string& cmd, std::string* out) {
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return false;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out->append(buf, n);
  return pclose(pipe) == 0;
}

// Both tools are needed: ffprobe reads the stream entries and ffmpeg extracts the sound. Either
// one missing makes the test skip, not fail.
bool have_ffprobe() {
  std::string ignored;
  return run_command("ffprobe -version >/dev/null 2>&1", &ignored) &&
         run_command("ffmpeg -version >/dev/null 2>&1", &ignored);
}

using Stream = std::map<std::string, std::string>;

// One map per stream from ffprobe's compact output ("key=value|key=value").
std::vector<Stream> probe_streams(const std::string& path) {
  std::string out;
  const std::string cmd =
      "ffprobe -v error -show_entries "
      "stream=codec_type,codec_name,codec_tag_string,nb_frames,duration,sample_rate,channels "
      "-of compact=p=0 '" +
      path + "'";
  // A failed probe is only recorded here, because a function returning a value cannot use ASSERT;
  // the caller's check on the stream count then stops the test.
  EXPECT_TRUE(run_command(cmd, &out)) << cmd;
  std::vector<Stream> streams;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    Stream s;
    std::istringstream fields(line);
    std::string kv;
    while (std::getline(fields, kv, '|')) {
      const size_t eq = kv.find('=');
      // The split is at the first equals sign, so a value may hold further ones; a field without
      // any is dropped.
      if (eq != std::string::npos) s[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    streams.push_back(s);
  }
  return streams;
}

struct Kind {
  const char* name;
  const char* codec;  // four-character code of the video
  uint32_t channels;  // 0: video only
  uint16_t bits;
  bool is_float;
  uint32_t rate;
  const char* tag;        // sound sample entry
  const char* pcm_codec;  // ffmpeg's name for it
};

// Each Kind is one complete round trip: write a two-second movie, probe its streams, then extract
// the sound and compare it with what was sent.
class MovWriterFfprobe : public testing::TestWithParam<Kind> {};

TEST_P(MovWriterFfprobe, ReadsTracksAndSoundBytes) {
  if (!have_ffprobe()) GTEST_SKIP() << "ffprobe/ffmpeg not installed";
  const Kind& k = GetParam();
  TempMovie file("m");
  const uint32_t frames = 50;  // two seconds at 25/1
  // Declared outside the writer's scope because the demuxed sound is compared with it after the
  // writer is gone.
  std::vector<uint8_t> sent;
  {
    char codec[5];
    memcpy(codec, k.codec, 5);
    Mov_Writer_Video w(file.c_str(), 320, 240, 24, VRational{25, 1}, codec, 0, 1.0f, false, 0,
                       false);
    // Bytes of one sample across all channels, for example 6 x 24 / 8 = 18; zero for a video-only
    // movie.
    const uint64_t frame_bytes = static_cast<uint64_t>(k.channels) * k.bits / 8;
    if (k.channels) {
      w.set_audio_tracks_properties(1, k.rate, k.bits, k.channels, k.is_float, 0);
      sent = pattern_bytes(2ull * k.rate * frame_bytes, 77);
      // Byte 3 of each little-endian float holds the sign and the upper exponent bits. With 0x3E
      // there, every value lies from 0.125 up to just under 0.5, whatever the other three bytes
      // are.
      if (k.is_float) {
        // Keep the samples finite small floats so that any reader accepts them.
        for (size_t i = 3; i < sent.size(); i += 4) sent[i] = 0x3E;
      }
    }
    // Exact for each rate in the table (44100 / 25 = 1764, 48000 / 25 = 1920), so the 50 calls
    // below hand in the whole of sent with no remainder.
    const uint64_t per_frame = k.rate / 25;
    for (uint32_t i = 0; i < frames; ++i) {
      std::vector<uint8_t> f = pattern_bytes(200 + i, i);
      w.add_video_chunk(f.data(), static_cast<uint32_t>(f.size()));
      if (k.channels)
        w.add_audio_interleaved_for_track(sent.data() + i * per_frame * frame_bytes, per_frame, 0);
    }
    w.close();
  }

  const std::vector<Stream> streams = probe_streams(file.str());
  ASSERT_EQ(streams.size(), k.channels ? 2u : 1u);
  Stream v = streams[0], a;
  if (k.channels) {
    a = streams[1];
    // The streams may be listed in either order, so they are told apart by type and not by
    // position.
    if (v["codec_type"] == "audio") std::swap(v, a);
  }
  EXPECT_EQ(v["codec_type"], "video");
  EXPECT_EQ(v["codec_tag_string"], k.codec);
  EXPECT_EQ(v["nb_frames"], "50");
  EXPECT_EQ(v["duration"], "2.000000");
  if (!k.channels) return;
  EXPECT_EQ(a["codec_type"], "audio");
  EXPECT_EQ(a["codec_tag_string"], k.tag);
  EXPECT_EQ(a["codec_name"], k.pcm_codec);
  EXPECT_EQ(a["sample_rate"], std::to_string(k.rate));
  EXPECT_EQ(a["channels"], std::to_string(k.channels));
  EXPECT_EQ(a["duration"], "2.000000");

  // The demuxed sound is exactly what was handed in, in order.
  const std::string raw = file.str() + ".raw";
  // Without its prefix the codec name is also the name of ffmpeg's raw output format. With stream
  // copy nothing is converted, so the bytes can be compared directly.
  const std::string fmt = std::string(k.pcm_codec).substr(4);  // "pcm_s16le" -> "s16le"
  std::string out;
  const std::string cmd =
      "ffmpeg -v error -y -i '" + file.str() + "' -map 0:a:0 -c copy -f " + fmt + " '" + raw + "'";
  ASSERT_TRUE(run_command(cmd, &out)) << cmd << "\n" << out;
  const std::vector<uint8_t> demuxed = read_file_bytes(raw);
  // The raw file has a name of its own beside the movie, so it is removed here, before the
  // comparisons.
  std::remove(raw.c_str());
  EXPECT_EQ(demuxed.size(), sent.size());
  EXPECT_TRUE(demuxed == sent);
}

const Kind kKinds[] = {
    {"video_only", "Hap1", 0, 0, false, 0, "", ""},
    {"mono_s16", "Hap5", 1, 16, false, 48000, "sowt", "pcm_s16le"},
    {"stereo_s16", "HapY", 2, 16, false, 48000, "sowt", "pcm_s16le"},
    {"mono_s24", "HapM", 1, 24, false, 44100, "in24", "pcm_s24le"},
    {"stereo_s24", "HapA", 2, 24, false, 48000, "in24", "pcm_s24le"},
    {"mono_f32", "Hap1", 1, 32, true, 48000, "fl32", "pcm_f32le"},
    {"stereo_f32", "Hap1", 2, 32, true, 48000, "fl32", "pcm_f32le"},
    {"stereo_s32", "Hap1", 2, 32, false, 48000, "in32", "pcm_s32le"},
    {"six_s16", "Hap1", 6, 16, false, 48000, "lpcm", "pcm_s16le"},
    {"six_s24", "Hap7", 6, 24, false, 48000, "lpcm", "pcm_s24le"},
    {"stereo_s16_96k", "Hap1", 2, 16, false, 96000, "lpcm", "pcm_s16le"},
    // 8-bit PCM is unsigned in both entry versions: a reader taking it as signed would say s8.
    {"stereo_u8", "Hap1", 2, 8, false, 48000, "raw ", "pcm_u8"},
    {"stereo_u8_96k", "Hap1", 2, 8, false, 96000, "lpcm", "pcm_u8"},
};

// The name field becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, MovWriterFfprobe, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) { return info.param.name; });

}  // namespace
