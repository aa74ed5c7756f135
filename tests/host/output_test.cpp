// What velmo-render says of the files a render leaves is what is on disk, on every way out: a
// movie the module closed short, an exception after the start, a folder moved or removed during
// the render, a folder that is not there, a dump on standard output.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/velmo_render_composition.h"
#include "host/velmo_render_output.h"
#include "host/velmo_render_plan.h"
#include "host/velmo_render_png.h"
#include "host/velmo_render_progress.h"
#include "host/velmo_render_run.h"
#include "host/velmo_render_signals.h"
#include "tests/common/atom_walker.h"
#include "tests/common/temp_folder.h"
#include "tests/host/run_fixture.h"

namespace velmo_render {
namespace {

std::string last_line(const std::string& text) {
  const size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
  const size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1));
}

// The video frames of a movie, as the tests' own atom walker reads its index: nothing for a file
// that is no movie.
std::optional<uint32_t> walked_video_frames(const std::string& path) {
  try {
    const std::vector<uint8_t> bytes = read_file_bytes(path);
    for (const WalkedAtom& top : walk_atoms(bytes)) {
      if (top.type != "moov") continue;
      for (const WalkedAtom* trak : top.find_all("trak")) {
        const WalkedAtom* hdlr = trak->find("mdia/hdlr");
        const WalkedAtom* stsz = trak->find("mdia/minf/stbl/stsz");
        if (hdlr == nullptr || stsz == nullptr || be32(bytes, hdlr->payload_offset() + 8) != 0x76696465) continue;
        return be32(bytes, stsz->payload_offset() + 8);
      }
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The module with a picture that cannot be packed, as an encoder that ran out of memory leaves
// it; the library is held open here so that the choice lasts until the render loads it.
class FaultyModule {
 public:
  FaultyModule() : lib_(dlopen(VELMO_FRAME_FAULT_MODULE, RTLD_NOW | RTLD_LOCAL)) {
    if (lib_ != nullptr) choose_ = reinterpret_cast<void (*)(int)>(dlsym(lib_, "velmo_fail_picture"));
  }
  ~FaultyModule() {
    if (choose_ != nullptr) choose_(-1);
    if (lib_ != nullptr) dlclose(lib_);
  }
  bool loaded() const { return choose_ != nullptr; }
  void fail_picture(int picture) const { choose_(picture); }

 private:
  void* lib_;
  void (*choose_)(int) = nullptr;
};

// The module closes the movie with the frames before the one that failed, renames it over the
// output and then reports the failure: the last line says what is on disk, never that the file
// was kept, with an earlier file at the path and without one, whichever encoder meets the failure.
TEST(Output, AMovieClosedShortIsSaidAsWhatItHolds) {
  const FaultyModule module;
  ASSERT_TRUE(module.loaded()) << dlerror();
  for (const bool earlier : {true, false}) {
    for (const char* threading : {"off", "on"}) {
      SCOPED_TRACE(std::string(earlier ? "an earlier file" : "no earlier file") + ", threading " + threading);
      const TempFolder dir;
      const std::string out = dir + "/o.mov";
      if (earlier) std::ofstream(out) << "keep";
      module.fail_picture(3);
      const Printed p = run_printing(
          {"--quiet", "--size", "16x8", "--frames", "8", "--threading", threading, out.c_str()},
          VELMO_FRAME_FAULT_MODULE);
      EXPECT_EQ(p.status, 1) << p.err;
      EXPECT_NE(p.err.find("frame 3 could not be encoded"), std::string::npos) << p.err;
      EXPECT_EQ(last_line(p.err), "velmo-render: the movie holds the first 3 of 8 frames, written to " + out) << p.err;
      EXPECT_EQ(walked_video_frames(out), 3u);
      EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"o.mov"});
    }
  }
  // The first picture fails: nothing is written, and the earlier file is the one there.
  const TempFolder dir;
  const std::string out = dir + "/o.mov";
  std::ofstream(out) << "keep";
  module.fail_picture(0);
  const Printed p = run_printing({"--quiet", "--size", "16x8", "--frames", "4", out.c_str()}, VELMO_FRAME_FAULT_MODULE);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(last_line(p.err), "velmo-render: " + out + " is kept as it was") << p.err;
  EXPECT_EQ(file_text(out), "keep");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"o.mov"});
}

