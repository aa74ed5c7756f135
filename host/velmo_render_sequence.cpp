#include "host/velmo_render_sequence.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "utils/file_utils.h"

namespace velmo_render {

namespace {

// The longest name of a file or folder the file systems take; the number of a pattern lies in one
// name, so that its width is bounded by this well before the whole path meets the system's limit.
constexpr size_t k_longest_name = NAME_MAX;

// A pattern taken apart: the text before and after its number, each "%%" made a percent sign,
// and how the number is written.
struct Pattern {
  std::string before, after;
  size_t width = 0;   // the least number of characters the number takes
  bool zero = false;  // padded to the width with zeros, else with spaces
};

// What the pattern makes of `index` (taken wide, so that no sum near the last index wraps around
// to another).
std::string made_of(const Pattern& p, uint64_t index) {
  std::string digits = std::to_string(index);
  if (digits.size() < p.width) digits.insert(0, p.width - digits.size(), p.zero ? '0' : ' ');
  return p.before + digits + p.after;
}

// Empty with `out` filled, or why `text` is no pattern. The number is written as printf and
// image-sequence readers take it: "%" then digits then "d", zeros first being the flag.
std::string parse_pattern(const std::string& text, Pattern* out) {
  const std::string form = "the pattern must hold exactly one %d, %Nd or %0Nd (and %% for a percent sign)";
  Pattern p;
  std::string* literal = &p.before;
  size_t begin = std::string::npos, end = 0;  // where the number's conversion is in `text`
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *literal += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      *literal += '%';
      ++i;
      continue;
    }
    if (begin != std::string::npos) return form;
    begin = i++;
    for (; i < text.size() && text[i] == '0'; ++i) p.zero = true;
    // Past the longest name the width is of no use, and stops growing: it never overflows.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (p.width <= k_longest_name) p.width = p.width * 10 + static_cast<size_t>(text[i] - '0');
    }
    if (i >= text.size() || text[i] != 'd') return form;
    end = i + 1;
    literal = &p.after;
  }
  if (begin == std::string::npos) return form;
  const size_t slash = p.before.rfind('/');
  const size_t shortest = (slash == std::string::npos ? p.before.size() : p.before.size() - slash - 1) +
                          std::max<size_t>(p.width, 1) + std::min(p.after.find('/'), p.after.size());
  if (shortest > k_longest_name) {
    const size_t name_begin = begin == 0 ? 0 : text.rfind('/', begin - 1) + 1;  // npos + 1 is 0
    const std::string name = text.substr(name_begin, std::min(text.find('/', end), text.size()) - name_begin);
    return name + " makes names longer than the " + std::to_string(k_longest_name) + " bytes a file name may have";
  }
  *out = p;
  return "";
}

}  // namespace

std::string why_not_a_pattern(const std::string& pattern) {
  Pattern p;
  return parse_pattern(pattern, &p);
}

