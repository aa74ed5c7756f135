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
#include "utils/temporary_name.h"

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

bool earlier(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}
bool same_time(const struct timespec& a, const struct timespec& b) { return !earlier(a, b) && !earlier(b, a); }

bool same_file(const FileState& a, const FileState& b) { return a.dev == b.dev && a.ino == b.ino; }
// The same file, unchanged: what it is, its size and its times.
bool same_state(const FileState& a, const FileState& b) {
  return same_file(a, b) && a.type == b.type && a.size == b.size && same_time(a.mtime, b.mtime) &&
         same_time(a.ctime, b.ctime);
}

FileState state_of(const struct stat& st) {
  FileState s;
  s.type = st.st_mode & S_IFMT;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
#ifdef __APPLE__
  s.mtime = st.st_mtimespec;
  s.ctime = st.st_ctimespec;
  s.birth = st.st_birthtimespec;
#else
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  s.birth = st.st_ctim;
#endif
  s.links = st.st_nlink;
  return s;
}

// The state of `name` in `folder` (links not followed), or of the descriptor `folder` itself
// where `name` is empty.
std::optional<FileState> state_at(int folder, const char* name) {
  struct stat st;
  const bool self = name[0] == '\0';
  if ((self ? fstat(folder, &st) : fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW)) != 0) return std::nullopt;
  FileState s = state_of(st);
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx sx;
  if (statx(folder, name, (self ? AT_EMPTY_PATH : 0) | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_BTIME) != 0) {
    s.birth.tv_sec = static_cast<time_t>(sx.stx_btime.tv_sec);
    s.birth.tv_nsec = static_cast<long>(sx.stx_btime.tv_nsec);
  }
#endif
  return s;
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

// Reads the table of `count` entries of `width` bytes each after the first `skip` bytes of the
// payload [b, e); false where it does not fit there.
bool read_table(MovieReader& in, uint64_t b, uint64_t e, uint64_t skip, uint64_t count, uint64_t width,
                std::vector<uint8_t>* out) {
  if (e - b < skip || (e - b - skip) / width < count) return false;
  out->resize(static_cast<size_t>(count * width));
  return count == 0 || in.read_at(b + skip, out->data(), out->size());
}

// The payload of the table `box` of a sample table [b, e).
bool find_box(MovieReader& in, uint64_t b, uint64_t e, const char* box, uint64_t* pb, uint64_t* pe) {
  const char name[5] = {box[0], box[1], box[2], box[3], 0};
  return find_atom(in, b, e, fourcc(name), pb, pe);
}

// The samples of a sample table [b, e) that lie within a file of `file_bytes`: a sample counts
// where its chunk's offset, and its place after the chunk's samples before it, leave all of it
// in the file. Nothing where a table is missing or does not fit its atom.
std::optional<uint32_t> samples_within(MovieReader& in, uint64_t b, uint64_t e, uint64_t file_bytes) {
  uint64_t sb = 0, se = 0, cb = 0, ce = 0, ob = 0, oe = 0;
  if (!find_box(in, b, e, "stsz", &sb, &se) || !find_box(in, b, e, "stsc", &cb, &ce)) return std::nullopt;
  bool wide = false;
  if (!find_box(in, b, e, "stco", &ob, &oe)) {
    if (!find_box(in, b, e, "co64", &ob, &oe)) return std::nullopt;
    wide = true;
  }
  // stsz: version and flags, the one size of every sample (or 0), the count, then each size.
  uint8_t head[12];
  if (se - sb < 12 || !in.read_at(sb, head, sizeof head)) return std::nullopt;
  const uint32_t one_size = be32(head + 4), samples = be32(head + 8);
  std::vector<uint8_t> sizes, runs, offsets;
  if (one_size == 0 && !read_table(in, sb, se, 12, samples, 4, &sizes)) return std::nullopt;
  // stsc and stco (co64): version and flags, the count, then the entries.
  if (ce - cb < 8 || oe - ob < 8 || !in.read_at(cb, head, 8)) return std::nullopt;
  const uint32_t run_count = be32(head + 4);
  if (!in.read_at(ob, head, 8)) return std::nullopt;
  const uint32_t chunks = be32(head + 4);
  if (!read_table(in, cb, ce, 8, run_count, 12, &runs) || !read_table(in, ob, oe, 8, chunks, wide ? 8 : 4, &offsets)) {
    return std::nullopt;
  }
  uint32_t sample = 0, within = 0;
  for (uint32_t run = 0; run < run_count && sample < samples; ++run) {
    const uint8_t* r = runs.data() + 12 * run;
    const uint64_t first = be32(r), per_chunk = be32(r + 4);
    const uint64_t next = run + 1 < run_count ? be32(r + 12) : static_cast<uint64_t>(chunks) + 1;
    for (uint64_t chunk = std::max<uint64_t>(first, 1); chunk < next && chunk <= chunks && sample < samples; ++chunk) {
      const uint8_t* o = offsets.data() + (wide ? 8 : 4) * (chunk - 1);
      uint64_t at = wide ? static_cast<uint64_t>(be32(o)) << 32 | be32(o + 4) : be32(o);
      const uint64_t in_chunk = std::min<uint64_t>(per_chunk, samples - sample);
      if (one_size != 0) {
        // Of equal sizes: those that end within the file, counted without a walk.
        const uint64_t fit = at <= file_bytes ? (file_bytes - at) / one_size : 0;
        within += static_cast<uint32_t>(std::min(fit, in_chunk));
        sample += static_cast<uint32_t>(in_chunk);
        continue;
      }
      for (uint64_t i = 0; i < in_chunk; ++i, ++sample) {
        const uint64_t size = be32(sizes.data() + 4 * static_cast<size_t>(sample));
        if (at <= file_bytes && size <= file_bytes - at) ++within;
        at += size;
      }
    }
  }
  return within;
}

