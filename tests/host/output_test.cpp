// What velmo-render says of the files a render leaves is what is on disk, on every way out: a
// movie the module closed short, an exception after the start, a folder moved or removed during
// the render, a folder that is not there, a dump on standard output.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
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
#include "tests/host/output_fixture.h"
#include "tests/host/png_fixture.h"
#include "tests/host/render_seams.h"
#include "tests/host/run_fixture.h"
#include "tests/host/waits.h"

namespace velmo_render {
namespace {

using output_fixture::last_line;
using output_fixture::walked_video_frames;
using output_fixture::until_the_clock_passes;

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The module with a picture that cannot be packed, as an encoder that ran out of memory leaves
// it; the library is held open here so that the choice lasts until the render loads it.
class FaultyModule {
 public:
  FaultyModule() : lib_(dlopen(VELMO_FRAME_FAULT_MODULE, RTLD_NOW | RTLD_LOCAL)) {
    if (lib_ == nullptr) return;
    choose_ = reinterpret_cast<void (*)(int)>(dlsym(lib_, "velmo_fail_picture"));
    refuse_ = reinterpret_cast<void (*)(int)>(dlsym(lib_, "velmo_refuse_names"));
  }
  ~FaultyModule() {
    if (loaded()) {
      choose_(-1);
      refuse_(0);
    }
    if (lib_ != nullptr) dlclose(lib_);
  }
  bool loaded() const { return choose_ != nullptr && refuse_ != nullptr; }
  void fail_picture(int picture) const { choose_(picture); }
  // The movie file's rename and removal fail, as in a folder made read-only during the render.
  void refuse_names(bool refuse) const { refuse_(refuse ? 1 : 0); }

