#include "host/velmo_render_last_words.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/velmo_render_fate_words.h"

namespace velmo_render {

size_t text_length(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

namespace {

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool leads_to_folder(const char* path, const StoredWords& w) {
  struct stat st;
  return path[0] != '\0' && fstatat(AT_FDCWD, path, &st, 0) == 0 && S_ISDIR(st.st_mode) && st.st_dev == w.folder_dev &&
         st.st_ino == w.folder_ino;
}

// `a` + `b` into `out` of `size` bytes; false where it does not fit.
bool joined(char* out, size_t size, const char* a, const char* b) {
  const size_t na = text_length(a), nb = text_length(b);
  if (na + nb + 1 > size) return false;
  for (size_t i = 0; i < na; ++i) out[i] = a[i];
  for (size_t i = 0; i < nb; ++i) out[na + i] = b[i];
  out[na + nb] = '\0';
  return true;
}

// Where the held folder is now, as a path that leads to it, ending in '/' ("" for the working
// folder): the one the user wrote while it still leads there (`*as_written`), else the one the
// system gives its descriptor. False where none leads to it (moved to where no path names it).
bool folder_now(const StoredWords& w, char* out, size_t size, bool* as_written) {
  *as_written = leads_to_folder(w.folder_path[0] != '\0' ? w.folder_path : ".", w);
  if (*as_written) return joined(out, size, w.folder_path, "");
  struct stat st;
  // A folder removed holds nothing to name: what was there is gone with it, at the path given.
  if (fstat(w.folder, &st) == 0 && st.st_nlink == 0) return joined(out, size, w.folder_path, "");
  char now[PATH_MAX];
#ifdef F_GETPATH
  if (fcntl(w.folder, F_GETPATH, now) != 0) return false;
#else
  const ssize_t n = readlink(w.descriptor_path, now, sizeof now);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof now) return false;
  now[n] = '\0';
#endif
  if (!leads_to_folder(now, w)) return false;
  return now[text_length(now) - 1] == '/' ? joined(out, size, now, "") : joined(out, size, now, "/");
}

// What stands at the output's place against the state before: the words for it.
const char* output_words(const StoredWords& w, bool* own_there) {
  struct stat st;
  const bool there = fstatat(w.folder, w.output_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  *own_there = there && w.unfinished_id.ino != 0 && S_ISREG(st.st_mode) && st.st_dev == w.unfinished_id.dev &&
               st.st_ino == w.unfinished_id.ino;
  if (*own_there) return fate_words::k_closed;
  if (!w.existed) return there ? fate_words::k_none_other : fate_words::k_none;
  if (!there) return fate_words::k_gone;
  if (st.st_dev != w.dev || st.st_ino != w.ino) return fate_words::k_replaced;
  const bool same = (st.st_mode & S_IFMT) == w.type && st.st_size == w.size &&
#ifdef __APPLE__
                    same_time(st.st_mtimespec, w.mtime) && same_time(st.st_ctimespec, w.ctime);
#else
                    same_time(st.st_mtim, w.mtime) && same_time(st.st_ctim, w.ctime);
#endif
  return same ? fate_words::k_kept : fate_words::k_changed;
}

}  // namespace

void LineBuffer::add(const char* part) {
  while (*part != '\0' && used + 1 < sizeof text) text[used++] = *part++;
}

void LineBuffer::add_words(const char* words, const char* where, const char* temp) {
  for (; *words != '\0'; ++words) {
    if (*words == '\1') {
      add(where);
    } else if (*words == '\2') {
      add(temp);
    } else if (used + 1 < sizeof text) {
      text[used++] = *words;
    }
  }
}

void look_and_say(const StoredWords& w, const char* signo_name, LineBuffer* line) {
  line->used = 0;
  line->add("velmo-render: interrupted again by ");
  line->add(signo_name);
  line->add(": ");
  if (w.folder < 0) {
    line->add(w.line);
    line->add("\n");
    return;
  }
  // The places named: where the folder now is; where no path leads to it, the output as given
  // and the unfinished movie by its name alone, with a word that the folder moved.
  static char folder[PATH_MAX], where[2 * PATH_MAX], temp[2 * PATH_MAX];
  bool as_written = false;
  const bool known = folder_now(w, folder, sizeof folder, &as_written);
  if (as_written || !known || !joined(where, sizeof where, folder, w.output_name)) joined(where, sizeof where, w.output, "");
  if (!known || !joined(temp, sizeof temp, folder, w.unfinished)) joined(temp, sizeof temp, w.unfinished, "");
  const char* unfinished = "";
  if (w.unfinished[0] != '\0') {
    int error = 0;
    switch (own_name::remove(w.folder, w.unfinished, w.unfinished_id, &error)) {
      case own_name::Leads::Own: unfinished = error == 0 ? fate_words::k_removed : fate_words::k_left; break;
      case own_name::Leads::Other: unfinished = fate_words::k_swapped; break;
      case own_name::Leads::Nothing: break;  // it took the output's name, or the module removed it
    }
  }
  bool own_there = false;
  line->add_words(output_words(w, &own_there), where, temp);
  if (!own_there) line->add_words(unfinished, where, temp);
  line->add(w.tail);
  if (!known) line->add(fate_words::k_place_unknown);
  line->add("\n");
}

void say_without_looking(const StoredWords& w, const char* signo_name, const char* waited, LineBuffer* line) {
  line->used = 0;
  line->add("velmo-render: interrupted again by ");
  line->add(signo_name);
  line->add(": the file system did not answer within ");
  line->add(waited);
  line->add(", so what stands at ");
  line->add(w.output);
  line->add(" was not looked at");
  if (w.unfinished[0] != '\0') {
    line->add(", and the unfinished movie ");
    line->add(w.folder_path);
    line->add(w.unfinished);
    line->add(" may be left there");
  }
  line->add(w.tail);
  line->add("\n");
}

}  // namespace velmo_render
