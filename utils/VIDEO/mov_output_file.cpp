#include "utils/VIDEO/mov_output_file.h"

// Who may replace a file in a sticky folder is decided, on Linux, by the filesystem uid and the
// CAP_FOWNER capability, which the system's own calls tell; elsewhere by the effective uid and
// root. VELMO_PORTABLE_FILE_CALLS builds the portable rule on Linux too, for its tests.
#if defined(__linux__) && !defined(VELMO_PORTABLE_FILE_CALLS)
#define VELMO_LINUX_CREDENTIALS 1
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef VELMO_LINUX_CREDENTIALS
#include <linux/capability.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "utils/VIDEO/mov_writer_hl_file.h"
#include "utils/file_utils.h"
#include "utils/own_name.h"
#include "utils/temporary_name.h"

namespace {

// The temporary name (utils/temporary_name.h) must fit one path component and the longest path
// the system takes.
constexpr size_t kShortSuffixBytes = temporary_name::k_short_suffix_bytes;
constexpr size_t kPathMax = PATH_MAX - 1;  // bytes, without the terminating NUL
constexpr int kAttempts = 64;

// The output's folder as the calls name it: by a descriptor held open, or, where it could not be
// opened (see MovOutputFile::open), by its path, from the working folder (AT_FDCWD).
struct FolderRef {
  int fd = -1;
  std::string path;  // as split_path gives it: empty for the working folder, else with its slash

