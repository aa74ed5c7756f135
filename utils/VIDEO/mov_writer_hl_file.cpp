#include "utils/VIDEO/mov_writer_hl_file.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

void open_cross_file_for_binary_write(const char* path, FILE** out) {
  if (path == nullptr) throw std::runtime_error("Can't open NULL file");
  FILE* file = fopen(path, "wb");
  if (file == nullptr) {
    const int err = errno;
    std::stringstream ss;
    ss << "Can't open file : " << path << ". Error : " << err << ". " << strerror(err);
    throw std::runtime_error(ss.str());
  }
  *out = file;
}

void write_buffer_to_file_obj(FILE* file, const void* data, uint64_t size) {
  const size_t written = fwrite(data, 1, static_cast<size_t>(size), file);
  if (written != size) {
    std::cout << "Number of bytes to write : " << size << ". Number bytes write : " << written
              << std::endl;
    throw std::runtime_error("Error file write");
  }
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
