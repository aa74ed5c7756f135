#include "utils/file_utils.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

int32_t seek_in_file_from_start(FILE* file, uint64_t offset) {
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (offset > limit) {
    std::stringstream ss;
    ss << "Seek from start error (offset > LONG_MAX) : " << offset << ". LONG_MAX : " << limit << ". ";
    throw std::runtime_error(ss.str());
  }
  const int ret = fseeko(file, static_cast<off_t>(offset), SEEK_SET);
  if (ret != 0) {
    const int err = errno;  // a seek flushes what stdio holds: a lost write shows here
    std::stringstream ss;
    ss << "Seek from start error (return != 0) : " << ret << ". Offset from start : " << offset << ". "
       << std::strerror(err);
    throw std::runtime_error(ss.str());
  }
  return 0;
}

uint32_t read_buffer_from_file_obj(FILE* file, uint8_t* destination, uint64_t offset, uint32_t count) {
  seek_in_file_from_start(file, offset);
  const size_t read = std::fread(destination, 1, count, file);
  if (read != count) {
    std::cout << "Nb bytes read request : " << count << ". Nb bytes read : " << read << std::endl;
    throw std::runtime_error("File read error");
  }
  return count;
}

namespace {

// As many links as the system follows in one lookup before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

}  // namespace

PathParts split_path(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool resolve_write_target(const std::string& path, std::string* target) {
  std::string cur = path;
  for (int links = 0;; ++links) {
    struct stat st;
    // Anything but a link ends the walk: a missing name is the file to create, and a folder that
    // cannot be reached is for the open itself to report.
    if (lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (links == kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(cur.c_str(), buf.data(), buf.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= buf.size()) {  // the link grew since it was looked at
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string to(buf.data(), static_cast<size_t>(n));
    if (to.empty()) {
      errno = ENOENT;
      return false;
    }
    cur = to.front() == '/' ? to : split_path(cur).folder + to;
  }
  struct stat st;
  if (stat(cur.c_str(), &st) == 0) {
    char* real = realpath(cur.c_str(), nullptr);
    *target = real != nullptr ? std::string(real) : cur;
    std::free(real);
    return true;
  }
  const PathParts parts = split_path(cur);
  const std::string& name = parts.name;
  if (name.empty() || name == "." || name == "..") {
    *target = cur;
    return true;
  }
  char* real = realpath(parts.folder.empty() ? "." : parts.folder.c_str(), nullptr);
  if (real == nullptr) {  // the open will say what is wrong with the folder
    *target = cur;
    return true;
  }
  const std::string canonical = real;
  std::free(real);
  *target = (canonical.back() == '/' ? canonical : canonical + "/") + name;
  return true;
}

// Test builds of the calls as other systems make them: VELMO_PORTABLE_FILE_CALLS stands for a
// system with neither O_PATH nor O_SEARCH, and with VELMO_O_SEARCH_IS_O_PATH as well, for one
// with O_SEARCH alone, as macOS has: O_PATH plays O_SEARCH there, which opens only a folder this
// user may search.
#if defined(VELMO_O_SEARCH_IS_O_PATH) && !defined(O_SEARCH)
#define VELMO_O_SEARCH_STAND_IN 1
#define O_SEARCH O_PATH
#endif

int open_folder_for_calls(const std::string& path) {
  const char* folder = path.empty() ? "." : path.c_str();
#if defined(O_PATH) && !defined(VELMO_PORTABLE_FILE_CALLS)
  return ::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
#elif defined(O_SEARCH) && (!defined(VELMO_PORTABLE_FILE_CALLS) || defined(VELMO_O_SEARCH_IS_O_PATH))
#ifdef VELMO_O_SEARCH_STAND_IN
  // O_PATH opens any folder: one this user may not search is refused here as O_SEARCH refuses it
  // (EACCES), and what is no folder is left for the open to refuse in its own words.
  struct stat st;
  if (stat(folder, &st) == 0 && S_ISDIR(st.st_mode) && faccessat(AT_FDCWD, folder, X_OK, AT_EACCESS) != 0) {
    return -1;
  }
#endif
  return ::open(folder, O_SEARCH | O_DIRECTORY | O_CLOEXEC);
#else
  return ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}
