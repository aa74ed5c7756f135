#include "host/velmo_render_sequence.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "utils/file_utils.h"

namespace velmo_render {

bool format_sequence_path(const std::string& pattern, uint32_t index, std::string* path) {
  std::string out;
  int conversions = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    if (++i >= pattern.size()) return false;
    if (pattern[i] == '%') {
      out += '%';
      continue;
    }
    bool zero = false;
    if (pattern[i] == '0') {
      zero = true;
      ++i;
    }
    unsigned width = 0;
    if (i < pattern.size() && pattern[i] >= '1' && pattern[i] <= '9') width = pattern[i++] - '0';
    if (i >= pattern.size() || pattern[i] != 'd') return false;
    if (++conversions > 1) return false;
    std::string digits = std::to_string(index);
    if (digits.size() < width) digits.insert(0, width - digits.size(), zero ? '0' : ' ');
    out += digits;
  }
  if (conversions != 1) return false;
  *path = out;
  return true;
}

std::string image_path(const std::string& pattern, uint32_t index) {
  std::string path;
  format_sequence_path(pattern, index, &path);
  return path;
}

namespace {

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The images a sequence whose number is in a folder's name would have after a gap are looked
// for this far past it.
constexpr uint32_t k_gap_search = 100;

// The path component of a pattern that holds the number, between the folder above it (with its
// final slash, or empty) and the rest of the path after it (from its slash, or empty).
struct NumberedPart {
  std::string folder;
  std::string component;
  std::string rest;
};

NumberedPart numbered_part(const std::string& pattern) {
  size_t at = 0;
  while (at < pattern.size()) {
    if (pattern[at] == '%' && at + 1 < pattern.size() && pattern[at + 1] == '%') {
      at += 2;
    } else if (pattern[at] == '%') {
      break;
    } else {
      ++at;
    }
  }
  const size_t begin = at == 0 ? 0 : pattern.rfind('/', at - 1) + 1;  // npos + 1 is 0
  const size_t end = std::min(pattern.find('/', at), pattern.size());
  return {pattern.substr(0, begin), pattern.substr(begin, end - begin), pattern.substr(end)};
}

// The folder of a NumberedPart as the user would write it.
std::string shown_folder(const std::string& folder) {
  if (folder.empty()) return ".";
  return folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
}

// Every index whose name the numbered component makes, from one listing of its folder, in
// ascending order; false with errno set when the folder cannot be listed.
bool listed_indices(const NumberedPart& part, std::vector<uint32_t>* indices) {
  DIR* dir = ::opendir(part.folder.empty() ? "." : part.folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Every run of digits in the name is a candidate number; the name must be exactly what the
    // pattern makes of it.
    for (size_t i = 0; i < name.size();) {
      if (name[i] < '0' || name[i] > '9') {
        ++i;
        continue;
      }
      size_t j = i;
      uint64_t value = 0;
      while (j < name.size() && name[j] >= '0' && name[j] <= '9' && value <= UINT32_MAX) {
        value = value * 10 + static_cast<uint64_t>(name[j] - '0');
        ++j;
      }
      std::string made;
      if (value <= UINT32_MAX && format_sequence_path(part.component, static_cast<uint32_t>(value), &made) &&
          made == name) {
        indices->push_back(static_cast<uint32_t>(value));
      }
      i = j;
    }
  }
  ::closedir(dir);
  std::sort(indices->begin(), indices->end());
  indices->erase(std::unique(indices->begin(), indices->end()), indices->end());
  return true;
}

// The folder of `path` that refuses to be looked in (the highest of its folders that cannot be
// searched), and why; empty when every one can be.
std::string refusing_folder(const std::string& path, std::string* why) {
  std::string folder = path, found;
  for (;;) {
    const std::string above = split_path(folder).folder;
    if (above.empty()) {
      if (folder == ".") break;
      folder = ".";
    } else {
      folder = above.size() == 1 ? above : above.substr(0, above.size() - 1);
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) == 0) break;
    if (errno != EACCES) break;
    found = folder;
    *why = std::strerror(errno);
    if (folder == "/" || folder == ".") break;
  }
  return found;
}

