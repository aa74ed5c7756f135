// Where things are now, as the system tells it: the descriptors this process has open, and the
// path that leads to a folder held open, wherever another program moved it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velmo_render {

// The descriptors this process has open, from the system's list of them where it has one.
std::vector<int> open_descriptors();

// The path the system gives a descriptor now: where its file or folder is, wherever it was
// moved; empty where the system cannot say. It is only a hint: a path that was cut short, or one
// of a mount that is gone, leads elsewhere or nowhere, so it is checked before it is named.
std::string path_of_descriptor(int fd);

// Whether `path` leads to the file or folder of that identity now. Where it does not, `*error`
// (when given) is 0 where the path leads nowhere or elsewhere, else the file system's own error
// (EIO, ENOTCONN, ESTALE, ...): what the path leads to could not be looked at.
bool leads_to(const std::string& path, dev_t dev, ino_t ino, int* error = nullptr);

// Whether a failed look-up of a path says no more than that it leads nowhere: nothing is there,
// a part of it is no folder or may not be searched, it loops, or a name in it is too long; else
// the file system failed.
bool leads_nowhere(int error);

// Where the folder held open by `folder` (of that identity) now is.
struct FolderPlace {
  // For a name in it: `written` (its path as the user wrote it, "" or ending in '/') while that
  // still leads there, or while the folder is removed, which leaves nothing to name; else the
  // path that leads to it now, ending in '/'. `written` where no path is known.
  std::string path;
  bool unknown = false;  // moved to a place no path names
  bool removed = false;  // in no folder any more: removed, or replaced by another
  // The file system's own error, where it failed to say any of this: nothing else is known.
  int error = 0;
};
FolderPlace folder_now(int folder, const std::string& written, dev_t dev, ino_t ino);

}  // namespace velmo_render
