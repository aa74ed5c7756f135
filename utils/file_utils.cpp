#include "utils/file_utils.h"

#include <cstdint>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <sys/types.h>

int32_t seek_in_file_from_start(FILE* file, uint64_t offset) {
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (offset > limit) {
    std::stringstream ss;
    ss << "Seek from start error (offset > LONG_MAX) : " << offset << ". LONG_MAX : " << limit << ". ";
    throw std::runtime_error(ss.str());
  }
  const int ret = fseeko(file, static_cast<off_t>(offset), SEEK_SET);
  if (ret != 0) {
    std::stringstream ss;
    ss << "Seek from start error (return != 0) : " << ret << ". Offset from start : " << offset << ". ";
    throw std::runtime_error(ss.str());
  }
  return 0;
}

uint32_t read_buffer_from_file_obj(FILE* file, uint8_t* destination, uint64_t offset, uint32_t count) {
  seek_in_file_from_start(file, offset);
  const size_t read = std::fread(destination, 1, count, file);
  if (read != count) {
    std::cout << "Nb bytes read request : " << count << ". Nb bytes read : " << read << std::endl;
    throw std::runtime_error("File read error");
  }
  return count;
}