// Once the start is accepted, the end call is made on every way out: memory that runs out in
// the host itself after the frames are handed over (here a fault of the test's) still leaves the
// movie closed under its name, no temporary file, and a last line that says so.
TEST(Output, AnExceptionAfterTheStartStillEndsTheMovie) {
  const TempFolder dir;
  const std::string out = dir + "/o.mov";
  std::ofstream(out) << "keep";
  set_fault_for_tests([] { throw std::bad_alloc(); });
  const Printed p = run_printing({"--quiet", "--size", "16x8", "--frames", "3", out.c_str()}, VELMO_MODULE);
  set_fault_for_tests(nullptr);
  EXPECT_EQ(p.status, 1);
  EXPECT_NE(p.err.find("velmo-render: out of memory\n"), std::string::npos) << p.err;
  EXPECT_EQ(last_line(p.err), "velmo-render: the movie holds all 3 frames, written to " + out) << p.err;
  EXPECT_EQ(walked_video_frames(out), 3u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"o.mov"});
}

// The folders of the render below, for the fault that moves or removes one while it runs.
std::string g_from, g_to;

// A folder moved while the module holds the frames: the movie lands in it, where it now is, and
// the last line names that place. One removed: the render fails without a hang, and says no
// movie was written.
TEST(Output, AFolderMovedOrRemovedDuringTheRender) {
  const TempFolder dir;
  g_from = dir + "/a";
  g_to = dir + "/b";
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "over an earlier file" : "a new file");
    ASSERT_EQ(mkdir(g_from.c_str(), 0755), 0);
    const std::string out = g_from + "/o.mov";
    if (earlier) std::ofstream(out) << "keep";
    set_fault_for_tests([] { ASSERT_EQ(rename(g_from.c_str(), g_to.c_str()), 0); });
    const Printed moved = run_printing({"--size", "16x8", "--frames", "3", out.c_str()}, VELMO_MODULE);
    set_fault_for_tests(nullptr);
    EXPECT_EQ(moved.status, 0) << moved.err;
    char* real = realpath(g_to.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string now = std::string(real) + "/o.mov";
    free(real);
    EXPECT_EQ(last_line(moved.err).rfind("velmo-render: wrote " + now + ": 3 frames, ", 0), 0u) << moved.err;
    EXPECT_EQ(walked_video_frames(g_to + "/o.mov"), 3u);
    EXPECT_EQ(names_in(g_to), std::vector<std::string>{"o.mov"});
    ASSERT_EQ(std::remove((g_to + "/o.mov").c_str()), 0);
    ASSERT_EQ(rmdir(g_to.c_str()), 0);
  }
  ASSERT_EQ(mkdir(g_from.c_str(), 0755), 0);
  const std::string out = g_from + "/o.mov";
  std::ofstream(out) << "keep";
  set_fault_for_tests([] {
    for (const std::string& name : names_in(g_from)) std::remove((g_from + "/" + name).c_str());
    ASSERT_EQ(rmdir(g_from.c_str()), 0);
  });
  const Printed removed = run_printing({"--quiet", "--size", "16x8", "--frames", "3", out.c_str()}, VELMO_MODULE);
  set_fault_for_tests(nullptr);
  EXPECT_EQ(removed.status, 1) << removed.err;
  EXPECT_EQ(last_line(removed.err), "velmo-render: no movie was written to " + out) << removed.err;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

