// Where a movie is written: under a temporary name in the output's folder until it is closed, so
// that the file at the path stays byte for byte as it was until then, and a movie that is never
// finished leaves nothing behind.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/temp_folder.h"
#include "tests/common/thrown_text.h"
#include "tests/utils/VIDEO/writer_test_util.h"
#include "utils/VIDEO/mov_output_file.h"
#include "utils/VIDEO/mov_writer_hl.h"
#include "utils/file_utils.h"

namespace {
std::atomic<long> g_injected_name_max{0};  // 0: each folder's own answer
}  // namespace

// This program is linked with fpathconf and pathconf wrapped (tests/utils/VIDEO/CMakeLists.txt):
// while a name length is injected, every folder answers it as the longest name it holds.
extern "C" {
long __real_fpathconf(int fd, int name);
long __real_pathconf(const char* path, int name);
long __wrap_fpathconf(int fd, int name) {
  const long injected = g_injected_name_max.load();
  return name == _PC_NAME_MAX && injected > 0 ? injected : __real_fpathconf(fd, name);
}
long __wrap_pathconf(const char* path, int name) {
  const long injected = g_injected_name_max.load();
  return name == _PC_NAME_MAX && injected > 0 ? injected : __real_pathconf(path, name);
}
}

namespace {

// What reached the disk's calls while a FileCallLog lives, in order: "flush " and the inode
// number of what was flushed, "rename FROM TO" and "remove NAME" (the names without their
// folders); and the errors the flushes of a movie (anything but a folder) or of a folder give
// instead of the system's call, 0 for the system's own answer.
struct FileCallLog;
FileCallLog* g_file_call_log = nullptr;

struct FileCallLog {
  std::vector<std::string> calls;
  int movie_flush_error = 0;
  int folder_flush_error = 0;

  FileCallLog() { g_file_call_log = this; }
  ~FileCallLog() { g_file_call_log = nullptr; }
  FileCallLog(const FileCallLog&) = delete;
  FileCallLog& operator=(const FileCallLog&) = delete;
};

std::string last_part(const char* name) { return split_path(name).name; }

}  // namespace

// fsync, renameat and unlinkat are wrapped too (tests/utils/VIDEO/CMakeLists.txt).
extern "C" {
int __real_fsync(int fd);
int __real_renameat(int from_folder, const char* from, int to_folder, const char* to);
int __real_unlinkat(int folder, const char* name, int flags);
int __wrap_fsync(int fd) {
  FileCallLog* const log = g_file_call_log;
  if (log == nullptr) return __real_fsync(fd);
  struct stat st = {};
  fstat(fd, &st);
  log->calls.push_back("flush " + std::to_string(st.st_ino));
  const int injected = S_ISDIR(st.st_mode) ? log->folder_flush_error : log->movie_flush_error;
  if (injected == 0) return __real_fsync(fd);
  errno = injected;
  return -1;
}
int __wrap_renameat(int from_folder, const char* from, int to_folder, const char* to) {
  if (FileCallLog* const log = g_file_call_log) log->calls.push_back("rename " + last_part(from) + " " + last_part(to));
  return __real_renameat(from_folder, from, to_folder, to);
}
int __wrap_unlinkat(int folder, const char* name, int flags) {
  if (FileCallLog* const log = g_file_call_log) log->calls.push_back("remove " + last_part(name));
  return __real_unlinkat(folder, name, flags);
}
}

namespace {

// A new folder of the test's own, removed with what it holds; its path ends in a slash.
class Folder {
 public:
  Folder() : path_(folder_.path() + "/") {}
  operator const std::string&() const { return path_; }
  std::string operator+(const std::string& name) const { return path_ + name; }

 private:
  TempFolder folder_{"velmo_output_"};
  std::string path_;
};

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

// While it lives, every folder is taken to hold names of at most `name_max` bytes, as a file
// system of short names would say (minix, an old System V one: 14).
class InjectedNameMax {
 public:
  explicit InjectedNameMax(long name_max) { g_injected_name_max.store(name_max); }
  ~InjectedNameMax() { g_injected_name_max.store(0); }
  InjectedNameMax(const InjectedNameMax&) = delete;
  InjectedNameMax& operator=(const InjectedNameMax&) = delete;
};

// Whether `suffix` is what the movie writer puts after the output's name in a temporary name:
// ".velmo-", eight characters and ".tmp", or in the short form ".v", six characters and ".tmp".
bool is_temporary_suffix(const std::string& suffix, bool short_form) {
  const std::string mark = short_form ? ".v" : ".velmo-";
  const size_t chars = short_form ? 6 : 8;
  if (suffix.size() != mark.size() + chars + 4 || suffix.rfind(mark, 0) != 0) return false;
  if (suffix.compare(mark.size() + chars, 4, ".tmp") != 0) return false;
  return std::all_of(suffix.begin() + static_cast<long>(mark.size()),
                     suffix.begin() + static_cast<long>(mark.size() + chars),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'v'); });
}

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

