// What became of the output, learnt from the file system rather than from what the module's calls
// returned: the module may close a movie with some of the frames and still report a failure (an
// encoder that ran out of memory), report success and leave no movie, or report a failure and
// leave the file as it was. The file a write to the output reaches is looked at just before the
// start and after the end, in a folder held open in between, so that a folder moved during the
// render is still looked in, and named where it now is when a path to it is known; where it was
// removed, the folder that stands at its path now (another program's) is looked in. A link there
// is said as a link; a file system that fails the look is said to have failed, and nothing more.
//
// The watch is all that is known of what this render owns: the output's state before the start,
// the descriptors open then, and the module's file of the unfinished movie once found, with a
// descriptor held on it. What the last line says, the success check and the removal by a second
// interrupt all read it, and nothing of the user's is taken for the render's by its name alone.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/velmo_render_file_state.h"
#include "host/velmo_render_movie_frames.h"

namespace velmo_render {

// What stands at the output's place.
struct OutputFate {
  enum class Kind {
    None,       // nothing is there, nor was there before the render
    Gone,       // nothing is there, where the file that was there before was
    Kept,       // the file that was there before the render, as it was
    Changed,    // the file that was there before (or one of its identity), changed by another program
    Untold,     // the earlier file or the module's movie: nothing the file system shows tells which
    Movie,      // a new file: a movie of `frames` frames
    Unread,     // a new file that holds no movie that can be read back
    Uncounted,  // a new file that could not be opened or read (`error`)
    // Nothing is known: the file system failed (`error`) where the output's place, its folder or
    // the module's file was looked at (a disk's error, a mount whose daemon died, a stale handle).
    Unlooked,
  };
  Kind kind = Kind::None;
  std::string where;           // where the output's file is: as the user wrote it, or where it now is
  // Where its folder is now ("" for the working folder, else ending in '/'), as `where` names it;
  // as written where it was moved to a place no path names.
  std::string folder_now;
  // The same folder for the names of the line (the module's unfinished movie): as the output was
  // given (relative where it is relative) while that path leads to the folder, else `folder_now`;
  // empty where the folder was moved to a place no path names.
  std::string folder_named;
  bool replaced = false;       // a new file took the place of one that was there before
  bool foreign = false;        // a new file, not the one the module wrote (another program's)
  bool modules_file = false;   // a new file that is the module's own file of the movie
  bool before_start = false;   // a new file, there before the module started
  bool place_unknown = false;  // the folder was moved during the render, to a place no path names
  // The folder was removed during the render, and another stands at its path now: what `kind` and
  // the rest say is of the output's place in that one.
  bool folder_replaced = false;
  // The output as the user wrote it, where it now leads elsewhere than `where` (a link changed
  // during the render); empty where it leads there.
  std::string as_given_elsewhere;
  uint32_t frames = 0;         // of a Movie
  uint64_t bytes = 0;          // of a new file
  int error = 0;               // of an Uncounted file: why it could not be read
  // The module's file of the movie under its temporary name, still there after the end (its
  // folder refused the rename and the removal): its path, and its frames where it is a movie.
  std::string left_at;
  std::optional<uint32_t> left_frames;
  // Where nothing stands at the output's place: the module's file of the movie, at neither of its
  // names any more, which another program moved away (or removed: `taken_removed`); the frames it
  // holds, as the descriptor held on it reads them.
  std::optional<uint32_t> taken_frames;
  bool taken_removed = false;
  // Where another program's file stands at the output's place (`kind` and the rest say what it
  // is): the frames of the module's file of the movie, at neither of its names any more, which
  // that program moved away (or removed: `taken_removed`) before it put its own there.
  std::optional<uint32_t> taken_and_replaced;
  // A new entry at the output's place that is a folder, not a file.
  bool is_folder = false;
  // A new entry there that is a link (always another program's: the module writes a file), and
  // where it leads, as the link says it (empty where that could not be read).
  bool is_link = false;
  std::string link_to;
};

// The module's file of the unfinished movie, as found once it began: its name in the output's
// folder and its identity.
struct UnfinishedMovie {
  std::string name;
  dev_t dev = 0;
  ino_t ino = 0;
};

class OutputWatch {
 public:
  // Takes the state of the file a write to `output` reaches (through its links), and holds its
  // folder open. Changes nothing.
  explicit OutputWatch(const std::string& output);
  ~OutputWatch();
  OutputWatch(const OutputWatch&) = delete;
  OutputWatch& operator=(const OutputWatch&) = delete;

