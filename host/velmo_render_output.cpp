#include "host/velmo_render_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <functional>

#include "utils/file_utils.h"

namespace velmo_render {

namespace {

// The path the system gives a folder descriptor now: where the folder is, wherever it was moved.
std::string path_of_folder(int fd) {
#ifdef F_GETPATH
  char buf[PATH_MAX];
  return fcntl(fd, F_GETPATH, buf) == 0 ? std::string(buf) : std::string();
#else
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
#endif
}

#ifdef O_PATH
constexpr int k_folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int k_folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Reads exactly `n` bytes at `offset`.
bool read_at(int fd, uint64_t offset, uint8_t* out, size_t n) {
  while (n > 0) {
    const ssize_t got = pread(fd, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<uint64_t>(got);
    n -= static_cast<size_t>(got);
  }
  return true;
}

uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

constexpr uint32_t fourcc(const char (&c)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 | static_cast<uint8_t>(c[3]);
}

// Calls `each(type, payload_begin, payload_end)` for every atom in [begin, end) until it returns
// false; false for an atom whose size does not fit where it stands.
using EachAtom = std::function<bool(uint32_t, uint64_t, uint64_t)>;
bool for_each_atom(int fd, uint64_t begin, uint64_t end, const EachAtom& each) {
  uint64_t at = begin;
  while (at + 8 <= end) {
    uint8_t head[16];
    if (!read_at(fd, at, head, 8)) return false;
    uint64_t size = be32(head);
    uint64_t header = 8;
    if (size == 1) {
      if (at + 16 > end || !read_at(fd, at + 8, head + 8, 8)) return false;
      size = static_cast<uint64_t>(be32(head + 8)) << 32 | be32(head + 12);
      header = 16;
    } else if (size == 0) {
      size = end - at;  // to the end of what holds it
    }
    if (size < header || size > end - at) return false;
    if (!each(be32(head + 4), at + header, at + size)) return true;
    at += size;
  }
  return true;
}

// The payload of the first atom of `type` in [begin, end).
bool find_atom(int fd, uint64_t begin, uint64_t end, uint32_t type, uint64_t* payload, uint64_t* payload_end) {
  bool found = false;
  const bool whole = for_each_atom(fd, begin, end, [&](uint32_t t, uint64_t b, uint64_t e) {
    if (t != type) return true;
    *payload = b;
    *payload_end = e;
    found = true;
    return false;
  });
  return whole && found;
}

// The sample count of a track, when it is a video track.
std::optional<uint32_t> video_samples_of_track(int fd, uint64_t begin, uint64_t end) {
  uint64_t mdia = 0, mdia_end = 0, hdlr = 0, hdlr_end = 0;
  if (!find_atom(fd, begin, end, fourcc("mdia"), &mdia, &mdia_end)) return std::nullopt;
  // The handler: version and flags, the component type, then the handler's own type.
  uint8_t handler[12];
  if (!find_atom(fd, mdia, mdia_end, fourcc("hdlr"), &hdlr, &hdlr_end) || hdlr_end - hdlr < 12 ||
      !read_at(fd, hdlr, handler, sizeof handler) || be32(handler + 8) != fourcc("vide")) {
    return std::nullopt;
  }
  uint64_t b = mdia, e = mdia_end;
  for (const char* box : {"minf", "stbl", "stsz"}) {
    const char name[5] = {box[0], box[1], box[2], box[3], 0};
    if (!find_atom(fd, b, e, fourcc(name), &b, &e)) return std::nullopt;
  }
  // Version and flags, the one size of every sample (or 0), then the count.
  uint8_t sizes[12];
  if (e - b < 12 || !read_at(fd, b, sizes, sizeof sizes)) return std::nullopt;
  return be32(sizes + 8);
}

}  // namespace

std::optional<uint32_t> movie_video_frames(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  uint64_t moov = 0, moov_end = 0;
  if (!find_atom(fd, 0, static_cast<uint64_t>(st.st_size), fourcc("moov"), &moov, &moov_end)) return std::nullopt;
  std::optional<uint32_t> frames;
  for_each_atom(fd, moov, moov_end, [&](uint32_t type, uint64_t b, uint64_t e) {
    if (type == fourcc("trak")) frames = video_samples_of_track(fd, b, e);
    return !frames;
  });
  return frames;
}

OutputWatch::OutputWatch(const std::string& output) : output_(output) {
  std::string target;
  if (!resolve_write_target(output, &target)) return;
  struct stat st;
  // What is no regular file is written in place: its state after tells nothing of the movie.
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
  const PathParts parts = split_path(target);
  if (parts.name.empty() || parts.name == "." || parts.name == "..") return;
  folder_ = ::open(parts.folder.empty() ? "." : parts.folder.c_str(), k_folder_flags);
  if (folder_ < 0) return;
  name_ = parts.name;
  folder_path_ = path_of_folder(folder_);
  if (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    existed_ = true;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
}

OutputWatch::~OutputWatch() {
  if (folder_ >= 0) ::close(folder_);
}

OutputFate OutputWatch::look() const {
  OutputFate fate;
  fate.where = output_;
  struct stat st;
  if (folder_ < 0 || fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fate;
  // A folder moved during the render: the file is where the folder went.
  const std::string now = path_of_folder(folder_);
  if (!now.empty() && now != folder_path_) fate.where = (now.back() == '/' ? now : now + "/") + name_;
  if (existed_ && st.st_dev == dev_ && st.st_ino == ino_) {
    fate.kind = OutputFate::Kind::Kept;
    return fate;
  }
  fate.kind = OutputFate::Kind::Unread;
  fate.bytes = static_cast<uint64_t>(st.st_size);
  const int fd = openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fate;
  if (const std::optional<uint32_t> frames = movie_video_frames(fd); frames && *frames > 0) {
    fate.kind = OutputFate::Kind::Movie;
    fate.frames = *frames;
  }
  ::close(fd);
  return fate;
}

}  // namespace velmo_render