// Two movies to one path, closed in either order: the path holds the one closed last, whole. The
// same where names hold 14 bytes, so that both temporary names are of the short form.
TEST(MovOutputFile, TwoMoviesToOnePathLeaveTheLastOneClosed) {
  const std::string a = reference_movie(2, 20), b = reference_movie(3, 30);
  for (const long name_max : {0, 14}) {
    const InjectedNameMax names(name_max);
    for (const bool a_first : {true, false}) {
      const std::string name = "names of " + std::to_string(name_max) + (a_first ? ", a first" : ", b first");
      const Folder folder;
      const std::string path = folder + "out.mov";
      auto wa = open_writer(path), wb = open_writer(path);
      add_frames(wa.get(), 2, 20);
      add_frames(wb.get(), 3, 30);
      const std::vector<std::string> during = names_in(folder);
      EXPECT_EQ(during.size(), 2u) << name;
      for (const std::string& n : during) EXPECT_LE(n.size(), name_max > 0 ? 14u : 255u) << name << ": " << n;
      (a_first ? wa : wb)->close();
      (a_first ? wb : wa)->close();
      EXPECT_EQ(bytes_of(path), a_first ? b : a) << name;
      EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.mov"}) << name;
    }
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


std::string link_text(const std::string& path) {
  char buf[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

bool absent(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Adds frames under a file-size limit that they pass (as a full disk would stop them) and gives
// the failure's text.
std::string failure_past_a_size_limit(Mov_Writer_Video* w) {
  struct rlimit old_limit;
  if (getrlimit(RLIMIT_FSIZE, &old_limit) != 0) return "getrlimit failed";
  struct rlimit limit = old_limit;
  limit.rlim_cur = 5000;
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
  std::string what;
  {
    StdoutCapture quiet;
    what = testutil::thrown_text([w] {
      add_frames(w, 40, 9);
      w->close();
    });
  }
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  return what;
}

// Through a symbolic link the movie reaches what an open would: the file the link leads to, made
// or replaced. The movie is written beside that file, under a temporary name, and takes its name
// only when closed; whatever stops it before, that file stays as it was (or absent), and every
// link stays as it is.
TEST(MovOutputFile, ThroughLinksTheFileReachedChangesOnlyWhenTheMovieIsClosed) {
  struct Link {
    const char* at;  // in the test's folder
    const char* to;  // the link's text; "/x" stands for the test's folder + "x"
  };
  struct Kind {
    const char* name;
    std::vector<Link> links;  // the first is the output path
    const char* target;       // the file reached, in the test's folder
    bool target_exists;
  };
  const Kind kinds[] = {
      {"to an existing file", {{"a/out.mov", "target.mov"}}, "a/target.mov", true},
      {"dangling, relative", {{"a/out.mov", "dump.raw"}}, "a/dump.raw", false},
      {"dangling, absolute", {{"a/out.mov", "/a/dump.raw"}}, "a/dump.raw", false},
      {"a chain of links, each relative to its own folder",
       {{"a/out.mov", "mid.lnk"}, {"a/mid.lnk", "../b/end.lnk"}, {"b/end.lnk", "dump.raw"}},
       "b/dump.raw",
       false},
      {"to a file in another folder", {{"a/out.mov", "../b/dump.raw"}}, "b/dump.raw", false},
  };
  enum class Stop { kClosed, kNeverFinished, kFailedWrite };
  const std::pair<Stop, const char*> stops[] = {
      {Stop::kClosed, "closed"}, {Stop::kNeverFinished, "never finished"}, {Stop::kFailedWrite, "failed write"}};
  const std::string movie = reference_movie(2, 50);
  for (const Kind& kind : kinds) {
    for (const auto& [stop, stop_name] : stops) {
      const std::string name = std::string(kind.name) + ", " + stop_name;
      const Folder folder;
      ASSERT_EQ(mkdir((folder + "a").c_str(), 0755), 0);
      ASSERT_EQ(mkdir((folder + "b").c_str(), 0755), 0);
      const std::string target = folder + kind.target;
      if (kind.target_exists) put(target, kExisting);
      auto text_of = [&folder](const Link& l) {
        return l.to[0] == '/' ? folder + (l.to + 1) : std::string(l.to);
      };
      for (const Link& l : kind.links) ASSERT_EQ(symlink(text_of(l).c_str(), (folder + l.at).c_str()), 0);
      const std::vector<std::string> a_before = names_in(folder + "a"), b_before = names_in(folder + "b");
      const std::string target_folder = target.substr(0, target.rfind('/') + 1);
      const std::string target_name = target.substr(target_folder.size());
      {
        auto w = open_writer(folder + kind.links[0].at);
        // Meanwhile the movie is a new file beside the one reached, which is untouched.
        size_t temps = 0;
        for (const std::string& n : names_in(target_folder)) temps += n.rfind(target_name + ".velmo-", 0) == 0;
        EXPECT_EQ(temps, 1u) << name;
        EXPECT_EQ(kind.target_exists ? bytes_of(target) == kExisting : absent(target), true) << name;
        if (stop == Stop::kClosed) {
          add_frames(w.get(), 2, 50);
          w->close();
        } else if (stop == Stop::kNeverFinished) {
          add_frames(w.get(), 2, 50);
        } else {
          EXPECT_EQ(failure_past_a_size_limit(w.get()), "Error file write : File too large") << name;
        }
      }
      for (const Link& l : kind.links) EXPECT_EQ(link_text(folder + l.at), text_of(l)) << name << ": " << l.at;
      if (stop == Stop::kClosed) {
        EXPECT_EQ(bytes_of(target), movie) << name;
      } else if (kind.target_exists) {
        EXPECT_EQ(bytes_of(target), kExisting) << name;
      } else {
        EXPECT_TRUE(absent(target)) << name;
      }
      // No temporary file is left, and only a movie that was closed adds a name.
      std::vector<std::string> a_after = a_before, b_after = b_before;
      if (stop == Stop::kClosed && !kind.target_exists) {
        std::vector<std::string>& in = target_folder == folder + "a/" ? a_after : b_after;
        in.push_back(target_name);
        std::sort(in.begin(), in.end());
      }
      EXPECT_EQ(names_in(folder + "a"), a_after) << name;
      EXPECT_EQ(names_in(folder + "b"), b_after) << name;
    }
  }
}

// A folder of `length` bytes (with its final slash) made of folders nested under `base`.
std::string deep_folder(std::string base, size_t length) {
  while (base.size() < length) {
    size_t n = std::min<size_t>(200, length - base.size() - 1);
    if (length - base.size() - n - 1 == 1) --n;  // leave room for one more folder of one byte
    base += std::string(n, 'd') + "/";
    if (mkdir(base.c_str(), 0755) != 0) return "";
  }
  return base;
}

// An output path near the system's limit on a path's length (4095 bytes) is written as any
// other: the temporary name is shortened, at a character boundary, until its path fits, and
// takes the short form where the long one would keep nothing of the name.
TEST(MovOutputFile, APathNearTheLengthLimitGetsAShorterTemporaryName) {
  std::string many;
  for (int i = 0; i < 30; ++i) many += "\xc3\xa9";
  struct Case {
    size_t folder_bytes;
    std::string name;
    size_t kept;
    bool short_form;
  };
  const Case cases[] = {
      // 51 bytes of the name would fit; the 51st continues a character, so 50 are kept.
      {4025, many + "x.mov", 50, false},
      // 15 bytes are left for the temporary name: the short form, with 3 bytes of the name, which
      // the cut takes back to 2 so as not to split the second character.
      {4080, "\xc3\xa9\xc3\xa9x.mov", 2, true},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.folder_bytes) + " bytes of folder";
    const Folder folder;
    const std::string deep = deep_folder(folder, c.folder_bytes);
    ASSERT_EQ(deep.size(), c.folder_bytes) << name;
    const std::string path = deep + c.name;
    MovOutputFile out;
    FILE* file = nullptr;
    EXPECT_EQ(testutil::thrown_text([&] { file = out.open(path.c_str()); }), "") << name;
    if (file == nullptr) continue;
    EXPECT_EQ(out.written_path().size(), 4094u) << name;
    const std::string temp = out.written_path().substr(deep.size());
    EXPECT_EQ(temp.substr(0, c.kept), c.name.substr(0, c.kept)) << name;
    EXPECT_TRUE(is_temporary_suffix(temp.substr(c.kept), c.short_form)) << name << ": " << temp;
    fputs("movie", file);
    ASSERT_EQ(fclose(file), 0);
    out.commit();
    EXPECT_EQ(bytes_of(path), "movie") << name;
    EXPECT_EQ(names_in(deep), std::vector<std::string>{c.name}) << name;
  }
}

constexpr uid_t kUnprivilegedUid = 65534;  // the user the refusals are tried as, when run as root
constexpr uid_t kOtherOwnerUid = 65533;
constexpr uid_t kThirdOwnerUid = 65532;
constexpr size_t kMessageChars = 255;  // what the module's message to the user holds

// The longest name the folder takes (255 on the usual file systems).
size_t name_max_in(const std::string& folder) {
  const long n = pathconf(folder.c_str(), _PC_NAME_MAX);
  return n > 0 ? static_cast<size_t>(n) : NAME_MAX;
}

// Runs `attempt` in a child process, after `become` (where given) has changed the child's
// credentials, and gives what it returns. A child that blocks is ended by its alarm, so that an
// open that waits fails the test instead of hanging it.
std::string in_child(const std::function<bool()>& become, const std::function<std::string()>& attempt) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(fds[0]);
    alarm(60);
    std::string what = "the child could not take on its credentials";
    if (!become || become()) what = attempt();
    for (size_t done = 0; done < what.size();) {
      const ssize_t n = write(fds[1], what.data() + done, what.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string what;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    what.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return "the child was ended by signal " + std::to_string(WTERMSIG(status));
  return what;
}

// A whole movie's life at `path`: opened, written, closed and given its name. What it throws, ""
// when the movie took the path.
std::string make_movie(const std::string& path) {
  MovOutputFile out;
  return testutil::thrown_text([&] {
    FILE* f = out.open(path.c_str());
    fputs("movie", f);
    if (fclose(f) != 0) throw std::runtime_error("the stream could not be closed");
    out.commit();
  });
}

bool become_user(uid_t uid) {
  return setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0;
}

#ifndef VELMO_PORTABLE_FILE_CALLS
// Sets or clears CAP_FOWNER in this thread's effective set (it must be in the permitted set to set).
bool set_effective_fowner(bool on) {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const uint32_t bit = 1u << (CAP_FOWNER % 32);
  data[CAP_FOWNER / 32].effective = on ? data[CAP_FOWNER / 32].effective | bit : data[CAP_FOWNER / 32].effective & ~bit;
  return syscall(SYS_capset, &header, data) == 0;
}

// `uid`, keeping root's permitted capabilities, with CAP_FOWNER effective.
bool become_user_with_fowner(uid_t uid) {
  return prctl(PR_SET_KEEPCAPS, 1) == 0 && become_user(uid) && set_effective_fowner(true);
}

// Effective uid `uid` and filesystem uid `fsuid` (kept as the saved uid, which lets it be set).
bool become_user_with_fsuid(uid_t uid, uid_t fsuid) {
  if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, fsuid) != 0) return false;
  setfsuid(fsuid);
  return setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(fsuid);  // an invalid id only reads it
}
#endif

// The kind of what is at `path` and, for a regular file, its bytes: what a refusal must leave.
std::string state_of(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "absent";
  const std::string kind = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
  return S_ISREG(st.st_mode) ? kind + " " + bytes_of(path) : kind;
}

// A refusal at open: what the case makes in a folder (keeping descriptors to close at the end in
// `fds`) gives the output path, "" when this system lacks what the case needs. The refusal says
// "Can't open file : ", the reason, ": ", the path, ". Error : ", the error and the system's text;
// without a reason, where the system's text says why, the system's own message.
struct OpenRefusal {
  const char* name;
  std::function<std::string(const std::string& folder, std::vector<int>* fds)> make;
  std::string reason;  // "{n}" stands for the longest name the folder takes
  int err;
  bool unprivileged;  // tried by a user that root's rights do not cover
  long name_max = 0;  // the longest name every folder is taken to hold; 0: each folder's own
};

std::string refusal_text(const std::string& reason, const std::string& path, int err) {
  return "Can't open file : " + (reason.empty() ? "" : reason + ": ") + path + ". Error : " + std::to_string(err) +
         ". " + std::strerror(err);
}

// The open throws the reason, and leaves the path and its folder as they were; a reader of a
// FIFO or pipe is sent nothing and is not told end of file, which it would be had a writer come
// and gone. Tried in the test's folder and in one so deep that the message is longer than the
// module's message holds: cut there, it keeps the whole reason.
void expect_refused_at_open(const OpenRefusal& r) {
  const InjectedNameMax names(r.name_max);
  for (const bool deep : {false, true}) {
    const Folder top;
    chmod(static_cast<const std::string&>(top).c_str(), 0755);
    std::string folder = top;
    if (deep) {
      for (const char c : {'p', 'q'}) {
        folder += std::string(150, c) + "/";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
      }
    }
    const std::string name = std::string(r.name) + (deep ? ", in a deep folder" : "");
    std::vector<int> fds;
    const std::string path = r.make(folder, &fds);
    if (path.empty()) {
      std::printf("[ skipped  ] %s: not available here\n", name.c_str());
    } else {
      const std::string within = path.rfind(folder, 0) == 0 ? path.substr(0, path.rfind('/') + 1) : folder;
      const std::vector<std::string> names = names_in(within);
      const std::string state = state_of(path);
      std::string reason = r.reason;
      const size_t at = reason.find("{n}");
      if (at != std::string::npos) reason.replace(at, 3, std::to_string(name_max_in(within)));
      const std::string what = in_child(
          r.unprivileged && geteuid() == 0 ? std::function<bool()>([] { return become_user(kUnprivilegedUid); })
                                           : std::function<bool()>(),
          [&path] { return make_movie(path); });
      EXPECT_EQ(what, refusal_text(reason, path, r.err)) << name;
      // A path of the case's own (not one of the system's, as /dev/ptmx) is long in the deep folder.
      if (deep && !reason.empty() && path.rfind(folder, 0) == 0) {
        EXPECT_GT(what.size(), kMessageChars) << name;
        EXPECT_EQ(what.substr(0, kMessageChars).rfind("Can't open file : " + reason + ": ", 0), 0u) << name;
      }
      EXPECT_EQ(names_in(within), names) << name;
      EXPECT_EQ(state_of(path), state) << name;
    }
    for (const int fd : fds) {
      struct stat st;
      const int flags = fcntl(fd, F_GETFL);
      if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) {
        struct pollfd p = {fd, POLLIN, 0};
        EXPECT_FALSE(poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0) << name << ": the reader was told end of file";
      }
      char byte;
      if (fcntl(fd, F_SETFL, O_NONBLOCK) == 0) {
        EXPECT_LE(read(fd, &byte, 1), 0) << name;
      }
      close(fd);
    }
  }
}

std::string fifo_in(const std::string& folder, std::vector<int>*) {
  return mkfifo((folder + "out.mov").c_str(), 0666) == 0 ? folder + "out.mov" : "";
}

// A link in `folder` to `to`, as the output path.
std::string link_in(const std::string& folder, const std::string& to) {
  return symlink(to.c_str(), (folder + "link.mov").c_str()) == 0 ? folder + "link.mov" : "";
}

const std::string kFifoReason = "it is a pipe (FIFO), and a movie needs a file it can seek in";
const std::string kDeviceReason = "it is a device that cannot seek, and a movie needs a file it can seek in";

// What cannot hold a movie (it must be a file that can seek), and a movie that could not be made
// beside the output or take its name at the end, are refused when the output is opened, with the
// reason in words: nothing blocks, nothing is written and nothing is left beside the output.
TEST(MovOutputFile, RefusedAtOpenWithTheReason) {
  const OpenRefusal refusals[] = {
      {"a FIFO without a reader", fifo_in, kFifoReason, ESPIPE, false},
      {"a FIFO with a reader",
       [](const std::string& folder, std::vector<int>* fds) {
         const std::string path = fifo_in(folder, fds);
         if (!path.empty()) fds->push_back(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
         return path;
       },
       kFifoReason, ESPIPE, false},
      {"a link to a FIFO",
       [](const std::string& folder, std::vector<int>* fds) {
         return fifo_in(folder, fds).empty() ? "" : link_in(folder, "out.mov");
       },
       kFifoReason, ESPIPE, false},
      {"a socket",
       [](const std::string& folder, std::vector<int>* fds) {
         // Bound by a name relative to the folder: a socket's address holds 107 bytes at most.
         struct sockaddr_un addr = {};
         addr.sun_family = AF_UNIX;
         std::string("out.mov").copy(addr.sun_path, 7);
         const int here = ::open(".", O_RDONLY | O_DIRECTORY);
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         fds->push_back(fd);
         const bool bound = here >= 0 && chdir(folder.c_str()) == 0 &&
                            bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
         const bool back = here >= 0 && fchdir(here) == 0;
         if (here >= 0) close(here);
         return bound && back ? folder + "out.mov" : "";
       },
       "it is a socket, and a movie needs a file it can seek in", ESPIPE, false},
      {"a pipe reached through /proc/self/fd",
       [](const std::string&, std::vector<int>* fds) {
         int p[2];
         if (access("/proc/self/fd", F_OK) != 0 || pipe(p) != 0) return std::string();
         fds->insert(fds->end(), {p[0], p[1]});
         return "/proc/self/fd/" + std::to_string(p[1]);
       },
       kFifoReason, ESPIPE, false},
      {"a device that cannot seek (a terminal's master side)",
       [](const std::string&, std::vector<int>*) {
         return access("/dev/ptmx", W_OK) == 0 ? std::string("/dev/ptmx") : std::string();
       },
       kDeviceReason, ESPIPE, false},
      {"a link to a device that cannot seek",
       [](const std::string& folder, std::vector<int>*) {
         return access("/dev/ptmx", W_OK) == 0 ? link_in(folder, "/dev/ptmx") : std::string();
       },
       kDeviceReason, ESPIPE, false},
      {"a folder",
       [](const std::string& folder, std::vector<int>*) {
         return mkdir((folder + "out.mov").c_str(), 0755) == 0 ? folder + "out.mov" : "";
       },
       "", EISDIR, false},
      {"a name longer than its folder takes",
       [](const std::string& folder, std::vector<int>*) {
         return folder + std::string(name_max_in(folder) - 3, 'a') + ".mov";
       },
       "the name is longer than its folder allows ({n} bytes)", ENAMETOOLONG, false},
      {"a link to a name longer than its folder takes",
       [](const std::string& folder, std::vector<int>*) {
         return link_in(folder, std::string(name_max_in(folder) - 3, 'a') + ".mov");
       },
       "the name the link leads to is longer than its folder allows ({n} bytes)", ENAMETOOLONG, false},
      {"an output path of 4090 bytes whose folder leaves no room for a temporary name",
       [](const std::string& folder, std::vector<int>*) {
         const std::string deep = deep_folder(folder, 4085);
         return deep.empty() ? "" : deep + "x.mov";
       },
       "the folder's path leaves no room for the movie's temporary name", ENAMETOOLONG, false},
      {"a folder whose names hold 11 bytes, too few for the shortest temporary name",
       [](const std::string& folder, std::vector<int>*) { return folder + "a.mov"; },
       "the folder's names (at most 11 bytes) leave no room for the movie's temporary name", ENAMETOOLONG, false, 11},
      {"a link to a file in a folder whose names hold 11 bytes",
       [](const std::string& folder, std::vector<int>*) { return link_in(folder, "a.mov"); },
       "the names of the folder the link leads to (at most 11 bytes) leave no room for the movie's temporary name",
       ENAMETOOLONG, false, 11},
      {"a writable file in a read-only folder",
       [](const std::string& folder, std::vector<int>*) {
         mkdir((folder + "ro").c_str(), 0755);
         put(folder + "ro/out.mov", kExisting);
         chmod((folder + "ro/out.mov").c_str(), 0666);
         chmod((folder + "ro").c_str(), 0555);
         return folder + "ro/out.mov";
       },
       "the folder does not let this user create the movie's temporary file", EACCES, true},
      {"a new file in a read-only folder",
       [](const std::string& folder, std::vector<int>*) {
         mkdir((folder + "ro").c_str(), 0555);
         return folder + "ro/out.mov";
       },
       "the folder does not let this user create the movie's temporary file", EACCES, true},
      {"a folder this user may not search",
       [](const std::string& folder, std::vector<int>*) {
         mkdir((folder + "unsearchable").c_str(), 0666);
         chmod((folder + "unsearchable").c_str(), 0666);
         return folder + "unsearchable/out.mov";
       },
       "the folder does not let this user create the movie's temporary file", EACCES, true},
      {"a link to a new file in a read-only folder",
       [](const std::string& folder, std::vector<int>*) {
         mkdir((folder + "ro").c_str(), 0555);
         return link_in(folder, "ro/out.mov");
       },
       "the folder the link leads to does not let this user create the movie's temporary file", EACCES, true},
      {"a folder that does not exist",
       [](const std::string& folder, std::vector<int>*) { return folder + "missing/out.mov"; }, "", ENOENT, false},
      {"a link to a file in a folder that does not exist",
       [](const std::string& folder, std::vector<int>*) { return link_in(folder, "missing/out.mov"); },
       "the folder the link leads to does not exist", ENOENT, false},
      {"a link to a file in a folder that is a file",
       [](const std::string& folder, std::vector<int>*) {
         put(folder + "file", kExisting);
         return link_in(folder, "file/out.mov");
       },
       "a part of the path the link leads to is not a folder", ENOTDIR, false},
  };
  for (const OpenRefusal& r : refusals) expect_refused_at_open(r);
}

// In a sticky folder (as /tmp) the system lets a file be replaced only by the owner of the file or
// of the folder, as the filesystem uid, or by a holder of CAP_FOWNER: the open lets through the
// movies whose rename will succeed, and refuses the others before anything is written. The
// portable build, which decides by the effective uid and root as a system without Linux's
// credentials does, is tried on the cases where this system's rename agrees with that.
TEST(MovOutputFile, InAStickyFolderTheOpenAgreesWithTheRename) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the file and the folder belong to other users";
  struct Case {
    const char* name;
    uid_t file_owner, folder_owner;
    std::function<bool()> become;
    bool allowed;
  };
  const auto user = [] { return become_user(kUnprivilegedUid); };
  const Case cases[] = {
      {"the user owns the file", kUnprivilegedUid, kOtherOwnerUid, user, true},
      {"the user owns the folder", kOtherOwnerUid, kUnprivilegedUid, user, true},
      {"a user who owns neither", kOtherOwnerUid, kThirdOwnerUid, user, false},
      {"root, who owns neither", kOtherOwnerUid, kThirdOwnerUid, nullptr, true},
#ifndef VELMO_PORTABLE_FILE_CALLS
      {"a user who owns neither but holds CAP_FOWNER", kOtherOwnerUid, kThirdOwnerUid,
       [] { return become_user_with_fowner(kUnprivilegedUid); }, true},
      {"root without CAP_FOWNER", kOtherOwnerUid, kThirdOwnerUid, [] { return set_effective_fowner(false); }, false},
      {"the effective uid owns the file, the filesystem uid neither", kUnprivilegedUid, kThirdOwnerUid,
       [] { return become_user_with_fsuid(kUnprivilegedUid, kOtherOwnerUid); }, false},
#endif
  };
  for (const Case& c : cases) {
    const Folder top;
    ASSERT_EQ(chmod(static_cast<const std::string&>(top).c_str(), 0755), 0);
    const std::string shared = top + "shared/", path = shared + "out.mov";
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
    put(path, kExisting);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chown(path.c_str(), c.file_owner, c.file_owner), 0);
    const std::string what = in_child(c.become, [&path] { return make_movie(path); });
    if (c.allowed) {
      EXPECT_EQ(what, "") << c.name;
      EXPECT_EQ(bytes_of(path), "movie") << c.name;
    } else {
      EXPECT_EQ(what, refusal_text("sticky folder: only the owner of the file or of the folder may replace it", path,
                                   EPERM))
          << c.name;
      EXPECT_EQ(bytes_of(path), kExisting) << c.name;
    }
    EXPECT_EQ(names_in(shared), std::vector<std::string>{"out.mov"}) << c.name;
  }
}

// A drop folder (drwx-wx-wx), which a user may create files in and search but not list, takes the
// movie of that user as any folder does, directly or through a link, and keeps nothing beside it,
// nor where the movie is given up; in a sticky one the replace is refused, as in any sticky folder,
// to a user who owns neither the file nor the folder. Where the system opens a folder without
// reading it, the folder is held as any other, and a movie follows it when it is moved.
TEST(MovOutputFile, ADropFolderTakesTheMovieOfAUserWhoMayNotListIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the movie is made by another user";
  enum class End { kCommitted, kGivenUp, kMovedThenCommitted };
  struct Case {
    const char* name;
    mode_t mode;          // of the folder, which root owns
    bool existed;         // out.mov is there before, writable by all
    uid_t file_owner;
    bool through_link;    // the output path is a link beside the folder to its out.mov
    bool allowed;
    End end = End::kCommitted;
  };
  const Case cases[] = {
      {"a new movie", 0733, false, 0, false, true},
      {"over the user's own file", 0733, true, kUnprivilegedUid, false, true},
      {"through a link, a new movie", 0733, false, 0, true, true},
      {"given up, over the user's own file", 0733, true, kUnprivilegedUid, false, true, End::kGivenUp},
      {"sticky, over the user's own file", 01733, true, kUnprivilegedUid, false, true},
      {"sticky, over another user's file", 01733, true, kOtherOwnerUid, false, false},
#if !defined(VELMO_PORTABLE_FILE_CALLS) || defined(VELMO_O_SEARCH_IS_O_PATH)  // else named by path: not followed
      {"moved before the commit, over the user's own file", 0733, true, kUnprivilegedUid, false, true,
       End::kMovedThenCommitted},
#endif
  };
  for (const Case& c : cases) {
    const Folder top;
    ASSERT_EQ(chmod(static_cast<const std::string&>(top).c_str(), 0755), 0);
    const bool moved = c.end == End::kMovedThenCommitted;
    // The user moves the folder within one of its own.
    if (moved) {
      ASSERT_EQ(chown(static_cast<const std::string&>(top).c_str(), kUnprivilegedUid, kUnprivilegedUid), 0);
    }
    const std::string drop = top + "drop/", moved_to = top + "moved/";
    ASSERT_EQ(mkdir(drop.c_str(), 0700), 0);
    if (c.existed) {
      put(drop + "out.mov", kExisting);
      ASSERT_EQ(chmod((drop + "out.mov").c_str(), 0666), 0);
      ASSERT_EQ(chown((drop + "out.mov").c_str(), c.file_owner, c.file_owner), 0);
    }
    ASSERT_EQ(chmod(drop.c_str(), c.mode), 0);
    const std::string path = c.through_link ? link_in(top, "drop/out.mov") : drop + "out.mov";
    ASSERT_FALSE(path.empty()) << c.name;
    const std::string what = in_child([] { return become_user(kUnprivilegedUid); }, [&] {
      if (c.end == End::kCommitted) return make_movie(path);
      MovOutputFile out;
      return testutil::thrown_text([&] {
        FILE* f = out.open(path.c_str());
        fputs("movie", f);
        fclose(f);
        if (!moved) return;
        if (rename(drop.c_str(), moved_to.c_str()) != 0) throw std::runtime_error("the folder could not be moved");
        out.commit();
      });
    });
    const std::string folder = moved ? moved_to : drop;
    if (c.allowed) {
      EXPECT_EQ(what, "") << c.name;
      EXPECT_EQ(bytes_of(folder + "out.mov"), c.end == End::kGivenUp ? kExisting : "movie") << c.name;
    } else {
      EXPECT_EQ(what, refusal_text("sticky folder: only the owner of the file or of the folder may replace it", path,
                                   EPERM))
          << c.name;
      EXPECT_EQ(bytes_of(folder + "out.mov"), kExisting) << c.name;
    }
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.mov"}) << c.name;
  }
}

// The temporary name takes as much of the output's name as fits: cut at the byte limit, or up to
// three bytes before it where the cut would split a UTF-8 character; a name that is not UTF-8
// (any bytes are a name to the system) is cut at the limit. Where names are short and the long
// form would keep nothing of the name, the short form keeps what fits of it (none at worst), so
// that every name such a folder holds can be written. The same through a link.
TEST(MovOutputFile, TheTemporaryNameIsCutAtACharacterOrAtTheLimit) {
  const Folder folder;
  const size_t limit = name_max_in(folder) - 19;  // the name's share of the temporary name
  const std::string four = "\xf0\x9f\x8e\xac";    // one character of four bytes
  const std::string two = "\xc3\xa9";
  struct Case {
    const char* name;
    std::string base;
    size_t kept;
    long name_max = 0;  // the longest name the folder is taken to hold; 0: its own
    bool short_form = false;
  };
  const Case cases[] = {
      {"ASCII", std::string(limit + 8, 'n'), limit},
      {"bytes that are not UTF-8 (all continuation bytes)", std::string(limit + 8, '\xa9'), limit},
      {"ASCII, then stray continuation bytes", std::string(limit - 1, 'n') + std::string(9, '\xa9'), limit},
      {"a four-byte character whose last byte the cut drops", std::string(limit - 3, 'n') + four + "xyz", limit - 3},
      {"a four-byte character whose lead byte the cut drops", std::string(limit, 'n') + four, limit},
      {"a four-byte character just before the cut", std::string(limit - 4, 'n') + four + "xyz", limit},
      {"a two-byte character across the cut", std::string(limit - 1, 'n') + "\xc3\xa9xyz", limit - 1},
      {"names of 20 bytes: the long form, with one byte of the name", "ab.mov", 1, 20, false},
      {"names of 20 bytes, a two-byte character first: the short form", two + "abcdefgh.mov", 8, 20, true},
      {"names of 19 bytes", std::string(19, 'n'), 7, 19, true},
      {"names of 14 bytes, a name of one byte", "a", 1, 14, true},
      {"names of 14 bytes, a name of 14 bytes", "abcdefghij.mov", 2, 14, true},
      {"names of 14 bytes, a two-byte character across the cut", "n" + two + "abcdefghijk", 1, 14, true},
      {"names of 14 bytes, a two-byte character just before the cut", two + "abcdefghijkl", 2, 14, true},
      {"names of 14 bytes, a four-byte character across the cut: nothing of the name", four + "abcdefghij", 0, 14,
       true},
      {"names of 12 bytes, a name of one byte: nothing of the name", "a", 0, 12, true},
      {"names of 12 bytes, a name of 12 bytes", "abcdefgh.mov", 0, 12, true},
  };
  for (const Case& c : cases) {
    const InjectedNameMax names(c.name_max);
    const size_t name_max = c.name_max > 0 ? static_cast<size_t>(c.name_max) : name_max_in(folder);
    for (const bool through_link : {false, true}) {
      const std::string name = std::string(c.name) + (through_link ? ", through a link" : "");
      const std::string target = folder + c.base;
      const std::string path = through_link ? folder + "link.mov" : target;
      if (through_link) {
        ASSERT_EQ(symlink(c.base.c_str(), path.c_str()), 0) << name;
      }
      {
        MovOutputFile out;
        FILE* file = nullptr;
        EXPECT_EQ(testutil::thrown_text([&] { file = out.open(path.c_str()); }), "") << name;
        if (file == nullptr) {
          unlink(path.c_str());  // the link, so that the next case can make its own
          continue;
        }
        const std::string temp = split_path(out.written_path()).name;
        EXPECT_LE(temp.size(), name_max) << name;
        EXPECT_EQ(temp.substr(0, c.kept), c.base.substr(0, c.kept)) << name;
        EXPECT_TRUE(is_temporary_suffix(temp.substr(std::min(c.kept, temp.size())), c.short_form))
            << name << ": " << temp;
        fputs("movie", file);
        ASSERT_EQ(fclose(file), 0);
        out.commit();
      }
      EXPECT_EQ(bytes_of(target), "movie") << name;
      unlink(target.c_str());
      unlink(path.c_str());
      EXPECT_TRUE(names_in(folder).empty()) << name;
    }
  }
}

// The temporary files of movies in `folder`: names holding ".velmo-" or of the short form.
size_t temporaries_in(const std::string& folder) {
  size_t n = 0;
  for (const std::string& name : names_in(folder)) {
    const size_t at = name.find(".v");
    n += at != std::string::npos && name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
  }
  return n;
}

// A folder renamed while its movie is written (as `mv a b` during a long render) receives the
// movie under the output's name, whether the movie replaces a file, makes one, or reaches its
// file through a link, and whether or not a new folder took the old name meanwhile: the movie
// goes where its folder went, never into a folder that only shares its old path.
TEST(MovOutputFile, AMovieFollowsItsFolderMovedBeforeTheCommit) {
  struct Case {
    const char* name;
    bool existed;
    bool through_link;      // the output path is a link in the test's folder to a/out.mov
    bool new_folder_at_a;   // a new folder is made at the old path once the old one has moved
  };
  const Case cases[] = {
      {"over an existing file", true, false, false},
      {"where nothing was", false, false, false},
      {"through a link to an existing file", true, true, false},
      {"through a dangling link", false, true, false},
      {"over an existing file, a new folder at the old path", true, false, true},
      {"through a link, a new folder at the old path", false, true, true},
  };
  for (const Case& c : cases) {
    const Folder top;
    ASSERT_EQ(mkdir((top + "a").c_str(), 0755), 0) << c.name;
    if (c.existed) put(top + "a/out.mov", kExisting);
    if (c.through_link) {
      ASSERT_EQ(symlink("a/out.mov", (top + "link.mov").c_str()), 0) << c.name;
    }
    const std::string path = c.through_link ? top + "link.mov" : top + "a/out.mov";
    {
      MovOutputFile out;
      FILE* file = nullptr;
      ASSERT_EQ(testutil::thrown_text([&] { file = out.open(path.c_str()); }), "") << c.name;
      fputs("mo", file);
      ASSERT_EQ(rename((top + "a").c_str(), (top + "b").c_str()), 0) << c.name;
      if (c.new_folder_at_a) {
        ASSERT_EQ(mkdir((top + "a").c_str(), 0755), 0) << c.name;
      }
      fputs("vie", file);
      ASSERT_EQ(fclose(file), 0) << c.name;
      EXPECT_EQ(testutil::thrown_text([&] { out.commit(); }), "") << c.name;
    }
    EXPECT_EQ(bytes_of(top + "b/out.mov"), "movie") << c.name;
    EXPECT_EQ(names_in(top + "b"), std::vector<std::string>{"out.mov"}) << c.name;
    if (c.new_folder_at_a) {
      EXPECT_TRUE(names_in(top + "a").empty()) << c.name;
    }
    if (c.through_link) {
      EXPECT_EQ(link_text(top + "link.mov"), "a/out.mov") << c.name;
    }
  }
}

// A movie that is not given the output's name leaves no temporary file in its folder, wherever
// the folder went since the open: neither when it is given up, nor when the rename is refused
// (the output's name became a folder), after which the file at the path is left as it is.
TEST(MovOutputFile, AMovieNotCommittedLeavesNothingWhereItsFolderWent) {
  for (const bool commit_refused : {false, true}) {
    for (const bool existed : {true, false}) {
      const std::string name =
          std::string(commit_refused ? "commit refused" : "never committed") + (existed ? ", over a file" : "");
      const Folder top;
      ASSERT_EQ(mkdir((top + "a").c_str(), 0755), 0) << name;
      if (existed) put(top + "a/out.mov", kExisting);
      {
        MovOutputFile out;
        FILE* file = nullptr;
        ASSERT_EQ(testutil::thrown_text([&] { file = out.open((top + "a/out.mov").c_str()); }), "") << name;
        fputs("movie", file);
        ASSERT_EQ(fclose(file), 0) << name;
        ASSERT_EQ(rename((top + "a").c_str(), (top + "b").c_str()), 0) << name;
        EXPECT_EQ(temporaries_in(top + "b"), 1u) << name;
        if (commit_refused) {
          unlink((top + "b/out.mov").c_str());
          ASSERT_EQ(mkdir((top + "b/out.mov").c_str(), 0755), 0) << name;
          EXPECT_EQ(testutil::thrown_text([&] { out.commit(); }),
                    "Can't rename " + out.written_path() + " to " + (top + "a/out.mov") + ". Error : " +
                        std::to_string(EISDIR) + ". " + std::strerror(EISDIR))
              << name;
        }
      }
      EXPECT_EQ(temporaries_in(top + "b"), 0u) << name;
      if (commit_refused) {
        EXPECT_EQ(names_in(top + "b"), std::vector<std::string>{"out.mov"}) << name;
        EXPECT_TRUE(names_in(top + "b/out.mov").empty()) << name;
      } else if (existed) {
        EXPECT_EQ(names_in(top + "b"), std::vector<std::string>{"out.mov"}) << name;
        EXPECT_EQ(bytes_of(top + "b/out.mov"), kExisting) << name;
      } else {
        EXPECT_TRUE(names_in(top + "b").empty()) << name;
      }
    }
  }
}

// A folder removed while its movie is written (all it holds, the temporary file with it): the
// commit says the movie could not take its name, and the end of the output does no harm, even
// where a new folder was made at the same path.
TEST(MovOutputFile, AFolderRemovedBeforeTheCommitFailsTheCommit) {
  for (const bool made_anew : {false, true}) {
    const std::string name = made_anew ? "removed and made anew" : "removed";
    const Folder top;
    const std::string folder = top + "a", path = folder + "/out.mov";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << name;
    put(path, kExisting);
    {
      MovOutputFile out;
      FILE* file = nullptr;
      ASSERT_EQ(testutil::thrown_text([&] { file = out.open(path.c_str()); }), "") << name;
      fputs("movie", file);
      ASSERT_EQ(fclose(file), 0) << name;
      for (const std::string& n : names_in(folder)) ASSERT_EQ(unlink((folder + "/" + n).c_str()), 0) << name;
      ASSERT_EQ(rmdir(folder.c_str()), 0) << name;
      if (made_anew) {
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << name;
      }
      EXPECT_EQ(testutil::thrown_text([&] { out.commit(); }),
                "Can't rename " + out.written_path() + " to " + path + ". Error : " + std::to_string(ENOENT) + ". " +
                    std::strerror(ENOENT))
          << name;
    }
    EXPECT_EQ(made_anew ? names_in(folder).empty() : absent(folder), true) << name;
  }
}

const std::string kTheirs = "a file another program put under the temporary name";

// What the close says where the temporary name no longer leads to the movie.
std::string replaced_text(const std::string& temp, const std::string& output) {
  return "Can't rename " + temp + " to " + output +
         ": the temporary file was replaced by another file, which is left as it is, and where the movie went is "
         "unknown";
}

// Another program (a sync client, say) moves the movie's temporary file aside during the render
// and puts a file of its own, or a link, under that very name. The writer leaves that name alone:
// a movie given up or stopped by a failed write removes nothing, and a movie that is closed does
// not rename that file onto the output, which keeps what it had; the close says why. The movie
// itself is whole where the other program put it.
TEST(MovOutputFile, AFileThatTookTheTemporaryNameIsLeftAlone) {
  struct Replacement {
    const char* name;
    std::function<void(const std::string& temp)> make;  // the movie is at "aside.mov" beside it
  };
  const Replacement replacements[] = {
      {"a file of its own", [](const std::string& temp) { put(temp, kTheirs); }},
      {"a link to the movie", [](const std::string& temp) { ASSERT_EQ(symlink("aside.mov", temp.c_str()), 0); }},
  };
  enum class End { kGivenUp, kFailedWrite, kClosed };
  const std::pair<End, const char*> ends[] = {
      {End::kGivenUp, "given up"}, {End::kFailedWrite, "a failed write"}, {End::kClosed, "closed"}};
  const std::string movie = reference_movie(2, 70);
  for (const Replacement& r : replacements) {
    for (const auto& [end, end_name] : ends) {
      for (const bool existed : {true, false}) {
        const std::string name = std::string(r.name) + ", " + end_name + (existed ? ", over a file" : "");
        const Folder folder;
        const std::string path = folder + "out.mov", aside = folder + "aside.mov";
        if (existed) put(path, kExisting);
        auto w = open_writer(path);
        std::vector<std::string> expected = names_in(folder);
        expected.erase(std::remove(expected.begin(), expected.end(), "out.mov"), expected.end());
        ASSERT_EQ(expected.size(), 1u) << name;
        const std::string temp = folder + expected[0];
        ASSERT_EQ(rename(temp.c_str(), aside.c_str()), 0) << name;
        r.make(temp);
        const std::string theirs = state_of(temp) + link_text(temp);
        if (end == End::kFailedWrite) {
          EXPECT_EQ(failure_past_a_size_limit(w.get()), "Error file write : File too large") << name;
        } else {
          add_frames(w.get(), 2, 70);
        }
        if (end == End::kClosed) {
          EXPECT_EQ(testutil::thrown_text([&] { w->close(); }), replaced_text(temp, path)) << name;
        }
        w.reset();
        EXPECT_EQ(state_of(temp) + link_text(temp), theirs) << name;
        EXPECT_EQ(existed ? bytes_of(path) == kExisting : absent(path), true) << name;
        if (end == End::kClosed) {
          EXPECT_EQ(bytes_of(aside), movie) << name;
        }
        expected.push_back("aside.mov");
        if (existed) expected.push_back("out.mov");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_in(folder), expected) << name;
      }
    }
  }
}