  // Just before the start: the descriptors open then, the folder's entries that have the
  // output's temporary form then (none of which is ever the module's), and the folder's last
  // change then.
  void arm();
  // Whether a file was there when the watch was taken.
  bool existed() const { return existed_; }
  // Its state then, where it was a file in the held folder.
  const std::optional<FileState>& before() const { return before_; }
  // The identity of the held folder.
  dev_t folder_dev() const { return folder_dev_; }
  ino_t folder_ino() const { return folder_ino_; }
  // False where the output is written in place (a device, a path that names a folder) or its
  // folder could not be opened: what is there then tells nothing of the render.
  bool watching() const { return folder_ >= 0; }
  // The held folder's descriptor (-1 when not watching), and the output's name in it.
  int folder() const { return folder_; }
  const std::string& name() const { return name_; }
  // What is there now; meaningful only while watching(). Opens nothing where the module's file is
  // the one there: its frames are read through the descriptor held on it.
  OutputFate look() const;
  // Once the module has begun the movie: its file in the held folder, the one entry there whose
  // name is the output's with the temporary suffix (utils/temporary_name.h), none of those there
  // when the watch was armed, and open for writing by a descriptor that was not open then; a
  // descriptor is held on it from then on. Nothing where none is found (or not watching).
  std::optional<UnfinishedMovie> find_unfinished();
  // The folder's path for a name in it, as the output was given where that path led to the folder
  // when the watch was taken ("" for none, else ending in '/'), else the path the file a write
  // reaches was found at.
  const std::string& folder_named() const { return named_folder_; }
  // The descriptor held on the module's file (-1 for none), handed over to be closed by the
  // caller: the watch holds it no more, and reads the module's file by its name from then on.
  int release_held() {
    const int fd = own_fd_;
    own_fd_ = -1;
    return fd;
  }
  // The module's temporary name for the output in the held folder, its characters shown as X.
  std::string temporary_pattern() const;

 private:
  // Whether the open file `fd` (of state `st`) may be the module's: opened since the watch.
  bool opened_since_watch(int fd, const FileState& st) const;
  // Whether the entry `name` (of state `st`), or its file, had the temporary form when the watch
  // was armed.
  bool there_when_armed(const std::string& name, const FileState& st) const;

  std::string output_;
  std::string name_;            // the file's name in its folder
  std::string folder_written_;  // the folder's path, as split from the file a write reaches
  std::string given_folder_;    // the folder of the output as given
  std::string named_folder_;    // folder_named()
  int folder_ = -1;
  dev_t folder_dev_ = 0;
  ino_t folder_ino_ = 0;
  bool existed_ = false;
  // What the watch holds: the output's entry before the render; from the watch's arming on, the
  // folder's last change then, which every file made since is no older than, the descriptors open
  // then with their files, and the entries of the temporary form there then; whether the module has
  // started.
  std::optional<FileState> before_;
  struct timespec folder_changed_ = {};
  std::vector<std::pair<int, FileState>> open_before_;
  std::vector<std::pair<std::string, FileState>> temporary_before_;
  bool started_ = false;
  // The module's file once found, and the descriptor held on it for reading (-1 for none).
  std::optional<UnfinishedMovie> unfinished_;
  FileState unfinished_state_;  // its state then, which tells it under a number reused
  int own_fd_ = -1;
};

}  // namespace velmo_render
