#include "host/velmo_render_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "utils/file_utils.h"

namespace velmo_render {

namespace {

// The path the system gives a descriptor now: where its file or folder is, wherever it was
// moved; empty where the system cannot say. It is only a hint: a path that was cut short, or one
// of a mount that is gone, leads elsewhere or nowhere, so it is checked before it is named.
std::string path_of_descriptor(int fd) {
  char buf[PATH_MAX];
#ifdef F_GETPATH
  return fcntl(fd, F_GETPATH, buf) == 0 ? std::string(buf) : std::string();
#else
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  // A path that filled the buffer may have been cut.
  return n > 0 && static_cast<size_t>(n) < sizeof buf ? std::string(buf, static_cast<size_t>(n)) : std::string();
#endif
}

bool same_identity(const struct stat& st, dev_t dev, ino_t ino) { return st.st_dev == dev && st.st_ino == ino; }

// Whether `path` leads to the file or folder of that identity now.
bool leads_to(const std::string& path, dev_t dev, ino_t ino) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && same_identity(st, dev, ino);
}

// The module's temporary names: "NAME.velmo-XXXXXXXX.tmp", or "NAME.vXXXXXX.tmp" where names
// are short.
bool is_temporary_name(const std::string& name) {
  const auto ends_as = [&](const char* marker, size_t chars) {
    const size_t tail = std::strlen(marker) + chars + 4;
    return name.size() >= tail && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
           name.compare(name.size() - tail, std::strlen(marker), marker) == 0;
  };
  return ends_as(".velmo-", 8) || ends_as(".v", 6);
}

// The descriptors this process has open, from the system's list of them where it has one.
std::vector<int> open_descriptors() {
  std::vector<int> fds;
  if (DIR* dir = opendir("/dev/fd")) {
    const int own = dirfd(dir);
    while (const struct dirent* e = readdir(dir)) {
      char* end = nullptr;
      const long fd = std::strtol(e->d_name, &end, 10);
      if (end != e->d_name && *end == '\0' && fd != own) fds.push_back(static_cast<int>(fd));
    }
    closedir(dir);
    return fds;
  }
  const long most = std::min(sysconf(_SC_OPEN_MAX), 65536L);
  for (int fd = 0; fd < most; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) fds.push_back(fd);
  }
  return fds;
}

// A movie file read by offset; the errno of the first read that failed.
struct MovieReader {
  int fd;
  int error = 0;