// The samples of a track within the file, when it is a video track.
std::optional<uint32_t> video_samples_of_track(MovieReader& in, uint64_t begin, uint64_t end, uint64_t file_bytes) {
  uint64_t mdia = 0, mdia_end = 0, hdlr = 0, hdlr_end = 0;
  if (!find_atom(in, begin, end, fourcc("mdia"), &mdia, &mdia_end)) return std::nullopt;
  // The handler: version and flags, the component type, then the handler's own type.
  uint8_t handler[12];
  if (!find_atom(in, mdia, mdia_end, fourcc("hdlr"), &hdlr, &hdlr_end) || hdlr_end - hdlr < 12 ||
      !in.read_at(hdlr, handler, sizeof handler) || be32(handler + 8) != fourcc("vide")) {
    return std::nullopt;
  }
  uint64_t b = mdia, e = mdia_end;
  for (const char* box : {"minf", "stbl"}) {
    if (!find_box(in, b, e, box, &b, &e)) return std::nullopt;
  }
  return samples_within(in, b, e, file_bytes);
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
      if (type == fourcc("trak")) frames = video_samples_of_track(in, b, e, static_cast<uint64_t>(st.st_size));
      return !frames;
    });
  }
  if (!frames && in.error != 0 && read_error != nullptr) *read_error = in.error;
  return frames;
}

Owner owner_of(const std::optional<FileState>& before, const std::optional<FileState>& own, const FileState& now,
               const std::function<bool()>& frames_differ) {
  // The module's file keeps its identity when it takes the output's name; the descriptor held on
  // it shows its size and change time, which another file of the same number would hardly share.
  const bool own_there = own && same_file(*own, now) && own->size == now.size && same_time(own->ctime, now.ctime);
  const bool earlier_there = before && same_state(*before, now);
  if (own_there && earlier_there) return frames_differ() ? Owner::Earlier : Owner::Untold;
  if (own_there) return Owner::ModulesFile;
  if (earlier_there) return Owner::Earlier;
  if (before && same_file(*before, now)) return Owner::ChangedEarlier;
  return Owner::Other;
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
  const std::optional<FileState> folder = state_at(folder_, "");
  if (!folder) {
    ::close(folder_);
    folder_ = -1;
    return;
  }
  folder_dev_ = folder->dev;
  folder_ino_ = folder->ino;
  folder_changed_ = folder->mtime;
  name_ = parts.name;
  folder_written_ = parts.folder;
  before_ = state_at(folder_, name_.c_str());
  if (before_) existed_ = true;
}

void OutputWatch::arm() {
  if (folder_ < 0) return;
  if (const std::optional<FileState> folder = state_at(folder_, "")) folder_changed_ = folder->mtime;
  open_before_.clear();
  for (const int fd : open_descriptors()) {
    if (const std::optional<FileState> open = state_at(fd, "")) open_before_.emplace_back(fd, *open);
  }
  // Where this user may not list the folder, the descriptors alone tell the module's file.
  temporary_before_.clear();
  const int listing = openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
  if (dir == nullptr) {
    if (listing >= 0) ::close(listing);
    return;
  }
  while (const struct dirent* e = readdir(dir)) {
    if (!temporary_name::is_of(e->d_name, name_)) continue;
    if (const std::optional<FileState> st = state_at(folder_, e->d_name)) temporary_before_.emplace_back(e->d_name, *st);
  }
  closedir(dir);
}

bool OutputWatch::there_when_armed(const std::string& name, const FileState& st) const {
  for (const auto& before : temporary_before_) {
    if (before.first == name || same_file(before.second, st)) return true;
  }
  return false;
}

