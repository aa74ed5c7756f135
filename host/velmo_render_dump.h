// The source frames as 8-bit RGBA, one after the other (--dump-source): opened at the start
// without changing anything, emptied only once the module has accepted the start, then written
// frame by frame without a buffer of its own, so that a write that fails is seen at its frame.
// A FIFO is written without blocking: a reader that takes its time is waited for in steps, and
// an interrupt ends the wait.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmo_render {

class DumpFile {
 public:
  DumpFile() = default;
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;
  // Closes it; a file it created and never began is removed.
  ~DumpFile();

  // Opens `path` for writing as it is: an existing file keeps its bytes, a FIFO needs a reader
  // already there (nothing waits for one). False with the reason in *error, and nothing changed:
  // also where it is the file or pipe standard error writes (as /dev/stdout is where both go to
  // one), whose lines would land among the frames.
  bool open(const std::string& path, std::string* error);
  bool is_open() const { return fd_ >= 0; }
  // Whether it is the file standard output writes (`--dump-source /dev/stdout`).
  bool is_stdout() const;
  // The render has started: an existing file is emptied. False with errno set.
  bool begin();
  bool begun() const { return begun_; }
  // One frame. False with errno set when not all of it is written: EINTR when an interrupt came
  // while it waited for a FIFO's reader.
  bool write(const std::vector<uint8_t>& bytes);
  // What it holds since begin(): the frames written whole, and whether part of the next one was
  // written before a write failed (or was cut short by an interrupt).
  uint32_t frames() const { return frames_; }
  bool holds_part_of_a_frame() const { return part_; }
  // The same in words: "no frame", "part of the first frame", "the first 6 frames and part of the
  // next", "the first 6 frames".
  std::string what_it_holds() const;
  // The same as a line says it of the dump, named `name` ("--dump-source d.raw"), with "only"
  // where `only`: "--dump-source d.raw holds only the first 6 frames". A FIFO (or a pipe) holds
  // nothing, and its reader may have taken less than was written into it, or nothing:
  // "only the first 6 frames were written into the FIFO --dump-source d.raw".
  std::string what_it_holds_said(const std::string& name, bool only) const;
  // The same of "it": "it holds the first 6 frames", "the first 6 frames were written into it".
  std::string said_of_it() const;
  static constexpr int k_wait_step_ms = 100;
  // False with errno set when the system reports a failure of a write it had accepted. Closing
  // one already closed does nothing.
  bool close();

 private:
  // "[only ]the first 6 frames were written into NAME", for a FIFO or a pipe.
  std::string written_into(const std::string& name, bool only) const;

  int fd_ = -1;
  std::string created_;  // the file open() made, until begin()
  std::string passes_on_;  // "FIFO" or "pipe": what it is where it holds nothing
  bool begun_ = false;
  uint32_t frames_ = 0;
  bool part_ = false;
};

}  // namespace velmo_render
