#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "host/velmo_render_run.h"
#include "host/velmo_render_source.h"

namespace velmo_render {
namespace {

TEST(Depth, ResolvedFromWhatTheModuleAccepts) {
  struct Case {
    std::optional<int> asked;
    AEIO_SupportedDepthFlags accepted;
    int depth;  // 0: refused
  } cases[] = {
      {std::nullopt, 0x840, 24},  {std::nullopt, 0x1080, 32}, {std::nullopt, 0x18C0, 24},
      {std::nullopt, 0x1000, 64}, {std::nullopt, 0, 0},       {48, 0x840, 48},
      {32, 0x840, 0},             {64, 0x1080, 64},           {24, 0x1080, 0},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(resolve_depth(c.asked, c.accepted, &error), c.depth)
        << c.asked.value_or(0) << " of " << c.accepted;
    if (c.depth == 0) {
      EXPECT_FALSE(error.empty());
    }
  }
  EXPECT_EQ(accepted_depths_text(0x18C0), "24, 32, 48, 64");
  EXPECT_EQ(accepted_depths_text(0), "none");
}

// Whole runs of the host against the module built over a recording movie encoder: every call
// of the sequence, the window played, frames and sound handed over, the exit status.
int run(std::vector<const char*> words) {
  words.insert(words.begin(), "velmo-render");
  RenderArgs args;
  std::string error;
  if (!parse_render_args(static_cast<int>(words.size()), words.data(), &args, &error)) {
    ADD_FAILURE() << error;
    return -1;
  }
  return run_render(args, VELMO_RECORDING_MODULE);
}

TEST(Run, StatusOfWholeRenders) {
  char dir_templ[] = "/tmp/velmo_render_runXXXXXX";
  const std::string dir = mkdtemp(dir_templ);
  SourceImage a, b;
  compose_frame(20, 10, 0, FrameRate{}, &a);
  compose_frame(22, 10, 0, FrameRate{}, &b);
  std::string error;
  ASSERT_TRUE(write_png16(dir + "/s0.png", a, &error));
  ASSERT_TRUE(write_png16(dir + "/s1.png", a, &error));
  ASSERT_TRUE(write_png16(dir + "/s2.png", b, &error));  // another size
  const std::string seq = dir + "/s%d.png", out = dir + "/o.mov", dump = dir + "/d.rgba";
  const std::string none = dir + "/none%d.png", no_number = dir + "/s.png";
  const std::string image = dir + "/s1.png", out_spelled = dir + "/./o.mov";

  struct Case {
    std::vector<const char*> words;
    int status;
  } cases[] = {
      {{"--quiet", "--size", "16x8", "--frames", "3", out.c_str()}, 0},
      {{"--quiet", "--codec", "hap-alpha", "--quality", "fast", "--chunks", "4", "--threading",
        "on", "--depth", "64", "--size", "16x8", "--frames", "2", "--sound", "mono",
        "--sound-format", "f32", out.c_str()}, 0},
      {{"--quiet", "--input", seq.c_str(), "--frames", "2", "--dump-source", dump.c_str(),
        out.c_str()}, 0},
      // The third image has another size: the render stops, the movie is still ended.
      {{"--quiet", "--input", seq.c_str(), out.c_str()}, 2},
      {{"--quiet", "--input", seq.c_str(), "--size", "16x8", out.c_str()}, 2},
      {{"--quiet", "--input", none.c_str(), out.c_str()}, 2},
      {{"--quiet", "--input", no_number.c_str(), out.c_str()}, 2},
      {{"--quiet", "--codec", "hap", "--depth", "32", "--size", "16x8", out.c_str()}, 2},
      {{"--quiet", "--codec", "hap", "--threading", "auto", out.c_str()}, 2},
      {{"--quiet", "--size", "30001x8", "--frames", "1", out.c_str()}, 2},
      {{"--quiet", "--module", "/nonexistent/module.so", out.c_str()}, 1},
      // What the render writes is none of what it reads, nor the one file twice.
      {{"--quiet", "--input", seq.c_str(), "--frames", "2", "--dump-source", image.c_str(), out.c_str()}, 2},
      {{"--quiet", "--size", "16x8", "--frames", "1", "--dump-source", out.c_str(), out.c_str()}, 2},
      {{"--quiet", "--size", "16x8", "--frames", "1", "--dump-source", out_spelled.c_str(), out.c_str()}, 2},
      {{"--quiet", "--size", "16x8", "--frames", "1", VELMO_RECORDING_MODULE}, 2},
      {{"--quiet", "--size", "16x8", "--frames", "1", "--dump-source", VELMO_RECORDING_MODULE,
        out.c_str()}, 2},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const char* w : c.words) line += std::string(w) + " ";
    EXPECT_EQ(run(c.words), c.status) << line;
  }
  std::string kept;
  ASSERT_TRUE(read_png(image, &b, &kept));  // the image named as the dump is intact
  // The dump holds both frames as 8-bit RGBA.
  FILE* f = std::fopen(dump.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  EXPECT_EQ(std::ftell(f), 2 * 20 * 10 * 4);
  std::fclose(f);
}

}  // namespace
}  // namespace velmo_render
