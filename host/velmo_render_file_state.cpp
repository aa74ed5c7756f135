#include "host/velmo_render_file_state.h"

#include <fcntl.h>

namespace velmo_render {

bool earlier_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}
bool same_instant(const struct timespec& a, const struct timespec& b) {
  return !earlier_time(a, b) && !earlier_time(b, a);
}

bool same_file(const FileState& a, const FileState& b) {
  // A number freed goes to the next file made, of any type: the type and, where both states
  // have one, the birth tell the files apart.
  return a.dev == b.dev && a.ino == b.ino && a.type == b.type &&
         (!a.birth_known || !b.birth_known || same_instant(a.birth, b.birth));
}
bool same_state(const FileState& a, const FileState& b) {
  return same_file(a, b) && a.size == b.size && same_instant(a.mtime, b.mtime) && same_instant(a.ctime, b.ctime);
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
  // A file system that keeps no birth gives none at all, or one at or before the epoch.
  s.birth_known = s.birth.tv_sec > 0;
#else
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  s.birth = st.st_ctim;
#endif
  s.links = st.st_nlink;
  return s;
}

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
    s.birth_known = true;
  }
#endif
  return s;
}

Owner owner_of(const std::optional<FileState>& before, const std::optional<FileState>& own, const FileState& now,
               const std::function<bool()>& frames_differ) {
  // The module's file keeps its identity when it takes the output's name; the descriptor held on
  // it shows its size and change time, which another file of the same number would hardly share.
  const bool own_there = own && same_file(*own, now) && own->size == now.size && same_instant(own->ctime, now.ctime);
  const bool earlier_there = before && same_state(*before, now);
  if (own_there && earlier_there) return frames_differ() ? Owner::Earlier : Owner::Untold;
  if (own_there) return Owner::ModulesFile;
  if (earlier_there) return Owner::Earlier;
  if (before && same_file(*before, now)) return Owner::ChangedEarlier;
  return Owner::Other;
}

}  // namespace velmo_render
