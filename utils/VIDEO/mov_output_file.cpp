#include "utils/VIDEO/mov_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "utils/VIDEO/mov_writer_hl_file.h"
#include "utils/file_utils.h"

namespace {

// ".velmo-" + 8 characters + ".tmp" after the output's name, which is shortened (at a character
// boundary) when the whole would not fit one path component or the longest path the system takes.
constexpr size_t kSuffixBytes = 7 + 8 + 4;
constexpr size_t kNameMax = NAME_MAX;
constexpr size_t kPathMax = PATH_MAX - 1;  // bytes, without the terminating NUL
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

// The first `limit` bytes of `base` or fewer: never cut inside a UTF-8 sequence (back off while
// the first byte dropped continues one).
std::string shortened_name(const std::string& base, size_t limit) {
  if (base.size() <= limit) return base;
  size_t keep = limit;
  while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
  return base.substr(0, keep);
}

std::string shown(const std::string& folder) { return folder.empty() ? "./" : folder; }

// A movie is written at its start last of all: what cannot seek cannot hold one.
[[noreturn]] void refuse_unseekable(const char* path, const char* what) {
  throw_file_open_error(path, ESPIPE, std::string("it is ") + what + "; a movie needs a file it can seek in");
}

const char* unseekable_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a pipe (FIFO)";
  if (S_ISSOCK(mode)) return "a socket";
  return nullptr;
}

// What is no regular file (a device, a FIFO, a socket, a folder) is opened as it is, without
// waiting for a FIFO's reader or a device's line, and kept only if it is a device that can seek.
// The kind is taken from the descriptor once open; `seen` (from the path) only names what could
// not be opened at all: a FIFO without a reader and a socket refuse a writer with ENXIO.
FILE* open_in_place(const char* path, mode_t seen) {
  const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENXIO && unseekable_kind(seen) != nullptr) refuse_unseekable(path, unseekable_kind(seen));
    throw_file_open_error(path, err);
  }
  struct stat st;
  const char* refused = nullptr;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    throw_file_open_error(path, err);
  }
  if (unseekable_kind(st.st_mode) != nullptr) {
    refused = unseekable_kind(st.st_mode);
  } else if (!S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) {
    // It became a regular file since it was looked at: it is not written in place.
    ::close(fd);
    throw_file_open_error(path, EAGAIN, "it changed while it was opened");
  } else if (lseek(fd, 0, SEEK_CUR) < 0) {
    refused = "a device that cannot seek";
  }
  if (refused != nullptr) {
    ::close(fd);
    refuse_unseekable(path, refused);
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int err = errno;
    ::close(fd);
    throw_file_open_error(path, err);
  }
  return file;
}

// In a sticky folder only root, the file's owner and the folder's may rename onto a file: for
// anyone else the finished movie could not take the file's place, which would show only at close.
void refuse_unreplaceable(const char* path, const std::string& folder, const struct stat& file) {
  struct stat dir;
  const uid_t user = geteuid();
  if (user == 0 || stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return;
  if ((dir.st_mode & S_ISVTX) != 0 && file.st_uid != user && dir.st_uid != user) {
    throw_file_open_error(path, EPERM,
                          "the folder " + shown(folder) +
                              " is sticky and this user owns neither the file nor the folder, so the "
                              "finished movie could not take the file's place");
  }
}

// The temporary file could not be made: that is the folder's doing, not the file's.
[[noreturn]] void refuse_folder(const char* path, const std::string& folder, int err) {
  std::string why;
  switch (err) {
    case ENOENT:
      why = "the folder " + shown(folder) + " does not exist";
      break;
    case ENOTDIR:
      why = shown(folder) + " is not a folder";
      break;
    case EACCES:
    case EPERM:
      why = "the folder " + shown(folder) +
            " does not let this user create files, and the movie is made there under a temporary name "
            "until it is closed";
      break;
    case EROFS:
      why = "the folder " + shown(folder) + " is on a read-only file system";
      break;
    default:
      why = "no new file can be made in the folder " + shown(folder);
  }
  throw_file_open_error(path, err, why);
}

}  // namespace

MovOutputFile::~MovOutputFile() {
  if (!output_.empty()) unlink(written_.c_str());
}

FILE* MovOutputFile::open(const char* path) {
  if (path == nullptr) throw std::runtime_error("Can't open NULL file");
  // What the path reaches, links followed as the system follows them (those of /proc too): all
  // but a regular file or nothing is opened in place.
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    FILE* file = open_in_place(path, st.st_mode);
    written_ = path;
    return file;
  }
  // Through a link, the file it leads to is the one made or replaced, even where it does not
  // exist yet, so that the link stays a link and its target is whole or untouched.
  std::string target = path;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && !resolve_write_target(path, &target)) {
    throw_file_open_error(path, errno);
  }
  // A path ending in a slash names a folder, not a file to create: the system says why not.
  if (target.empty() || target.back() == '/') {
    FILE* file = nullptr;
    open_cross_file_for_binary_write(path, &file);
    written_ = path;
    return file;
  }
  struct stat existing;
  const bool exists = lstat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {  // it changed since it was looked at
    FILE* file = open_in_place(path, existing.st_mode);
    written_ = path;
    return file;
  }
  if (target.size() > kPathMax) {
    throw_file_open_error(path, ENAMETOOLONG, "it leads to " + target + ", a path longer than the system takes");
  }
  // A file that could not be written into is not replaced either.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw_file_open_error(path, errno);
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  if (exists) refuse_unreplaceable(path, folder, existing);
  // The temporary name must fit one path component and the whole temporary path the system's
  // limit, which a valid output path near that limit would pass by the suffix's length.
  const size_t room = kPathMax - std::min(kPathMax, folder.size() + kSuffixBytes);
  const std::string name = shortened_name(target.substr(folder.size()), std::min(kNameMax - kSuffixBytes, room));
  if (name.empty()) {
    throw_file_open_error(path, ENAMETOOLONG,
                          "the folder " + shown(folder) +
                              " leaves no room for the temporary name the movie is written under until it "
                              "is closed");
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string temp = folder + name + ".velmo-" + unique_token(attempt) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      refuse_folder(path, folder, errno);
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
