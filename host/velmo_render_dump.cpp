#include "host/velmo_render_dump.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/velmo_render_console.h"
#include "host/velmo_render_signals.h"
#include "utils/file_utils.h"
#include "utils/own_name.h"

namespace velmo_render {

namespace {

// A pipe made by pipe() rather than a FIFO of the file system: the link the system keeps for
// its descriptor names no path.
bool is_unnamed_pipe(int fd) {
  char link[64];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
  return n > 0 && std::string(link, static_cast<size_t>(n)).rfind("pipe:", 0) == 0;
}

// Removes `path`, the file this dump made, only while the name still leads to it (the file open on
// `fd`, whose inode number no other file can take while it is open): a file another program put
// there meanwhile is left alone.
void remove_made_file(const std::string& path, int fd) {
  struct stat made;
  if (path.empty() || fd < 0 || ::fstat(fd, &made) != 0) return;
  int ignored = 0;
  own_name::remove(AT_FDCWD, path.c_str(), own_name::identity_of(made), &ignored);
}

}  // namespace

DumpFile::~DumpFile() {
  remove_made_file(created_, fd_);
  if (fd_ >= 0) ::close(fd_);
}

bool DumpFile::open(const std::string& path, std::string* error) {
  // Made here only if nothing is there (at the end of the path's links), so that removing it
  // undoes the open; O_NONBLOCK so that a FIFO without a reader is refused (ENXIO) instead of
  // waited on, and no device's line either.
  const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags);
  std::string target;
  if (fd < 0 && errno == ENOENT && resolve_write_target(path, &target)) {
    fd = ::open(target.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) created_ = target;
    // Something appeared there in between: open what is there now.
    if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), flags);
  }
  if (fd < 0) {
    const int err = errno;
    struct stat st;
    const bool there = ::stat(path.c_str(), &st) == 0;
    if (err == ENXIO && there && S_ISFIFO(st.st_mode)) {
      *error = "--dump-source: " + path + " is a FIFO that nobody reads yet; start its reader first";
    } else if (there) {
      *error = "--dump-source: cannot open " + path + " for writing: " + std::strerror(err);
    } else {
      *error = "--dump-source: cannot create " + path + ": " + std::strerror(err);
    }
    return false;
  }
  // Frames written where the messages go would take them among the frames: refused whatever
  // carries both, a file or a pipe (the same inode), as standard output does where both go to
  // one; the null device keeps nothing of either. A file made here goes with it.
  struct stat dump, err, null_device;
  const bool seen = fstat(fd, &dump) == 0;
  const auto same = [&](const struct stat& other) { return dump.st_dev == other.st_dev && dump.st_ino == other.st_ino; };
  if (seen && fstat(STDERR_FILENO, &err) == 0 && same(err) &&
      !(::stat("/dev/null", &null_device) == 0 && same(null_device))) {
    remove_made_file(created_, fd);
    ::close(fd);
    created_.clear();
    *error = "--dump-source: " + path + " is where velmo-render's messages go (standard error); choose another path";
    return false;
  }
  if (seen && S_ISFIFO(dump.st_mode)) passes_on_ = is_unnamed_pipe(fd) ? "pipe" : "FIFO";
  // Left without blocking: a reader that takes its time is waited on in short steps (write()).
  fd_ = fd;
  return true;
}

bool DumpFile::is_stdout() const {
  struct stat dump, out;
  return fd_ >= 0 && fstat(fd_, &dump) == 0 && fstat(STDOUT_FILENO, &out) == 0 && dump.st_dev == out.st_dev &&
         dump.st_ino == out.st_ino;
}

bool DumpFile::begin() {
  created_.clear();
  struct stat st;
  if (fstat(fd_, &st) != 0 || (S_ISREG(st.st_mode) && ftruncate(fd_, 0) != 0)) return false;
  begun_ = true;
  return true;
}

bool DumpFile::write(const std::vector<uint8_t>& bytes) {
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  // Whatever of the frame went out before a failure is part of the file from then on.
  const auto failed = [&](int err) {
    part_ = left < bytes.size();
    errno = err;
    return false;
  };
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return failed(EIO);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return failed(errno);
    // A FIFO whose reader is slow, or reads nothing: an interrupt (which may reach another
    // thread, and so never cut a wait of this one short) ends the wait within k_wait_step_ms.
    if (InterruptWatch::signal_seen() != 0) return failed(EINTR);
    struct pollfd ready = {fd_, POLLOUT, 0};
    ::poll(&ready, 1, k_wait_step_ms);
  }
  ++frames_;
  return true;
}

std::string DumpFile::what_it_holds() const {
  if (!part_) return first_frames(frames_);
  return frames_ == 0 ? "part of the first frame" : first_frames(frames_) + " and part of the next";
}

std::string DumpFile::written_into(const std::string& name, bool only) const {
  const bool many = frames_ > 1 || (frames_ == 1 && part_);
  return (only ? "only " : "") + what_it_holds() + (many ? " were" : " was") + " written into " + name;
}

std::string DumpFile::what_it_holds_said(const std::string& name, bool only) const {
  if (!passes_on_.empty()) return written_into("the " + passes_on_ + " " + name, only);
  return name + " holds " + (only ? "only " : "") + what_it_holds();
}

std::string DumpFile::said_of_it() const {
  return passes_on_.empty() ? "it holds " + what_it_holds() : written_into("it", false);
}

bool DumpFile::close() {
  const int fd = fd_;
  fd_ = -1;
  return fd < 0 || ::close(fd) == 0;
}

}  // namespace velmo_render