// The same in a drop folder (drwx-wx-wx), by a user who may not list it: where the system opens
// a folder only to read it, such a folder is named by path, and so is the name that is checked.
TEST(MovOutputFile, InADropFolderAFileThatTookTheTemporaryNameIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the movie is made by another user";
  for (const bool commit : {false, true}) {
    const std::string name = commit ? "committed" : "given up";
    const Folder top;
    ASSERT_EQ(chmod(static_cast<const std::string&>(top).c_str(), 0755), 0);
    const std::string drop = top + "drop/", path = drop + "out.mov", aside = drop + "aside.mov";
    ASSERT_EQ(mkdir(drop.c_str(), 0700), 0);
    put(path, kExisting);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chown(path.c_str(), kUnprivilegedUid, kUnprivilegedUid), 0);
    ASSERT_EQ(chmod(drop.c_str(), 0733), 0);
    // The child gives the temporary file's path, a line break and what the output threw.
    const std::string said = in_child([] { return become_user(kUnprivilegedUid); }, [&] {
      MovOutputFile out;
      std::string temp;
      const std::string what = testutil::thrown_text([&] {
        FILE* f = out.open(path.c_str());
        temp = out.written_path();
        fputs("movie", f);
        fclose(f);
        if (rename(temp.c_str(), aside.c_str()) != 0) throw std::runtime_error("the movie could not be moved aside");
        put(temp, kTheirs);
        if (commit) out.commit();
      });
      return temp + "\n" + what;
    });
    const std::string temp = said.substr(0, said.find('\n'));
    ASSERT_EQ(split_path(temp).folder, drop) << name << ": " << said;
    EXPECT_EQ(said.substr(temp.size() + 1), commit ? replaced_text(temp, path) : "") << name;
    EXPECT_EQ(bytes_of(temp), kTheirs) << name;
    EXPECT_EQ(bytes_of(path), kExisting) << name;
    EXPECT_EQ(bytes_of(aside), "movie") << name;
    EXPECT_EQ(names_in(drop).size(), 3u) << name;
  }
}

