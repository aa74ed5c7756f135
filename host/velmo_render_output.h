// What became of the output, learnt from the file system rather than from what the module's calls
// returned: the module may close a movie with some of the frames and still report a failure (an
// encoder that ran out of memory), report success and leave no movie, or report a failure and
// leave the file as it was. The file a write to the output reaches is looked at just before the
// start and after the end, in a folder held open in between, so that a folder moved during the
// render is still looked in, and named where it now is when a path to it is known.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace velmo_render {

// What stands at the output's place.
struct OutputFate {
  enum class Kind {
    None,       // nothing is there
    Kept,       // the file that was there before the render
    Movie,      // a new file: a movie of `frames` frames
    Unread,     // a new file that holds no movie that can be read back
    Uncounted,  // a new file that could not be opened or read (`error`)
  };
  Kind kind = Kind::None;
  std::string where;           // the output as the user wrote it, or where its folder now is
  bool replaced = false;       // a new file took the place of one that was there before
  bool foreign = false;        // a new file, not the one the module wrote (another program's)
  bool place_unknown = false;  // the folder was moved during the render, to a place no path names
  uint32_t frames = 0;         // of a Movie
  uint64_t bytes = 0;          // of a new file
  int error = 0;               // of an Uncounted file: why it could not be read
  // The module's file of the movie under its temporary name, still there after the end (its
  // folder refused the rename and the removal): its path, and its frames where it is a movie.
  std::string left_at;
  std::optional<uint32_t> left_frames;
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

  // Whether a file was there when the watch was taken.
  bool existed() const { return existed_; }
  // False where the output is written in place (a device, a path that names a folder) or its
  // folder could not be opened: what is there then tells nothing of the render.
  bool watching() const { return folder_ >= 0; }
  // The held folder's descriptor (-1 when not watching), and the output's name in it.
  int folder() const { return folder_; }
  const std::string& name() const { return name_; }
  // What is there now; meaningful only while watching().
  OutputFate look() const;
  // Once the module has begun the movie: the file it writes under a temporary name in the held
  // folder, the one entry there that is a file this process has open for writing. Nothing where
  // none is found (or not watching). Once found, a new file at the output that is not this one
  // is another program's (OutputFate::foreign).
  std::optional<UnfinishedMovie> find_unfinished();
  // The folder's path for a name in it, as the user wrote it ("" for none, else ending in '/').
  const std::string& folder_as_written() const { return folder_written_; }

 private:
  // Where the output now is: the path as written while the folder is still at its path, else
  // the folder's new path where one leads to it; `*unknown` where none is known.
  std::string where_now(bool* unknown) const;

  std::string output_;
  std::string name_;            // the file's name in its folder
  std::string folder_written_;  // the folder's path, as split from the file a write reaches
  int folder_ = -1;
  dev_t folder_dev_ = 0;
  ino_t folder_ino_ = 0;
  bool existed_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::optional<UnfinishedMovie> unfinished_;
};

// The video frames of the QuickTime movie that `fd` reads: the sample count of its first video
// track. Nothing for a file that is no movie, or whose index cannot be read; where a read failed,
// `*read_error` (when given) takes its errno.
std::optional<uint32_t> movie_video_frames(int fd, int* read_error = nullptr);

}  // namespace velmo_render