 private:
  void* lib_;
  void (*choose_)(int) = nullptr;
  void (*refuse_)(int) = nullptr;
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

// The earlier file is "kept as it was" only where it is: another program that writes into it, or
// puts a folder in its place, during a render that then leaves it (its first picture fails) is
// said to have changed it. Status 1 either way.
std::string g_earlier;
TEST(Output, KeptAsItWasOnlyWhereItIs) {
  const FaultyModule module;
  ASSERT_TRUE(module.loaded()) << dlerror();
  const struct {
    const char* what;
    RenderFault change;
    std::string said;  // after the output's path
  } cases[] = {
      {"nothing", nullptr, " is kept as it was"},
      {"written into", [] { std::ofstream(g_earlier, std::ios::app) << " and more"; },
       " was changed by another program during the render"},
      {"its times set", [] { ASSERT_EQ(utimensat(AT_FDCWD, g_earlier.c_str(), nullptr, 0), 0); },
       " was changed by another program during the render"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder dir;
    g_earlier = dir + "/o.mov";
    std::ofstream(g_earlier) << "keep";
    until_the_clock_passes(g_earlier);
    module.fail_picture(0);
    const RenderFaults faults(nullptr, c.change);
    const Printed p =
        run_printing({"--quiet", "--size", "16x8", "--frames", "4", g_earlier.c_str()}, VELMO_FRAME_FAULT_MODULE);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(last_line(p.err), "velmo-render: " + g_earlier + c.said) << p.err;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"o.mov"});
  }
}

// Once the start is accepted, the end call is made on every way out: an exception in the host
// itself after the frames are handed over (here a fault of the test's: memory that ran out, an
// error of any other kind, something that is no exception class at all) still leaves the movie
// closed under its name, no temporary file, and a last line that says so.
TEST(Output, AnExceptionAfterTheStartStillEndsTheMovie) {
  const struct {
    RenderFault fault;
    const char* said;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, "velmo-render: out of memory\n"},
      {[] { throw std::runtime_error("a fault of the test's"); }, "velmo-render: internal error: a fault of the test's\n"},
      {[] { throw 7; }, "velmo-render: internal error: an exception of unknown type\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const TempFolder dir;
    const std::string out = dir + "/o.mov";
    std::ofstream(out) << "keep";
    const RenderFaults faults(nullptr, c.fault);
    const Printed p = run_printing({"--quiet", "--size", "16x8", "--frames", "3", out.c_str()}, VELMO_MODULE);
    EXPECT_EQ(p.status, 1);
    EXPECT_NE(p.err.find(c.said), std::string::npos) << p.err;
    EXPECT_EQ(last_line(p.err), "velmo-render: the movie holds all 3 frames, written to " + out) << p.err;
    EXPECT_EQ(walked_video_frames(out), 3u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"o.mov"});
  }
}

// Success is a movie at the output that holds every frame the module took, whatever the module
// says: a module that reports its end call done and leaves no movie, one of fewer frames, or an
// index of every frame whose samples are not in the file, gets status 1 and a last line that says
// what is there. The size named is that of the file. A dump whose name looks like a temporary one
// is no movie of the render's.
TEST(Output, SuccessIsAMovieOfEveryFrameOnDisk) {
  void* lib = dlopen(VELMO_RECORDING_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  const auto closes = reinterpret_cast<void (*)(int)>(dlsym(lib, "velmo_recording_closes"));
  ASSERT_NE(closes, nullptr);
  const struct {
    int closes;  // what the recording encoder leaves: nothing, every frame, a frame fewer, the index only
    const char* dump;  // the name of a dump beside the output, if any
    int status;
    std::string said;  // the last line, after the output's path
  } cases[] = {
      {0, nullptr, 1, "no movie was written to "},
      {2, nullptr, 1, "the movie holds the first frame of 2, written to "},
      {3, nullptr, 1, "a file that holds no movie velmo-render can read was written to "},
      {1, nullptr, 0, "wrote "},
      {1, "take1.vframes.tmp", 0, "wrote "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said + (c.dump != nullptr ? c.dump : ""));
    const TempFolder dir;
    const std::string out = dir + "/rec.mov", dump = c.dump != nullptr ? dir + "/" + c.dump : "";
    closes(c.closes);
    std::vector<const char*> words = {"--size", "16x8", "--frames", "2", "--fps", "25", out.c_str()};
    if (c.dump != nullptr) words.insert(words.begin(), {"--dump-source", dump.c_str()});
    const Printed p = run_printing(words);
    EXPECT_EQ(p.status, c.status) << p.err;
    if (c.status == 0) {
      struct stat st;
      ASSERT_EQ(stat(out.c_str(), &st), 0);
      EXPECT_EQ(last_line(p.err).rfind("velmo-render: wrote " + out + ": 2 frames, 0.08 s at 25 fps, " +
                                           std::to_string(st.st_size) + " bytes, in ", 0),
                0u)
          << p.err;
    } else {
      EXPECT_NE(p.err.find("the module reported the movie closed, but no movie of the 2 frames it took is at " + out),
                std::string::npos)
          << p.err;
      EXPECT_EQ(last_line(p.err), "velmo-render: " + c.said + out) << p.err;
    }
  }
  closes(1);
  dlclose(lib);
}

// The folders of the render below, for the fault that moves or removes one while it runs.
std::string g_from, g_to;

// Another program's movie that takes the output's place once the module has closed its own (a
// second render to the same path, say) is not this render's: status 1, and the line says so,
// rather than that the render wrote it. So too where the module's file was never found while
// it was unfinished (the recording module makes its file only as it closes it): a movie made
// before the start is not the render's.
TEST(Output, AnotherMovieAtTheOutputIsNotThisRenders) {
  for (const char* module : {VELMO_MODULE, VELMO_RECORDING_MODULE}) {
    SCOPED_TRACE(module);
    const TempFolder dir;
    g_from = dir + "/other.mov";
    g_to = dir + "/o.mov";
    ASSERT_EQ(run({"--quiet", "--size", "16x8", "--frames", "5", g_from.c_str()}, module), 0);
    until_the_clock_passes(g_from);
    const RenderFaults faults(nullptr, nullptr, [] { ASSERT_EQ(rename(g_from.c_str(), g_to.c_str()), 0); });
    const Printed p = run_printing({"--size", "16x8", "--frames", "3", g_to.c_str()}, module);
    EXPECT_EQ(p.status, 1) << p.err;
    // The real module's file is found while unfinished, and held: it is known to be gone.
    const std::string said = module == std::string(VELMO_MODULE)
                                 ? "the movie holds all 3 frames, but another program removed it from " + g_to +
                                       " and put a movie of 5 frames of its own there"
                                 : g_to + " holds a movie of 5 frames that this render did not write";
    EXPECT_EQ(last_line(p.err), "velmo-render: " + said) << p.err;
    EXPECT_EQ(walked_video_frames(g_to), 5u);
  }
}

// The output is looked at just before the start, after a sequence's headers are read: a folder
// swapped for another of the same name meanwhile is the one the module writes into, and the one
// the last line names; the earlier movie in the folder that went is left as it was.
TEST(Output, TheOutputIsLookedAtJustBeforeTheStart) {
  const TempFolder dir;
  g_from = dir + "/d";
  g_to = dir + "/d.old";
  ASSERT_EQ(mkdir(g_from.c_str(), 0755), 0);
  const std::string out = g_from + "/out.mov";
  std::ofstream(out) << "earlier";
  const RenderFaults faults(
      [] {
        ASSERT_EQ(rename(g_from.c_str(), g_to.c_str()), 0);
        ASSERT_EQ(mkdir(g_from.c_str(), 0755), 0);
      },
      nullptr);
  const Printed p = run_printing({"--size", "16x8", "--frames", "2", out.c_str()}, VELMO_MODULE);
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(last_line(p.err).rfind("velmo-render: wrote " + out + ": 2 frames, ", 0), 0u) << p.err;
  EXPECT_EQ(walked_video_frames(out), 2u);
  EXPECT_EQ(file_text(g_to + "/out.mov"), "earlier");
}

// A folder moved while the module holds the frames: the movie lands in it, where it now is, and
// the last line names that place. One removed: the render fails without a hang, and says that
// the earlier file is no longer there.
TEST(Output, AFolderMovedOrRemovedDuringTheRender) {
  const TempFolder dir;
  g_from = dir + "/a";
  g_to = dir + "/b";
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "over an earlier file" : "a new file");
    ASSERT_EQ(mkdir(g_from.c_str(), 0755), 0);
    const std::string out = g_from + "/o.mov";
    if (earlier) std::ofstream(out) << "keep";
    const RenderFaults faults(nullptr, [] { ASSERT_EQ(rename(g_from.c_str(), g_to.c_str()), 0); });
    const Printed moved = run_printing({"--size", "16x8", "--frames", "3", out.c_str()}, VELMO_MODULE);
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
  const RenderFaults faults(nullptr, [] {
    for (const std::string& name : names_in(g_from)) std::remove((g_from + "/" + name).c_str());
    ASSERT_EQ(rmdir(g_from.c_str()), 0);
  });
  const Printed removed = run_printing({"--quiet", "--size", "16x8", "--frames", "3", out.c_str()}, VELMO_MODULE);
  EXPECT_EQ(removed.status, 1) << removed.err;
  EXPECT_EQ(last_line(removed.err),
            "velmo-render: " + out + " is no longer there: another program removed or moved it during the render")
      << removed.err;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

// The render's folder and the link that it writes through, which the fault below swaps.
std::string g_link, g_swap_to;
std::string real_path(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  const std::string out = real != nullptr ? real : "";
  free(real);
  return out;
}

// An output reached through a link that another program changes during the render (the link
// itself, or one in its folder's path; pointed elsewhere or removed): the movie is where the link
// led at the start, and the last line names that place and says that the output as given now
// leads elsewhere, rather than that the movie was written to it. The status is the render's.
TEST(Output, AnOutputWhoseLinkChangesIsNamedWhereTheMovieIs) {
  const struct {
    const char* what;
    const char* output;   // in the test's folder
    const char* link;     // the link made to `first` and swapped to `second` ("" to remove it)
    const char* first;
    const char* second;
    const char* movie;    // where the movie is
    int fail_picture;     // -1 for none
  } cases[] = {
      {"the output's link pointed elsewhere", "link.mov", "link.mov", "A/real.mov", "B/file.mov", "A/real.mov", -1},
      {"the output's link removed", "link.mov", "link.mov", "A/real.mov", "", "A/real.mov", -1},
      {"a link in its folder's path", "cur/out.mov", "cur", "A", "B", "A/out.mov", -1},
      {"a render that fails", "link.mov", "link.mov", "A/real.mov", "B/file.mov", "A/real.mov", 2},
  };
  const FaultyModule module;
  ASSERT_TRUE(module.loaded()) << dlerror();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder dir;
    for (const char* folder : {"/A", "/B"}) ASSERT_EQ(mkdir((dir + folder).c_str(), 0755), 0);
    std::ofstream(dir + "/B/file.mov") << "another file";
    g_link = dir + "/" + c.link;
    g_swap_to = c.second;
    ASSERT_EQ(symlink(c.first, g_link.c_str()), 0);
    const std::string out = dir + "/" + c.output, movie = real_path(dir.path()) + "/" + c.movie;
    module.fail_picture(c.fail_picture);
    const RenderFaults faults(nullptr, [] {
      ASSERT_EQ(unlink(g_link.c_str()), 0);
      if (!g_swap_to.empty()) {
        ASSERT_EQ(symlink(g_swap_to.c_str(), g_link.c_str()), 0);
      }
    });
    const Printed p = run_printing({"--size", "16x8", "--frames", "4", out.c_str()}, VELMO_FRAME_FAULT_MODULE);
    module.fail_picture(-1);
    const std::string line = last_line(p.err), note = "; " + out + " now leads elsewhere";
    if (c.fail_picture < 0) {
      EXPECT_EQ(p.status, 0) << p.err;
      EXPECT_EQ(line.rfind("velmo-render: wrote " + movie + ": 4 frames, ", 0), 0u) << p.err;
      EXPECT_EQ(line.substr(line.size() - std::min(line.size(), note.size())), note) << p.err;
    } else {
      EXPECT_EQ(p.status, 1) << p.err;
      EXPECT_EQ(line, "velmo-render: the movie holds the first 2 of 4 frames, written to " + movie + note) << p.err;
    }
    EXPECT_EQ(walked_video_frames(movie), c.fail_picture < 0 ? 4u : 2u);
    EXPECT_EQ(file_text(dir + "/B/file.mov"), "another file");
  }
}

// A chain of folders whose path is longer than the system's longest, made and removed through
// descriptors since no path reaches its end.
class DeepFolder {
 public:
  explicit DeepFolder(const std::string& base) {
    fds_.push_back(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string name(250, 'x');
    for (size_t depth = 0; fds_.back() >= 0 && depth * name.size() < PATH_MAX + 1000; ++depth) {
      if (mkdirat(fds_.back(), name.c_str(), 0755) != 0) break;
      fds_.push_back(openat(fds_.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
  }
  ~DeepFolder() {
    const std::string name(250, 'x');
    for (size_t i = fds_.size(); i-- > 0;) {
      if (fds_[i] < 0) continue;
      ::close(fds_[i]);
      if (i > 0) unlinkat(fds_[i - 1], name.c_str(), AT_REMOVEDIR);
    }
  }
  bool deep() const { return fds_.back() >= 0 && fds_.size() * 251 > PATH_MAX; }
  int end() const { return fds_.back(); }

 private:
  std::vector<int> fds_;
};

DeepFolder* g_deep = nullptr;

// Where no path the system gives leads to the moved folder (here, one longer than it can name),
// the last line says that the movie is in its folder, which was moved to a place it cannot name,
// rather than naming the old path, where the folder is no longer.
TEST(Output, AFolderMovedWhereNoPathNamesIt) {
  const TempFolder dir;
  DeepFolder deep(dir.path());
  ASSERT_TRUE(deep.deep());
  g_deep = &deep;
  g_from = dir + "/a";
  g_to = dir + "/back";
  ASSERT_EQ(mkdir(g_from.c_str(), 0755), 0);
  const std::string out = g_from + "/o.mov";
  {
    const RenderFaults faults(nullptr, [] { ASSERT_EQ(renameat(AT_FDCWD, g_from.c_str(), g_deep->end(), "a"), 0); });
    const Printed p = run_printing({"--size", "16x8", "--frames", "3", out.c_str()}, VELMO_MODULE);
    EXPECT_EQ(p.status, 0) << p.err;
    const std::string line = last_line(p.err);
    EXPECT_EQ(line.rfind("velmo-render: wrote " + out + ": 3 frames, ", 0), 0u) << p.err;
    const std::string moved = "; its folder was moved during the render, to a place velmo-render cannot name";
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), moved.size())), moved) << p.err;
  }
  ASSERT_EQ(renameat(deep.end(), "a", AT_FDCWD, g_to.c_str()), 0);
  EXPECT_EQ(walked_video_frames(g_to + "/o.mov"), 3u);
  EXPECT_EQ(names_in(g_to), std::vector<std::string>{"o.mov"});
  g_deep = nullptr;
}

// A descriptor limit below every descriptor but the standard three: those open stay usable,
// and no new one can be opened, even in the place of one closed meanwhile.
struct rlimit g_files_before;
void no_more_descriptors() {
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &g_files_before), 0);
  struct rlimit none = g_files_before;
  none.rlim_cur = 3;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
}