bool format_sequence_path(const std::string& pattern, uint32_t index, std::string* path) {
  Pattern p;
  if (!parse_pattern(pattern, &p).empty()) return false;
  *path = made_of(p, index);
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

// The name in a pattern that holds the number, and the folder above it: a path, with its final
// slash (or empty).
struct NumberedPart {
  std::string folder;
  Pattern name;
  bool in_a_folder_name = false;  // a path goes on below the name
};

NumberedPart numbered_part(const Pattern& p) {
  NumberedPart part;
  const size_t slash = p.before.rfind('/');
  const size_t begin = slash == std::string::npos ? 0 : slash + 1;
  const size_t end = p.after.find('/');
  part.folder = p.before.substr(0, begin);
  part.name = p;
  part.name.before = p.before.substr(begin);
  part.name.after = p.after.substr(0, end);
  part.in_a_folder_name = end != std::string::npos;
  return part;
}

// The folder of a NumberedPart as the user would write it.
std::string shown_folder(const std::string& folder) {
  if (folder.empty()) return ".";
  return folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
}

// The index a name of the numbered part stands for: its text between the part's own, the number
// however wide, and the name exactly what the part makes of that index.
std::optional<uint32_t> index_of(const Pattern& name, const std::string& entry) {
  const size_t fixed = name.before.size() + name.after.size();
  if (entry.size() <= fixed || entry.compare(0, name.before.size(), name.before) != 0 ||
      entry.compare(entry.size() - name.after.size(), name.after.size(), name.after) != 0) {
    return std::nullopt;
  }
  const size_t last = entry.size() - name.after.size();
  size_t i = name.before.size();
  while (i < last && entry[i] == ' ') ++i;
  if (i == last) return std::nullopt;
  uint64_t value = 0;
  for (; i < last; ++i) {
    if (entry[i] < '0' || entry[i] > '9') return std::nullopt;
    // Past the last index the value stops growing: it never overflows.
    if (value <= UINT32_MAX) value = value * 10 + static_cast<uint64_t>(entry[i] - '0');
  }
  if (value > UINT32_MAX || made_of(name, value) != entry) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// Every index whose name the numbered part makes, from one listing of its folder, in ascending
// order; false with errno set when the folder cannot be listed.
bool listed_indices(const NumberedPart& part, std::vector<uint32_t>* indices) {
  DIR* dir = ::opendir(part.folder.empty() ? "." : part.folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) {
    if (const std::optional<uint32_t> index = index_of(part.name, entry->d_name)) indices->push_back(*index);
  }
  ::closedir(dir);
  std::sort(indices->begin(), indices->end());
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

namespace {

NotAnImage kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return NotAnImage::None;
  if (S_ISDIR(mode)) return NotAnImage::Directory;
  if (S_ISFIFO(mode)) return NotAnImage::Fifo;
  return NotAnImage::Other;
}

std::string words_of(NotAnImage kind, int err) {
  switch (kind) {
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
  return kind_of_mode(st.st_mode);
}

std::string why_not_an_image(const std::string& path) {
  int err = 0;
  const NotAnImage kind = classify_entry(path, &err);
  return words_of(kind, err);
}

std::string why_mode_is_no_image(mode_t mode) { return words_of(kind_of_mode(mode), 0); }

namespace {

// The lowest index of `indices` at which something stands, an image or not: a sequence without a
// start asked for starts there, so that what stands in its way is said rather than stepped over.
std::optional<uint32_t> lowest_standing(const Pattern& p, const std::vector<uint32_t>& indices) {
  for (uint32_t i : indices) {
    if (classify_entry(made_of(p, i)) != NotAnImage::Missing) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> first_entry(const std::string& pattern) {
  Pattern p;
  if (!parse_pattern(pattern, &p).empty()) return std::nullopt;
  std::vector<uint32_t> indices;
  if (!listed_indices(numbered_part(p), &indices)) return std::nullopt;
  return lowest_standing(p, indices);
}

uint32_t find_sequence(const std::string& pattern, uint32_t limit, uint32_t* first, std::optional<uint32_t> start) {
  Pattern p;
  if (!parse_pattern(pattern, &p).empty()) return 0;
  if (!start) {
    start = first_entry(pattern);
    if (!start) return 0;
  }
  uint32_t n = 0;
  // The last index is UINT32_MAX: a sequence ends there.
  while (n < limit && uint64_t{*start} + n <= UINT32_MAX && is_regular_file(made_of(p, uint64_t{*start} + n))) ++n;
  *first = *start;
  return n;
}

std::string why_no_first_image(const std::string& pattern, std::optional<uint32_t> start) {
  Pattern p;
  if (!parse_pattern(pattern, &p).empty()) return "";
  if (start) return what_stands_at(made_of(p, *start));
  const NumberedPart part = numbered_part(p);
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
  const std::optional<uint32_t> lowest = lowest_standing(p, indices);
  return lowest ? what_stands_at(made_of(p, *lowest)) : "";
}

uint32_t image_after_gap(const std::string& pattern, uint32_t end) {
  Pattern p;
  if (!parse_pattern(pattern, &p).empty()) return 0;
  const NumberedPart part = numbered_part(p);
  if (part.in_a_folder_name) {
    const uint64_t last = std::min<uint64_t>(uint64_t{end} + k_gap_search, UINT32_MAX);
    for (uint64_t i = uint64_t{end} + 1; i <= last; ++i) {
      if (is_regular_file(made_of(p, i))) return static_cast<uint32_t>(i);
    }
    return 0;
  }
  std::vector<uint32_t> indices;
  if (!listed_indices(part, &indices)) return 0;
  for (auto it = std::upper_bound(indices.begin(), indices.end(), end); it != indices.end(); ++it) {
    if (is_regular_file(made_of(p, *it))) return *it;
  }
  return 0;
}

}  // namespace velmo_render
