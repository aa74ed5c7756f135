#include "utils/VIDEO/mov_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "utils/VIDEO/mov_writer_hl_file.h"

namespace {

// ".velmo-" + 8 characters + ".tmp" after the output's name, which is shortened (at a character
// boundary) when the whole would not fit one path component.
constexpr size_t kSuffixBytes = 7 + 8 + 4;
constexpr size_t kNameMax = NAME_MAX;
constexpr int kAttempts = 64;

// Eight characters that differ between processes, between movies of one process and between
// attempts; O_EXCL makes the name safe whatever they are.
std::string unique_token(int attempt) {
  static std::atomic<uint64_t> counter{0};
  uint64_t v = static_cast<uint64_t>(getpid());
  v = v * 0x9E3779B97F4A7C15ull + counter.fetch_add(1);
  v = v * 0x9E3779B97F4A7C15ull +
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  v = v * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(attempt);
  v ^= v >> 29;
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  std::string out(8, '0');
  for (char& c : out) {
    c = kDigits[v & 31];
    v >>= 5;
  }
  return out;
}

std::string shortened_name(const std::string& base) {
  if (base.size() + kSuffixBytes <= kNameMax) return base;
  size_t keep = kNameMax - kSuffixBytes;
  // Never cut inside a UTF-8 sequence: back off while the first byte dropped continues one.
  while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
  return base.substr(0, keep);
}

// The file the movie will replace or create, when it is written beside it: the path itself, or
// for a symbolic link the regular file it leads to. False when the path is to be opened in
// place. `existing` gets the file's status when there is one.
bool replaced_file(const char* path, std::string* target, struct stat* existing, bool* exists) {
  struct stat st;
  *exists = false;
  if (lstat(path, &st) != 0) {
    if (errno != ENOENT) return false;
    *target = path;
  } else if (S_ISREG(st.st_mode)) {
    *target = path;
    *existing = st;
    *exists = true;
  } else if (S_ISLNK(st.st_mode)) {
    struct stat to;
    if (stat(path, &to) != 0 || !S_ISREG(to.st_mode)) return false;
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) return false;
    *target = resolved;
    std::free(resolved);
    *existing = to;
    *exists = true;
  } else {
    return false;
  }
  // A path ending in a slash names a folder, not a file to create.
  return !target->empty() && target->back() != '/';
}

}  // namespace

MovOutputFile::~MovOutputFile() {
  if (!output_.empty()) unlink(written_.c_str());
}

FILE* MovOutputFile::open(const char* path) {
  std::string target;
  struct stat existing = {};
  bool exists = false;
  if (path == nullptr || !replaced_file(path, &target, &existing, &exists)) {
    FILE* file = nullptr;
    open_cross_file_for_binary_write(path, &file);
    written_ = path;
    return file;
  }
  // A file that could not be written into is not replaced either.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw_file_open_error(path, errno);
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = shortened_name(target.substr(slash == std::string::npos ? 0 : slash + 1));
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string temp = folder + name + ".velmo-" + unique_token(attempt) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw_file_open_error(path, errno);
    }
    if (exists) {
      // The movie takes the place of this file: keep its owner (where allowed) and permissions,
      // as writing into it would have.
      if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
        [[maybe_unused]] const int ignored = fchown(fd, existing.st_uid, existing.st_gid);
      }
      fchmod(fd, existing.st_mode & 0777);
    }
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
      const int err = errno;
      ::close(fd);
      unlink(temp.c_str());
      throw_file_open_error(path, err);
    }
    written_ = temp;
    output_ = target;
    return file;
  }
  throw_file_open_error(path, EEXIST);
}

void MovOutputFile::commit() {
  if (output_.empty()) return;
  if (rename(written_.c_str(), output_.c_str()) != 0) {
    const int err = errno;
    std::stringstream ss;
    ss << "Can't rename " << written_ << " to " << output_ << ". Error : " << err << ". "
       << std::strerror(err);
    throw std::runtime_error(ss.str());
  }
  written_ = output_;
  output_.clear();
}
