#include "host/velmo_render_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "host/velmo_render_places.h"
#include "utils/file_utils.h"
#include "utils/temporary_name.h"

namespace velmo_render {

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
  given_folder_ = split_path(output).folder;
  named_folder_ = leads_to(given_folder_.empty() ? "." : given_folder_, folder_dev_, folder_ino_) ? given_folder_
                                                                                                  : folder_written_;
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

namespace {

// Whether `path` leads to the entry of state `entry`: names it, or leads to it through links.
// Where it does not, `*error` is the file system's own error where there was one (else 0).
bool leads_to_entry(std::string path, const FileState& entry, int* error) {
  *error = 0;
  for (int links = 0; links <= 40; ++links) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (!leads_nowhere(errno)) *error = errno;
      return false;
    }
    if (same_state(state_of(st), entry)) return true;
    if (!S_ISLNK(st.st_mode)) return false;
    std::vector<char> to(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n <= 0 || static_cast<size_t>(n) >= to.size()) return false;
    const std::string next(to.data(), static_cast<size_t>(n));
    path = next.front() == '/' ? next : split_path(path).folder + next;
  }
  return false;
}

// Where the link `name` in `folder` leads, as it says it; empty where that cannot be read.
std::string link_text(int folder, const std::string& name) {
  char to[PATH_MAX];
  const ssize_t n = ::readlinkat(folder, name.c_str(), to, sizeof to);
  return n > 0 && static_cast<size_t>(n) < sizeof to ? std::string(to, static_cast<size_t>(n)) : std::string();
}

// A folder descriptor of the look's own, closed when it goes (-1 for none).
struct HeldFolder {
  int fd = -1;
  ~HeldFolder() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

OutputFate OutputWatch::look() const {
  OutputFate fate;
  fate.where = output_;
  fate.folder_named = named_folder_;
  if (folder_ < 0) return fate;
  // Where the file system fails, that is all that is said: what it did answer before it failed
  // would tell of a move, or of another program's doing, that never was.
  const auto unlooked = [&](int error) {
    OutputFate none;
    none.where = output_;
    none.folder_named = named_folder_;
    none.kind = OutputFate::Kind::Unlooked;
    none.error = error;
    return none;
  };
  const FolderPlace place = folder_now(folder_, folder_written_, folder_dev_, folder_ino_);
  if (place.error != 0) return unlooked(place.error);
  const bool unknown = place.unknown;
  const std::string& folder = place.path;
  fate.place_unknown = unknown;
  fate.folder_now = folder;
  if (!unknown && folder != folder_written_) fate.where = folder + name_;
  // The module's file is named from the output as given while that path leads to its folder.
  if (unknown) {
    fate.folder_named.clear();
  } else if (folder != folder_written_ || place.removed) {
    fate.folder_named = folder;
  } else {
    int error = 0;
    fate.folder_named = leads_to(given_folder_.empty() ? "." : given_folder_, folder_dev_, folder_ino_, &error)
                            ? given_folder_
                            : folder;
    if (error != 0) return unlooked(error);
  }
  // The module's file as the descriptor held on it shows it; by its identity alone where none
  // could be held.
  std::optional<FileState> own;
  if (own_fd_ >= 0) {
    own = state_at(own_fd_, "");
    if (!own) return unlooked(errno);
  }
  // The output's place: in the held folder, or where that was removed, in the folder that stands
  // at its path now, another program's.
  HeldFolder anew;
  if (place.removed) {
    anew.fd = open_folder_for_calls(folder_written_);
    if (anew.fd < 0 && !leads_nowhere(errno)) return unlooked(errno);
    fate.folder_replaced = anew.fd >= 0;
  }
  const int at = anew.fd >= 0 ? anew.fd : folder_;
  const auto own_frames = [&](const std::string& entry, int* error) {
    return own_fd_ >= 0 ? movie_video_frames(own_fd_, error) : entry_video_frames(folder_, entry, error);
  };
  if (unfinished_) {
    const std::optional<FileState> left = state_at(folder_, unfinished_->name.c_str());
    if (!left && !leads_nowhere(errno)) return unlooked(errno);
    if (left && same_file(unfinished_state_, *left) && (!own || same_state(*own, *left))) {
      fate.left_at = fate.folder_named + unfinished_->name;
      int error = 0;
      fate.left_frames = own_frames(unfinished_->name, &error);
    }
  }
  const std::optional<FileState> now = state_at(at, name_.c_str());
  if (!now && !leads_nowhere(errno)) return unlooked(errno);
  // The module's file, held, no longer at its temporary name: where it is not at the output's
  // either (nothing is there, or another program's file), that program took it away, and the
  // frames it holds are the movie's.
  const bool held_elsewhere = own && fate.left_at.empty();
  const auto taken_away = [&](std::optional<uint32_t>* taken) {
    int error = 0;
    const std::optional<uint32_t> frames = movie_video_frames(own_fd_, &error);
    if (frames && *frames > 0) {
      *taken = frames;
      fate.taken_removed = own->links == 0;
    }
  };
  if (!now) {
    if (held_elsewhere) taken_away(&fate.taken_frames);
    if (before_) fate.kind = OutputFate::Kind::Gone;
    return fate;
  }
  if (unfinished_ && !own && same_file(unfinished_state_, *now)) own = now;
  // "P" is named only where P, as given, leads to the entry there now (names it, where it is a
  // link).
  if (!unknown && folder == folder_written_) {
    int error = 0;
    if (!leads_to_entry(output_, *now, &error)) {
      if (error != 0) return unlooked(error);
      fate.where = folder_written_ + name_;
      fate.as_given_elsewhere = output_;
    }
  }
  const Owner owner = owner_of(before_, own, *now, [&] {
    int error = 0;
    return entry_video_frames(at, name_, &error) != own_frames(name_, &error);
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
  if (owner == Owner::Other && held_elsewhere) taken_away(&fate.taken_and_replaced);
  fate.replaced = before_.has_value();
  fate.is_folder = now->type == S_IFDIR;
  fate.before_start = !started_;
  fate.modules_file = owner == Owner::ModulesFile;
  fate.bytes = static_cast<uint64_t>(now->size);
  // A link is another program's, wherever it leads: the module writes a file. So is any entry in
  // a folder that took the place of the render's. Else another program's: any before the start,
  // not the module's file where that is known, else one made before the start.
  const auto a_link = [&] {
    fate.is_link = true;
    fate.link_to = link_text(at, name_);
    fate.foreign = true;
    fate.kind = OutputFate::Kind::Unread;
    return fate;
  };
  if (now->type == S_IFLNK) return a_link();
  fate.foreign = owner == Owner::Other &&
                 (!started_ || unfinished_ || fate.folder_replaced || earlier_time(now->birth, folder_changed_));
  int error = 0;
  const std::optional<uint32_t> frames =
      owner == Owner::ModulesFile ? own_frames(name_, &error) : entry_video_frames(at, name_, &error);
  // The count opens the entry without following a link: one put there since it was looked at
  // refuses the open.
  if (error == ELOOP) {
    if (const std::optional<FileState> again = state_at(at, name_.c_str()); again && again->type == S_IFLNK) {
      return a_link();
    }
  }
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
      unfinished_state_ = *st;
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
