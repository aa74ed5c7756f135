// The name a movie is written under beside its output until it is complete, made by the movie
// writer and recognised by the host: the output's name, then ".velmo-", eight characters and
// ".tmp"; where names are short (a file system of 14-byte names, a folder path near the system's
// limit), ".v", six characters and ".tmp" after as much of the name as fits.
#pragma once

#include <cstddef>
#include <string>

namespace temporary_name {

constexpr size_t k_suffix_bytes = 7 + 8 + 4;        // ".velmo-XXXXXXXX.tmp"
constexpr size_t k_short_suffix_bytes = 2 + 6 + 4;  // ".vXXXXXX.tmp"

// The first `limit` bytes of `base`, or fewer so as not to cut a UTF-8 character in two: the cut
// backs off over at most three continuation bytes, and only to the lead byte of the character
// it would split. A name is any bytes to the system; one that is not UTF-8 is cut at the limit.
std::string shortened_name(const std::string& base, size_t limit);

// The most bytes a temporary name may take in a folder whose names take at most `name_max` bytes
// and whose path, as the movie's is written, takes `folder_bytes`: one path component, and the
// whole path within the system's limit, which an output path near that limit would pass by the
// suffix's length.
size_t room(size_t name_max, size_t folder_bytes);

// What is kept of the output's name `name` in a temporary name of at most `most` bytes, and
// whether that name takes the short suffix: the long form where it keeps some of the name, else
// the short one, whose share may be empty. Empty and short where not even the short suffix fits
// (`most` < k_short_suffix_bytes).
std::string kept_part(const std::string& name, size_t most, bool* short_form);

// The temporary name of `kept` in its form, with characters that differ between processes,
// between movies of one process and between attempts (`attempt`); O_EXCL makes the name safe
// whatever they are.
std::string make(const std::string& kept, bool short_form, int attempt);

// The same with the characters shown as X: "out.mov.velmo-XXXXXXXX.tmp".
std::string pattern(const std::string& kept, bool short_form);

// Whether `entry` is a temporary name of the output named `output`, in either form: all of that
// name or a leading part of it, then a suffix of the writer's characters.
bool is_of(const std::string& entry, const std::string& output);

}  // namespace temporary_name
