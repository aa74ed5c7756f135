// The frames a QuickTime movie holds, read from its index as the file is now: what the last line
// says of a movie is what a player would find in it, whatever the module reported writing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmo_render {

// The video frames of the QuickTime movie that `fd` reads: the samples of its first video track
// that lie within the file (their chunk's offset and their size). Nothing for a file that is no
// movie, or whose index cannot be read; where a read failed, `*read_error` (when given) takes its
// errno.
std::optional<uint32_t> movie_video_frames(int fd, int* read_error = nullptr);

// The frames of the movie at `name` in the folder `folder` (links not followed): nothing for no
// movie; where it cannot be opened or read, nothing and `*error`.
std::optional<uint32_t> entry_video_frames(int folder, const std::string& name, int* error);

}  // namespace velmo_render
