// The file a write to a path reaches, through links and to files that do not exist yet.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

}  // namespace
