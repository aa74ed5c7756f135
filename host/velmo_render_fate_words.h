// The words of the last line for what stands at the output's place, shared by the end of a render
// and the handler of a second interrupt, which fills them in without allocating: `\1` stands for
// the output's place, `\2` for the unfinished movie's.
#pragma once

#include <string>

namespace velmo_render {
namespace fate_words {

constexpr char k_kept[] = "\1 is kept as it was";
constexpr char k_changed[] = "\1 was changed by another program during the render";
constexpr char k_gone[] = "\1 is no longer there: another program removed or moved it during the render";
constexpr char k_replaced[] = "\1 was replaced by another program's file during the render";
constexpr char k_none[] = "no movie was written to \1";
constexpr char k_none_other[] = "no movie was written to \1; another program put a file there during the render";
constexpr char k_closed[] = "the movie was closed before the stop, written to \1";
// After one of the above, of the module's unfinished movie.
constexpr char k_removed[] = ", and the unfinished movie \2 was removed";
constexpr char k_left[] = "; the unfinished movie is left at \2, which could not be removed";
constexpr char k_swapped[] =
    "; the unfinished movie was taken from \2 by another program, and the file it put there is left as it is";
// Last, where the output's folder was moved to a place no path leads to.
constexpr char k_place_unknown[] = "; its folder was moved during the render, to a place velmo-render cannot name";

// `words` with its marks filled in.
inline std::string filled(const char* words, const std::string& where, const std::string& temp = std::string()) {
  std::string out;
  for (const char* c = words; *c != '\0'; ++c) {
    if (*c == '\1') {
      out += where;
    } else if (*c == '\2') {
      out += temp;
    } else {
      out += *c;
    }
  }
  return out;
}

}  // namespace fate_words
}  // namespace velmo_render