// The descriptors this process holds, and how many of them are not closed on exec; -1 where
// the system does not list them.
std::pair<int, int> descriptors_held() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return {-1, -1};
  int held = 0, inherited = 0;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd == dirfd(dir)) continue;
    ++held;
    const int flags = fcntl(fd, F_GETFD);
    inherited += flags >= 0 && (flags & FD_CLOEXEC) == 0;
  }
  closedir(dir);
  return {held, inherited};
}

// An output holds descriptors only while it lives, all closed on exec (a program the host starts
// meanwhile inherits none), and none is left once it is gone, however it ended: committed, given
// up, its commit failed (the rename refused, the movie's flush or its folder's failed), or refused
// at open before or after its folder was looked at.
TEST(MovOutputFile, AnOutputLeavesNoDescriptorBehind) {
  if (descriptors_held().first < 0) GTEST_SKIP() << "the system does not list a process's descriptors";
  struct Case {
    const char* name;
    std::function<std::string(const std::string& folder)> make;  // the output path
    bool refused;
    std::function<void(MovOutputFile*, FILE*, const std::string& path)> end;
    long name_max = 0;
  };
  const auto commit = [](MovOutputFile* out, FILE* file, const std::string&) {
    fclose(file);
    out->commit();
  };
  const Case cases[] = {
      {"committed", [](const std::string& f) { return f + "out.mov"; }, false, commit},
      {"committed over a file through a link",
       [](const std::string& f) {
         put(f + "target.mov", kExisting);
         return link_in(f, "target.mov");
       },
       false, commit},
      {"given up", [](const std::string& f) { return f + "out.mov"; }, false,
       [](MovOutputFile*, FILE* file, const std::string&) { fclose(file); }},
      {"its commit failed", [](const std::string& f) { return f + "out.mov"; }, false,
       [](MovOutputFile* out, FILE* file, const std::string& path) {
         fclose(file);
         mkdir(path.c_str(), 0755);
         EXPECT_THROW(out->commit(), std::runtime_error);
       }},
      {"its movie's flush failed", [](const std::string& f) { return f + "out.mov"; }, false,
       [](MovOutputFile* out, FILE* file, const std::string&) {
         FileCallLog log;
         log.movie_flush_error = EIO;
         out->close(file);
         EXPECT_THROW(out->commit(), std::runtime_error);
       }},
      {"its folder's flush failed after the rename", [](const std::string& f) { return f + "out.mov"; }, false,
       [](MovOutputFile* out, FILE* file, const std::string&) {
         FileCallLog log;
         log.folder_flush_error = EIO;
         out->close(file);
         EXPECT_THROW(out->commit(), std::runtime_error);
       }},
      {"written in place", [](const std::string&) { return std::string("/dev/null"); }, false, commit},
      {"refused: the folder does not exist", [](const std::string& f) { return f + "missing/out.mov"; }, true,
       nullptr},
      {"refused: a name longer than its folder takes",
       [](const std::string& f) { return f + std::string(name_max_in(f) - 3, 'a') + ".mov"; }, true, nullptr},
      {"refused: no room for the temporary name", [](const std::string& f) { return f + "a.mov"; }, true, nullptr,
       11},
      {"refused: the name is taken by a folder",
       [](const std::string& f) {
         mkdir((f + "out.mov").c_str(), 0755);
         return f + "out.mov";
       },
       true, nullptr},
  };
  for (const Case& c : cases) {
    const InjectedNameMax names(c.name_max);
    const Folder folder;
    const std::string path = c.make(folder);
    if (path == "/dev/null" && access("/dev/null", W_OK) != 0) continue;
    ASSERT_FALSE(path.empty()) << c.name;
    const std::pair<int, int> before = descriptors_held();
    {
      MovOutputFile out;
      FILE* file = nullptr;
      const std::string what = testutil::thrown_text([&] { file = out.open(path.c_str()); });
      EXPECT_EQ(what.empty(), !c.refused) << c.name << ": " << what;
      if (file != nullptr) {
        const std::pair<int, int> during = descriptors_held();
        EXPECT_GE(during.first, before.first + 1) << c.name;
        EXPECT_EQ(during.second, before.second) << c.name << ": a descriptor a started program would inherit";
        c.end(&out, file, path);
      }
    }
    EXPECT_EQ(descriptors_held(), before) << c.name;
  }
}

