// Where a movie is written: under a temporary name in the output's folder until it is closed, so
// that the file at the path stays byte for byte as it was until then, and a movie that is never
// finished leaves nothing behind.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/thrown_text.h"
#include "tests/utils/VIDEO/writer_test_util.h"
#include "utils/VIDEO/mov_output_file.h"
#include "utils/VIDEO/mov_writer_hl.h"

namespace {

std::vector<std::string> names_in(const std::string& folder);
void remove_tree(const std::string& root);

// A new folder of the test's own, removed with what it holds.
class Folder {
 public:
  Folder() {
    std::string templ = testing::TempDir() + "velmo_output_XXXXXX";
    EXPECT_NE(mkdtemp(&templ[0]), nullptr);
    path_ = templ + "/";
  }
  ~Folder() { remove_tree(path_); }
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

// Removes a folder and all it holds, folders a test made read-only included.
void remove_tree(const std::string& root) {
  nftw(
      root.c_str(),
      [](const char* p, const struct stat*, int type, struct FTW*) {
        if (type == FTW_D) chmod(p, 0700);
        return 0;
      },
      16, FTW_PHYS);
  nftw(
      root.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) {
        std::remove(p);
        return 0;
      },
      16, FTW_PHYS | FTW_DEPTH);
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
// other: the temporary name is shortened, at a character boundary, until its path fits.
TEST(MovOutputFile, APathNearTheLengthLimitGetsAShorterTemporaryName) {
  const Folder folder;
  const std::string deep = deep_folder(folder, 4025);
  ASSERT_EQ(deep.size(), 4025u);
  std::string name;
  for (int i = 0; i < 30; ++i) name += "\xc3\xa9";
  name += "x.mov";
  const std::string path = deep + name;  // 4090 bytes
  MovOutputFile out;
  FILE* file = out.open(path.c_str());
  ASSERT_NE(file, nullptr);
  // 51 bytes of the name would fit; the 51st continues a character, so 50 are kept.
  EXPECT_EQ(out.written_path().substr(0, deep.size() + 50 + 7), deep + name.substr(0, 50) + ".velmo-");
  EXPECT_EQ(out.written_path().size(), 4094u);
  fputs("movie", file);
  ASSERT_EQ(fclose(file), 0);
  out.commit();
  EXPECT_EQ(bytes_of(path), "movie");
  EXPECT_EQ(names_in(deep), std::vector<std::string>{name});
}

constexpr uid_t kUnprivilegedUid = 65534;  // the user the refusals are tried as, when run as root
constexpr uid_t kOtherOwnerUid = 65533;

// What opening `path` throws ("" when it opens). With `unprivileged`, tried by a user that root's
// rights do not cover: this process where it is not root, else a child that gives them up first.
std::string what_open_throws(const std::string& path, bool unprivileged) {
  auto attempt = [&path] {
    MovOutputFile out;
    return testutil::thrown_text([&] {
      if (FILE* f = out.open(path.c_str())) fclose(f);
    });
  };
  if (!unprivileged || geteuid() != 0) return attempt();
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string what = "the child could not become another user";
    if (setgroups(0, nullptr) == 0 && setresgid(kUnprivilegedUid, kUnprivilegedUid, kUnprivilegedUid) == 0 &&
        setresuid(kUnprivilegedUid, kUnprivilegedUid, kUnprivilegedUid) == 0) {
      what = attempt();
    }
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
  waitpid(pid, &status, 0);
  return what;
}

// The kind of what is at `path` and, for a regular file, its bytes: what a refusal must leave.
std::string state_of(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "absent";
  const std::string kind = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
  return S_ISREG(st.st_mode) ? kind + " " + bytes_of(path) : kind;
}

// A refusal at open: what the case makes in the test's folder (keeping descriptors to close at the
// end in `fds`) gives the output path, "" when this system lacks what the case needs.
struct OpenRefusal {
  const char* name;
  std::function<std::string(const std::string& folder, std::vector<int>* fds)> make;
  std::vector<std::string> words;  // "{p}" stands for the path, "{f}" for the test's folder
  bool unprivileged;               // tried by a user that root's rights do not cover
};

// The open throws the words, and leaves the path and its folder as they were; a reader of a FIFO
// or pipe is sent nothing.
void expect_refused_at_open(const OpenRefusal& r) {
  const Folder folder;
  std::vector<int> fds;
  const std::string path = r.make(folder, &fds);
  if (path.empty()) {
    std::printf("[ skipped  ] %s: not available here\n", r.name);
  } else {
    const std::string within = path.rfind(folder, 0) == 0 ? path.substr(0, path.rfind('/') + 1) : std::string(folder);
    const std::vector<std::string> names = names_in(within);
    const std::string state = state_of(path);
    const std::string what = what_open_throws(path, r.unprivileged);
    for (std::string word : r.words) {
      for (size_t at; (at = word.find("{p}")) != std::string::npos;) word.replace(at, 3, path);
      for (size_t at; (at = word.find("{f}")) != std::string::npos;) word.replace(at, 3, folder);
      EXPECT_TRUE(what.find(word) != std::string::npos) << r.name << ": no \"" << word << "\" in \"" << what << "\"";
    }
    EXPECT_EQ(names_in(within), names) << r.name;
    EXPECT_EQ(state_of(path), state) << r.name;
  }
  for (const int fd : fds) {
    char byte;
    if (fcntl(fd, F_SETFL, O_NONBLOCK) == 0) {
      EXPECT_LE(read(fd, &byte, 1), 0) << r.name;
    }
    close(fd);
  }
}

std::string fifo_in(const std::string& folder, std::vector<int>*) {
  return mkfifo((folder + "out.mov").c_str(), 0666) == 0 ? folder + "out.mov" : "";
}

// What cannot hold a movie (it must be a file that can seek), and a movie that could not be made
// beside the output, are refused when the output is opened, with the reason in words: nothing
// blocks, nothing is written and nothing is left beside the output.
TEST(MovOutputFile, RefusedAtOpenWithTheReason) {
  const OpenRefusal refusals[] = {
      {"a FIFO without a reader", fifo_in, {"Can't open file : {p}. Error : 29. ", "a pipe (FIFO)"}, false},
      {"a FIFO with a reader",
       [](const std::string& folder, std::vector<int>* fds) {
         const std::string path = fifo_in(folder, fds);
         if (!path.empty()) fds->push_back(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
         return path;
       },
       {"Can't open file : {p}. Error : 29. ", "a pipe (FIFO)"},
       false},
      {"a link to a FIFO",
       [](const std::string& folder, std::vector<int>* fds) {
         const bool made = !fifo_in(folder, fds).empty() && symlink("out.mov", (folder + "link.mov").c_str()) == 0;
         return made ? folder + "link.mov" : "";
       },
       {"Can't open file : {p}. Error : 29. ", "a pipe (FIFO)"},
       false},
      {"a socket",
       [](const std::string& folder, std::vector<int>* fds) {
         struct sockaddr_un addr = {};
         addr.sun_family = AF_UNIX;
         const std::string path = folder + "out.mov";
         if (path.size() >= sizeof addr.sun_path) return std::string();
         path.copy(addr.sun_path, path.size());
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         fds->push_back(fd);
         return bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? path : "";
       },
       {"Can't open file : {p}. Error : 29. ", "a socket"},
       false},
      {"a pipe reached through /proc/self/fd",
       [](const std::string&, std::vector<int>* fds) {
         int p[2];
         if (access("/proc/self/fd", F_OK) != 0 || pipe(p) != 0) return std::string();
         fds->insert(fds->end(), {p[0], p[1]});
         return "/proc/self/fd/" + std::to_string(p[1]);
       },
       {"Can't open file : {p}. Error : 29. ", "a pipe (FIFO)"},
       false},
      {"a device that cannot seek (a terminal's master side)",
       [](const std::string&, std::vector<int>*) {
         return access("/dev/ptmx", W_OK) == 0 ? std::string("/dev/ptmx") : std::string();
       },
       {"Can't open file : {p}. Error : 29. ", "a device that cannot seek"},
       false},
      {"an output path of 4090 bytes whose folder leaves no room for a temporary name",
       [](const std::string& folder, std::vector<int>*) {
         const std::string deep = deep_folder(folder, 4085);
         return deep.empty() ? "" : deep + "x.mov";
       },
       {"Can't open file : {p}. Error : 36. ", "no room for the temporary name"},
       false},
      {"a writable file in a read-only folder",
       [](const std::string& folder, std::vector<int>*) {
         chmod(folder.c_str(), 0755);
         mkdir((folder + "ro").c_str(), 0755);
         put(folder + "ro/out.mov", kExisting);
         chmod((folder + "ro/out.mov").c_str(), 0666);
         chmod((folder + "ro").c_str(), 0555);
         return folder + "ro/out.mov";
       },
       {"Can't open file : {p}. Error : 13. ", "the folder {f}ro/ does not let this user create files"},
       true},
      {"a new file in a read-only folder",
       [](const std::string& folder, std::vector<int>*) {
         chmod(folder.c_str(), 0755);
         mkdir((folder + "ro").c_str(), 0555);
         return folder + "ro/out.mov";
       },
       {"Can't open file : {p}. Error : 13. ", "the folder {f}ro/ does not let this user create files"},
       true},
      {"a folder that does not exist",
       [](const std::string& folder, std::vector<int>*) { return folder + "missing/out.mov"; },
       {"Can't open file : {p}. Error : 2. ", "the folder {f}missing/ does not exist"},
       false},
  };
  for (const OpenRefusal& r : refusals) expect_refused_at_open(r);
}

// In a sticky folder (as /tmp) only the owner of a file or of the folder may rename onto the
// file: for any other user the finished movie could not take its place, which is known at open.
TEST(MovOutputFile, AFileAStickyFolderKeepsFromOtherUsersIsRefusedAtOpen) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the file and the folder belong to two other users";
  expect_refused_at_open({"a file of another user in a sticky folder of another user",
                          [](const std::string& folder, std::vector<int>*) {
                            chmod(folder.c_str(), 0755);
                            mkdir((folder + "shared").c_str(), 0755);
                            chmod((folder + "shared").c_str(), 01777);
                            put(folder + "shared/out.mov", kExisting);
                            chmod((folder + "shared/out.mov").c_str(), 0666);
                            const bool owned = chown((folder + "shared/out.mov").c_str(), kOtherOwnerUid,
                                                     kOtherOwnerUid) == 0;
                            return owned ? folder + "shared/out.mov" : "";
                          },
                          {"Can't open file : {p}. Error : 1. ", "the folder {f}shared/ is sticky"},
                          true});
}

}  // namespace
