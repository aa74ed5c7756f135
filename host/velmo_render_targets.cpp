#include "host/velmo_render_targets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/velmo_render_sequence.h"
#include "utils/file_utils.h"

namespace velmo_render {

namespace {

// What a write to `path` reaches: the file at the end of its links (also one that is not there
// yet: the place it would take), with its device and inode when it exists.
struct WriteTarget {
  std::string path;
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

WriteTarget write_target(const std::string& path) {
  WriteTarget t;
  // A loop of links, or one that cannot be read: the open will fail and say why.
  if (!resolve_write_target(path, &t.path)) t.path = path;
  struct stat st;
  if (::stat(t.path.c_str(), &st) == 0) {
    t.exists = true;
    t.dev = st.st_dev;
    t.ino = st.st_ino;
  }
  return t;
}

// One file: the same device and inode when either exists (hard links included), else the same
// place to be created.
bool same_file(const WriteTarget& a, const WriteTarget& b) {
  if (a.exists || b.exists) return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino;
  return a.path == b.path;
}

// True when `target` is one of the `count` images of the sequence from `first`, whatever the
// spelling of either.
bool is_an_input(const WriteTarget& target, const std::string& pattern, uint32_t first, uint32_t count) {
  if (pattern.empty() || !target.exists) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string image;
    struct stat st;
    if (format_sequence_path(pattern, first + i, &image) && ::stat(image.c_str(), &st) == 0 &&
        st.st_dev == target.dev && st.st_ino == target.ino) {
      return true;
    }
  }
  return false;
}

// What `written` is among the files the render reads, for the reason; empty when none.
std::string what_it_reads(const WriteTarget& written, const RenderArgs& args, uint32_t first, uint32_t count,
                          const WriteTarget& module) {
  if (is_an_input(written, args.input, first, count)) return "is one of the input images";
  if (same_file(written, module)) return "is the module";
  if (same_file(written, write_target("/proc/self/exe"))) return "is velmo-render itself";
  return "";
}

// A folder as the user writes it: without its final slash, "." for none.
std::string shown_folder(const std::string& folder) {
  if (folder.empty()) return ".";
  return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

bool is_folder(const std::string& path, int* err) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    *err = errno;
    return false;
  }
  *err = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  return *err == 0;
}

}  // namespace

std::string output_conflict(const RenderArgs& args, uint32_t first, uint32_t count, const std::string& module) {
  const WriteTarget output = write_target(args.output), library = write_target(module);
  if (const std::string what = what_it_reads(output, args, first, count, library); !what.empty()) {
    return "the output " + args.output + " " + what + "; choose another output path";
  }
  if (args.dump_source.empty()) return "";
  const WriteTarget dump = write_target(args.dump_source);
  std::string what = what_it_reads(dump, args, first, count, library);
  if (what.empty() && same_file(dump, output)) what = "is the output movie";
  // Frames written where the messages go would lose what the file held and take the last line
  // among them; the null device keeps nothing of either.
  struct stat err;
  if (what.empty() && dump.exists && fstat(STDERR_FILENO, &err) == 0 && err.st_dev == dump.dev &&
      err.st_ino == dump.ino && !same_file(dump, write_target("/dev/null"))) {
    what = "is where velmo-render's messages go (standard error)";
  }
  return what.empty() ? "" : "--dump-source: " + args.dump_source + " " + what + "; choose another path";
}

std::string output_folder_problem(const std::string& output) {
  // Through a link the file written is the link's target, in the folder that holds it.
  std::string path = output;
  struct stat st;
  if (::lstat(output.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !resolve_write_target(output, &path)) return "";
  const std::string cannot = "cannot write " + output + ": ";
  int err = 0;
  if (is_folder(path, &err)) return cannot + shown_folder(path) + " is a folder";
  if (err != ENOENT && err != ENOTDIR) return "";  // something that is no folder, or no answer
  const std::string folder = split_path(path).folder;
  if (is_folder(folder.empty() ? "." : folder, &err)) return "";
  if (err == ENOENT) return cannot + "the folder " + shown_folder(folder) + " does not exist";
  if (err != ENOTDIR) return "";
  // The first part of the folder's path that is something else than a folder.
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!is_folder(part, &err) && err == ENOTDIR) return cannot + part + " is not a folder";
  }
  return "";
}

}  // namespace velmo_render