// The whole writer: frames written before and after the movie's folder is moved, and the movie
// closed in the moved folder, which then holds the finished movie under the output's name.
TEST(MovOutputFile, AWholeMovieIsClosedInItsMovedFolder) {
  const std::string movie = reference_movie(3, 60);
  for (const bool existed : {true, false}) {
    const std::string name = existed ? "over an existing file" : "where nothing was";
    const Folder top;
    ASSERT_EQ(mkdir((top + "a").c_str(), 0755), 0) << name;
    if (existed) put(top + "a/out.mov", kExisting);
    auto w = open_writer(top + "a/out.mov");
    add_frames(w.get(), 2, 60);
    ASSERT_EQ(rename((top + "a").c_str(), (top + "b").c_str()), 0) << name;
    add_frames(w.get(), 1, 62);
    EXPECT_EQ(testutil::thrown_text([&] { w->close(); }), "") << name;
    w.reset();
    EXPECT_EQ(bytes_of(top + "b/out.mov"), movie) << name;
    EXPECT_EQ(names_in(top + "b"), std::vector<std::string>{"out.mov"}) << name;
    EXPECT_TRUE(absent(top + "a")) << name;
  }
}

// The name beside `output` that its movie is written under until it is closed.
std::string temporary_beside(const std::string& output) {
  const PathParts parts = split_path(output);
  for (const std::string& name : names_in(parts.folder)) {
    if (name.size() > parts.name.size() && name.rfind(parts.name + ".v", 0) == 0) return name;
  }
  return "";
}

