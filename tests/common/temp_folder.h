// A new folder of a test's own under the test temporary directory, removed with all it holds
// when the test is done. A folder that cannot be made ends the test (the exception is its
// failure): a test never goes on in a folder it does not own.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

class TempFolder {
 public:
  explicit TempFolder(const char* prefix = "velmo_test_") {
    std::string templ = testing::TempDir() + prefix + "XXXXXX";
    if (mkdtemp(&templ[0]) == nullptr) {
      throw std::runtime_error("cannot make a folder from " + templ + ": " + std::strerror(errno));
    }
    path_ = templ;
  }
  // Folders a test made read-only included.
  ~TempFolder() {
    nftw(
        path_.c_str(),
        [](const char* p, const struct stat*, int type, struct FTW*) {
          if (type == FTW_D) chmod(p, 0700);
          return 0;
        },
        16, FTW_PHYS);
    nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, without a final slash.
  const std::string& path() const { return path_; }
  operator const std::string&() const { return path_; }
  std::string operator+(const std::string& tail) const { return path_ + tail; }

 private:
  std::string path_;
};

// The names a folder holds, sorted, without "." and ".."; none for a folder that cannot be read.
inline std::vector<std::string> names_in(const std::string& folder) {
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