// The descriptors run out during the render: the module's movie is still counted, through the
// descriptor the watch holds on it, and the render succeeds. Another program's file put at the
// output, which velmo-render cannot open, is neither called a movie nor a file that holds none:
// the line says that the module's movie, held, was taken away, and that the frames of the file put
// there could not be counted, and why. Status 1: no movie of every frame was seen.
std::string g_other;
TEST(Output, AFileThatCannotBeReadIsSaidSo) {
  for (const bool earlier : {true, false}) {
    for (const bool another : {false, true}) {
      SCOPED_TRACE(std::string(earlier ? "over an earlier file" : "a new file") +
                   (another ? ", another program's file put there" : ", the module's movie"));
      const TempFolder dir;
      const std::string out = dir + "/o.mov";
      g_to = out;
      g_other = dir + "/other";
      std::ofstream(g_other) << "another program's";
      if (earlier) std::ofstream(out) << "keep";
      Printed p;
      {
        const RenderFaults faults(nullptr, no_more_descriptors, another ? [] {
          ASSERT_EQ(rename(g_other.c_str(), g_to.c_str()), 0);
        } : RenderFault());
        p = run_printing({"--size", "16x8", "--frames", "3", "--threading", "off", out.c_str()}, VELMO_MODULE);
        setrlimit(RLIMIT_NOFILE, &g_files_before);
      }
      const std::string why = std::strerror(EMFILE);
      if (!another) {
        EXPECT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(last_line(p.err).rfind("velmo-render: wrote " + out + ": 3 frames, ", 0), 0u) << p.err;
        EXPECT_EQ(walked_video_frames(out), 3u);
        continue;
      }
      EXPECT_EQ(p.status, 1) << p.err;
      EXPECT_EQ(last_line(p.err), "velmo-render: the movie holds all 3 frames, but another program removed it from " +
                                      out + " and put a file of its own there, whose frames could not be counted: " + why)
          << p.err;
      EXPECT_EQ(file_text(out), "another program's");
    }
  }
}

// A whole movie whose folder took neither its rename nor its removal stays under its temporary
// name: the last line says where it is and that it could not take the output's name, not only
// that the output is as it was (or that no movie was written).
TEST(Output, AMovieLeftUnderItsTemporaryNameIsSaidWhereItIs) {
  const FaultyModule module;
  ASSERT_TRUE(module.loaded()) << dlerror();
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "over an earlier file" : "a new file");
    const TempFolder dir;
    const std::string out = dir + "/o.mov";
    if (earlier) std::ofstream(out) << "keep";
    module.refuse_names(true);
    const Printed p = run_printing({"--quiet", "--size", "16x8", "--frames", "3", out.c_str()}, VELMO_FRAME_FAULT_MODULE);
    module.refuse_names(false);
    EXPECT_EQ(p.status, 1) << p.err;
    std::vector<std::string> names = names_in(dir.path());
    names.erase(std::remove(names.begin(), names.end(), "o.mov"), names.end());
    ASSERT_EQ(names.size(), 1u) << p.err;
    const std::string temp = dir + "/" + names[0];
    EXPECT_EQ(names[0].rfind("o.mov.velmo-", 0), 0u) << names[0];
    EXPECT_EQ(last_line(p.err), "velmo-render: the movie holds all 3 frames, left at " + temp +
                                    ", which could not take the output's name; " +
                                    (earlier ? out + " is kept as it was" : "no movie was written to " + out))
        << p.err;
    EXPECT_EQ(walked_video_frames(temp), 3u);
    if (earlier) {
      EXPECT_EQ(file_text(out), "keep");
    }
  }
}

// The clock the interrupt watch reads in the render below, in nanoseconds.
std::atomic<int64_t> g_render_clock_ns{0};
int64_t render_clock() { return g_render_clock_ns.load(); }

// A render of three frames into `out`, in a child process: `before` runs there first, and
// `after_start` once the module has started; once the frames are handed over, while the module
// still holds the unfinished movie, one interrupt, then `between` (another program's doing), then
// another interrupt two seconds later. What the child said on stderr; the test fails unless the
// second interrupt ended it.
std::string said_when_interrupted_twice(const std::string& out, const std::function<void()>& before,
                                        const RenderFault& between, const RenderFault& after_start = nullptr) {
  FILE* err = std::tmpfile();
  if (err == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return "";
  }
  const pid_t child = fork_test_child();
  if (child == 0) {
    dup2(fileno(err), 2);
    if (before) before();
    set_interrupt_clock(render_clock);
    const RenderFaults faults(
        nullptr,
        [&] {
          g_render_clock_ns = 1000000000;
          interrupt_this_process(SIGINT);
          if (between) between();
          g_render_clock_ns = 3000000000;
          interrupt_this_process_for_good(SIGINT);
        },
        nullptr, after_start);
    run({"--quiet", "--size", "16x8", "--frames", "3", out.c_str()}, VELMO_MODULE);
    _exit(0);
  }
  const int status = wait_test_child(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  return text_of_temp_file(err);
}

// A second interrupt ends the program at once. Its last line says what is on disk then, the
// module's unfinished movie removed first: the earlier file is as it was, or there is none, and
// nothing of the render is left in the folder. A file of the user's whose name looks temporary,
// open for writing on a descriptor velmo-render was given (`3>>notes.vabcdef.tmp`), is neither
// taken for the module's movie nor removed, even under the output's own temporary form.
TEST(Output, ASecondInterruptLeavesNothingOfTheRender) {
  const struct {
    bool earlier;
    const char* users;  // a file of the user's beside the output, open before the start
  } cases[] = {
      {true, nullptr},
      {false, nullptr},
      {true, "notes.vabcdef.tmp"},
      {false, "o.mov.vabcdef.tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.earlier ? "over an earlier file" : "a new file") + (c.users ? ", " : "") +
                 (c.users ? c.users : ""));
    const TempFolder dir;
    const std::string out = dir + "/o.mov", users = c.users ? dir + "/" + c.users : "";
    if (c.earlier) std::ofstream(out) << "keep";
    if (c.users) std::ofstream(users) << "my notes\n";
    const std::string said = said_when_interrupted_twice(
        out,
        [&] {
          if (c.users && ::open(users.c_str(), O_WRONLY | O_APPEND) < 0) _exit(3);
        },
        nullptr);
    const std::string line = last_line(said);
    const std::string begins = "velmo-render: interrupted again by SIGINT: " +
                               (c.earlier ? out + " is kept as it was" : "no movie was written to " + out) +
                               ", and the unfinished movie " + out + ".velmo-";
    EXPECT_EQ(line.rfind(begins, 0), 0u) << said;
    EXPECT_EQ(line.substr(line.size() - std::min<size_t>(line.size(), 16)), ".tmp was removed") << said;
    std::vector<std::string> left;
    if (c.earlier) left.push_back("o.mov");
    if (c.users) left.push_back(c.users);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names_in(dir.path()), left);
    if (c.earlier) {
      EXPECT_EQ(file_text(out), "keep");
    }
    if (c.users) {
      EXPECT_EQ(file_text(users), "my notes\n");
    }
  }
}

