// The last words of a second interrupt: prepared on the render's thread into storage of their
// own, and put together at the interrupt from what the file system shows then, with
// async-signal-safe calls only (fstatat, readlink, unlinkat), into a buffer of their own: the
// signal handler may call it, and so may the thread that looks for it.
#pragma once

#include <limits.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>

#include "utils/own_name.h"

namespace velmo_render {

// InterruptWatch::LastWords, stored without allocating (velmo_render_signals.h says what each is).
struct StoredWords {
  char line[3 * PATH_MAX + 512];
  int folder;
  dev_t folder_dev;
  ino_t folder_ino;
  char folder_path[PATH_MAX];
  char descriptor_path[32];  // where the system tells the folder's path: "/proc/self/fd/N"
  char output[PATH_MAX];
  char output_name[NAME_MAX + 1];
  bool existed;
  mode_t type;
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime, ctime;
  char unfinished[NAME_MAX + 1];
  own_name::Identity unfinished_id;
  char tail[PATH_MAX + 512];
  int held;
};

// The bytes of `text` before its NUL, counted here without a library call.
size_t text_length(const char* text);

// A line put together without allocating, cut where it would not fit.
struct LineBuffer {
  char text[8 * PATH_MAX];
  size_t used = 0;
  void add(const char* part);
  // `words` (velmo_render_fate_words.h) with its marks filled in.
  void add_words(const char* words, const char* where, const char* temp);
};

// The whole last line of a second interrupt by `signo_name`, ending in a newline, into `line`:
// what stands at the output's place against the state before, the module's unfinished movie
// removed first where its name still leads to it. Where `w.folder` is -1, `w.line` as it is.
void look_and_say(const StoredWords& w, const char* signo_name, LineBuffer* line);

// The same where the file system has not answered the look within `waited` ("1 s"): what is known
// without it.
void say_without_looking(const StoredWords& w, const char* signo_name, const char* waited, LineBuffer* line);

}  // namespace velmo_render