std::string inode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? std::to_string(st.st_ino) : "none";
}

std::string flush_failure_text(const std::string& path, int err) {
  return "Can't flush " + path + ". Error : " + std::to_string(err) + ". " + std::strerror(err);
}

std::string folder_flush_failure_text(const std::string& output, int err) {
  return "Can't flush the folder: the movie took its name, but a crash may still undo that: " + output +
         ". Error : " + std::to_string(err) + ". " + std::strerror(err);
}

// The movie reaches the disk before it takes the output's name, and then its folder, which holds
// the name: a power loss soon after the rename must not find the earlier file gone and the movie
// not there. The folder flushed is the one that holds the name: the link's target's, where the
// output is a link. A stream that lost a write holds no movie: it is neither flushed nor renamed,
// only removed.
TEST(MovOutputFile, TheMovieReachesTheDiskBeforeItTakesTheNameAndTheFolderAfter) {
  struct Case {
    const char* name;
    bool existed;
    bool through_link;  // the output path is a link beside the folder to its out.mov
    bool lost_write;
  };
  const Case cases[] = {
      {"a new movie", false, false, false},
      {"over an earlier file", true, false, false},
      {"through a link to a file in another folder", true, true, false},
      {"a write lost past a size limit", true, false, true},
  };
  const std::string movie = reference_movie(3, 80);
  for (const Case& c : cases) {
    const Folder top;
    ASSERT_EQ(mkdir((top + "b").c_str(), 0755), 0) << c.name;
    const std::string folder = top + "b/", output = folder + "out.mov";
    if (c.existed) put(output, kExisting);
    if (c.through_link) {
      ASSERT_EQ(symlink(output.c_str(), (top + "link.mov").c_str()), 0) << c.name;
    }
    auto w = open_writer(c.through_link ? top + "link.mov" : output);
    const std::string temp = temporary_beside(output);
    ASSERT_FALSE(temp.empty()) << c.name;
    FileCallLog log;
    if (c.lost_write) {
      EXPECT_EQ(failure_past_a_size_limit(w.get()), "Error file write : File too large") << c.name;
      w.reset();
      EXPECT_EQ(log.calls, std::vector<std::string>{"remove " + temp}) << c.name;
      EXPECT_EQ(bytes_of(output), kExisting) << c.name;
      continue;
    }
    add_frames(w.get(), 3, 80);
    EXPECT_EQ(testutil::thrown_text([&] { w->close(); }), "") << c.name;
    EXPECT_EQ(log.calls, (std::vector<std::string>{"flush " + inode_of(output), "rename " + temp + " out.mov",
                                                   "flush " + inode_of(folder)}))
        << c.name;
    EXPECT_EQ(bytes_of(output), movie) << c.name;
  }
}

