// A name this program made is removed or renamed only while it still leads to the file it made:
// a file another program put under that name meanwhile (a sync client that moved ours aside) is
// never taken for ours. The file is known by the identity it had when it was made, its device and
// inode number; a descriptor held on it from then on keeps that number from going to another
// file. No call removes or renames a name only while it leads to a given file, so the look comes
// right before the call, which keeps the window to the time between two calls.
//
// Every call here is async-signal-safe (fstatat, unlinkat, renameat), so that a signal handler
// may use them too.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace own_name {

struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
};

// The identity of a file as fstat or fstatat shows it.
inline Identity identity_of(const struct stat& st) { return Identity{st.st_dev, st.st_ino}; }

// What `name` in `folder` (as the *at calls take them; the name itself, not a link's target) leads
// to: the regular file of identity `own`, another file, or nothing (errno set: it is gone, or its
// folder is).
enum class Leads { Own, Other, Nothing };
Leads leads(int folder, const char* name, const Identity& own);

// Removes `name` where it leads to `own`, and says what it led to; where it was ours, `*error` is
// 0 when it was removed, else the removal's errno. Where it led to nothing, errno is as `leads`
// left it, which tells a name that leads nowhere from a file system that failed.
Leads remove(int folder, const char* name, const Identity& own, int* error);

// Renames `name` to `new_name` in the same folder where it leads to `own`; `*error` as above.
Leads rename(int folder, const char* name, const char* new_name, const Identity& own, int* error);

}  // namespace own_name