// Frames dumped where the messages go would take the place of what that file held, and the last
// line would land among them: refused at start, with nothing opened, whether the dump names
// standard error or standard output where both are one file. What the file held stays.
TEST(Output, ADumpWhereTheMessagesGoIsRefused) {
  const TempFolder dir;
  const std::string out = dir + "/o.mov";
  for (const bool one_file : {false, true}) {
    SCOPED_TRACE(one_file ? "--dump-source /dev/stdout, stdout and stderr one file" : "--dump-source /dev/stderr");
    const std::string messages = dir + "/messages.txt";
    std::ofstream(messages) << "earlier\n";
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = dup(1), saved_err = dup(2);
    const int fd = ::open(messages.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    dup2(fd, 2);
    if (one_file) dup2(fd, 1);
    ::close(fd);
    const int status =
        run({"--size", "16x8", "--frames", "2", "--dump-source", one_file ? "/dev/stdout" : "/dev/stderr", out.c_str()});
    std::fflush(stdout);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    EXPECT_EQ(status, 2);
    const std::string said = file_text(messages);
    EXPECT_EQ(said, std::string("earlier\nvelmo-render: --dump-source: ") + (one_file ? "/dev/stdout" : "/dev/stderr") +
                        " is where velmo-render's messages go (standard error); choose another path\n"
                        "velmo-render: no movie was written to " + out + "\n");
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"messages.txt"});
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
    if (interrupted) interrupt_this_process(SIGINT);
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
  // Chunks placed past the end of the file hold no frame of it.
  {
    std::string moved = movie;
    for (size_t at = moved.find("stco"); at != std::string::npos; at = moved.find("stco", at + 1)) {
      const size_t table = at + 4;
      const uint32_t chunks = be32(std::vector<uint8_t>(moved.begin() + table + 4, moved.begin() + table + 8), 0);
      for (size_t i = 0; i < 4 * chunks; ++i) moved[table + 8 + i] = static_cast<char>(0x7F);
    }
    EXPECT_EQ(frames_of(moved), 0u);
  }
  // An atom that claims more than its container holds, or less than its own header.
  for (const uint32_t size : {0x7FFFFFFFu, 4u}) {
    std::string lying = movie;
    const size_t stsz = lying.find("stsz") - 4;
    for (int i = 0; i < 4; ++i) lying[stsz + i] = static_cast<char>(size >> (24 - 8 * i));
    EXPECT_EQ(frames_of(lying), std::nullopt) << size;
  }
}

// The module's unfinished movie in `folder`: its one entry of the long temporary form.
std::string temporary_in(const std::string& folder) {
  for (const std::string& name : names_in(folder)) {
    if (name.find(".velmo-") != std::string::npos) return name;
  }
  return "";
}

// `line` with the characters of a temporary name shown as X.
std::string with_token_hidden(std::string line) {
  for (size_t at = line.find(".velmo-"); at != std::string::npos; at = line.find(".velmo-", at + 1)) {
    if (at + 7 + 8 <= line.size()) line.replace(at + 7, 8, "XXXXXXXX");
  }
  return line;
}

// Whether every line of `err` is one of velmo-render's, and ended, with no control character in
// it; the first that is not, where one is not.
std::string a_line_not_velmo_renders(const std::string& err) {
  for (size_t from = 0; from < err.size();) {
    const size_t end = err.find('\n', from);
    const std::string line = err.substr(from, end == std::string::npos ? std::string::npos : end - from);
    const bool control = std::any_of(line.begin(), line.end(), [](char ch) {
      return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f;
    });
    if (end == std::string::npos || line.rfind("velmo-render: ", 0) != 0 || control) return line;
    from = end + 1;
  }
  return err.empty() ? "(nothing at all)" : "";
}

