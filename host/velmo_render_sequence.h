// Image sequences of the host simulator: the path of each index of a pattern such as
// frames/%04d.png, where a sequence starts and where it stops, and why an entry is no image.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace velmo_render {

// Why `pattern` cannot name the images of a sequence, or nothing: it must hold exactly one %d,
// %Nd or %0Nd ("%%" being a literal percent sign), with N of any width whose names a file system
// can hold.
std::string why_not_a_pattern(const std::string& pattern);
// The path of image `index` of a pattern: the number at least N wide, padded with spaces, or with
// zeros for %0Nd, as printf writes it. False for a pattern that why_not_a_pattern refuses.
bool format_sequence_path(const std::string& pattern, uint32_t index, std::string* path);
// The same for a pattern already known to be one (empty otherwise).
std::string image_path(const std::string& pattern, uint32_t index);

// The first image and how many follow it without a gap (at most `limit`), 0 when there is no
// first image. The first is `start` when given, else first_entry: its image must exist, so that
// a sequence whose lowest entry is no image (a folder, a FIFO, a link to nothing) has no first
// image rather than one further on.
uint32_t find_sequence(const std::string& pattern, uint32_t limit, uint32_t* first,
                       std::optional<uint32_t> start = std::nullopt);
// The lowest index at which the pattern names something, an image or not: the folder holding the
// part of the pattern with the number is listed once, so that a sequence may start anywhere
// (1001, a timecode). Nothing when no such entry is there or the folder cannot be listed.
std::optional<uint32_t> first_entry(const std::string& pattern);
// Why find_sequence found no first image: what stands at `start` (or at first_entry), the folder
// that refuses to be looked in, or the folder that is missing; empty when nothing the pattern
// names is there.
std::string why_no_first_image(const std::string& pattern, std::optional<uint32_t> start = std::nullopt);

// Why `path` cannot be an image of a sequence, or nothing (a regular file).
enum class NotAnImage { None, Missing, LinkToNothing, LinkLoop, Directory, Fifo, Other, Unreadable };
NotAnImage classify_entry(const std::string& path, int* err = nullptr);
// The same in words: "is missing", "is a directory", "is a FIFO", "is a symbolic link loop",
// "is a symbolic link to nothing", "is not a regular file" or "cannot be looked at (reason)";
// empty for a regular file.
std::string why_not_an_image(const std::string& path);
// The same for an entry of type `mode` (st_mode): empty for a regular file, else "is a
// directory", "is a FIFO" or "is not a regular file".
std::string why_mode_is_no_image(mode_t mode);
// The first index after `end` whose image exists (a regular file), or 0 when there is none.
// With the number in the file's name the whole folder is looked at, so that a gap of any length
// is seen; with the number in a folder's name, the next 100 indices.
uint32_t image_after_gap(const std::string& pattern, uint32_t end);

}  // namespace velmo_render