// A movie that does not reach the disk is no movie: the render fails, naming the file that could
// not be flushed and why; nothing is renamed, so the earlier file stays byte for byte, and the
// temporary file goes with the writer. A device written in place says its failure the same way.
TEST(MovOutputFile, AMovieThatCannotBeFlushedLeavesTheEarlierFile) {
  for (const int err : {EIO, ENOSPC, EDQUOT}) {
    for (const bool existed : {true, false}) {
      const std::string name = std::string(std::strerror(err)) + (existed ? ", over a file" : "");
      const Folder folder;
      const std::string path = folder + "out.mov";
      if (existed) put(path, kExisting);
      {
        auto w = open_writer(path);
        add_frames(w.get(), 2, 90);
        const std::string temp = folder + temporary_beside(path);
        FileCallLog log;
        log.movie_flush_error = err;
        EXPECT_EQ(testutil::thrown_text([&] { w->close(); }), flush_failure_text(temp, err)) << name;
        EXPECT_EQ(log.calls, std::vector<std::string>{"flush " + inode_of(temp)}) << name;
        EXPECT_EQ(existed ? bytes_of(path) == kExisting : absent(path), true) << name;
      }
      EXPECT_EQ(names_in(folder), existed ? std::vector<std::string>{"out.mov"} : std::vector<std::string>{})
          << name;
    }
  }
  if (access("/dev/null", W_OK) == 0) {
    auto w = open_writer("/dev/null");
    add_frames(w.get(), 1, 90);
    FileCallLog log;
    log.movie_flush_error = EIO;
    EXPECT_EQ(testutil::thrown_text([&] { w->close(); }), flush_failure_text("/dev/null", EIO));
  }
}

