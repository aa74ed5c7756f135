// A file as the output's watch compares it, and the rule that tells whose file stands at the
// output's place at the end: the earlier file, the module's, or another program's.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <functional>
#include <optional>

namespace velmo_render {

// A file as the watch compares it: what it is and when it last changed.
struct FileState {
  mode_t type = 0;  // the S_IFMT bits
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {}, ctime = {};
  // When it was made, where the file system says (`birth_known`); else its change time, which is
  // no earlier, but which tells nothing of which file it is.
  struct timespec birth = {};
  bool birth_known = false;
  nlink_t links = 0;
};

// The state `st` shows.
FileState state_of(const struct stat& st);
// The state of `name` in `folder` (links not followed), or of the descriptor `folder` itself
// where `name` is empty; nothing where it cannot be had.
std::optional<FileState> state_at(int folder, const char* name);

// Whether `a` is before `b`, and whether they are one time.
bool earlier_time(const struct timespec& a, const struct timespec& b);
bool same_instant(const struct timespec& a, const struct timespec& b);

// The same file: its device and number, its type, and its birth where both states know it.
bool same_file(const FileState& a, const FileState& b);
// The same file, unchanged: what it is, its size and its times.
bool same_state(const FileState& a, const FileState& b);

// What the output's entry at the end is, from the states the watch holds: `before`, the earlier
// file's state at the start (none where there was none); `own`, the module's file as its held
// descriptor shows it now (none where it was not found); `now`, the entry's. The module's file is
// looked at first; where its identity and the earlier file's coincide (a reused inode number
// that no birth tells, a file system that gives every file one number), the change time and the
// size decide, and then `frames_differ`, asked only there: whether the entry holds other frames
// than the module's file. A file of another type or birth under the earlier file's number is
// another program's, not the earlier file changed.
enum class Owner {
  ModulesFile,     // the module's file, whatever it holds
  Earlier,         // the earlier file, as it was
  ChangedEarlier,  // the earlier file's identity, its state changed: another program's doing
  Untold,          // the earlier file or the module's: nothing tells which
  Other,           // a file of neither
};
Owner owner_of(const std::optional<FileState>& before, const std::optional<FileState>& own, const FileState& now,
               const std::function<bool()>& frames_differ);

}  // namespace velmo_render
