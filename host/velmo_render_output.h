// What became of the output, learnt from the file system rather than from what the module's calls
// returned: the module may close a movie with some of the frames and still report a failure (an
// encoder that ran out of memory), or report one and leave the file as it was. The file a write
// to the output reaches is looked at before the render and after it, in a folder held open from
// the start, so that a folder moved during the render is still looked in and named where it now
// is.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace velmo_render {

// What stands at the output's place.
struct OutputFate {
  enum class Kind {
    None,      // nothing is there
    Kept,      // the file that was there before the render
    Movie,     // a new file: a movie of `frames` frames
    Unread,    // a new file that holds no movie that can be read back
  };
  Kind kind = Kind::None;
  std::string where;     // the output as the user wrote it, or where its folder now is
  uint32_t frames = 0;   // of a Movie
  uint64_t bytes = 0;    // of a Movie
};

class OutputWatch {
 public:
  // Takes the state of the file a write to `output` reaches (through its links), and holds its
  // folder open. Changes nothing.
  explicit OutputWatch(const std::string& output);
  ~OutputWatch();
  OutputWatch(const OutputWatch&) = delete;
  OutputWatch& operator=(const OutputWatch&) = delete;

  // False where the output is written in place (a device, a path that names a folder) or its
  // folder could not be opened: what is there then tells nothing of the render.
  bool watching() const { return folder_ >= 0; }
  // What is there now; meaningful only while watching().
  OutputFate look() const;

 private:
  std::string output_;
  std::string name_;         // the file's name in its folder
  std::string folder_path_;  // the folder's path at the start, as the system names it
  int folder_ = -1;
  bool existed_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// The video frames of the QuickTime movie that `fd` reads: the sample count of its first video
// track. Nothing for a file that is no movie, or whose index cannot be read.
std::optional<uint32_t> movie_video_frames(int fd);

}  // namespace velmo_render
