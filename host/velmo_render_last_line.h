// The text of a render's last line: what was written, or what became of the output after a
// failure or an interrupt, from what the output's watch saw (OutputFate). The end of a render and
// a second interrupt say the same things in the same words.
#pragma once

#include <cstdint>
#include <string>

#include "host/velmo_render_dump.h"
#include "host/velmo_render_output.h"
#include "utils/own_name.h"
#include "utils/v_rational.h"

namespace velmo_render {

// "wrote out.mov: 300 frames, 10.01 s at 29.97 fps, 12.3 MB, in 4.2 s (71.4 fps)", with the
// movie's own rate and the length it gives the frames.
std::string written_line(const std::string& output, uint32_t frames, const VRational& movie_rate, uint64_t bytes,
                         double seconds);
// What stands at the output's place, of a render of `frames` frames: the movie and the frames it
// holds, the file as it was, one changed or put there by another program, or none at all (and a
// movie left under its temporary name); without the place note.
std::string fate_words(const OutputFate& fate, uint32_t frames);
// What follows the words where the place they name is not the output as given: "; its folder was
// moved during the render, to a place velmo-render cannot name" where no path names it, "; its
// folder was removed during the render, and another put in its place" where the words are of the
// folder at its path now, and "; link.mov now leads elsewhere" where the output as given no longer
// leads to the file named.
std::string place_note(const OutputFate& fate);
// The last line after a failure or an interrupt: "interrupted by SIGINT: " where `signo` names
// the interrupt that stopped the render (0 for none), the fate's words, the place note.
std::string fate_line(const OutputFate& fate, uint32_t frames, int signo);
// Of the module's unfinished movie at `path`, after a second interrupt's removal of it: ", and the
// unfinished movie P was removed", "; the unfinished movie is left at P, which could not be
// removed" (`error` set), "; the unfinished movie was taken from P by another program, and the file
// it put there is left as it is"; nothing where it was at neither of its names any more.
std::string removal_note(own_name::Leads leads, int error, const std::string& path);
// The words of a second interrupt where the module's unfinished movie itself stands at the
// output's place (another program linked or moved it there).
std::string unfinished_at_output_words(const OutputFate& fate);
// What follows the words where the module's unfinished movie was never found: where to look.
std::string unfound_note(const std::string& pattern);
// What a second interrupt says where the file system does not answer the look: "what stands at O
// was not looked at", and of the unfinished movie at `unfinished` (empty for none) ", and the
// unfinished movie P may be left there".
std::string unlooked_words(const std::string& output, const std::string& unfinished);
// What is said where the file system failed the look (OutputFate::Kind::Unlooked): "what stands at
// O could not be looked at: " and `why`, the failure's own words.
std::string failed_look_words(const std::string& output, const char* why);
// ", and the unfinished movie P may be left there".
std::string may_be_left_note(const std::string& unfinished);
// What the dump holds where that is not the `added` frames the module took, for the last line
// (empty otherwise): "; --dump-source F holds no frame" and the like.
std::string dump_note(const std::string& path, const DumpFile& dump, uint32_t added);

}  // namespace velmo_render
