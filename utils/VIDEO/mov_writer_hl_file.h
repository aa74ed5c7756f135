// Buffered file output of the movie file writer: opening for writing, whole writes, seeking to
// the end, and the RAII owner that closes a movie file on every path out.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

struct MovFileCloser {
  void operator()(FILE* file) const {
    if (file) fclose(file);
  }
};
using MovFilePtr = std::unique_ptr<FILE, MovFileCloser>;

// Opens `path` with mode "wb" and stores the stream through `out`; throws std::runtime_error.
void open_cross_file_for_binary_write(const char* path, FILE** out);
// Writes all `size` bytes or throws "Error file write" (after printing both counts).
void write_buffer_to_file_obj(FILE* file, const void* data, uint64_t size);
void seek_to_end_of_file(FILE* file);
