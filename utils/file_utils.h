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

// Opens the folder at `path` (empty: the current folder, as split_path gives a bare name's) to
// name it to the calls made in it (openat, fstatat, renameat, unlinkat, fstat, fpathconf...),
// never to read it: without the right to list it where the system allows (O_PATH; else O_SEARCH,
// the right to search it), so that a folder this user may write and search but not list (a drop
// folder, drwx-wx-wx) opens too. Where the system has neither, it is opened for reading, which
// such a folder refuses (EACCES). Not inherited across exec. The descriptor, or -1 with errno set.
int open_folder_for_calls(const std::string& path);
