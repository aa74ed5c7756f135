// Where a movie is written: under a temporary name in the output's folder until it is closed, so
// that the file at the path stays byte for byte as it was until then, and a movie that is never
// finished leaves nothing behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/utils/VIDEO/writer_test_util.h"
#include "utils/VIDEO/mov_output_file.h"
#include "utils/VIDEO/mov_writer_hl.h"

namespace {

std::vector<std::string> names_in(const std::string& folder);

// A new folder of the test's own, removed with what it holds.
class Folder {
 public:
  Folder() {
    std::string templ = testing::TempDir() + "velmo_output_XXXXXX";
    EXPECT_NE(mkdtemp(&templ[0]), nullptr);
    path_ = templ + "/";
  }
  ~Folder() {
    for (const std::string& name : names_in(path_)) std::remove((path_ + name).c_str());
    rmdir(path_.c_str());
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  operator const std::string&() const { return path_; }
  std::string operator+(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string bytes_of(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::unique_ptr<Mov_Writer_Video> open_writer(const std::string& path) {
  char codec[] = "Hap1";
  return std::make_unique<Mov_Writer_Video>(path.c_str(), 64, 32, 24, VRational{25, 1}, codec, 0, 1.0f, false, 0,
                                            false);
}

void add_frames(Mov_Writer_Video* w, int frames, uint32_t seed) {
  for (int i = 0; i < frames; ++i) {
    std::vector<uint8_t> frame = pattern_bytes(300, seed + static_cast<uint32_t>(i));
    w->add_video_chunk(frame.data(), static_cast<uint32_t>(frame.size()));
  }
}

// The bytes of a finished movie of `frames` frames, written where nothing was.
std::string reference_movie(int frames, uint32_t seed) {
  const Folder folder;
  auto w = open_writer(folder + "ref.mov");
  add_frames(w.get(), frames, seed);
  w->close();
  return bytes_of(folder + "ref.mov");
}

const std::string kExisting = "an earlier movie that a failed render must not cost";

TEST(MovOutputFile, ThePathKeepsItsFileUntilTheMovieIsClosed) {
  const Folder folder;
  const std::string path = folder + "out.mov";
  put(path, kExisting);
  auto w = open_writer(path);
  add_frames(w.get(), 3, 1);
  EXPECT_EQ(bytes_of(path), kExisting);
  const std::vector<std::string> during = names_in(folder);
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[0], "out.mov");
  EXPECT_EQ(during[1].rfind("out.mov.velmo-", 0), 0u) << during[1];
  w->close();
  EXPECT_EQ(bytes_of(path), reference_movie(3, 1));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.mov"});
}

// Whatever stops a movie before it is closed, the path keeps what it had (or stays free) and no
// temporary file is left.
TEST(MovOutputFile, AMovieNeverFinishedLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::function<void(Mov_Writer_Video*)> stop;
  };
  const Case cases[] = {
      {"destroyed without close", [](Mov_Writer_Video* w) { add_frames(w, 2, 5); }},
      {"close refused: no frame", [](Mov_Writer_Video* w) { EXPECT_THROW(w->close(), std::runtime_error); }},
      {"file size limit: a full disk",
       [](Mov_Writer_Video* w) {
         struct rlimit old_limit;
         ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
         struct rlimit limit = old_limit;
         limit.rlim_cur = 5000;
         void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
         ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
         std::string what;
         {
           StdoutCapture quiet;
           try {
             add_frames(w, 40, 9);
             w->close();
           } catch (const std::runtime_error& e) {
             what = e.what();
           }
         }
         setrlimit(RLIMIT_FSIZE, &old_limit);
         signal(SIGXFSZ, old_handler);
         EXPECT_EQ(what, "Error file write : File too large");
       }},
  };
  for (const Case& c : cases) {
    for (const bool existed : {true, false}) {
      const Folder folder;
  const std::string path = folder + "out.mov";
      if (existed) put(path, kExisting);
      {
        auto w = open_writer(path);
        c.stop(w.get());
      }
      if (existed) {
        EXPECT_EQ(bytes_of(path), kExisting) << c.name;
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.mov"}) << c.name;
      } else {
        EXPECT_TRUE(names_in(folder).empty()) << c.name;
      }
    }
  }
}

// Two movies to one path, closed in either order: the path holds the one closed last, whole.
TEST(MovOutputFile, TwoMoviesToOnePathLeaveTheLastOneClosed) {
  const std::string a = reference_movie(2, 20), b = reference_movie(3, 30);
  for (const bool a_first : {true, false}) {
    const Folder folder;
  const std::string path = folder + "out.mov";
    auto wa = open_writer(path), wb = open_writer(path);
    add_frames(wa.get(), 2, 20);
    add_frames(wb.get(), 3, 30);
    (a_first ? wa : wb)->close();
    (a_first ? wb : wa)->close();
    EXPECT_EQ(bytes_of(path), a_first ? b : a);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.mov"});
  }
}

// What writing into the file would have kept: a link still leads to the movie, the replaced
// file's permissions stay, and a device is written in place.
TEST(MovOutputFile, LinksPermissionsLongNamesAndDevices) {
  const std::string movie = reference_movie(1, 40);
  const Folder folder;
  const std::string target = folder + "target.mov", link = folder + "link.mov";
  put(target, kExisting);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink("target.mov", link.c_str()), 0);
  {
    auto w = open_writer(link);
    add_frames(w.get(), 1, 40);
    w->close();
  }
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(bytes_of(target), movie);
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"link.mov", "target.mov"}));

  // A name as long as a folder allows, ending in two-byte characters: the temporary name is
  // shortened, never cut inside a character (here the cut at 236 bytes backs off to 235).
  std::string long_name(231, 'n');
  for (int i = 0; i < 12; ++i) long_name += "\xc3\xa9";  // 255 bytes
  {
    auto w = open_writer(folder + long_name);
    add_frames(w.get(), 1, 40);
    std::string temp;
    for (const std::string& name : names_in(folder))
      if (name[0] == 'n') temp = name;
    EXPECT_EQ(temp.substr(0, temp.find(".velmo-")), long_name.substr(0, 235));
    w->close();
  }
  EXPECT_EQ(bytes_of(folder + long_name), movie);
  EXPECT_EQ(names_in(folder).size(), 3u);

  if (access("/dev/null", W_OK) == 0) {
    auto w = open_writer("/dev/null");
    add_frames(w.get(), 1, 40);
    w->close();
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

}  // namespace
