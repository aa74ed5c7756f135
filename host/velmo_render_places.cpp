#include "host/velmo_render_places.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace velmo_render {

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

bool leads_nowhere(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == ELOOP || error == ENAMETOOLONG;
}

bool leads_to(const std::string& path, dev_t dev, ino_t ino, int* error) {
  if (error != nullptr) *error = 0;
  struct stat st;
  if (path.empty()) return false;
  if (::stat(path.c_str(), &st) != 0) {
    if (error != nullptr && !leads_nowhere(errno)) *error = errno;
    return false;
  }
  return st.st_dev == dev && st.st_ino == ino;
}

FolderPlace folder_now(int folder, const std::string& written, dev_t dev, ino_t ino) {
  FolderPlace place;
  place.path = written;
  // The folder itself first: where its own file system does not answer, no path tells anything.
  struct stat st;
  if (fstat(folder, &st) != 0) {
    place.error = errno;
    return place;
  }
  if (leads_to(written.empty() ? "." : written, dev, ino, &place.error) || place.error != 0) return place;
  // A folder removed is nowhere: it holds nothing more to name.
  if (st.st_nlink == 0) {
    place.removed = true;
    return place;
  }
  // Moved: the path the system gives the folder now, where it does lead there (not one cut
  // short, nor one of a mount that went).
  const std::string now = path_of_descriptor(folder);
  if (leads_to(now, dev, ino, &place.error)) {
    place.path = now.back() == '/' ? now : now + "/";
  } else if (place.error == 0) {
    place.unknown = true;
  }
  return place;
}

}  // namespace velmo_render
