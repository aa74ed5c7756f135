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
  // already there (nothing waits for one). False with the reason in *error.
  bool open(const std::string& path, std::string* error);
  bool is_open() const { return fd_ >= 0; }
  // The render has started: an existing file is emptied. False with errno set.
  bool begin();
  // False with errno set when not all of it is written: EINTR when an interrupt came while it
  // waited for a FIFO's reader.
  bool write(const std::vector<uint8_t>& bytes);
  static constexpr int k_wait_step_ms = 100;
  // False with errno set when the system reports a failure of a write it had accepted. Closing
  // one already closed does nothing.
  bool close();

 private:
  int fd_ = -1;
  std::string created_;  // the file open() made, until begin()
};

}  // namespace velmo_render
