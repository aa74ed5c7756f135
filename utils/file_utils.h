// Positioning and reading of buffered files by absolute offset, with the failure texts the movie
// writer and the frame readers report.
#pragma once
#include <cstdint>
#include <cstdio>

// Positions `file` at `offset` from its start and returns 0; throws std::runtime_error when the
// offset does not fit a signed 64-bit file offset or the seek fails.
int32_t seek_in_file_from_start(FILE* file, uint64_t offset);

// Reads `count` bytes at `offset` into `destination` and returns count; when fewer arrive, prints
// the two counts and throws std::runtime_error "File read error".
uint32_t read_buffer_from_file_obj(FILE* file, uint8_t* destination, uint64_t offset, uint32_t count);

#include <string>

// A path as its folder (everything up to and including the last slash; empty when there is no
// slash) and the name after it (empty when the path ends in a slash): folder + name == path.
struct PathParts {
  std::string folder;
  std::string name;
};
PathParts split_path(const std::string& path);

// The file that opening `path` for writing would reach: symbolic links are followed as the system
// follows them (a relative target from the link's own folder), to a file that does not exist yet
// as well, and the result is made canonical as far as it exists (its folder at least), so that
// two spellings of one file give one path. False, with errno set, for a loop of links (ELOOP)
// or a link that cannot be read.
bool resolve_write_target(const std::string& path, std::string* target);