  bool by_path() const { return fd == AT_FDCWD; }
  // What names `name` in the folder to the *at calls made with `fd`.
  std::string at(const std::string& name) const { return by_path() ? path + name : name; }
  const char* self() const { return path.empty() ? "." : path.c_str(); }
  int stat_of(struct stat* st) const { return by_path() ? ::stat(self(), st) : fstat(fd, st); }
};

// The longest name the folder takes; the usual one where it cannot say.
size_t longest_name_in(const FolderRef& folder, bool* known) {
  const long n = folder.by_path() ? pathconf(folder.self(), _PC_NAME_MAX) : fpathconf(folder.fd, _PC_NAME_MAX);
  *known = n > 0;
  return n > 0 ? static_cast<size_t>(n) : static_cast<size_t>(NAME_MAX);
}

// A movie is written at its start last of all: what cannot seek cannot hold one.
[[noreturn]] void refuse_unseekable(const char* path, const char* what) {
  throw_file_open_error(path, ESPIPE, std::string("it is ") + what + ", and a movie needs a file it can seek in");
}

// What is no regular file is written as it is, if it can hold a movie. A FIFO and a socket are
// refused from what the path showed, without opening them: an open, even one closed at once,
// would tell a reader waiting at the other end that the stream is over. A device is opened
// without waiting for its line, and kept if the descriptor confirms a device that can seek.
// `kind` 0: the path names a folder (it ends in a slash); the system says why it cannot be a file.
FILE* open_in_place(const char* path, mode_t kind) {
  if (kind == 0) {
    FILE* file = nullptr;
    open_cross_file_for_binary_write(path, &file);
    return file;
  }
  if (S_ISFIFO(kind)) refuse_unseekable(path, "a pipe (FIFO)");
  if (S_ISSOCK(kind)) refuse_unseekable(path, "a socket");
  if (S_ISDIR(kind)) throw_file_open_error(path, EISDIR);
  // Anything else but a device became what it is since it was looked at.
  if (!S_ISCHR(kind) && !S_ISBLK(kind)) throw_file_open_error(path, EAGAIN, "it changed while it was opened");
  const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw_file_open_error(path, errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    throw_file_open_error(path, err);
  }
  if (!S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) {
    ::close(fd);
    throw_file_open_error(path, EAGAIN, "it changed while it was opened");
  }
  if (lseek(fd, 0, SEEK_CUR) < 0) {
    ::close(fd);
    refuse_unseekable(path, "a device that cannot seek");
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

#ifdef VELMO_LINUX_CREDENTIALS
bool has_effective_capability(int capability) {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}
#endif

// In a sticky folder the system lets a file be renamed onto only by the owner of the file or of
// the folder or by a user with the right to replace any file: for anyone else the finished movie
// could not take the file's place, which would show only at close. On Linux the owner is matched
// against the filesystem uid, which decides access, and the right is CAP_FOWNER; elsewhere the
// effective uid decides, and root holds the right.
void refuse_unreplaceable(const char* path, const FolderRef& folder, const struct stat& file) {
  struct stat dir;
  if (folder.stat_of(&dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return;
#ifdef VELMO_LINUX_CREDENTIALS
  // An id that is no user's changes nothing and gives back the filesystem uid in force.
  const uid_t user = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1)));
  const bool replaces_any = has_effective_capability(CAP_FOWNER);
#else
  const uid_t user = geteuid();
  const bool replaces_any = user == 0;
#endif
  if (file.st_uid == user || dir.st_uid == user || replaces_any) return;
  throw_file_open_error(path, EPERM, "sticky folder: only the owner of the file or of the folder may replace it");
}

// The temporary file could not be made: that is the folder's doing, not the file's. The system's
// text says so where the folder is the one in the path; it would mislead where the file may be
// written but the folder takes no new one, or where the folder is the one a link leads to.
[[noreturn]] void refuse_folder(const char* path, bool through_link, int err) {
  const std::string folder = through_link ? "the folder the link leads to" : "the folder";
  if (err == EACCES || err == EPERM) {
    throw_file_open_error(path, err, folder + " does not let this user create the movie's temporary file");
  }
  if (through_link && err == ENOENT) throw_file_open_error(path, err, folder + " does not exist");
  if (through_link && err == ENOTDIR) {
    throw_file_open_error(path, err, "a part of the path the link leads to is not a folder");
  }
  throw_file_open_error(path, err);
}

// Where the movie of a path goes: written in place (`kind`: what is there, 0 for a path that
// names a folder), or made beside `target`, the file it makes or replaces.
struct Destination {
  bool in_place = false;
  mode_t kind = 0;
  std::string target;
  bool through_link = false;
};

// A descriptor closed when it goes, unless handed on.
class HeldFd {
 public:
  explicit HeldFd(int fd) : fd_(fd) {}
  ~HeldFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldFd(const HeldFd&) = delete;
  HeldFd& operator=(const HeldFd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Removes `name` where it still leads to the writer's file; a file another program put under that
// name (a sync client that moved the movie aside) is left to it.
void remove_own_name(int folder, const std::string& name, const own_name::Identity& own) {
  int ignored = 0;
  own_name::remove(folder, name.c_str(), own, &ignored);
}

// A descriptor that holds the file `name` leads to, of identity `own`, without opening it for
// reading or writing (O_PATH): its close sends the file system nothing, where a FUSE file system
// may make every close of an open file wait for a flush. -1 where the system has no such
// descriptor, or the name no longer leads to the file.
int hold_without_opening(int folder, const std::string& name, const own_name::Identity& own) {
#ifdef O_PATH
  const int fd = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == own.dev && st.st_ino == own.ino) {
    return fd;
  }
  if (fd >= 0) ::close(fd);
#else
  (void)folder;
  (void)name;
  (void)own;
#endif
  return -1;
}

// Whether a flush's error says the file system offers no flush at all, rather than that the data
// did not reach the disk: EINVAL and EROFS are what Linux gives for a file that does not support
// synchronisation, and ENOTSUP what some network file systems answer. Nothing could be done there
// but write, which the file system has taken: that is no reason to fail the render.
bool offers_no_flush(int err) {
#if ENOTSUP != EOPNOTSUPP
  if (err == EOPNOTSUPP) return true;
#endif
  return err == EINVAL || err == EROFS || err == ENOTSUP;
}

// Has what `fd` leads to written to the disk itself: 0, or the error of a flush that failed.
int flush_to_disk(int fd) {
#ifdef F_FULLFSYNC
  // On macOS fsync hands the data to the drive but leaves it in the drive's cache, which a power
  // loss empties; F_FULLFSYNC has the drive write its cache out as well. It costs a wait of the
  // drive, but a render makes only two of them, at its very end (the movie, then its folder), which
  // is little beside the render. File systems that do not offer it (some network ones) refuse it,
  // and fsync is then as far as they go.
  if (fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0 || offers_no_flush(errno) ? 0 : errno;
}

// A descriptor that may flush the folder the movie's name is written in, for the folder's flush
// after the rename: the one that holds the folder only names it to the calls (fsync refuses an
// O_PATH or O_SEARCH descriptor, EBADF). Opened at the start, so that the end needs no descriptor
// of its own (a render may use up the process's meanwhile), and on the folder held then, wherever
// it goes. -1 where this user may not read the folder (a drop folder, drwx-wx-wx): see commit().
int open_folder_to_flush(const FolderRef& folder) {
  return openat(folder.fd, folder.by_path() ? folder.self() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

Destination destination_of(const char* path) {
  Destination d;
  // What the path reaches, links followed as the system follows them (those of /proc too): all
  // but a regular file or nothing is written in place.
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    d.in_place = true;
    d.kind = st.st_mode;
    return d;
  }
  // Through a link, the file it leads to is the one made or replaced, even where it does not
  // exist yet, so that the link stays a link and its target is whole or untouched.
  d.target = path;
  d.through_link = lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
  if (d.through_link && !resolve_write_target(path, &d.target)) throw_file_open_error(path, errno);
  // A path ending in a slash names a folder, not a file to create.
  if (d.target.empty() || d.target.back() == '/') d.in_place = true;
  return d;
}

}  // namespace

MovOutputFile::~MovOutputFile() {
  if (!output_.empty()) remove_own_name(folder_fd_, temp_name_, own_);
  if (own_fd_ >= 0) ::close(own_fd_);
  if (folder_flush_fd_ >= 0) ::close(folder_flush_fd_);
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

FILE* MovOutputFile::open(const char* path) {
  if (path == nullptr) throw std::runtime_error("Can't open NULL file");
  flush_error_ = 0;
  const Destination d = destination_of(path);
  if (d.in_place) {
    FILE* file = open_in_place(path, d.kind);
    written_ = path;
    return file;
  }
  const std::string& target = d.target;
  if (target.size() > kPathMax) {
    throw_file_open_error(path, ENAMETOOLONG,
                          d.through_link ? "the link leads to a path longer than the system takes"
                                         : "the path is longer than the system takes");
  }
  const PathParts parts = split_path(target);
  const std::string& folder = parts.folder;
  // Everything from here on is done in this folder through its descriptor, the rename and the
  // removal at the end too: a folder moved during the render still gets its movie, and no
  // temporary file outlives the movie wherever the folder went.
  HeldFd held(open_folder_for_calls(folder));
  FolderRef in{held.get(), folder};
  if (held.get() < 0) {
    const int err = errno;
    // A system that opens a folder only to read it cannot hold one this user may create files in
    // and search but not list (a drop folder): there the movie is made, renamed and removed by
    // path, as it may be, and only a folder moved during the render is not followed. A folder
    // this user cannot search is refused as the open refused it: every call by path would be.
    if (err != EACCES || faccessat(AT_FDCWD, in.self(), X_OK, AT_EACCESS) != 0) {
      refuse_folder(path, d.through_link, err);
    }
    in.fd = AT_FDCWD;
  }
  HeldFd flushable(open_folder_to_flush(in));
  struct stat existing = {};
  const bool exists = fstatat(in.fd, in.at(parts.name).c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {  // it changed since it was looked at
    FILE* file = open_in_place(path, existing.st_mode);
    written_ = path;
    return file;
  }
  // The rename at the end writes this name into the folder: one it cannot hold is refused now,
  // not after the whole render.
  bool known = false;
  const size_t name_max = longest_name_in(in, &known);
  if (known && parts.name.size() > name_max) {
    const std::string bytes = " (" + std::to_string(name_max) + " bytes)";
    throw_file_open_error(path, ENAMETOOLONG,
                          (d.through_link ? "the name the link leads to is longer than its folder allows"
                                          : "the name is longer than its folder allows") +
                              bytes);
  }
  // A file that could not be written into is not replaced either.
  if (exists && faccessat(in.fd, in.at(parts.name).c_str(), W_OK, AT_EACCESS) != 0) {
    throw_file_open_error(path, errno);
  }
  if (exists) refuse_unreplaceable(path, in, existing);
  // The temporary name must fit one path component and the whole temporary path the system's
  // limit, which a valid output path near that limit would pass by the suffix's length.
  const size_t temp_max = temporary_name::room(name_max, folder.size());
  // Where the long form keeps nothing of the name, the short one, whose share may be empty.
  bool short_form = false;
  const std::string name = temporary_name::kept_part(parts.name, temp_max, &short_form);
  if (short_form && temp_max < kShortSuffixBytes) {
    if (name_max < kShortSuffixBytes) {  // no path in this folder could take one
      const std::string names = d.through_link ? "the names of the folder the link leads to" : "the folder's names";
      throw_file_open_error(path, ENAMETOOLONG,
                            names + " (at most " + std::to_string(name_max) +
                                " bytes) leave no room for the movie's temporary name");
    }
    throw_file_open_error(path, ENAMETOOLONG,
                          d.through_link ? "the path the link leads to leaves no room for the movie's temporary name"
                                         : "the folder's path leaves no room for the movie's temporary name");
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string temp = temporary_name::make(name, short_form, attempt);
    const int fd = openat(in.fd, in.at(temp).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      refuse_folder(path, d.through_link, errno);
    }
    // Its identity, which the temporary name is checked against before its rename or removal,
    // and a descriptor that keeps its inode number from going to another file meanwhile.
    struct stat made;
    if (fstat(fd, &made) != 0) {
      const int err = errno;
      ::close(fd);  // nothing shows that the name still leads to it: it is left where it is
      throw_file_open_error(path, err);
    }
    const own_name::Identity own = own_name::identity_of(made);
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
      remove_own_name(in.fd, in.at(temp), own);
      ::close(fd);
      throw_file_open_error(path, err);
    }
    if (own_fd_ >= 0) ::close(own_fd_);
    own_fd_ = hold_without_opening(in.fd, in.at(temp), own);
    if (folder_fd_ >= 0) ::close(folder_fd_);
    if (folder_flush_fd_ >= 0) ::close(folder_flush_fd_);
    own_ = own;
    held.release();
    folder_fd_ = in.fd;
    folder_flush_fd_ = flushable.release();
    written_ = folder + temp;
    output_ = target;
    temp_name_ = in.at(temp);
    output_name_ = in.at(parts.name);
    return file;
  }
  throw_file_open_error(path, EEXIST);
}

int MovOutputFile::close(FILE* file) {
  // The file is held until it has taken the output's name or is gone, so that its inode number
  // cannot go to another file between the close and the rename: from its making where the
  // system holds a file without opening it, else from here on. Where no descriptor is left for
  // it, the identity alone is what the name is checked against.
  if (!output_.empty() && own_fd_ < 0) own_fd_ = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
  // The movie reaches the disk before it may take the output's name: else a power loss soon after
  // the rename could find the earlier file gone and the movie not written. The flush is made on
  // the stream's descriptor, and its failure is said by commit(), which then refuses the rename:
  // this result stays the stream's. A device written in place is
  // flushed too, by the same rule: whoever writes a movie onto a device (a card, a disk) expects
  // it there once the render says it is done, and a device with nothing to flush (/dev/null)
  // refuses the call (EINVAL), which is no failure. A stream that lost a write holds no movie,
  // which its writer gives up: it is not flushed.
  if (ferror(file) == 0) {
    if (fflush(file) != 0) {
      const int err = errno;
      fclose(file);
      errno = err;
      return EOF;
    }
    flush_error_ = flush_to_disk(fileno(file));
  }
  return fclose(file);
}

void MovOutputFile::commit() {
  // A movie that may not be on the disk does not take the earlier file's place, which stays as it
  // was; the temporary file goes with this object.
  if (flush_error_ != 0) {
    std::stringstream ss;
    ss << "Can't flush " << written_ << ". Error : " << flush_error_ << ". " << std::strerror(flush_error_);
    throw std::runtime_error(ss.str());
  }
  if (output_.empty()) return;
  // A rename moves whatever the name leads to: the check comes right before it (utils/own_name.h).
  int err = 0;
  const own_name::Leads leads = own_name::rename(folder_fd_, temp_name_.c_str(), output_name_.c_str(), own_, &err);
  if (leads == own_name::Leads::Other) {
    throw std::runtime_error("Can't rename " + written_ + " to " + output_ +
                             ": the temporary file was replaced by another file, which is left as it is, and "
                             "where the movie went is unknown");
  }
  // A name that cannot be looked up cannot be renamed either, for the same reason.
  if (leads == own_name::Leads::Nothing || err != 0) {
    if (err == 0) err = errno;
    std::stringstream ss;
    ss << "Can't rename " << written_ << " to " << output_ << ". Error : " << err << ". "
       << std::strerror(err);
    throw std::runtime_error(ss.str());
  }
  // A rename onto another name of the same file (another program linked the output to the
  // temporary file) succeeds and changes nothing: the temporary name that still leads to the
  // movie goes, so that no finished render leaves it behind.
  remove_own_name(folder_fd_, temp_name_, own_);
  // The folder holds the new name (and no longer the temporary one): flushed, the rename survives
  // a power loss. Where the folder cannot be opened for reading (a drop folder) it is not flushed,
  // and the name reaches the disk when the file system next writes the folder out by itself; a
  // crash before that finds the earlier file under the name and the movie, whole, under its
  // temporary one. A file system that offers no flush is no failure here either.
  const int folder_error = folder_flush_fd_ >= 0 ? flush_to_disk(folder_flush_fd_) : 0;
  written_ = output_;
  output_.clear();
  if (own_fd_ >= 0) ::close(own_fd_);
  own_fd_ = -1;
  if (folder_flush_fd_ >= 0) ::close(folder_flush_fd_);
  folder_flush_fd_ = -1;
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = -1;
  // The movie has the output's name and the earlier file is gone, but the name may not survive a
  // crash: the render is not whole, and the text says what is already done.
  if (folder_error != 0) {
    std::stringstream ss;
    ss << "Can't flush the folder: the movie took its name, but a crash may still undo that: " << written_
       << ". Error : " << folder_error << ". " << std::strerror(folder_error);
    throw std::runtime_error(ss.str());
  }
}
