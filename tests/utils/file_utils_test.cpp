// The file a write to a path reaches, through links and to files that do not exist yet, and the
// folder opened for the calls made in it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/common/temp_folder.h"
#include "utils/file_utils.h"

namespace {

// A folder of the test's own by its canonical path (links resolve to canonical paths), with a
// final slash.
class RealFolder {
 public:
  RealFolder() {
    char* real = realpath(folder_.path().c_str(), nullptr);
    path_ = std::string(real != nullptr ? real : folder_.path().c_str()) + "/";
    std::free(real);
  }
  const std::string& path() const { return path_; }
  operator const std::string&() const { return path_; }
  std::string operator+(const std::string& name) const { return path_ + name; }

 private:
  TempFolder folder_{"velmo_resolve_"};
  std::string path_;
};

TEST(SplitPath, FolderAndNameRejoinToThePath) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {{"a.mov", "", "a.mov"},         {"/a.mov", "/", "a.mov"},
                        {"d/e/a.mov", "d/e/", "a.mov"}, {"d/", "d/", ""},
                        {"//x", "//", "x"},             {"", "", ""}};
  for (const Case& c : cases) {
    const PathParts p = split_path(c.path);
    EXPECT_EQ(p.folder, c.folder) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
  }
}

TEST(ResolveWriteTarget, FollowsLinksAsTheSystemDoesAlsoToFilesNotThereYet) {
  const RealFolder d;
  ASSERT_EQ(mkdir((d + "sub").c_str(), 0777), 0);
  std::ofstream(d + "file.mov") << "x";
  ASSERT_EQ(symlink("file.mov", (d + "to_file").c_str()), 0);
  ASSERT_EQ(symlink("absent.raw", (d + "dangling").c_str()), 0);
  ASSERT_EQ(symlink((d + "sub/abs.raw").c_str(), (d + "dangling_abs").c_str()), 0);
  ASSERT_EQ(symlink("dangling", (d + "chain").c_str()), 0);
  // Relative to the link's own folder, not to the working directory.
  ASSERT_EQ(symlink("../up.raw", (d + "sub/rel").c_str()), 0);
  ASSERT_EQ(symlink("sub", (d + "sublink").c_str()), 0);
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {d + "file.mov", d + "file.mov"},
      {d + "sub/../file.mov", d + "file.mov"},
      {d + "new.mov", d + "new.mov"},
      {d + "sub/../new.mov", d + "new.mov"},
      {d + "to_file", d + "file.mov"},
      {d + "dangling", d + "absent.raw"},
      {d + "dangling_abs", d + "sub/abs.raw"},
      {d + "chain", d + "absent.raw"},
      {d + "sub/rel", d + "up.raw"},
      {d + "sublink/rel", d + "up.raw"},
      {d + "no_folder/x.mov", d + "no_folder/x.mov"},
  };
  for (const Case& c : cases) {
    std::string got;
    ASSERT_TRUE(resolve_write_target(c.path, &got)) << c.path;
    EXPECT_EQ(got, c.want) << c.path;
  }
  // A name relative to the working directory comes back absolute.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir(d.path().c_str()), 0);
  std::string got;
  EXPECT_TRUE(resolve_write_target("dangling", &got));
  EXPECT_EQ(got, d + "absent.raw");
  EXPECT_TRUE(resolve_write_target("new.mov", &got));
  EXPECT_EQ(got, d + "new.mov");
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(ResolveWriteTarget, ALoopOfLinksIsRefused) {
  const RealFolder d;
  ASSERT_EQ(symlink("b", (d + "a").c_str()), 0);
  ASSERT_EQ(symlink("a", (d + "b").c_str()), 0);
  std::string got = "unchanged";
  errno = 0;
  EXPECT_FALSE(resolve_write_target(d + "a", &got));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(got, "unchanged");
}

// The folder a descriptor from open_folder_for_calls names to the calls, whatever the spelling of
// its path (empty: the working folder); never inherited by a program started meanwhile; what is
// no folder is refused with the system's reason.
TEST(OpenFolderForCalls, NamesTheFolderToTheCallsMadeInIt) {
  const RealFolder d;
  ASSERT_EQ(mkdir((d + "sub").c_str(), 0755), 0);
  std::ofstream(d + "sub/in.mov") << "x";
  std::ofstream(d + "file") << "x";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  for (const std::string& path : {d + "sub", d + "sub/", std::string()}) {
    const bool here = path.empty();
    if (here) {
      ASSERT_EQ(chdir((d + "sub").c_str()), 0);
    }
    const int fd = open_folder_for_calls(path);
    if (here) {
      ASSERT_EQ(chdir(cwd), 0);
    }
    ASSERT_GE(fd, 0) << "'" << path << "': " << std::strerror(errno);
    struct stat st;
    EXPECT_EQ(fstatat(fd, "in.mov", &st, AT_SYMLINK_NOFOLLOW), 0) << "'" << path << "'";
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "'" << path << "'";
    close(fd);
  }
  const std::pair<std::string, int> refused[] = {
      {d + "missing", ENOENT}, {d + "file", ENOTDIR}, {d + "file/", ENOTDIR}};
  for (const auto& [path, err] : refused) {
    errno = 0;
    EXPECT_EQ(open_folder_for_calls(path), -1) << path;
    EXPECT_EQ(errno, err) << path;
  }
}

// A user who may create files in a folder and search it but not list it (a drop folder,
// drwx-wx-wx) opens it for the calls, where the system opens a folder without reading it, and
// makes a file in it through the descriptor; elsewhere the open is refused for want of reading.
TEST(OpenFolderForCalls, ADropFolderOpensForAUserWhoMayNotListIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the folder is opened by another user";
  const RealFolder d;
  ASSERT_EQ(chmod(d.path().c_str(), 0755), 0);
  const std::string drop = d + "drop";
  ASSERT_EQ(mkdir(drop.c_str(), 0733), 0);
  ASSERT_EQ(chmod(drop.c_str(), 0733), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The exit status: 0, the file was made; 1, the user could not be taken on; else the errno + 2.
    const uid_t nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(1);
    const int fd = open_folder_for_calls(drop);
    const int file = fd < 0 ? -1 : openat(fd, "new.mov", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    _exit(file >= 0 ? 0 : errno + 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
#if defined(O_PATH) || defined(O_SEARCH)
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st;
  EXPECT_EQ(stat((drop + "/new.mov").c_str(), &st), 0);
#else
  EXPECT_EQ(WEXITSTATUS(status), EACCES + 2);
#endif
}

}  // namespace