  // Reads exactly `n` bytes at `offset`.
  bool read_at(uint64_t offset, uint8_t* out, size_t n) {
    while (n > 0) {
      const ssize_t got = pread(fd, out, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && error == 0) error = errno;
      if (got <= 0) return false;
      out += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }
};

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
bool for_each_atom(MovieReader& in, uint64_t begin, uint64_t end, const EachAtom& each) {
  uint64_t at = begin;
  while (at + 8 <= end) {
    uint8_t head[16];
    if (!in.read_at(at, head, 8)) return false;
    uint64_t size = be32(head);
    uint64_t header = 8;
    if (size == 1) {
      if (at + 16 > end || !in.read_at(at + 8, head + 8, 8)) return false;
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
bool find_atom(MovieReader& in, uint64_t begin, uint64_t end, uint32_t type, uint64_t* payload, uint64_t* payload_end) {
  bool found = false;
  const bool whole = for_each_atom(in, begin, end, [&](uint32_t t, uint64_t b, uint64_t e) {
    if (t != type) return true;
    *payload = b;
    *payload_end = e;
    found = true;
    return false;
  });
  return whole && found;
}

// The sample count of a track, when it is a video track.
std::optional<uint32_t> video_samples_of_track(MovieReader& in, uint64_t begin, uint64_t end) {
  uint64_t mdia = 0, mdia_end = 0, hdlr = 0, hdlr_end = 0;
  if (!find_atom(in, begin, end, fourcc("mdia"), &mdia, &mdia_end)) return std::nullopt;
  // The handler: version and flags, the component type, then the handler's own type.
  uint8_t handler[12];
  if (!find_atom(in, mdia, mdia_end, fourcc("hdlr"), &hdlr, &hdlr_end) || hdlr_end - hdlr < 12 ||
      !in.read_at(hdlr, handler, sizeof handler) || be32(handler + 8) != fourcc("vide")) {
    return std::nullopt;
  }
  uint64_t b = mdia, e = mdia_end;
  for (const char* box : {"minf", "stbl", "stsz"}) {
    const char name[5] = {box[0], box[1], box[2], box[3], 0};
    if (!find_atom(in, b, e, fourcc(name), &b, &e)) return std::nullopt;
  }
  // Version and flags, the one size of every sample (or 0), then the count.
  uint8_t sizes[12];
  if (e - b < 12 || !in.read_at(b, sizes, sizeof sizes)) return std::nullopt;
  return be32(sizes + 8);
}

// The frames of the movie at `name` in `folder`: nothing for no movie; where it cannot be opened
// or read, nothing and `*error`.
std::optional<uint32_t> frames_of_entry(int folder, const std::string& name, int* error) {
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return std::nullopt;
  }
  const std::optional<uint32_t> frames = movie_video_frames(fd, error);
  ::close(fd);
  return frames;
}

}  // namespace

std::optional<uint32_t> movie_video_frames(int fd, int* read_error) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    if (read_error != nullptr) *read_error = errno;
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  MovieReader in{fd};
  uint64_t moov = 0, moov_end = 0;
  std::optional<uint32_t> frames;
  if (find_atom(in, 0, static_cast<uint64_t>(st.st_size), fourcc("moov"), &moov, &moov_end)) {
    for_each_atom(in, moov, moov_end, [&](uint32_t type, uint64_t b, uint64_t e) {
      if (type == fourcc("trak")) frames = video_samples_of_track(in, b, e);
      return !frames;
    });
  }
  if (!frames && in.error != 0 && read_error != nullptr) *read_error = in.error;
  return frames;
}

OutputWatch::OutputWatch(const std::string& output) : output_(output) {
  std::string target;
  if (!resolve_write_target(output, &target)) return;
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  existed_ = exists;
  // What is no regular file is written in place: its state after tells nothing of the movie.
  if (exists && !S_ISREG(st.st_mode)) return;
  const PathParts parts = split_path(target);
  if (parts.name.empty() || parts.name == "." || parts.name == "..") return;
  folder_ = open_folder_for_calls(parts.folder);
  if (folder_ < 0) return;
  if (fstat(folder_, &st) != 0) {
    ::close(folder_);
    folder_ = -1;
    return;
  }
  folder_dev_ = st.st_dev;
  folder_ino_ = st.st_ino;
  name_ = parts.name;
  folder_written_ = parts.folder;
  if (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    existed_ = true;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
}

OutputWatch::~OutputWatch() {
  if (folder_ >= 0) ::close(folder_);
}

std::string OutputWatch::where_now(bool* unknown) const {
  *unknown = false;
  if (leads_to(folder_written_.empty() ? "." : folder_written_, folder_dev_, folder_ino_)) return folder_written_;
  // A folder removed is nowhere: it holds nothing more to name.
  struct stat st;
  if (fstat(folder_, &st) == 0 && st.st_nlink == 0) return folder_written_;
  // Moved: the path the system gives the folder now, where it does lead there (not one cut
  // short, nor one of a mount that went).
  const std::string now = path_of_descriptor(folder_);
  if (leads_to(now, folder_dev_, folder_ino_)) return now.back() == '/' ? now : now + "/";
  *unknown = true;
  return folder_written_;
}

OutputFate OutputWatch::look() const {
  OutputFate fate;
  fate.where = output_;
  if (folder_ < 0) return fate;
  bool unknown = false;
  const std::string folder = where_now(&unknown);
  fate.place_unknown = unknown;
  if (!unknown && folder != folder_written_) fate.where = folder + name_;
  struct stat st;
  if (unfinished_ && fstatat(folder_, unfinished_->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      same_identity(st, unfinished_->dev, unfinished_->ino)) {
    fate.left_at = folder + unfinished_->name;
    int error = 0;
    fate.left_frames = frames_of_entry(folder_, unfinished_->name, &error);
  }
  if (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fate;
  if (existed_ && same_identity(st, dev_, ino_)) {
    fate.kind = OutputFate::Kind::Kept;
    return fate;
  }
  fate.replaced = existed_;
  // The module's movie keeps its identity when it takes the output's name.
  fate.foreign = unfinished_ && !same_identity(st, unfinished_->dev, unfinished_->ino);
  fate.bytes = static_cast<uint64_t>(st.st_size);
  int error = 0;
  const std::optional<uint32_t> frames = frames_of_entry(folder_, name_, &error);
  if (frames && *frames > 0) {
    fate.kind = OutputFate::Kind::Movie;
    fate.frames = *frames;
  } else if (error != 0) {
    fate.kind = OutputFate::Kind::Uncounted;
    fate.error = error;
  } else {
    fate.kind = OutputFate::Kind::Unread;
  }
  return fate;
}

std::optional<UnfinishedMovie> OutputWatch::find_unfinished() {
  unfinished_.reset();
  if (folder_ < 0) return unfinished_;
  // Files open for writing on the folder's device, other than the standard streams.
  std::vector<std::pair<int, struct stat>> writing;
  for (const int fd : open_descriptors()) {
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (fd <= STDERR_FILENO || flags < 0 || (flags & O_ACCMODE) == O_RDONLY || fstat(fd, &st) != 0 ||
        !S_ISREG(st.st_mode) || st.st_dev != folder_dev_) {
      continue;
    }
    writing.emplace_back(fd, st);
  }
  const auto take = [&](const std::string& name) {
    struct stat st;
    if (!is_temporary_name(name) || fstatat(folder_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    for (const auto& w : writing) {
      if (same_identity(st, w.second.st_dev, w.second.st_ino)) {
        unfinished_ = UnfinishedMovie{name, st.st_dev, st.st_ino};
        return true;
      }
    }
    return false;
  };
  // Each file's name from the path the system gives its descriptor...
  for (const auto& w : writing) {
    if (take(split_path(path_of_descriptor(w.first)).name)) return unfinished_;
  }
  // ... else from the folder's list of names, where this user may read it.
  const int listing = openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return unfinished_;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return unfinished_;
  }
  while (const struct dirent* e = readdir(dir)) {
    if (take(e->d_name)) break;
  }
  closedir(dir);
  return unfinished_;
}

}  // namespace velmo_render