// A folder that is not there, or a folder where the movie would go, is the command line's
// fault: said in velmo-render's own words before anything starts, with nothing changed.
TEST(Output, AFolderThatCannotHoldTheMovieIsRefusedAtStart) {
  const TempFolder dir;
  const std::string file = dir + "/file", folder = dir + "/folder", link = dir + "/link.mov";
  std::ofstream(file) << "a file";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(symlink("nodir/x.mov", link.c_str()), 0);
  const std::string in_nothing = dir + "/nodir/sub/out.mov", in_file = dir + "/file/out.mov";
  const std::string in_file_deeper = dir + "/file/sub/out.mov";
  const struct {
    std::string output;
    std::string said;
  } cases[] = {
      {in_nothing, "cannot write " + in_nothing + ": the folder " + dir.path() + "/nodir/sub does not exist"},
      {folder, "cannot write " + folder + ": " + folder + " is a folder"},
      {folder + "/", "cannot write " + folder + "/: " + folder + " is a folder"},
      {in_file, "cannot write " + in_file + ": " + file + " is not a folder"},
      {in_file_deeper, "cannot write " + in_file_deeper + ": " + file + " is not a folder"},
      {link, "cannot write " + link + ": the folder "},
  };
  for (const auto& c : cases) {
    const Printed p = run_printing({"--size", "16x8", "--frames", "2", c.output.c_str()}, VELMO_MODULE);
    EXPECT_EQ(p.status, 2) << c.output;
    EXPECT_EQ(p.err.rfind("velmo-render: " + c.said, 0), 0u) << p.err;
    EXPECT_EQ(p.out, "") << "the module is not even loaded";
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"file", "folder", "link.mov"}));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{});
}

// A dump on standard output holds the frames only: byte for byte the dump of the same render
// written to a file, the summary and the module's lines on standard error.
TEST(Output, ADumpOnStandardOutputHoldsTheFramesOnly) {
  const TempFolder dir;
  const std::string out = dir + "/o.mov", dump = dir + "/d.raw";
  const Printed to_file = run_printing({"--size", "16x8", "--frames", "3", "--dump-source", dump.c_str(), out.c_str()});
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  const Printed piped =
      run_printing({"--size", "16x8", "--frames", "3", "--dump-source", "/dev/stdout", out.c_str()});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.size(), 3u * 16 * 8 * 4);
  EXPECT_TRUE(piped.out == file_text(dump)) << "the dump on stdout differs from the one in a file";
  EXPECT_NE(piped.err.find("Mov HAP ; Normal ; 8 chunks\n"), std::string::npos) << piped.err;
}

// After a render that began, the last line says what the dump holds where that is not the frames
// of the render: emptied by a failure at the first frame. A dump that cannot be opened for
// writing says so in those words.
TEST(Output, TheLastLineSaysWhatTheDumpHolds) {
  const TempFolder dir;
  SourceImage a;
  compose_frame(20, 10, 0, FrameRate{}, &a);
  std::string error;
  for (int i : {0, 1}) ASSERT_TRUE(write_png16(dir + "/c" + std::to_string(i) + ".png", a, &error)) << error;
  ASSERT_EQ(truncate((dir + "/c0.png").c_str(), 60), 0);  // its header whole, its data cut short
  const std::string seq = dir + "/c%d.png", out = dir + "/o.mov", dump = dir + "/d.raw";
  std::ofstream(dump) << "an earlier dump";
  const Printed p = run_printing({"--quiet", "--input", seq.c_str(), "--dump-source", dump.c_str(), out.c_str()});
  EXPECT_EQ(p.status, 2) << p.err;
  EXPECT_EQ(last_line(p.err), "velmo-render: no movie was written to " + out + "; --dump-source " + dump +
                                  " holds no frame") << p.err;
  EXPECT_EQ(file_text(dump), "");
  const std::string folder = dir + "/a_folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const Printed refused = run_printing({"--quiet", "--size", "16x8", "--frames", "2", "--dump-source", folder.c_str(),
                                        out.c_str()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--dump-source: cannot open " + folder + " for writing: " + std::strerror(EISDIR)),
            std::string::npos) << refused.err;
}

