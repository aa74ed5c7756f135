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
