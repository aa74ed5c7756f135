/*
 * Wraps stdio opening, writing, flushing and end seeking so that a failure becomes a
 * std::runtime_error. Open failures share one message builder, and write and flush failures share
 * one throw function. No state is kept between calls, and the stream stays with the caller.
 */
#include "utils/VIDEO/mov_writer_hl_file.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

std::string file_open_error_text(const std::string& what, int err) {
  std::stringstream ss;
  ss << "Can't open file : " << what << ". Error : " << err << ". " << strerror(err);
  return ss.str();
}

}  // namespace

void throw_file_open_error(const char* path, int err) { throw std::runtime_error(file_open_error_text(path, err)); }

void throw_file_open_error(const char* path, int err, const std::string& why) {
  throw std::runtime_error(file_open_error_text(why + ": " + path, err));
}

void open_cross_file_for_binary_write(const char* path, FILE** out) {
  if (path == nullptr) throw std::runtime_error("Can't open NULL file");
  FILE* file = fopen(path, "wb");
  // Throwing here leaves `*out` as the caller had it; it is assigned only once the open has
  // succeeded.
  if (file == nullptr) throw_file_open_error(path, errno);
  *out = file;
}

void throw_file_write_error(int err) {
  if (err == 0) throw std::runtime_error("Error file write");
  throw std::runtime_error(std::string("Error file write : ") + strerror(err));
}

void write_buffer_to_file_obj(FILE* file, const void* data, uint64_t size) {
  // A short fwrite need not set errno, so clearing it first keeps an older error from being
  // reported as the reason.
  errno = 0;
  const size_t written = fwrite(data, 1, static_cast<size_t>(size), file);
  if (written != size) {
    // Saved before the printing below, which can change errno.
    const int err = errno;
    std::cout << "Number of bytes to write : " << size << ". Number bytes write : " << written
              << std::endl;
    throw_file_write_error(err);
  }
}

void flush_file_obj(FILE* file) {
  if (fflush(file) != 0) throw_file_write_error(errno);
}

void seek_to_end_of_file(FILE* file) {
  const int ret = fseeko(file, 0, SEEK_END);
  if (ret != 0) {
    const int err = errno;
    std::stringstream ss;
    ss << "Seek to end of file error (return != 0) : " << ret << ". " << strerror(err);
    throw std::runtime_error(ss.str());
  }
}