// Every line a render writes on stderr is one of velmo-render's, whatever the names it carries
// hold: a newline, a carriage return, a tab or an ESC in the output's folder and name and in the
// --input pattern is written as its C escape, in the lines of the sequence, the last line, the
// module's own messages (the rename it could not make, which names the unfinished movie), a second
// interrupt's line and the command line's refusal.
TEST(Output, NamesReachTheTerminalEscaped) {
  const FaultyModule module;
  ASSERT_TRUE(module.loaded()) << dlerror();
  const struct {
    char control;
    const char* escaped;
  } cases[] = {{'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}, {'\033', "\\033"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    const TempFolder dir;
    const std::string raw(1, c.control), folder = dir + "/f" + raw + "g", shown_folder = dir + "/f" + c.escaped + "g";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(write_png8_rgb(folder + "/s" + raw + "0.png", 16, 8, std::vector<uint8_t>(16 * 8 * 3, 99)));
    const std::string pattern = folder + "/s" + raw + "%d.png", out = folder + "/o" + raw + ".mov";
    const std::string shown_out = shown_folder + "/o" + c.escaped + ".mov";
    // Away from a terminal there is no bar, and the module's own lines go to stdout.
    const Printed wrote = run_printing({"--input", pattern.c_str(), out.c_str()}, VELMO_FRAME_FAULT_MODULE);
    EXPECT_EQ(wrote.status, 0) << wrote.err;
    EXPECT_EQ(a_line_not_velmo_renders(wrote.err), "") << wrote.err;
    EXPECT_NE(wrote.err.find("velmo-render: the sequence: 1 image, " + shown_folder + "/s" + c.escaped + "0.png\n"),
              std::string::npos)
        << wrote.err;
    EXPECT_EQ(last_line(wrote.err).rfind("velmo-render: wrote " + shown_out + ": 1 frame, ", 0), 0u) << wrote.err;
    module.refuse_names(true);
    const Printed left = run_printing({"--quiet", "--size", "16x8", "--frames", "1", out.c_str()}, VELMO_FRAME_FAULT_MODULE);
    module.refuse_names(false);
    EXPECT_EQ(left.status, 1) << left.err;
    EXPECT_EQ(a_line_not_velmo_renders(left.err), "") << left.err;
    EXPECT_NE(left.err.find("Can't rename " + shown_out + ".velmo-"), std::string::npos) << left.err;
    EXPECT_EQ(with_token_hidden(last_line(left.err)),
              "velmo-render: the movie holds its one frame, left at " + shown_out +
                  ".velmo-XXXXXXXX.tmp, which could not take the output's name; " + shown_out + " is kept as it was")
        << left.err;
    for (const std::string& name : names_in(folder)) {
      if (name.find(".velmo-") != std::string::npos) {
        ASSERT_EQ(std::remove((folder + "/" + name).c_str()), 0);
      }
    }
    const std::string twice = said_when_interrupted_twice(out, nullptr, nullptr);
    EXPECT_EQ(a_line_not_velmo_renders(twice), "") << twice;
    EXPECT_EQ(with_token_hidden(last_line(twice)), "velmo-render: interrupted again by SIGINT: " + shown_out +
                                                       " is kept as it was, and the unfinished movie " + shown_out +
                                                       ".velmo-XXXXXXXX.tmp was removed")
        << twice;
    const std::string unlooked =
        said_when_interrupted_twice(out, [] { hang_the_look([] { g_render_clock_ns = 5000000000; }); }, nullptr);
    EXPECT_EQ(a_line_not_velmo_renders(unlooked), "") << unlooked;
    EXPECT_EQ(with_token_hidden(last_line(unlooked)),
              "velmo-render: interrupted again by SIGINT: the file system did not answer within 1 s, so what stands at " +
                  shown_out + " was not looked at, and the unfinished movie " + shown_out +
                  ".velmo-XXXXXXXX.tmp may be left there")
        << unlooked;
    // The command line's refusal, which velmo-render's own start writes, names the value given.
    FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    const std::string rate = "1" + raw + "2";
    const pid_t child = fork_test_child();
    if (child == 0) {
      for (const int signo : {SIGINT, SIGTERM, SIGHUP}) signal(signo, SIG_DFL);
      dup2(fileno(err), 2);
      execl(VELMO_RENDER_PROGRAM, "velmo-render", "--fps", rate.c_str(), out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const int status = wait_test_child(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    const std::string refused = text_of_temp_file(err);
    EXPECT_EQ(refused.rfind(std::string("velmo-render: invalid value '1") + c.escaped + "2' for --fps: ", 0), 0u)
        << refused;
    EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 3) << refused;
  }
}

std::string g_folder;  // the output's folder, for the faults below

// What a test's folder holds, every file and link below it, in name order: "d/o.mov:keep" (a
// short printable text as it is, a newline as "\n"), "d/o.mov:<movie of 3 frames>" or
// "d/o.mov:<no movie>" for any other file (an empty one, or an unfinished movie however far it
// got), "L->d" for a link; the characters of a temporary name shown as X.
std::string entries_of(const std::string& top, const std::string& under = "") {
  std::vector<std::string> names = names_in(under.empty() ? top : top + "/" + under);
  std::sort(names.begin(), names.end());
  std::string listed;
  for (const std::string& name : names) {
    const std::string rel = under.empty() ? name : under + "/" + name, path = top + "/" + rel;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string entry;
    if (S_ISDIR(st.st_mode)) {
      entry = entries_of(top, rel);
    } else if (S_ISLNK(st.st_mode)) {
      char to[PATH_MAX];
      const ssize_t n = readlink(path.c_str(), to, sizeof to);
      entry = rel + "->" + std::string(to, n > 0 ? static_cast<size_t>(n) : 0);
    } else {
      std::string text = st.st_size <= 64 ? file_text(path) : std::string();
      const bool printable = !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) {
        return ch == '\n' || (ch >= ' ' && ch <= '~');
      });
      if (printable) {
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.replace(at, 1, "\\n");
        entry = rel + ":" + text;
      } else {
        // The module's movie, however far it got: its bytes are not the test's business.
        const std::optional<uint32_t> frames = walked_video_frames(path);
        entry = rel + ":" + (frames ? "<movie of " + std::to_string(*frames) + " frames>" : "<no movie>");
      }
    }
    if (!entry.empty()) listed += (listed.empty() ? "" : " ") + entry;
  }
  return with_token_hidden(listed);
}

// A signal that a second interrupt's look, made to hang, sends before the watch's clock passes
// the second it may take; 0 for none.
int g_sent_while_looking = 0;
void hang_sending() {
  if (g_sent_while_looking != 0) kill(getpid(), g_sent_while_looking);
  g_render_clock_ns = 5000000000;
}

// A second interrupt's line says what stands at the output's place then, against the output as
// it was at the start, in the words of the end's line: kept, changed by another program (its
// size, or only its change time, put back or not), no longer there, replaced, another program's
// file where there was none, a folder moved or swapped for another (named where it now is; a decoy
// in its place is not looked at), a link on the way to it pointed elsewhere (the file named is the
// one the render would have replaced), another program's link at the output (where it leads, never
// its frames), the folder removed and another put at its path (what stands there in that one), a
// file system that fails the look (its error, and nothing guessed from it). The module's
// unfinished movie is named as the output is given (relative where it is), and removed where its
// name still leads to it; a file another program swapped in under that name is left as it is, and the
// line says so; one that another program linked or moved onto the output is never called a closed
// movie. A file of the user's that has the output's temporary form is never taken for the
// module's movie: neither one that was there at the start and is opened for writing since, nor one
// open since before the start that takes that form during the render. Where the look does not
// answer, the line says what was not looked at, within the second, whatever other signal comes
// meanwhile and however few descriptors are left; the program ends by the second interrupt. Where
// no thread could be started to look, the line says so, and that the unfinished movie was left.
TEST(Output, ASecondInterruptSaysWhatStandsThere) {
  struct Case {
    const char* what;
    bool earlier;
    // Between the two interrupts, in the output's folder `g_folder` (the test's folder's "d").
    void (*meddle)();
    // <O>: the output as given, <F>: its folder as given, <R>: its folder's real path, <T>: the
    // unfinished movie's name.
    const char* said;
    // What the test's folder holds at the end (entries_of).
    std::string left;
    const char* output = "d/o.mov";  // as given, in the test's folder
    // A file of the user's of the temporary form, left alone: there before the start and opened
    // for writing since, or open before the start and renamed to that form after it.
    const char* users = nullptr;
    bool users_opened_since = false;
    bool look_hangs = false;
    int sent_while_looking = 0;
    bool no_descriptors = false;  // none left to open between the interrupts (`meddle`)
    bool no_looker = false;       // the watch's thread that looks could not be started
  };
  static const char* const k_kept = "<O> is kept as it was, and the unfinished movie <F>/<T> was removed";
  static const char* const k_unlooked =
      "the file system did not answer within 1 s, so what stands at <O> was not looked at, and the unfinished "
      "movie <F>/<T> may be left there";
  static const char* const k_linked_kept =
      "<R>/o.mov is kept as it was, and the unfinished movie <R>/<T> was removed; <O> now leads elsewhere";
  static const char* const k_unfinished_there =
      "<O> holds the unfinished movie, which another program put in the place of the earlier file during the render";
  // The test's folder: the output's folder "d" between the links to it and to the output, and
  // another folder with a file of its own, where the links may be pointed.
  const auto around = [](const std::string& in_d) {
    return "L->d " + in_d + (in_d.empty() ? "" : " ") + "e/o.mov:another's link.mov->d/o.mov";
  };
  const Case cases[] = {
      {"nothing", true, [] {}, k_kept, around("d/o.mov:keep")},
      {"removed", true, [] { ASSERT_EQ(std::remove((g_folder + "/o.mov").c_str()), 0); },
       "<O> is no longer there: another program removed or moved it during the render, and the unfinished "
       "movie <F>/<T> was removed",
       around("")},
      {"appended to", true, [] { std::ofstream(g_folder + "/o.mov", std::ios::app) << "more"; },
       "<O> was changed by another program during the render, and the unfinished movie <F>/<T> was removed",
       around("d/o.mov:keepmore")},
      {"rewritten, its time put back", true,
       [] {
         const std::string out = g_folder + "/o.mov";
         struct stat before;
         ASSERT_EQ(stat(out.c_str(), &before), 0);
         until_the_clock_passes(out);
         std::ofstream(out) << "KEEP";
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, out.c_str(), times, 0), 0);
       },
       "<O> was changed by another program during the render, and the unfinished movie <F>/<T> was removed",
       around("d/o.mov:KEEP")},
      {"replaced by a file of the same bytes", true,
       [] {
         std::ofstream(g_folder + "/new") << "keep";
         ASSERT_EQ(rename((g_folder + "/new").c_str(), (g_folder + "/o.mov").c_str()), 0);
       },
       "<O> was replaced by another program's file during the render, and the unfinished movie <F>/<T> was removed",
       around("d/o.mov:keep")},
      {"made where there was none", false, [] { std::ofstream(g_folder + "/o.mov") << "mine"; },
       "no movie was written to <O>; another program put a file there during the render, and the unfinished movie "
       "<F>/<T> was removed",
       around("d/o.mov:mine")},
      {"folder moved", true, [] { ASSERT_EQ(rename(g_folder.c_str(), (g_folder + ".moved").c_str()), 0); },
       "<R>.moved/o.mov is kept as it was, and the unfinished movie <R>.moved/<T> was removed", around("d.moved/o.mov:keep")},
      {"folder swapped for one with a decoy", true,
       [] {
         ASSERT_EQ(rename(g_folder.c_str(), (g_folder + ".moved").c_str()), 0);
         ASSERT_EQ(mkdir(g_folder.c_str(), 0755), 0);
         std::ofstream(g_folder + "/o.mov") << "decoy";
       },
       "<R>.moved/o.mov is kept as it was, and the unfinished movie <R>.moved/<T> was removed",
       around("d/o.mov:decoy d.moved/o.mov:keep")},
      {"unfinished movie swapped", true,
       [] {
         const std::string temp = g_folder + "/" + temporary_in(g_folder);
         ASSERT_EQ(rename(temp.c_str(), (g_folder + "/aside").c_str()), 0);
         std::ofstream(temp) << "a sync client's";
       },
       "<O> is kept as it was; the unfinished movie was taken from <F>/<T> by another program, and the file it "
       "put there is left as it is",
       around("d/aside:<no movie> d/o.mov:keep d/o.mov.velmo-XXXXXXXX.tmp:a sync client's")},
      {"a user's file of the temporary form there before, opened since", true, [] {}, k_kept,
       around("d/o.mov:keep d/o.mov.velmo-XXXXXXXX.tmp:my notes\\n"), "d/o.mov", "o.mov.velmo-abcdefgh.tmp", true},
      {"a user's open file that takes the temporary form", true, [] {}, k_kept,
       around("d/o.mov:keep d/o.mov.velmo-XXXXXXXX.tmp:my notes\\n"), "d/o.mov", "o.mov.velmo-hgfedcba.tmp"},
      {"the folder's link pointed elsewhere", true,
       [] {
         ASSERT_EQ(unlink((g_folder + "/../L").c_str()), 0);
         ASSERT_EQ(symlink("e", (g_folder + "/../L").c_str()), 0);
       },
       k_linked_kept, "L->e d/o.mov:keep e/o.mov:another's link.mov->d/o.mov", "L/o.mov"},
      {"the file's link pointed elsewhere", true,
       [] {
         ASSERT_EQ(unlink((g_folder + "/../link.mov").c_str()), 0);
         ASSERT_EQ(symlink("e/o.mov", (g_folder + "/../link.mov").c_str()), 0);
       },
       k_linked_kept, "L->d d/o.mov:keep e/o.mov:another's link.mov->e/o.mov", "link.mov"},
      {"the unfinished movie linked onto the output", true,
       [] {
         const std::string out = g_folder + "/o.mov";
         ASSERT_EQ(unlink(out.c_str()), 0);
         ASSERT_EQ(link((g_folder + "/" + temporary_in(g_folder)).c_str(), out.c_str()), 0);
       },
       k_unfinished_there, around("d/o.mov:<no movie>")},
      {"the unfinished movie moved onto the output", true,
       [] { ASSERT_EQ(rename((g_folder + "/" + temporary_in(g_folder)).c_str(), (g_folder + "/o.mov").c_str()), 0); },
       k_unfinished_there, around("d/o.mov:<no movie>")},
      {"a dangling link made where there was none", false,
       [] { ASSERT_EQ(symlink("/nonexistent", (g_folder + "/o.mov").c_str()), 0); },
       "no movie was written to <O>; another program put a link to /nonexistent there during the render, and the "
       "unfinished movie <F>/<T> was removed",
       around("d/o.mov->/nonexistent")},
      {"replaced by a link to another's file", true,
       [] {
         ASSERT_EQ(unlink((g_folder + "/o.mov").c_str()), 0);
         ASSERT_EQ(symlink("../e/o.mov", (g_folder + "/o.mov").c_str()), 0);
       },
       "<O> was replaced by another program's link to ../e/o.mov during the render, and the unfinished movie <F>/<T> "
       "was removed",
       around("d/o.mov->../e/o.mov")},
      {"folder removed and made again, another's file in it", true,
       [] {
         for (const std::string& name : names_in(g_folder)) ASSERT_EQ(std::remove((g_folder + "/" + name).c_str()), 0);
         ASSERT_EQ(rmdir(g_folder.c_str()), 0);
         ASSERT_EQ(mkdir(g_folder.c_str(), 0755), 0);
         std::ofstream(g_folder + "/o.mov") << "another's";
       },
       "<O> was replaced by another program's file during the render; its folder was removed during the render, and "
       "another put in its place",
       around("d/o.mov:another's")},
      {"folder emptied and swapped for another, a link in it", true,
       [] {
         const std::string other = g_folder + ".new";
         ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
         ASSERT_EQ(symlink("/nonexistent", (other + "/o.mov").c_str()), 0);
         for (const std::string& name : names_in(g_folder)) ASSERT_EQ(std::remove((g_folder + "/" + name).c_str()), 0);
         ASSERT_EQ(rename(other.c_str(), g_folder.c_str()), 0);
       },
       "<O> was replaced by another program's link to /nonexistent during the render; its folder was removed during "
       "the render, and another put in its place",
       around("d/o.mov->/nonexistent")},
      {"the file system gone", true, [] { fail_file_looks(ENOTCONN); },
       "what stands at <O> could not be looked at: Transport endpoint is not connected, and the unfinished movie "
       "<F>/<T> may be left there",
       around("d/o.mov:keep d/o.mov.velmo-XXXXXXXX.tmp:<no movie>")},
      {"every name the file system is asked fails", true, [] { fail_file_looks(EIO, true); },
       "what stands at <O> could not be looked at: Input/output error, and the unfinished movie <F>/<T> may be left "
       "there",
       around("d/o.mov:keep d/o.mov.velmo-XXXXXXXX.tmp:<no movie>")},
      {"the output given relative", true, [] {}, k_kept, around("d/o.mov:keep"), "./d/o.mov"},
      {"the output given relative, the look hung", true, [] {}, k_unlooked,
       around("d/o.mov:keep d/o.mov.velmo-XXXXXXXX.tmp:<no movie>"), "./d/o.mov", nullptr, false, true},
      {"a SIGTERM while the look hangs", true, [] {}, k_unlooked, around("d/o.mov:keep d/o.mov.velmo-XXXXXXXX.tmp:<no movie>"),
       "d/o.mov", nullptr, false, true, SIGTERM},
      {"a SIGHUP while the look hangs", true, [] {}, k_unlooked, around("d/o.mov:keep d/o.mov.velmo-XXXXXXXX.tmp:<no movie>"),
       "d/o.mov", nullptr, false, true, SIGHUP},
      {"no descriptor left", true, no_more_descriptors, k_kept, around("d/o.mov:keep"), "d/o.mov", nullptr, false, false, 0, true},
      {"no descriptor left, the look hung", true, no_more_descriptors, k_unlooked,
       around("d/o.mov:keep d/o.mov.velmo-XXXXXXXX.tmp:<no movie>"), "d/o.mov", nullptr, false, true, 0, true},
      {"no thread to look", true, [] {},
       "no thread could be started to look at the files, so what stands at <O> was not looked at, and the unfinished "
       "movie <F>/<T> was not removed",
       around("d/o.mov:keep d/o.mov.velmo-XXXXXXXX.tmp:<no movie>"), "d/o.mov", nullptr, false, false, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime needs descriptors of its own for its checks.
    if (c.no_descriptors) continue;
#endif
    const TempFolder dir;
    g_folder = dir + "/d";
    ASSERT_EQ(mkdir(g_folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/e").c_str(), 0755), 0);
    std::ofstream(dir + "/e/o.mov") << "another's";
    ASSERT_EQ(symlink("d", (dir + "/L").c_str()), 0);
    ASSERT_EQ(symlink("d/o.mov", (dir + "/link.mov").c_str()), 0);
    // "./" begins an output given relative to the test's folder, the render's working folder.
    const bool relative = std::string(c.output).rfind("./", 0) == 0;
    const std::string out = relative ? c.output : dir + "/" + c.output;
    if (c.earlier) std::ofstream(g_folder + "/o.mov") << "keep";
    const std::string users = c.users ? g_folder + "/" + c.users : "", notes = g_folder + "/notes";
    // The user's file is the last one made before the start: its birth is the folder's last change.
    if (c.users) std::ofstream(c.users_opened_since ? users : notes) << "my notes\n";
    // A descriptor open before the start: the user's open file, or, for one opened since, the slot
    // its descriptor takes then, so that it comes before the module's among the descriptors.
    int slot = -1;
    g_sent_while_looking = c.sent_while_looking;
    const std::string said = said_when_interrupted_twice(
        out,
        [&] {
          if (relative && chdir(dir.path().c_str()) != 0) _exit(6);
          slot = ::open(c.users_opened_since ? "/dev/null" : notes.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
          if (c.users && slot < 0) _exit(3);
          if (c.look_hangs) hang_the_look(hang_sending);
          // The watch's first thread takes the interrupts, its second looks.
          if (c.no_looker) fail_one_thread_start(2);
        },
        c.meddle,
        [&] {
          if (c.users == nullptr) return;
          if (!c.users_opened_since) {
            if (rename(notes.c_str(), users.c_str()) != 0) _exit(4);
            return;
          }
          const int fd = ::open(users.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
          if (fd < 0 || dup2(fd, slot) != slot) _exit(5);
          ::close(fd);
        });
    std::string expected = std::string("velmo-render: interrupted again by SIGINT: ") + c.said;
    const auto put = [&](const std::string& mark, const std::string& text) {
      for (size_t at = expected.find(mark); at != std::string::npos; at = expected.find(mark, at + text.size())) {
        expected.replace(at, mark.size(), text);
      }
    };
    put("<O>", out);
    put("<F>", relative ? "./d" : g_folder);
    put("<R>", real_path(dir.path()) + "/d");
    put("<T>", "o.mov.velmo-XXXXXXXX.tmp");
    EXPECT_EQ(with_token_hidden(last_line(said)), expected) << said;
    // Nothing of the render's is left but where the look hung, and nothing of anybody else's is
    // touched: the names, and what each holds.
    EXPECT_EQ(entries_of(dir.path()), c.left);
  }
}

// A first interrupt while a sequence's headers are read, before anything is started: the last
// line says what stands at the output's place against what was there when the render began, or
// that the file system failed to say.
TEST(Output, AnInterruptBeforeTheStartSaysWhatStandsThere) {
  struct Case {
    const char* what;
    void (*meddle)();
    const char* said;  // <O>: the output
  };
  static const Case cases[] = {
      {"nothing", [] {}, "<O> is kept as it was"},
      {"rewritten", [] { std::ofstream(g_folder + "/o.mov") << "another program's"; },
       "<O> was changed by another program during the render"},
      {"removed", [] { ASSERT_EQ(std::remove((g_folder + "/o.mov").c_str()), 0); },
       "<O> is no longer there: another program removed or moved it during the render"},
      {"replaced by a link",
       [] {
         ASSERT_EQ(std::remove((g_folder + "/o.mov").c_str()), 0);
         ASSERT_EQ(symlink("s0.png", (g_folder + "/o.mov").c_str()), 0);
       },
       "<O> was replaced by another program's link to s0.png during the render"},
      {"the file system failing", [] { fail_file_looks(ESTALE); }, "what stands at <O> could not be looked at: Stale file handle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder dir;
    g_folder = dir.path();
    const std::string out = dir + "/o.mov";
    std::ofstream(out) << "keep";
    ASSERT_NO_FATAL_FAILURE(write_png8_rgb(dir + "/s0.png", 16, 8, std::vector<uint8_t>(16 * 8 * 3, 128)));
    const std::string pattern = dir + "/s%d.png";
    const RenderFaults faults(
        [&] {
          c.meddle();
          interrupt_this_process(SIGINT);
        },
        nullptr);
    const Printed p = run_printing({"--quiet", "--input", pattern.c_str(), out.c_str()}, VELMO_MODULE);
    fail_file_looks(0);
    EXPECT_EQ(p.status, 128 + SIGINT) << p.err;
    std::string expected = std::string("velmo-render: interrupted by SIGINT: ") + c.said;
    expected.replace(expected.find("<O>"), 3, out);
    EXPECT_EQ(last_line(p.err), expected) << p.err;
  }
}

// A render that reaches its end leaves no temporary name, even where another program made the
// output another name of the unfinished movie (a rename of one name of a file onto another does
// nothing). A movie that another program moves away or removes as soon as it is written is not
// called a movie that was never written: the line says what became of it, and what it holds, and
// what was put in its place (a link, a folder made again); a file system that fails the look once
// it is written is said as that.
TEST(Output, AFinishedMovieThatAnotherProgramLinkedOrTookAway) {
  struct Case {
    const char* what;
    RenderFault after_loop, after_end;
    int status;
    const char* said;  // <O>: the output
  };
  const Case cases[] = {
      {"the output linked to the unfinished movie",
       [] {
         const std::string out = g_folder + "/o.mov";
         ASSERT_EQ(std::remove(out.c_str()), 0);
         ASSERT_EQ(link((g_folder + "/" + temporary_in(g_folder)).c_str(), out.c_str()), 0);
       },
       nullptr, 0, "wrote <O>: 3 frames, "},
      {"moved away once written", nullptr,
       [] {
         ASSERT_EQ(mkdir((g_folder + "/picked").c_str(), 0755), 0);
         ASSERT_EQ(rename((g_folder + "/o.mov").c_str(), (g_folder + "/picked/o.mov").c_str()), 0);
       },
       1, "the movie holds all 3 frames, but another program moved it away from <O>"},
      {"removed once written", nullptr, [] { ASSERT_EQ(std::remove((g_folder + "/o.mov").c_str()), 0); }, 1,
       "the movie holds all 3 frames, but another program removed it from <O>"},
      {"replaced by a link once written", nullptr,
       [] {
         ASSERT_EQ(std::remove((g_folder + "/o.mov").c_str()), 0);
         ASSERT_EQ(symlink("/nonexistent", (g_folder + "/o.mov").c_str()), 0);
       },
       1, "the movie holds all 3 frames, but another program removed it from <O> and put a link of its own there, to "
          "/nonexistent"},
      {"its folder made again once written, another's file in it", nullptr,
       [] {
         for (const std::string& name : names_in(g_folder)) ASSERT_EQ(std::remove((g_folder + "/" + name).c_str()), 0);
         ASSERT_EQ(rmdir(g_folder.c_str()), 0);
         ASSERT_EQ(mkdir(g_folder.c_str(), 0700), 0);
         std::ofstream(g_folder + "/o.mov") << "another's";
       },
       1, "the movie holds all 3 frames, but another program removed it from <O> and put a file of its own there; its "
          "folder was removed during the render, and another put in its place"},
      {"the file system gone once written", nullptr, [] { fail_file_looks(EIO); }, 1,
       "what stands at <O> could not be looked at: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder dir;
    g_folder = dir.path();
    const std::string out = dir + "/o.mov";
    std::ofstream(out) << "keep";
    const RenderFaults faults(nullptr, c.after_loop, c.after_end);
    const Printed p = run_printing({"--size", "16x8", "--frames", "3", out.c_str()}, VELMO_MODULE);
    fail_file_looks(0);
    EXPECT_EQ(p.status, c.status) << p.err;
    std::string expected = std::string("velmo-render: ") + c.said;
    expected.replace(expected.find("<O>"), 3, out);
    EXPECT_EQ(last_line(p.err).substr(0, expected.size()), expected) << p.err;
    EXPECT_EQ(temporary_in(dir.path()), "");
    if (c.status == 0) {
      EXPECT_EQ(walked_video_frames(out), 3u);
    }
    if (std::string(c.what) == "moved away once written") {
      EXPECT_EQ(walked_video_frames(dir + "/picked/o.mov"), 3u);
    }
  }
}

// While the module writes the movie, the process holds it open by two descriptors: the writer's
// stream and the watch's, which reads it at the end (the writer's hold on it does not open it).
// A file system whose every close waits (a FUSE mount that flushes) makes a second interrupt's
// exit wait for each one open.
TEST(Output, TheUnfinishedMovieIsOpenOnTwoDescriptors) {
  const TempFolder dir;
  g_folder = dir.path();
  static int held = -1;
  const RenderFaults faults(nullptr, [] {
    struct stat movie;
    ASSERT_EQ(stat((g_folder + "/" + temporary_in(g_folder)).c_str(), &movie), 0);
    held = 0;
    for (const std::string& fd : names_in("/proc/self/fd")) {
      struct stat st;
      const int flags = fcntl(std::stoi(fd), F_GETFL);
      if (fstat(std::stoi(fd), &st) == 0 && st.st_dev == movie.st_dev && st.st_ino == movie.st_ino && flags >= 0 &&
          (flags & O_PATH) == 0) {
        ++held;
      }
    }
  });
  const Printed p = run_printing({"--quiet", "--size", "16x8", "--frames", "3", (dir + "/o.mov").c_str()}, VELMO_MODULE);
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(held, 2);
}

// The descriptors of this process open on the file of that identity (not those that only name it,
// O_PATH), once no more than one is, or at the tests' deadline: said on stderr, which the test reads.
void say_descriptors_at_removal(int, const char*, dev_t dev, ino_t ino) {
  const auto open_on_it = [&] {
    int open = 0;
    // Through /proc alone: a call on the descriptor itself would race with the thread that is
    // closing the watch's.
    for (const std::string& name : names_in("/proc/self/fd")) {
      const std::string info = proc_text("/proc/self/fdinfo/" + name);
      const size_t at = info.find("flags:");
      if (at == std::string::npos) continue;  // closed since the listing
      const unsigned long flags = std::stoul(info.substr(at + 6), nullptr, 8);
      struct stat st;
      if ((flags & O_PATH) == 0 && stat(("/proc/self/fd/" + name).c_str(), &st) == 0 && st.st_dev == dev &&
          st.st_ino == ino) {
        ++open;
      }
    }
    return open;
  };
  const auto deadline = wait_deadline();
  int open = open_on_it();
  while (open > 1 && std::chrono::steady_clock::now() < deadline) {
    sched_yield();
    open = open_on_it();
  }
  dprintf(2, "velmo-test: %d open on the unfinished movie at its removal\n", open);
}

// A second interrupt's end waits for the close of every descriptor open on the unfinished movie,
// one after the other, and on a file system whose every close waits for a flush, each costs that
// wait: the watch's own is on its way to being closed, on a thread of its own, before the look
// touches the file system at all (the removal of the unfinished movie first), so that only the
// module's stream is left open on the movie then.
TEST(Output, ASecondInterruptLetsGoOfTheMovieBeforeItLooks) {
  const TempFolder dir;
  const std::string out = dir + "/o.mov";
  std::ofstream(out) << "keep";
  const std::string said = said_when_interrupted_twice(out, [] { probe_removals(say_descriptors_at_removal); }, nullptr);
  EXPECT_NE(said.find("velmo-test: 1 open on the unfinished movie at its removal\n"), std::string::npos) << said;
  EXPECT_EQ(file_text(out), "keep");
  EXPECT_EQ(temporary_in(dir.path()), "");
}

// A second interrupt whose look at the files the file system does not answer (a FUSE mount that
// holds the movie's names while its close waits) still ends the program at once: the last line
// comes once the look has had a second, and says what was not looked at.
TEST(Output, ASecondInterruptWhoseLookHangsEndsAtOnce) {
  const TempFolder dir;
  const std::string out = dir + "/o.mov";
  std::ofstream(out) << "keep";
  // The watch's clock passes the second the look may take as soon as it is asked for.
  const std::string said =
      said_when_interrupted_twice(out, [] { hang_the_look([] { g_render_clock_ns = 5000000000; }); }, nullptr);
  EXPECT_EQ(with_token_hidden(last_line(said)),
            "velmo-render: interrupted again by SIGINT: the file system did not answer within 1 s, so what stands at " +
                out + " was not looked at, and the unfinished movie " + out + ".velmo-XXXXXXXX.tmp may be left there")
      << said;
  EXPECT_NE(temporary_in(dir.path()), "");
  EXPECT_EQ(file_text(out), "keep");
}

// An interrupt that was stopping the render decides its status whatever fails after it: the
// frame in flight that the module then refuses (its picture before it could not be encoded, as
// where the disk fills meanwhile) is part of the stop, and the status is the signal's. A refusal
// that came before the interrupt stays the render's failure.
void interrupt_before_the_second_frame(uint32_t index) {
  if (index == 1) interrupt_this_process(SIGINT);
}

TEST(Output, AnInterruptDecidesTheStatusWhateverFailsAfterIt) {
  const FaultyModule module;
  ASSERT_TRUE(module.loaded()) << dlerror();
  const struct {
    const char* what;
    FrameProbe before_frame;
    RenderFault after_loop;
    int status;
  } cases[] = {
      {"the interrupt, then the frame refused", interrupt_before_the_second_frame, nullptr, 128 + SIGINT},
      {"the frame refused, then the interrupt", nullptr, [] { interrupt_this_process(SIGINT); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder dir;
    const std::string out = dir + "/o.mov";
    std::ofstream(out) << "keep";
    module.fail_picture(0);
    const RenderFaults faults(nullptr, c.after_loop);
    before_each_frame(c.before_frame);
    const Printed p = run_printing({"--quiet", "--size", "16x8", "--frames", "4", "--threading", "off", out.c_str()},
                                   VELMO_FRAME_FAULT_MODULE);
    before_each_frame(nullptr);
    EXPECT_EQ(p.status, c.status) << p.err;
    EXPECT_NE(p.err.find("velmo-render: the module refused AddFrame"), std::string::npos) << p.err;
    EXPECT_EQ(last_line(p.err), "velmo-render: interrupted by SIGINT: " + out + " is kept as it was") << p.err;
    EXPECT_EQ(file_text(out), "keep");
  }
}

// The descriptor the watch holds on the module's file is the caller's once handed over: the watch
// neither reads the file through it nor closes it again, even where its number is another file's
// by then (the caller closed it, and the next file opened took the number).
TEST(Output, TheHeldDescriptorIsTheCallersOnceHandedOver) {
  const TempFolder dir;
  const std::string out = dir + "/o.mov", unfinished = dir + "/o.mov.velmo-abcdefgh.tmp", other = dir + "/other";
  std::ofstream(other) << "another file";
  int writing = -1, reused = -1;
  {
    OutputWatch watch(out);
    watch.arm();
    writing = ::open(unfinished.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(writing, 0);
    ASSERT_TRUE(watch.find_unfinished().has_value());
    EXPECT_EQ(watch.look().left_at, unfinished);
    const int held = watch.release_held();
    ASSERT_GE(held, 0);
    EXPECT_EQ(watch.release_held(), -1);
    const int opened = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    ASSERT_EQ(::close(held), 0);
    reused = dup2(opened, held);
    ::close(opened);
    ASSERT_EQ(reused, held);
    // By its name and identity now: the file at the number is another.
    EXPECT_EQ(watch.look().left_at, unfinished);
  }
  EXPECT_NE(fcntl(reused, F_GETFD), -1) << "the watch closed the descriptor it had handed over";
  ::close(reused);
  ::close(writing);
}

}  // namespace
}  // namespace velmo_render