// An interrupt during the pass that reads every image's header stops it there: nothing more is
// read (the image of another size further on is never reached), and nothing has started.
TEST(InterruptWatch, TheHeaderPassStopsAtAnInterrupt) {
  const TempFolder dir;
  SourceImage a, wide;
  compose_frame(20, 10, 0, FrameRate{}, &a);
  compose_frame(22, 10, 0, FrameRate{}, &wide);
  std::string error;
  for (int i : {0, 1, 2}) ASSERT_TRUE(write_png16(dir + "/s" + std::to_string(i) + ".png", a, &error)) << error;
  ASSERT_TRUE(write_png16(dir + "/s3.png", wide, &error)) << error;
  RenderArgs args;
  args.input = dir + "/s%d.png";
  args.quiet = true;
  args.sound = SoundLayout::None;
  SourcePlan plan;
  for (const bool interrupted : {false, true}) {
    InterruptWatch watch;
    if (interrupted) raise(SIGINT);
    testing::internal::CaptureStderr();
    EXPECT_EQ(plan_source(args, &plan), 2);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("s3.png: 22x10 differs") == std::string::npos, interrupted) << said;
  }
}

// With no frame taken there is none in flight: the bar does not say it finishes them.
TEST(Progress, NoFrameTakenIsNoFrameToFinish) {
  Progress none(10, ProgressStyle::None, 4, [] { return 0.0; });
  none.finishing();
  EXPECT_EQ(none.figures().phase, Progress::Phase::Running);
  Progress some(10, ProgressStyle::None, 4, [] { return 0.0; });
  some.accepted(1);
  some.finishing();
  EXPECT_EQ(some.figures().phase, Progress::Phase::Finishing);
}

// The host's reader of a movie's frames, against the tests' own walker on a movie of the real
// module, and on that movie cut short or with atoms whose sizes lie: a count only where the
// index is whole, and never a read past what a size allows.
TEST(Output, TheMoviesFramesAreReadFromItsIndex) {
  const TempFolder dir;
  const std::string out = dir + "/o.mov";
  ASSERT_EQ(run({"--quiet", "--size", "16x8", "--frames", "5", "--sound", "mono", out.c_str()}, VELMO_MODULE), 0);
  const std::string movie = file_text(out);
  const auto frames_of = [&](const std::string& bytes) {
    const std::string path = dir + "/probe.mov";
    { std::ofstream(path, std::ios::binary) << bytes; }
    const int fd = ::open(path.c_str(), O_RDONLY);
    const std::optional<uint32_t> frames = movie_video_frames(fd);
    ::close(fd);
    return frames;
  };
  EXPECT_EQ(walked_video_frames(out), 5u);
  EXPECT_EQ(frames_of(movie), 5u);
  EXPECT_EQ(frames_of(""), std::nullopt);
  EXPECT_EQ(frames_of("keep"), std::nullopt);
  // Every cut of the index (the moov atom, at the end of the file) leaves no count.
  const size_t moov = movie.rfind("moov") - 4;
  for (size_t cut = moov; cut < movie.size(); cut += 7) {
    EXPECT_EQ(frames_of(movie.substr(0, cut)), std::nullopt) << cut;
  }
  // An atom that claims more than its container holds, or less than its own header.
  for (const uint32_t size : {0x7FFFFFFFu, 4u}) {
    std::string lying = movie;
    const size_t stsz = lying.find("stsz") - 4;
    for (int i = 0; i < 4; ++i) lying[stsz + i] = static_cast<char>(size >> (24 - 8 * i));
    EXPECT_EQ(frames_of(lying), std::nullopt) << size;
  }
}

}  // namespace
}  // namespace velmo_render