OutputWatch::~OutputWatch() {
  if (own_fd_ >= 0) ::close(own_fd_);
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
  fate.folder = folder;
  if (!unknown && folder != folder_written_) fate.where = folder + name_;
  // The module's file as the descriptor held on it shows it; by its identity alone where none
  // could be held.
  std::optional<FileState> own = own_fd_ >= 0 ? state_at(own_fd_, "") : std::nullopt;
  const auto own_frames = [&](const std::string& entry, int* error) {
    return own_fd_ >= 0 ? movie_video_frames(own_fd_, error) : frames_of_entry(folder_, entry, error);
  };
  if (unfinished_) {
    const std::optional<FileState> left = state_at(folder_, unfinished_->name.c_str());
    if (left && left->dev == unfinished_->dev && left->ino == unfinished_->ino && (!own || same_state(*own, *left))) {
      fate.left_at = folder + unfinished_->name;
      int error = 0;
      fate.left_frames = own_frames(unfinished_->name, &error);
    }
  }
  const std::optional<FileState> now = state_at(folder_, name_.c_str());
  // Nothing there, and the module's file, held, at neither of its names: another program took
  // it away.
  if (!now && own && fate.left_at.empty()) {
    int error = 0;
    const std::optional<uint32_t> frames = movie_video_frames(own_fd_, &error);
    if (frames && *frames > 0) {
      fate.taken_frames = frames;
      fate.taken_removed = own->links == 0;
    }
  }
  if (!now) {
    if (before_) fate.kind = OutputFate::Kind::Gone;
    return fate;
  }
  if (unfinished_ && !own && now->dev == unfinished_->dev && now->ino == unfinished_->ino) own = now;
  // "P" is named only where P, as given, leads to the file there now.
  struct stat st;
  if (!unknown && folder == folder_written_ &&
      !(::stat(output_.c_str(), &st) == 0 && same_state(state_of(st), *now))) {
    fate.where = folder_written_ + name_;
    fate.as_given_elsewhere = output_;
  }
  const Owner owner = owner_of(before_, own, *now, [&] {
    int error = 0;
    return frames_of_entry(folder_, name_, &error) != own_frames(name_, &error);
  });
  switch (owner) {
    case Owner::Earlier:
      fate.kind = OutputFate::Kind::Kept;
      return fate;
    case Owner::ChangedEarlier:
      fate.kind = OutputFate::Kind::Changed;
      return fate;
    case Owner::Untold:
      fate.kind = OutputFate::Kind::Untold;
      return fate;
    case Owner::ModulesFile:
    case Owner::Other:
      break;
  }
  fate.replaced = before_.has_value();
  fate.before_start = !started_;
  // Another program's: any before the start, not the module's file where that is known, else one
  // made before the start.
  fate.foreign = owner == Owner::Other && (!started_ || unfinished_ || earlier(now->birth, folder_changed_));
  fate.bytes = static_cast<uint64_t>(now->size);
  int error = 0;
  const std::optional<uint32_t> frames =
      owner == Owner::ModulesFile ? own_frames(name_, &error) : frames_of_entry(folder_, name_, &error);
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

bool OutputWatch::opened_since_watch(int fd, const FileState& st) const {
  for (const auto& before : open_before_) {
    if (before.first == fd && same_file(before.second, st)) return false;
  }
  return true;
}

std::optional<UnfinishedMovie> OutputWatch::find_unfinished() {
  started_ = true;
  unfinished_.reset();
  if (own_fd_ >= 0) ::close(own_fd_);
  own_fd_ = -1;
  if (folder_ < 0) return unfinished_;
  // Regular files open for writing on the folder's device by descriptors opened since the watch.
  std::vector<std::pair<int, FileState>> writing;
  for (const int fd : open_descriptors()) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) continue;
    const std::optional<FileState> st = state_at(fd, "");
    if (st && st->type == S_IFREG && st->dev == folder_dev_ && opened_since_watch(fd, *st)) writing.emplace_back(fd, *st);
  }
  const auto take = [&](const std::string& name) {
    if (!temporary_name::is_of(name, name_)) return false;
    const std::optional<FileState> st = state_at(folder_, name.c_str());
    // None of those there when the watch was armed, whatever their times say: on a file system
    // of coarse times, a file made just before shares the folder's last change.
    if (!st || st->type != S_IFREG || there_when_armed(name, *st)) return false;
    for (const auto& w : writing) {
      if (!same_file(*st, w.second)) continue;
      unfinished_ = UnfinishedMovie{name, st->dev, st->ino};
      // Held to read the movie at the end, whatever descriptors are left by then.
      own_fd_ = openat(folder_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      const std::optional<FileState> held = own_fd_ >= 0 ? state_at(own_fd_, "") : std::nullopt;
      if (own_fd_ >= 0 && !(held && same_file(*held, *st))) {
        ::close(own_fd_);
        own_fd_ = -1;
      }
      return true;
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

std::string OutputWatch::temporary_pattern() const {
  // As the writer sizes it.
  const long longest = folder_ >= 0 ? fpathconf(folder_, _PC_NAME_MAX) : -1;
  const size_t name_max = longest > 0 ? static_cast<size_t>(longest) : static_cast<size_t>(NAME_MAX);
  bool short_form = false;
  const std::string kept =
      temporary_name::kept_part(name_, temporary_name::room(name_max, folder_written_.size()), &short_form);
  return temporary_name::pattern(kept, short_form);
}

}  // namespace velmo_render
