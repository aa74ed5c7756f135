#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/velmo_render_close.h"
#include "host/velmo_render_last_line.h"
#include "host/velmo_render_console.h"
#include "host/velmo_render_dump.h"
#include "host/velmo_render_signals.h"
#include "host/velmo_render_progress.h"
#include "host/velmo_render_run.h"
#include "host/velmo_render_composition.h"
#include "host/velmo_render_layout.h"
#include "host/velmo_render_png.h"
#include "host/velmo_render_sequence.h"
#include "host/velmo_render_tone.h"
#include "tests/common/temp_folder.h"
#include "tests/host/png_fixture.h"
#include "tests/host/render_seams.h"
#include "tests/host/run_fixture.h"
#include "tests/host/waits.h"

namespace velmo_render {
namespace {

TEST(Depth, ResolvedFromWhatTheModuleAccepts) {
  // 0x40 is 24 bits, 0x80 32, 0x800 48, 0x1000 64.
  struct Case {
    std::optional<int> asked;
    AEIO_SupportedDepthFlags accepted;
    bool alpha;  // the source has alpha
    int depth;   // 0: refused
  } cases[] = {
      {std::nullopt, 0x840, false, 24},  {std::nullopt, 0x1080, false, 32}, {std::nullopt, 0x18C0, false, 24},
      {std::nullopt, 0x1000, false, 64}, {std::nullopt, 0, false, 0},       {48, 0x840, false, 48},
      {32, 0x840, false, 0},             {64, 0x1080, false, 64},           {24, 0x1080, false, 0},
      // A source with alpha takes a depth with alpha where there is one, 8 bits per channel first.
      {std::nullopt, 0x18C0, true, 32},  {std::nullopt, 0x1840, true, 64},  {std::nullopt, 0x840, true, 24},
      {std::nullopt, 0x800, true, 48},   {std::nullopt, 0x1000, true, 64},  {std::nullopt, 0, true, 0},
      {48, 0x18C0, true, 48},            {24, 0x1080, true, 0},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(resolve_depth(c.asked, c.accepted, c.alpha, &error), c.depth)
        << c.asked.value_or(0) << " of " << c.accepted << (c.alpha ? " with alpha" : "");
    if (c.depth == 0) {
      EXPECT_FALSE(error.empty());
    }
  }
  EXPECT_EQ(accepted_depths_text(0x18C0), "24, 32, 48, 64");
  EXPECT_EQ(accepted_depths_text(0), "none");
}

TEST(Run, StatusOfWholeRenders) {
  const TempFolder dir;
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

// The same in a child process that is not the superuser, so that a folder's permissions bind
// it. Status 99: the child could not give up the superuser's rights.
constexpr int k_not_unprivileged = 99;
Printed run_printing_unprivileged(std::vector<const char*> words) {
  Printed p;
  FILE* err = std::tmpfile();
  if (err == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return p;
  }
  words.insert(words.begin(), "velmo-render");
  const pid_t child = fork_test_child();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(k_not_unprivileged);
    die_with_the_test();  // asked again: the change of user cleared it
    dup2(fileno(err), 2);
    RenderArgs args;
    std::string error;
    if (!parse_render_args(static_cast<int>(words.size()), words.data(), &args, &error)) _exit(98);
    const int status = run_render(args, VELMO_RECORDING_MODULE);
    std::fflush(stdout);
    _exit(status);
  }
  const int status = wait_test_child(child);
  if (child > 0 && WIFEXITED(status)) p.status = WEXITSTATUS(status);
  p.err = text_of_temp_file(err);
  return p;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The dump is compared with the output, the inputs and the module by the file each write would
// reach: through symbolic links, also to a file that is not there yet. Every refusal comes before
// anything is written.
TEST(Run, WrittenFilesAreComparedThroughLinks) {
  const TempFolder dir;
  SourceImage a;
  compose_frame(20, 10, 0, FrameRate{}, &a);
  std::string error;
  ASSERT_TRUE(write_png16(dir + "/s0.png", a, &error)) << error;
  ASSERT_TRUE(write_png16(dir + "/s1.png", a, &error)) << error;
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  const std::string seq = dir + "/s%d.png", dump = dir + "/dump.raw";
  // Links to the dump, to the output and to an image, none of the first two there yet.
  const std::string out_to_dump = dir + "/out_to_dump.mov", dump_to_out = dir + "/dump_to_out";
  const std::string out_named = dir + "/out.mov", sub_out_to_dump = dir + "/sub/out.mov";
  const std::string dump_to_image = dir + "/dump_to_image", out_to_module = dir + "/out_to_module.mov";
  const std::string chain = dir + "/chain.mov";
  ASSERT_EQ(symlink("dump.raw", out_to_dump.c_str()), 0);
  ASSERT_EQ(symlink("out.mov", dump_to_out.c_str()), 0);
  ASSERT_EQ(symlink("../dump.raw", sub_out_to_dump.c_str()), 0);  // from the link's own folder
  ASSERT_EQ(symlink("s0.png", dump_to_image.c_str()), 0);
  ASSERT_EQ(symlink(VELMO_RECORDING_MODULE, out_to_module.c_str()), 0);
  ASSERT_EQ(symlink("out_to_dump.mov", chain.c_str()), 0);
  const struct {
    std::vector<const char*> words;
    const char* reason;
  } cases[] = {
      {{"--dump-source", dump.c_str(), out_to_dump.c_str()}, "is the output movie"},
      {{"--dump-source", dump.c_str(), sub_out_to_dump.c_str()}, "is the output movie"},
      {{"--dump-source", dump.c_str(), chain.c_str()}, "is the output movie"},
      {{"--dump-source", dump_to_out.c_str(), out_named.c_str()}, "is the output movie"},
      {{"--dump-source", dump_to_image.c_str(), "--input", seq.c_str(), dump.c_str()}, "one of the input images"},
      {{"--input", seq.c_str(), dump_to_image.c_str()}, "is one of the input images"},
      {{out_to_module.c_str()}, "is the module"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> words = {"--quiet", "--frames", "1"};
    const bool sequence = std::find(c.words.begin(), c.words.end(), std::string("--input")) != c.words.end();
    if (!sequence) words.insert(words.end(), {"--size", "16x8"});
    words.insert(words.end(), c.words.begin(), c.words.end());
    const Printed p = run_printing(words);
    EXPECT_EQ(p.status, 2) << c.words.back() << ": " << p.err;
    EXPECT_NE(p.err.find(c.reason), std::string::npos) << p.err;
  }
  EXPECT_FALSE(file_exists(dump));
  EXPECT_FALSE(file_exists(out_named));
  SourceImage kept;
  EXPECT_TRUE(read_png(dir + "/s0.png", &kept, &error)) << error;
}

// A dump that cannot be written is given up at once, and says so; the render goes on to a whole
// movie, which replaces the output as any finished render does. The status says it failed.
TEST(Run, ADumpThatFailsIsGivenUpAndTheMovieGoesOn) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const TempFolder dir;
  const std::string out = dir + "/o.mov";
  { std::ofstream(out) << "GOOD"; }
  const Printed p = run_printing({"--quiet", "--size", "16x8", "--frames", "5", "--dump-source", "/dev/full", out.c_str()},
                                 VELMO_MODULE);
  EXPECT_EQ(p.status, 1);
  const std::string reason = "--dump-source: cannot write /dev/full: " + std::string(std::strerror(ENOSPC)) +
                             "; it holds no frame, and the render goes on without it";
  EXPECT_NE(p.err.find(reason), std::string::npos) << p.err;
  EXPECT_NE(p.err.find("velmo-render: the movie holds all 5 frames, written to " + out +
                       "; --dump-source /dev/full holds no frame\n"),
            std::string::npos) << p.err;
}

// A dump into a FIFO whose reader reads nothing waits for it in short steps, and an interrupt ends
// the wait, the frame then cut in the middle, which the dump knows; one whose reader went away
// fails at once. Neither blocks the render.
TEST(InterruptWatch, ADumpWaitingForItsReaderEndsAtAnInterrupt) {
  const TempFolder dir;
  const std::string fifo = dir + "/dump";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::vector<uint8_t> frame(1 << 20, 7);  // more than the FIFO holds
  {
    InterruptWatch watch;
    DumpFile dump;
    std::string error;
    ASSERT_TRUE(dump.open(fifo, &error)) << error;
    ASSERT_TRUE(dump.begin());
    EXPECT_TRUE(dump.write(std::vector<uint8_t>(1000, 1)));
    interrupt_this_process(SIGINT);
    errno = 0;
    EXPECT_FALSE(dump.write(frame));
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(dump.frames(), 1u);
    EXPECT_TRUE(dump.holds_part_of_a_frame());
    EXPECT_EQ(dump.what_it_holds(), "the first frame and part of the next");
  }
  ::close(reader);
  {
    // A reader that went away: the write fails (SIGPIPE is ignored while the watch lasts).
    const int gone = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(gone, 0);
    InterruptWatch watch;
    DumpFile dump;
    std::string error;
    ASSERT_TRUE(dump.open(fifo, &error)) << error;
    ::close(gone);
    errno = 0;
    EXPECT_FALSE(dump.write(frame));
    EXPECT_EQ(errno, EPIPE);
  }
}

// What the command line and the files tell at start is refused at start, with the reason: before
// the module is even loaded (a module that is not there shows it: loading it fails with 1).
TEST(Run, WhatIsKnownAtStartIsRefusedBeforeTheModule) {
  const TempFolder dir;
  for (const char* sub : {"/folder_at_0", "/fifo_at_0", "/device_at_0", "/fifo_at_3", "/empty"}) {
    ASSERT_EQ(mkdir((dir + sub).c_str(), 0755), 0);
  }
  ASSERT_EQ(mkdir((dir + "/folder_at_0/0.png").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo_at_0/0.png").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/null", (dir + "/device_at_0/0.png").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo_at_3/3.png").c_str(), 0644), 0);
  const std::string p_folder = dir + "/folder_at_0/%d.png", p_fifo = dir + "/fifo_at_0/%d.png";
  const std::string p_device = dir + "/device_at_0/%d.png", p_fifo3 = dir + "/fifo_at_3/%d.png";
  const std::string p_empty = dir + "/empty/%d.png";
  const std::string out = dir + "/o.mov";
  const struct {
    std::vector<const char*> words;
    int status;          // 2: refused at start; 1: it got as far as loading the module
    const char* reason;  // in the error lines, for a refusal
  } cases[] = {
      // Sound the movie index cannot count, as the module's movie writer counts it (4294965166
      // samples at 30000/1001 fit, though the host's 16.16 rate would give more).
      {{"--fps", "1", "--frames", "5593", "--sound", "mono", "--sound-rate", "768000"}, 2, "at most 5592 frames fit"},
      {{"--fps", "1", "--frames", "5592", "--sound", "mono", "--sound-rate", "768000"}, 1, ""},
      {{"--fps", "30000/1001", "--frames", "167606", "--sound-rate", "767993"}, 1, ""},
      // What is at the first index of a sequence, when none of them is an image.
      {{"--input", p_folder.c_str()}, 2, "no image matches " },
      {{"--input", p_folder.c_str()}, 2, "folder_at_0/0.png is a directory"},
      {{"--input", p_fifo.c_str()}, 2, "fifo_at_0/0.png is a FIFO"},
      {{"--input", p_device.c_str()}, 2, "device_at_0/0.png is not a regular file"},
      {{"--input", p_fifo3.c_str()}, 2, "fifo_at_3/3.png is a FIFO"},
      {{"--input", p_empty.c_str()}, 2, "no image matches"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> words = {"--quiet", "--size", "16x8", "--module", "/nonexistent/module.so"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.push_back(out.c_str());
    const Printed p = run_printing(words);
    std::string line;
    for (const char* w : c.words) line += std::string(w) + " ";
    EXPECT_EQ(p.status, c.status) << line << p.err;
    if (c.status == 2) {
      EXPECT_NE(p.err.find(c.reason), std::string::npos) << p.err;
    }
  }
  EXPECT_FALSE(file_exists(out));
}

// A folder that refuses to be looked in is named as what stops the sequence.
TEST(Run, AFolderThatRefusesIsNamed) {
  const TempFolder dir;
  const std::string locked = dir + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  SourceImage a;
  compose_frame(20, 10, 0, FrameRate{}, &a);
  std::string error;
  ASSERT_TRUE(write_png16(locked + "/0.png", a, &error)) << error;
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string pattern = locked + "/%d.png", out = dir + "/o.mov";
  const Printed p = run_printing_unprivileged({"--quiet", "--input", pattern.c_str(), out.c_str()});
  chmod(locked.c_str(), 0755);
  if (p.status == k_not_unprivileged) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(p.status, 2) << p.err;
  EXPECT_NE(p.err.find("the folder " + locked + " "), std::string::npos) << p.err;
  EXPECT_NE(p.err.find(std::strerror(EACCES)), std::string::npos) << p.err;
}

// An 8-bit RGB file: a sequence without alpha.
void write_opaque_png_for_runs(const std::string& path, uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  write_png8_rgb(path, w, h, rgb);
}

// What a run says: nothing with --quiet when all goes well; otherwise the summary on stdout once
// the module has accepted the start (a start that is refused says only why, on stderr) and, for a
// sequence without --depth, which depth it took (a depth with alpha for images with alpha, where
// the codec has one); with --depth, only a depth that drops the images' alpha is said.
TEST(Run, WhatARunSays) {
  const TempFolder dir;
  SourceImage a;
  compose_frame(20, 10, 0, FrameRate{}, &a);
  std::string error;
  for (const char* name : {"/rgba0.png", "/rgba1.png"}) ASSERT_TRUE(write_png16(dir + name, a, &error)) << error;
  for (const char* name : {"/rgb0.png", "/rgb1.png"}) write_opaque_png_for_runs(dir + name, 20, 10);
  const std::string rgba = dir + "/rgba%d.png", rgb = dir + "/rgb%d.png", out = dir + "/o.mov";
  const std::string fifo = dir + "/fifo.mov";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const char* any = nullptr;
  const struct {
    std::vector<const char*> words;
    const char* out;   // stdout, whole; null: not looked at
    const char* said;  // part of stderr; "": stderr is empty
    int status = 0;
    const char* output = nullptr;  // null: o.mov
    const char* module = VELMO_RECORDING_MODULE;
  } cases[] = {
      {{"--quiet", "--size", "16x8", "--frames", "2"}, "", ""},
      {{"--quiet", "--codec", "hap-r", "--input", rgba.c_str()}, "", ""},
      {{"--size", "16x8", "--frames", "2"}, "Mov HAP ; Normal ; 8 chunks\n", "velmo-render: wrote "},
      // A chunk count goes with Snappy only: without it, the count is said to be of no use.
      {{"--quiet", "--chunks", "64", "--size", "16x8", "--frames", "2"}, "", ""},
      {{"--chunks", "64", "--no-snappy", "--size", "16x8", "--frames", "2"}, "Mov HAP ; Normal ; No Snappy\n",
       "velmo-render: warning: --chunks 64: chunks go with Snappy only; with --no-snappy each texture of a frame is "
       "one uncompressed section\n"},
      {{"--codec", "hap-r", "--input", rgba.c_str()}, any, "the images have alpha: depth 32 (8 bits per channel with alpha)\n"},
      {{"--codec", "hap", "--input", rgba.c_str()}, any, "the images have alpha, which this codec does not keep: depth 24 (8 bits per channel)\n"},
      {{"--codec", "hap-r", "--input", rgb.c_str()}, any, "the images are opaque: depth 24 (8 bits per channel)\n"},
      {{"--codec", "hap", "--input", rgb.c_str()}, any, "the images are opaque: depth 24 (8 bits per channel)\n"},
      {{"--codec", "hap-alpha", "--input", rgb.c_str()}, any,
       "the images are opaque: depth 32 (8 bits per channel), with an alpha channel that stays opaque, as this codec "
       "takes only depths with alpha\n"},
      // A depth asked for that drops the images' alpha, where the codec keeps it and where it does not.
      {{"--codec", "hap-r", "--depth", "24", "--input", rgba.c_str()}, any,
       "the images have alpha, which a depth without alpha does not keep: depth 24 (8 bits per channel)\n"},
      {{"--codec", "hap-r", "--depth", "48", "--input", rgba.c_str()}, any,
       "the images have alpha, which a depth without alpha does not keep: depth 48 (16 bits per channel)\n"},
      {{"--codec", "hap-q", "--depth", "48", "--input", rgba.c_str()}, any,
       "the images have alpha, which this codec does not keep: depth 48 (16 bits per channel)\n"},
      {{"--quiet", "--codec", "hap-r", "--depth", "24", "--input", rgba.c_str()}, "", ""},
      // Refused starts: by the depths the codec takes, and by the module's StartAdding.
      {{"--codec", "hap-alpha-only", "--depth", "32", "--size", "16x8", "--frames", "2"}, "",
       "velmo-render: the module does not accept a depth of 32 bits for this codec", 2},
      {{"--size", "16x8", "--frames", "2"}, "", "velmo-render: the module refused StartAdding", 1, fifo.c_str(),
       VELMO_MODULE},
  };
  for (const auto& c : cases) {
    std::vector<const char*> words = c.words;
    words.push_back(c.output != nullptr ? c.output : out.c_str());
    const Printed p = run_printing(words, c.module);
    std::string line;
    for (const char* w : c.words) line += std::string(w) + " ";
    EXPECT_EQ(p.status, c.status) << line << p.err;
    if (c.out != nullptr) {
      EXPECT_EQ(p.out, c.out) << line;
    }
    if (c.said[0] == '\0') {
      EXPECT_EQ(p.err, "") << line;
    } else {
      EXPECT_NE(p.err.find(c.said), std::string::npos) << line << p.err;
    }
  }
  // A depth asked for that keeps what the images hold is taken without a word about it.
  for (const std::string& input : {rgba, rgb}) {
    const char* depth = input == rgba ? "64" : "24";
    const Printed asked = run_printing({"--codec", "hap-r", "--depth", depth, "--input", input.c_str(), out.c_str()});
    EXPECT_EQ(asked.status, 0) << asked.err;
    EXPECT_EQ(asked.err.find("depth"), std::string::npos) << depth << ": " << asked.err;
  }
}

uint64_t file_size(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// A sequence starts at its lowest image or at --start-number, and every image's header is read
// at the start: one of another size is refused there, naming it, and any image with alpha makes
// the default depth one with alpha.
TEST(Run, SequencesStartAnywhereAndAreCheckedWholeAtStart) {
  const TempFolder dir;
  SourceImage a, wide;
  compose_frame(20, 10, 0, FrameRate{}, &a);
  compose_frame(22, 10, 0, FrameRate{}, &wide);
  std::string error;
  for (int i : {1001, 1002, 1003}) ASSERT_TRUE(write_png16(dir + "/s" + std::to_string(i) + ".png", a, &error));
  for (int i : {0, 1}) ASSERT_TRUE(write_png16(dir + "/w" + std::to_string(i) + ".png", a, &error));
  ASSERT_TRUE(write_png16(dir + "/w2.png", wide, &error));
  for (int i : {0, 1}) write_opaque_png_for_runs(dir + "/m" + std::to_string(i) + ".png", 20, 10);
  ASSERT_TRUE(write_png16(dir + "/m2.png", a, &error));  // with alpha, after two opaque images
  const std::string s = dir + "/s%d.png", w = dir + "/w%d.png", m = dir + "/m%d.png";
  const std::string out = dir + "/o.mov", dump = dir + "/d.rgba";
  const uint64_t frame = 20 * 10 * 4;
  const struct {
    std::vector<const char*> words;
    int status;
    uint64_t dumped;   // bytes of the dump: the frames rendered
    std::string said;  // in stderr
  } cases[] = {
      {{"--input", s.c_str()}, 0, 3 * frame, "the sequence: 3 images, " + dir.path() + "/s1001.png to " + dir.path() + "/s1003.png"},
      {{"--input", s.c_str(), "--start-number", "1002"}, 0, 2 * frame, "the sequence: 2 images, " + dir.path() + "/s1002.png"},
      {{"--input", s.c_str(), "--start-number", "1003"}, 0, frame, "the sequence: 1 image, " + dir.path() + "/s1003.png\n"},
      {{"--input", s.c_str(), "--start-number", "5"}, 2, 0, "--start-number 5: no first image: " + dir.path() + "/s5.png is missing"},
      {{"--input", w.c_str()}, 2, 0, "--input: " + dir.path() + "/w2.png: 22x10 differs from the output's 20x10"},
      {{"--input", m.c_str(), "--codec", "hap-r"}, 0, 3 * frame, "the images have alpha: depth 32"},
  };
  for (const auto& c : cases) {
    std::remove(dump.c_str());
    std::remove(out.c_str());
    std::vector<const char*> words = c.words;
    words.insert(words.end(), {"--dump-source", dump.c_str(), out.c_str()});
    const Printed p = run_printing(words);
    EXPECT_EQ(p.status, c.status) << c.words[1] << " " << c.words.back() << ": " << p.err;
    EXPECT_EQ(file_size(dump), c.dumped) << c.words.back();
    EXPECT_NE(p.err.find(c.said), std::string::npos) << p.err;
    if (c.status != 0) {
      EXPECT_NE(p.err.find("no movie was written to " + out), std::string::npos) << p.err;
    }
  }
  // The program itself is no output, as the module is none.
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::string program(self, static_cast<size_t>(n));
  const uint64_t size = file_size(program);
  const Printed p = run_printing({"--size", "16x8", "--frames", "1", program.c_str()});
  EXPECT_EQ(p.status, 2);
  EXPECT_NE(p.err.find("the output " + program + " is velmo-render itself"), std::string::npos) << p.err;
  EXPECT_NE(p.err.find(program + " is kept as it was"), std::string::npos) << p.err;
  EXPECT_EQ(file_size(program), size);
}

// Writes the sequence s0.png .. s<count - 1>.png of 20 x 10 frames into `folder`.
void write_sequence(const std::string& folder, int count) {
  SourceImage image;
  compose_frame(20, 10, 0, FrameRate{}, &image);
  std::string error;
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(write_png16(folder + "/s" + std::to_string(i) + ".png", image, &error)) << error;
  }
}

// Whether a thread of this process waits in the open of a FIFO for its other end.
bool waits_in_a_fifo_open() {
  bool waits = false;
  for_each_thread([&](const std::string& folder) {
    const std::string where = proc_text(folder + "/wchan");
    if (where.find("partner") != std::string::npos || where.find("fifo") != std::string::npos) waits = true;
  });
  return waits;
}

// An image that became a FIFO once the headers were read is opened without waiting for a writer
// that never comes: it ends the render as the header pass would have refused it, in the same
// words, with the movie of the frames before it. A thread found waiting in the FIFO's open is let
// go (a writer opens it and leaves), and the test fails.
TEST(Run, AnImageThatBecameAFifoIsRefusedWithoutWaiting) {
  const TempFolder dir;
  ASSERT_NO_FATAL_FAILURE(write_sequence(dir.path(), 6));
  const std::string pattern = dir + "/s%d.png", fifo = dir + "/s3.png";
  const std::string out = dir + "/o.mov", dump = dir + "/d.rgba";
  std::atomic<bool> done{false}, waited{false};
  // The writer looks at the render's threads only once the first frame is being read: until the
  // render has started, it looks at every descriptor of the process, which the writer's would be.
  ImageReadHold first_read(dir + "/s0.png");
  std::thread writer([&] {
    first_read.wait_until_held();
    first_read.release();
    const auto deadline = wait_deadline();
    while (!done.load()) {
      if (std::chrono::steady_clock::now() > deadline) {
        wait_failed("the render with an image that became a FIFO never ended");
        break;
      }
      if (waits_in_a_fifo_open()) {
        waited = true;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
      sched_yield();
    }
  });
  Printed p;
  {
    const RenderFaults faults(
        [&] {
          std::remove(fifo.c_str());
          mkfifo(fifo.c_str(), 0644);
        },
        nullptr);
    p = run_printing({"--quiet", "--input", pattern.c_str(), "--dump-source", dump.c_str(), out.c_str()});
  }
  done = true;
  writer.join();
  EXPECT_FALSE(waited.load()) << "the render waited in the open of " << fifo;
  EXPECT_EQ(p.status, 2) << p.err;
  EXPECT_NE(p.err.find("velmo-render: " + fifo + " is a FIFO\n"), std::string::npos) << p.err;
  EXPECT_EQ(file_size(dump), 3u * 20 * 10 * 4);
}

// A first interrupt while the next frame's image hangs in its open (a file system that stopped
// answering) ends the render's wait for it: the movie is closed with the frames before that image,
// as at an interrupt between frames, while the read still hangs. Hung at the first image, the
// render has no frame to close a movie with, and the earlier file stays; the status is the
// signal's all the same, whatever the module's end call reports of a movie with no frame.
TEST(InterruptWatch, AFirstInterruptEndsTheWaitForAnImageThatHangs) {
  struct Case {
    uint32_t hung;  // the image whose read hangs
    int status;
    std::string last;  // the last line, OUT and DUMP standing for the output and the dump
  };
  const Case cases[] = {
      {3, 128 + SIGINT, "interrupted by SIGINT: the movie holds the first 3 of 6 frames, written to OUT"},
      {0, 128 + SIGINT, "interrupted by SIGINT: OUT is kept as it was; --dump-source DUMP holds no frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("the read of image " + std::to_string(c.hung) + " hangs");
    const TempFolder dir;
    ASSERT_NO_FATAL_FAILURE(write_sequence(dir.path(), 6));
    const std::string pattern = dir + "/s%d.png", out = dir + "/o.mov", dump = dir + "/d.rgba";
    { std::ofstream(out) << "earlier"; }
    ImageReadHold hold(dir + "/s" + std::to_string(c.hung) + ".png");
    // Once the image's read is asleep and every frame before it is handed over (and dumped), so
    // that the render waits for that image.
    std::thread sender([&] {
      sigset_t interrupts;
      sigemptyset(&interrupts);
      for (const int signo : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signo);
      pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);  // the watch's thread takes them
      // Where what is awaited never comes, none is sent: the render may have ended, and with no
      // watch an interrupt would end the test program.
      if (!hold.wait_until_held()) return;
      const auto deadline = wait_deadline();
      while (file_size(dump) < uint64_t{c.hung} * 20 * 10 * 4) {
        if (std::chrono::steady_clock::now() > deadline) {
          wait_failed("the dump never held the " + std::to_string(c.hung) + " frames before the image held");
          return;
        }
        sched_yield();
      }
      interrupt_this_process(SIGINT);
    });
    const Printed p = run_printing({"--input", pattern.c_str(), "--dump-source", dump.c_str(), out.c_str()},
                                   VELMO_MODULE);
    sender.join();
    EXPECT_EQ(p.status, c.status) << p.err;
    std::string last = "velmo-render: " + c.last + "\n";
    last.replace(last.find("OUT"), 3, out);
    if (last.find("DUMP") != std::string::npos) last.replace(last.find("DUMP"), 4, dump);
    const std::string said = "\n" + p.err;
    EXPECT_EQ(said.substr(said.size() - std::min(said.size(), last.size() + 1)), "\n" + last) << p.err;
    EXPECT_EQ(file_size(dump), uint64_t{c.hung} * 20 * 10 * 4);
    if (c.hung == 0) {
      std::ifstream in(out);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "earlier");
    }
    // The read that hung goes on, and ends, once its file system answers again.
    hold.release();
  }
}

// What a child that runs `body` said on stderr and its exit status: `body` returns the status.
template <class Body>
Printed child_run(Body body) {
  Printed p;
  FILE* err = std::tmpfile();
  if (err == nullptr) return p;
  const pid_t child = fork_test_child();
  if (child == 0) {
    dup2(fileno(err), 2);
    _exit(body());
  }
  const int status = wait_test_child(child);
  p.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  p.err = text_of_temp_file(err);
  return p;
}

// From now on, no descriptor can be opened; the limit as it was is kept in `before`.
void no_more_descriptors_from_now(struct rlimit* before) {
  getrlimit(RLIMIT_NOFILE, before);
  const int lowest_free = dup(0);
  ::close(lowest_free);
  struct rlimit now = *before;
  now.rlim_cur = static_cast<rlim_t>(lowest_free);
  setrlimit(RLIMIT_NOFILE, &now);
}

// An image that cannot be opened for want of descriptors is no fault of the sequence: the render
// fails with status 1 (not 2, which is for a command line or a source that cannot be used),
// whether the header pass meets it or the frame's own read. The limit is lowered before the run,
// or once the module has started, and put back before the movie is ended.
TEST(Sequence, AnImageThatCannotBeOpenedForWantOfDescriptorsFailsTheRender) {
  const TempFolder dir;
  ASSERT_NO_FATAL_FAILURE(write_sequence(dir.path(), 3));
  const std::string pattern = dir + "/s%d.png", first = dir + "/s0.png", out = dir + "/o.mov";
  const std::string reason = first + ": cannot open: " + std::strerror(EMFILE) + "\n";
  static struct rlimit before;
  for (const bool at_start : {true, false}) {
    SCOPED_TRACE(at_start ? "the header pass" : "the frame's read");
    const Printed p = child_run([&] {
      const RenderFaults faults(
          nullptr, [] { setrlimit(RLIMIT_NOFILE, &before); }, nullptr,
          [at_start] {
            if (!at_start) no_more_descriptors_from_now(&before);
          });
      if (at_start) no_more_descriptors_from_now(&before);
      return run({"--quiet", "--input", pattern.c_str(), "--start-number", "0", out.c_str()});
    });
    EXPECT_EQ(p.status, 1) << p.err;
    EXPECT_NE(p.err.find("velmo-render: " + reason), std::string::npos) << p.err;
  }
}

// The last index a sequence may have is one --start-number takes: a sequence of its one image
// renders that frame, whether the index is given or found as the lowest.
TEST(Run, ASequenceOfOneImageAtTheLastIndexRenders) {
  const TempFolder dir;
  SourceImage a;
  compose_frame(20, 10, 0, FrameRate{}, &a);
  std::string error;
  ASSERT_TRUE(write_png16(dir + "/s4294967295.png", a, &error)) << error;
  const std::string s = dir + "/s%d.png", out = dir + "/o.mov", dump = dir + "/d.rgba";
  const std::vector<std::vector<const char*>> cases = {
      {"--start-number", "4294967295"},
      {"--start-number", "4294967295", "--frames", "1"},
      {},
  };
  for (const auto& c : cases) {
    std::remove(dump.c_str());
    std::vector<const char*> words = {"--input", s.c_str(), "--dump-source", dump.c_str()};
    words.insert(words.end(), c.begin(), c.end());
    words.push_back(out.c_str());
    const Printed p = run_printing(words);
    const std::string line = c.empty() ? "the lowest index" : std::string(c[0]) + " " + c[1];
    EXPECT_EQ(p.status, 0) << line << ": " << p.err;
    EXPECT_NE(p.err.find("the sequence: 1 image, " + dir.path() + "/s4294967295.png\n"), std::string::npos)
        << p.err;
    EXPECT_NE(p.err.find("velmo-render: wrote " + out + ": 1 frame, "), std::string::npos) << p.err;
    EXPECT_EQ(file_size(dump), 20u * 10 * 4) << line;
  }
}

// Every message stands on a line of its own, the progress bar's included; the last line says
// what was written, or after a failure what became of the output.
TEST(Run, MessagesKeepToTheirLinesAndTheLastOneSaysWhatWasMade) {
  const TempFolder dir;
  SourceImage a;
  compose_frame(20, 10, 0, FrameRate{}, &a);
  std::string error;
  for (int i : {0, 1, 2, 3}) ASSERT_TRUE(write_png16(dir + "/c" + std::to_string(i) + ".png", a, &error));
  ASSERT_EQ(truncate((dir + "/c3.png").c_str(), 60), 0);  // its header whole, its data cut short
  const std::string seq = dir + "/c%d.png", out = dir + "/o.mov";
  const Printed ok = run_printing({"--size", "16x8", "--frames", "2", "--fps", "25", out.c_str()});
  EXPECT_EQ(ok.status, 0) << ok.err;
  // Away from a terminal there is no bar: no line drawn over and over with carriage returns.
  EXPECT_EQ(ok.err.find('\r'), std::string::npos) << ok.err;
  EXPECT_EQ(ok.err.rfind("velmo-render: wrote " + out + ": 2 frames, 0.08 s at 25 fps, ", 0), 0u) << ok.err;
  const Printed failed = run_printing({"--input", seq.c_str(), "--frames", "4", out.c_str()}, VELMO_MODULE);
  EXPECT_EQ(failed.status, 2) << failed.err;
  EXPECT_NE(failed.err.find("the movie holds the first 3 of 4 frames, written to " + out), std::string::npos)
      << failed.err;
  for (const Printed* p : {&ok, &failed}) {
    // "velmo-render: " starts every line it is in; nothing follows the bar on its line.
    for (size_t at = p->err.find("velmo-render: "); at != std::string::npos; at = p->err.find("velmo-render: ", at + 1)) {
      EXPECT_TRUE(at == 0 || p->err[at - 1] == '\n') << p->err;
    }
    EXPECT_EQ(p->err.back(), '\n');
  }
}

// A render as the module paces it, fed to Progress with a clock of the test's own: the time of
// each frame's acceptance. Every figure shown is checked against the render's real course.
struct PacedRender {
  const char* name;
  uint32_t total;
  uint32_t in_flight;            // the module's encoders
  std::vector<double> accepted;  // when each frame was accepted, in seconds from the start
  double end;                    // when the last frame is done
};

// Eight encoders each taking `period` seconds a frame, all eight started at once: the module
// takes eight frames at once, then makes the render wait until they are done together.
PacedRender encoders_in_step(uint32_t total, double period) {
  PacedRender r{"eight encoders in step", total, 8, {}, (total + 7) / 8 * period};
  for (uint32_t i = 0; i < total; ++i) r.accepted.push_back((i / 8) * period + 0.001 * (i % 8));
  return r;
}

// Frames made as fast as the source allows, `fps` a second, with the whole process stopped for
// `pause` seconds at `pause_at` (kill -STOP, kill -CONT): the module never makes it wait.
PacedRender paused(uint32_t total, double fps, double pause_at, double pause) {
  PacedRender r{"a pause", total, 8, {}, 0};
  for (uint32_t i = 0; i < total; ++i) {
    const double at = (i + 1) / fps;
    r.accepted.push_back(at < pause_at ? at : at + pause);
  }
  r.end = r.accepted.back() + 8 / fps;
  return r;
}

TEST(Progress, TheRateAndTimeLeftAreFairFromTheFirstFrameDoneOn) {
  const PacedRender renders[] = {
      encoders_in_step(10, 6.7),    // Hap Q Slow: fewer frames than two rounds of the encoders
      encoders_in_step(200, 27.0),  // 4K, one round of the encoders every 27 s
      paused(500, 161.0, 1.0, 2.0),
      paused(3000, 30.0, 20.0, 60.0),
  };
  for (const PacedRender& r : renders) {
    SCOPED_TRACE(r.name + std::string(", ") + std::to_string(r.total) + " frames");
    const double length = r.end;
    const double own_fps = r.total / length;
    double now = 0;
    Progress progress(r.total, ProgressStyle::None, r.in_flight, [&] { return now; });
    for (uint32_t i = 0; i < r.total; ++i) {
      now = r.accepted[i];
      progress.accepted(i + 1);
      const Progress::Figures& f = progress.figures();
      EXPECT_EQ(f.accepted, i + 1);
      EXPECT_DOUBLE_EQ(f.elapsed, now);
      // Frames the encoders still hold are not done: no rate until one is.
      if (i + 1 <= r.in_flight) {
        EXPECT_FALSE(f.fps) << "frame " << i;
        EXPECT_FALSE(f.left) << "frame " << i;
        continue;
      }
      ASSERT_TRUE(f.fps && f.left) << "frame " << i;
      EXPECT_LE(*f.fps, 3 * own_fps) << "frame " << i;
      // From halfway on, the time it tells stays within a factor of 2 of the real length.
      if (2 * (i + 1) >= r.total && i + 1 < r.total) {
        EXPECT_LE(f.elapsed + *f.left, 2 * length) << "frame " << i;
        EXPECT_GE(f.elapsed + *f.left, length / 2) << "frame " << i;
      }
    }
  }
}

TEST(Progress, WhatTheBarAndTheLinesSay) {
  using Phase = Progress::Phase;
  const struct {
    Progress::Figures f;
    const char* bar;
    const char* line;
  } cases[] = {
      {{0, 10, 0, {}, {}, Phase::Running},
       "[..............................] 0/10 frames  0:00 elapsed  --:-- left  -- fps",
       "0/10 frames, 0:00 elapsed, --:-- left, -- fps"},
      {{16, 100, 27, 0.3, 311, Phase::Running},
       "[####..........................] 16/100 frames  0:27 elapsed  5:11 left  0.30 fps",
       "16/100 frames, 0:27 elapsed, 5:11 left, 0.30 fps"},
      {{1, 1, 3725, 44.1, 0, Phase::Running},
       "[##############################] 1/1 frame  1:02:05 elapsed  0:00 left  44.1 fps",
       "1/1 frame, 1:02:05 elapsed, 0:00 left, 44.1 fps"},
      {{40, 40, 35, 1.2, 6, Phase::Finishing},
       "[##############################] 40/40 frames  0:35 elapsed  finishing the frames in flight", nullptr},
      {{5, 50, 3, 2.0, 22, Phase::Ended}, "[###...........................] 5/50 frames  0:03 elapsed", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Progress::bar_text(c.f), c.bar);
    if (c.line != nullptr) {
      EXPECT_EQ(Progress::line_text(c.f), c.line);
    }
  }
}

// The bar's line is drawn anew from its start and the rest of the line erased, whatever an
// earlier text (drawn when the terminal was wider, perhaps) left there; a text wider than the
// terminal is cut so that it never wraps onto a second line; a terminal narrower than the bar's
// gauge gets nothing, not a few characters that wrap at every redraw.
TEST(Progress, TheBarsLineKeepsNothingOfAnEarlierText) {
  const std::string bar = "[###...........................] 5/50 frames  0:03 elapsed";
  const struct {
    std::string text;
    size_t columns;
    std::string bytes;
  } cases[] = {
      {"0:00 left  44.1 fps", 0, "\r0:00 left  44.1 fps\x1b[K"},
      {"ab", 80, "\rab\x1b[K"},
      {bar, 40, "\r" + bar.substr(0, 39) + "\x1b[K"},
      {bar, 33, "\r" + bar.substr(0, 32) + "\x1b[K"},
      {bar, 32, ""},
      {bar, 1, ""},
      {"a\x1b[2Jb", 80, "\ra\\033[2Jb\x1b[K"},
  };
  for (const auto& c : cases) EXPECT_EQ(bar_bytes(c.text, c.columns), c.bytes) << c.text << " at " << c.columns;
}

// The one form of every line on the terminal: control characters as C escapes, as git quotes a
// path, and every other byte as it is (no quotes added, backslashes and UTF-8 kept).
TEST(Console, ControlCharactersAreWrittenAsCEscapes) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain name.mov", "plain name.mov"},
      {"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
      {"\x1b[31mred\x7f", "\\033[31mred\\177"},
      {std::string("\x01\x1f\0", 3), "\\001\\037\\000"},
      {"back\\slash \"quoted\" 'single'", "back\\slash \"quoted\" 'single'"},
      {"caf\xc3\xa9 \xe2\x82\xac \xff", "caf\xc3\xa9 \xe2\x82\xac \xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_controls(c.text), c.shown) << c.text;
}

FrameRate parsed_rate(const char* text) {
  FrameRate rate;
  EXPECT_TRUE(parse_frame_rate(text, &rate)) << text;
  return rate;
}

TEST(Close, TheLastLineSaysWhatBecameOfTheOutput) {
  EXPECT_EQ(written_line("o.mov", 300, {30000, 1001}, 12345678, 4.21), "wrote o.mov: 300 frames, 10.01 s at 29.97 fps, 12.3 MB, in 4.2 s (71.3 fps)");
  EXPECT_EQ(written_line("a b.mov", 1, {250, 1000}, 999, 0.04), "wrote a b.mov: 1 frame, 4.00 s at 0.25 fps, 999 bytes, in 0.0 s (25.0 fps)");
  // The movie's own rate, which the module keeps in thousandths: 1/1001 asked is 1/1000 written.
  EXPECT_EQ(written_line("f.mov", 3, movie_rate(parsed_rate("1/1001")), 1000, 0.1), "wrote f.mov: 3 frames, 3000.00 s at 0.001 fps, 1.0 kB, in 0.1 s (30.0 fps)");
  EXPECT_EQ(written_line("t.mov", 30, movie_rate(parsed_rate("1/3")), 1000, 0.1), "wrote t.mov: 30 frames, 90.09 s at 0.333 fps, 1.0 kB, in 0.1 s (300.0 fps)");
  using Kind = OutputFate::Kind;
  // A fate as the watch gives it: what is at the output, whether it took the place of a file, a
  // file that could not be read, the module's file left under its temporary name.
  struct Seen {
    Kind kind;
    uint32_t frames = 0;  // of the movie there
    bool replaced = false;
    bool foreign = false;
    int error = 0;
    bool place_unknown = false;
    const char* left_at = "";
    std::optional<uint32_t> left_frames = std::nullopt;
    const char* elsewhere = "";  // the output as given, where it now leads elsewhere
  };
  const struct {
    Seen seen;
    uint32_t total;  // of the render
    int signo;
    const char* text;
  } cases[] = {
      {{Kind::Movie, 5}, 8, 0, "the movie holds the first 5 of 8 frames, written to o.mov"},
      {{Kind::Movie, 1}, 8, 0, "the movie holds the first frame of 8, written to o.mov"},
      {{Kind::Movie, 8}, 8, 0, "the movie holds all 8 frames, written to o.mov"},
      {{Kind::Movie, 1}, 1, SIGINT, "interrupted by SIGINT: the movie holds its one frame, written to o.mov"},
      {{Kind::Movie, 5}, 8, SIGINT, "interrupted by SIGINT: the movie holds the first 5 of 8 frames, written to o.mov"},
      {{Kind::Kept}, 8, 0, "o.mov is kept as it was"},
      {{Kind::Kept}, 8, SIGTERM, "interrupted by SIGTERM: o.mov is kept as it was"},
      {{Kind::None}, 8, 0, "no movie was written to o.mov"},
      {{Kind::Unread, 0, true}, 8, 0, "o.mov was replaced by a file that holds no movie velmo-render can read"},
      {{Kind::Unread}, 8, 0, "a file that holds no movie velmo-render can read was written to o.mov"},
      {{Kind::Movie, 40, true, true}, 30, 0, "o.mov holds a movie of 40 frames that this render did not write"},
      {{Kind::Uncounted, 0, true, false, EMFILE}, 8, SIGINT,
       "interrupted by SIGINT: o.mov was replaced by a file whose frames could not be counted: Too many open files"},
      {{Kind::Uncounted, 0, false, false, EACCES}, 8, 0,
       "a file whose frames could not be counted was written to o.mov: Permission denied"},
      {{Kind::Movie, 8, false, false, 0, true}, 8, 0,
       "the movie holds all 8 frames, written to o.mov; its folder was moved during the render, to a place "
       "velmo-render cannot name"},
      {{Kind::Kept, 0, false, false, 0, false, "o.mov.velmo-abcdefgh.tmp", 8u}, 8, 0,
       "the movie holds all 8 frames, left at o.mov.velmo-abcdefgh.tmp, which could not take the output's name; "
       "o.mov is kept as it was"},
      {{Kind::None, 0, false, false, 0, false, "o.mov.velmo-abcdefgh.tmp", std::nullopt}, 8, 0,
       "an unfinished movie is left at o.mov.velmo-abcdefgh.tmp; no movie was written to o.mov"},
      {{Kind::Changed}, 8, 0, "o.mov was changed by another program during the render"},
      {{Kind::Changed}, 8, SIGINT, "interrupted by SIGINT: o.mov was changed by another program during the render"},
      {{Kind::Untold}, 8, 0,
       "what became of o.mov could not be told: the file there may be the one that was there before or this "
       "render's movie"},
      {{Kind::Movie, 5, false, false, 0, false, "", std::nullopt, "link.mov"}, 8, SIGINT,
       "interrupted by SIGINT: the movie holds the first 5 of 8 frames, written to o.mov; link.mov now leads "
       "elsewhere"},
  };
  for (const auto& c : cases) {
    OutputFate fate;
    fate.kind = c.seen.kind;
    fate.frames = c.seen.frames;
    fate.replaced = c.seen.replaced;
    fate.foreign = c.seen.foreign;
    fate.error = c.seen.error;
    fate.place_unknown = c.seen.place_unknown;
    fate.left_at = c.seen.left_at;
    fate.left_frames = c.seen.left_frames;
    fate.as_given_elsewhere = c.seen.elsewhere;
    fate.where = "o.mov";
    EXPECT_EQ(fate_line(fate, c.total, c.signo), c.text);
  }
}

}  // namespace
}  // namespace velmo_render
