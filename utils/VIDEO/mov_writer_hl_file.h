// Buffered file output of the movie file writer: opening for writing, whole writes, seeking to
// the end, and the RAII owner that closes a movie file on every path out.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct MovFileCloser {
  void operator()(FILE* file) const {
    if (file) fclose(file);
  }
};
using MovFilePtr = std::unique_ptr<FILE, MovFileCloser>;

// Opens `path` with mode "wb" and stores the stream through `out`; throws std::runtime_error.
void open_cross_file_for_binary_write(const char* path, FILE** out);
// Throws "Can't open file : ", the path, ". Error : ", `err`, ". " and the system's text.
[[noreturn]] void throw_file_open_error(const char* path, int err);
// A refusal of our own: "Can't open file : ", `why` (the reason in words, short), ": ", the path,
// ". Error : ", `err`, ". " and the system's text. The reason comes before the path so that a
// message cut to a few hundred characters loses the end of a long path, never the reason.
[[noreturn]] void throw_file_open_error(const char* path, int err, const std::string& why);
// Writes all `size` bytes or throws "Error file write : " and the system's reason (after
// printing both counts).
void write_buffer_to_file_obj(FILE* file, const void* data, uint64_t size);
// Hands what stdio buffers to the system; throws as a failed write.
void flush_file_obj(FILE* file);
// Throws "Error file write", followed by " : " and the system's text for `err` when it is not 0.
[[noreturn]] void throw_file_write_error(int err);
void seek_to_end_of_file(FILE* file);