// A file system that offers no flush (it refuses the call with EINVAL, EROFS or ENOTSUP, as
// special file systems and some network ones do) is no reason to fail: the movie and its folder
// are then as safe as that file system makes them. /dev/null, written in place, refuses the flush
// so itself.
TEST(MovOutputFile, AFileSystemThatOffersNoFlushIsNoFailure) {
  struct Case {
    const char* name;
    int movie_error, folder_error;
  };
  const Case cases[] = {
      {"the movie's flush: EINVAL", EINVAL, 0}, {"the movie's flush: EROFS", EROFS, 0},
      {"the movie's flush: ENOTSUP", ENOTSUP, 0}, {"the folder's flush: EINVAL", 0, EINVAL},
      {"the folder's flush: EROFS", 0, EROFS}, {"the folder's flush: ENOTSUP", 0, ENOTSUP},
      {"both: EINVAL", EINVAL, EINVAL},
  };
  const std::string movie = reference_movie(2, 100);
  for (const Case& c : cases) {
    const Folder folder;
    const std::string path = folder + "out.mov";
    put(path, kExisting);
    auto w = open_writer(path);
    add_frames(w.get(), 2, 100);
    const std::string temp = temporary_beside(path);
    FileCallLog log;
    log.movie_flush_error = c.movie_error;
    log.folder_flush_error = c.folder_error;
    EXPECT_EQ(testutil::thrown_text([&] { w->close(); }), "") << c.name;
    EXPECT_EQ(log.calls, (std::vector<std::string>{"flush " + inode_of(path), "rename " + temp + " out.mov",
                                                   "flush " + inode_of(folder)}))
        << c.name;
    EXPECT_EQ(bytes_of(path), movie) << c.name;
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.mov"}) << c.name;
  }
  if (access("/dev/null", W_OK) == 0) {
    auto w = open_writer("/dev/null");
    add_frames(w.get(), 1, 100);
    FileCallLog log;
    EXPECT_EQ(testutil::thrown_text([&] { w->close(); }), "");
    EXPECT_EQ(log.calls, std::vector<std::string>{"flush " + inode_of("/dev/null")});
  }
}

// The folder is flushed after the rename: where that fails, the movie has the output's name
// already and the earlier file is gone. The render fails, saying so, that a crash may still undo
// the rename, and why; the movie stays under the output's name, and no temporary name is left.
TEST(MovOutputFile, AFolderThatCannotBeFlushedAfterTheRenameIsSaid) {
  const std::string movie = reference_movie(2, 110);
  for (const int err : {EIO, ENOSPC}) {
    for (const bool existed : {true, false}) {
      const std::string name = std::string(std::strerror(err)) + (existed ? ", over a file" : "");
      const Folder folder;
      const std::string path = folder + "out.mov";
      if (existed) put(path, kExisting);
      {
        auto w = open_writer(path);
        add_frames(w.get(), 2, 110);
        FileCallLog log;
        log.folder_flush_error = err;
        EXPECT_EQ(testutil::thrown_text([&] { w->close(); }), folder_flush_failure_text(path, err)) << name;
        EXPECT_EQ(bytes_of(path), movie) << name;
      }
      EXPECT_EQ(bytes_of(path), movie) << name;
      EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.mov"}) << name;
    }
  }
}

// Another program makes the output a second name of the movie's temporary file during the render
// (`ln -f out.mov.velmo-XXXXXXXX.tmp out.mov`): the rename then changes nothing, and the temporary
// name, which still leads to the movie, is removed before the folder is flushed. The output holds
// the whole movie, and no temporary name is left.
TEST(MovOutputFile, AHardLinkOfTheTemporaryFileOntoTheOutputLeavesOnlyTheMovie) {
  const std::string movie = reference_movie(3, 120);
  for (const bool existed : {true, false}) {
    const std::string name = existed ? "over an earlier file" : "where nothing was";
    const Folder folder;
    const std::string path = folder + "out.mov";
    if (existed) put(path, kExisting);
    auto w = open_writer(path);
    add_frames(w.get(), 2, 120);
    const std::string temp = temporary_beside(path);
    ASSERT_FALSE(temp.empty()) << name;
    if (existed) {
      ASSERT_EQ(unlink(path.c_str()), 0) << name;
    }
    ASSERT_EQ(link((folder + temp).c_str(), path.c_str()), 0) << name;
    add_frames(w.get(), 1, 122);
    FileCallLog log;
    EXPECT_EQ(testutil::thrown_text([&] { w->close(); }), "") << name;
    EXPECT_EQ(log.calls, (std::vector<std::string>{"flush " + inode_of(path), "rename " + temp + " out.mov",
                                                   "remove " + temp, "flush " + inode_of(folder)}))
        << name;
    w.reset();
    EXPECT_EQ(bytes_of(path), movie) << name;
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.mov"}) << name;
  }
}

}  // namespace
