// A file system gives a freed inode number to the next file made (ext4 does so at once): a file
// or folder that another program makes at the output's place during the render may carry the
// earlier file's number, or the number of one the module's movie replaced. It is that program's
// file, not the earlier one changed: what it is and when it was born tell them apart. Each case
// makes the number's reuse happen, checks that it did, and is skipped where the file system gave
// the number to another file, or keeps no birth where only the birth tells.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/velmo_render_output.h"
#include "tests/common/temp_folder.h"
#include "tests/host/output_fixture.h"
#include "tests/host/render_seams.h"
#include "tests/host/run_fixture.h"

namespace velmo_render {
namespace {

ino_t number_of(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Whether the file system of `folder` says when a file was made: a probe of its own made there.
bool keeps_births(const std::string& folder) {
  const std::string probe = folder + "/birth.probe";
  std::ofstream(probe) << "";
  struct statx sx;
  const bool kept =
      statx(AT_FDCWD, probe.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0;
  std::remove(probe.c_str());
  return kept;
}

// A folder in `dir` where the files made are numbered apart from the other tests' (which make
// theirs beside `dir`, and would take a number freed here): ext4 puts the folders of a folder
// flagged as a top one in groups of inodes of their own. Elsewhere, a folder in `dir`.
std::string folder_apart(const TempFolder& dir) {
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int flags = 0;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    flags |= FS_TOPDIR_FL;
    (void)ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  if (fd >= 0) ::close(fd);
  const std::string folder = dir + "/d";
  EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
  return folder;
}

// Has `make` put a new entry at `path` until one takes the number `number`, which the test
// has just freed; whether one did. The file system gives the lowest number free: an entry under
// a lower one, freed meanwhile by another program (another test), is kept aside until the end,
// so that the next takes the next number; one under a higher number, where another program took
// `number` first, is removed, and the next is made once that program may have freed it again.
bool make_under_number(const std::string& path, ino_t number, void (*make)(const std::string& path)) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::vector<std::string> aside;
  bool made = false;
  while (!made) {
    make(path);
    const ino_t got = number_of(path);
    made = got == number;
    if (made) break;
    const std::string holder = path + ".aside" + std::to_string(aside.size());
    if (got != 0 && got < number && rename(path.c_str(), holder.c_str()) == 0) {
      aside.push_back(holder);
    } else {
      std::remove(path.c_str());
      const struct timespec a_while = {0, 1000000};
      nanosleep(&a_while, nullptr);
    }
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  for (const std::string& held : aside) std::remove(held.c_str());
  return made;
}

// The render's output, the number its earlier file had, and whether the entry another program
// made in its place (from a fault of the render) took that number.
std::string g_out;
ino_t g_earlier_number = 0;
bool g_reused = false;

// Removes what stands at the output (the earlier file, or the movie that replaced it: nothing else
// holds the earlier file's number then, which is free), and has `make` put another entry there
// under that number.
void take_the_number(void (*make)(const std::string& path)) {
  ASSERT_EQ(std::remove(g_out.c_str()), 0);
  g_reused = make_under_number(g_out, g_earlier_number, make);
}

// A render of `frames` frames over an earlier file of 4 bytes, made before the render and older
// than any file made during it; what it printed.
Printed render_over_an_earlier_file(const std::string& folder, const char* module, const char* frames,
                                    RenderFault after_loop, RenderFault after_end) {
  g_out = folder + "/out.mov";
  std::ofstream(g_out) << "keep";
  g_earlier_number = number_of(g_out);
  g_reused = false;
  output_fixture::until_the_clock_passes(g_out);
  const RenderFaults faults(nullptr, after_loop, after_end);
  return run_printing({"--size", "16x8", "--frames", frames, g_out.c_str()}, module);
}

// `rm out.mov; mkdir out.mov` while the module holds the frames: the folder, under the earlier
// file's number, is no change of that file. The module cannot rename its movie onto a folder.
TEST(OutputIdentity, AFolderUnderTheEarlierFilesNumberIsAnotherProgramsEntry) {
  const TempFolder dir;
  const Printed p = render_over_an_earlier_file(
      folder_apart(dir), VELMO_MODULE, "3",
      [] { take_the_number([](const std::string& path) { mkdir(path.c_str(), 0755); }); }, nullptr);
  if (!g_reused) GTEST_SKIP() << "the file system gave the folder another number than the earlier file's";
  EXPECT_EQ(p.status, 1) << p.err;
  EXPECT_NE(p.err.find("Can't rename "), std::string::npos) << p.err;
  EXPECT_EQ(output_fixture::last_line(p.err),
            "velmo-render: " + g_out + " was replaced by another program's folder during the render")
      << p.err;
}

// `rm out.mov` and a new file of the same size in its place, under its number, while a render
// that writes nothing runs: only its birth tells it from the earlier file written into.
TEST(OutputIdentity, ANewFileOfTheSameSizeUnderTheEarlierFilesNumberIsAnotherProgramsFile) {
  const TempFolder dir;
  if (!keeps_births(dir)) GTEST_SKIP() << "the test folder's file system gives no birth time";
  void* lib = dlopen(VELMO_RECORDING_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  const auto closes = reinterpret_cast<void (*)(int)>(dlsym(lib, "velmo_recording_closes"));
  ASSERT_NE(closes, nullptr);
  closes(0);  // the module reports the movie closed and leaves nothing
  const Printed p = render_over_an_earlier_file(
      folder_apart(dir), VELMO_RECORDING_MODULE, "2",
      [] { take_the_number([](const std::string& path) { std::ofstream(path) << "KEEP"; }); }, nullptr);
  closes(1);
  dlclose(lib);
  if (!g_reused) GTEST_SKIP() << "the file system gave the new file another number than the earlier file's";
  EXPECT_EQ(p.status, 1) << p.err;
  EXPECT_EQ(output_fixture::last_line(p.err),
            "velmo-render: " + g_out + " was replaced by a file that holds no movie velmo-render can read")
      << p.err;
}

// A watcher that takes the finished movie (a hard link of its own to it) and renames a placeholder
// onto the output: the placeholder was made once the movie had replaced the earlier file, under
// that file's number. It is no change of the earlier file.
TEST(OutputIdentity, APlaceholderUnderTheEarlierFilesNumberIsAnotherProgramsFile) {
  const TempFolder dir;
  if (!keeps_births(dir)) GTEST_SKIP() << "the test folder's file system gives no birth time";
  const std::string folder = folder_apart(dir);
  ASSERT_EQ(mkdir((folder + "/picked").c_str(), 0755), 0);
  const Printed p = render_over_an_earlier_file(folder, VELMO_MODULE, "3", nullptr, [] {
    const std::string here = g_out.substr(0, g_out.rfind('/'));
    ASSERT_EQ(link(g_out.c_str(), (here + "/picked/out.mov").c_str()), 0);
    const std::string part = here + "/out.mov.part";
    g_reused = make_under_number(part, g_earlier_number, [](const std::string& path) {
      std::ofstream(path) << "placeholder";
    });
    ASSERT_EQ(rename(part.c_str(), g_out.c_str()), 0);
  });
  if (!g_reused) GTEST_SKIP() << "the file system gave the placeholder another number than the earlier file's";
  EXPECT_EQ(p.status, 1) << p.err;
  EXPECT_EQ(output_fixture::last_line(p.err), "velmo-render: the movie holds all 3 frames, but another program moved it "
                                              "away from " + g_out + " and put a file of its own there")
      << p.err;
  EXPECT_EQ(output_fixture::walked_video_frames(folder + "/picked/out.mov"), 3u);
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The watch's look once the module's movie has replaced the earlier file and another program has
// taken the movie away (moved through a link of its own, or removed) and put an entry of its own
// at the output under the earlier file's number: it says what stands there, another program's
// file or folder, and that the module's file, at neither of its names, holds the movie's frames.
// The module here is the test: it writes a movie under the temporary name and renames it onto
// the output.
TEST(OutputIdentity, TheLookTellsTheMovieTakenAwayBesideWhatStandsThere) {
  const TempFolder movies;
  const std::string source = movies + "/source.mov";
  ASSERT_EQ(run({"--quiet", "--size", "16x8", "--frames", "3", source.c_str()}, VELMO_MODULE), 0);
  const std::string movie = file_bytes(source);
  if (!keeps_births(movies)) GTEST_SKIP() << "the test folder's file system gives no birth time";
  const struct {
    const char* what;
    bool linked;  // the movie taken through a link of the other program's, else removed
    bool folder;  // a folder put at the output, else a placeholder file
  } cases[] = {
      {"moved away through a link, a placeholder put there", true, false},
      {"removed, a placeholder put there", false, false},
      {"removed, a folder put there", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder dir;
    const std::string folder = folder_apart(dir);
    const std::string out = folder + "/out.mov", temp = folder + "/out.mov.velmo-abcdefgh.tmp", part = folder + "/part";
    std::ofstream(out) << "keep";
    const ino_t earlier = number_of(out);
    output_fixture::until_the_clock_passes(out);
    OutputWatch watch(out);
    watch.arm();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, movie.data(), movie.size()), static_cast<ssize_t>(movie.size()));
    ASSERT_TRUE(watch.find_unfinished());
    ASSERT_EQ(rename(temp.c_str(), out.c_str()), 0);
    ::close(fd);
    if (c.linked) {
      ASSERT_EQ(link(out.c_str(), (folder + "/taken.mov").c_str()), 0);
    } else {
      ASSERT_EQ(unlink(out.c_str()), 0);
    }
    const bool reused =
        c.folder ? make_under_number(part, earlier, [](const std::string& path) { mkdir(path.c_str(), 0755); })
                 : make_under_number(part, earlier, [](const std::string& path) { std::ofstream(path) << "placeholder"; });
    if (!reused) GTEST_SKIP() << "the file system gave the entry put there another number than the earlier file's";
    ASSERT_EQ(rename(part.c_str(), out.c_str()), 0);
    const OutputFate fate = watch.look();
    EXPECT_EQ(fate.kind, OutputFate::Kind::Unread);
    EXPECT_TRUE(fate.replaced);
    EXPECT_TRUE(fate.foreign);
    EXPECT_EQ(fate.is_folder, c.folder);
    EXPECT_EQ(fate.taken_and_replaced, 3u);
    EXPECT_EQ(fate.taken_removed, !c.linked);
    // Said beside what stands there, not in its place.
    EXPECT_EQ(fate.taken_frames, std::nullopt);
  }
}

}  // namespace
}  // namespace velmo_render
