// Positioning of buffered files by absolute offset, with the failure texts the movie writer and
// the frame readers report.
#pragma once
#include <cstdint>
#include <cstdio>

// Positions `file` at `offset` from its start; throws std::runtime_error when the offset does not
// fit a signed 64-bit file offset or the seek fails.
void seek_in_file_from_start(FILE* file, uint64_t offset);
