/*
 * Looks up a name without following a final link and compares what it finds with a known identity;
 * removal and renaming act only on a match and return the result of that look.
 */
#include "utils/own_name.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace own_name {

Leads leads(int folder, const char* name, const Identity& own) {
  struct stat st;
  if (name[0] == '\0') {
    errno = ENOENT;
    return Leads::Nothing;
  }
  if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Leads::Nothing;
  // Inode numbers are unique only within one device, so both must match.
  return S_ISREG(st.st_mode) && st.st_dev == own.dev && st.st_ino == own.ino ? Leads::Own : Leads::Other;
}

Leads remove(int folder, const char* name, const Identity& own, int* error) {
  const Leads to = leads(folder, name, own);
  *error = to == Leads::Own && unlinkat(folder, name, 0) != 0 ? errno : 0;
  return to;
}

Leads rename(int folder, const char* name, const char* new_name, const Identity& own, int* error) {
  const Leads to = leads(folder, name, own);
  *error = to == Leads::Own && renameat(folder, name, folder, new_name) != 0 ? errno : 0;
  return to;
}

}  // namespace own_name