// What stands at `path` in words, naming the folder that refuses where that is the reason.
std::string what_stands_at(const std::string& path) {
  int err = 0;
  classify_entry(path, &err);
  if (err == EACCES) {
    std::string why;
    const std::string folder = refusing_folder(path, &why);
    if (!folder.empty()) return "the folder " + folder + " cannot be looked in (" + why + ")";
  }
  return path + " " + why_not_an_image(path);
}

}  // namespace

NotAnImage classify_entry(const std::string& path, int* err) {
  struct stat st;
  if (err != nullptr) *err = 0;
  if (::stat(path.c_str(), &st) != 0) {
    const int e = errno;
    if (err != nullptr) *err = e;
    if (e == ENOENT) {
      struct stat link;
      return ::lstat(path.c_str(), &link) == 0 ? NotAnImage::LinkToNothing : NotAnImage::Missing;
    }
    return e == ELOOP ? NotAnImage::LinkLoop : NotAnImage::Unreadable;
  }
  if (S_ISREG(st.st_mode)) return NotAnImage::None;
  if (S_ISDIR(st.st_mode)) return NotAnImage::Directory;
  if (S_ISFIFO(st.st_mode)) return NotAnImage::Fifo;
  return NotAnImage::Other;
}

std::string why_not_an_image(const std::string& path) {
  int err = 0;
  switch (classify_entry(path, &err)) {
    case NotAnImage::None: return "";
    case NotAnImage::Missing: return "is missing";
    case NotAnImage::LinkToNothing: return "is a symbolic link to nothing";
    case NotAnImage::LinkLoop: return "is a symbolic link loop";
    case NotAnImage::Directory: return "is a directory";
    case NotAnImage::Fifo: return "is a FIFO";
    case NotAnImage::Other: return "is not a regular file";
    case NotAnImage::Unreadable: break;
  }
  return std::string("cannot be looked at (") + std::strerror(err) + ")";
}

uint32_t find_sequence(const std::string& pattern, uint32_t limit, uint32_t* first, std::optional<uint32_t> start) {
  std::string probe;
  if (!format_sequence_path(pattern, 0, &probe)) return 0;
  if (!start) {
    std::vector<uint32_t> indices;
    if (!listed_indices(numbered_part(pattern), &indices)) return 0;
    for (uint32_t i : indices) {
      if (is_regular_file(image_path(pattern, i))) {
        start = i;
        break;
      }
    }
    if (!start) return 0;
  }
  uint32_t n = 0;
  // The last index is UINT32_MAX: a sequence ends there.
  while (n < limit && (n == 0 || *start + n != 0) && is_regular_file(image_path(pattern, *start + n))) ++n;
  *first = *start;
  return n;
}

std::string why_no_first_image(const std::string& pattern, std::optional<uint32_t> start) {
  if (start) return what_stands_at(image_path(pattern, *start));
  const NumberedPart part = numbered_part(pattern);
  std::vector<uint32_t> indices;
  if (!listed_indices(part, &indices)) {
    const int err = errno;
    const std::string folder = shown_folder(part.folder);
    if (err == ENOENT) return "the folder " + folder + " is missing";
    if (err == EACCES) {
      std::string why = std::strerror(err);
      const std::string above = refusing_folder(folder + "/.", &why);
      return "the folder " + (above.empty() ? folder : above) + " cannot be looked in (" + why + ")";
    }
    return "the folder " + folder + " cannot be listed (" + std::strerror(err) + ")";
  }
  for (uint32_t i : indices) {
    const std::string path = image_path(pattern, i);
    if (classify_entry(path) != NotAnImage::Missing) return what_stands_at(path);
  }
  return "";
}

uint32_t image_after_gap(const std::string& pattern, uint32_t end) {
  const NumberedPart part = numbered_part(pattern);
  if (!part.rest.empty()) {
    for (uint32_t i = end + 1; i != 0 && i <= end + k_gap_search; ++i) {
      if (is_regular_file(image_path(pattern, i))) return i;
    }
    return 0;
  }
  std::vector<uint32_t> indices;
  if (!listed_indices(part, &indices)) return 0;
  for (auto it = std::upper_bound(indices.begin(), indices.end(), end); it != indices.end(); ++it) {
    if (is_regular_file(image_path(pattern, *it))) return *it;
  }
  return 0;
}

}  // namespace velmo_render
