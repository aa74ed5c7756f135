/*
 * Turns the recorded outcome of a render into the English of its last line. The functions keep no
 * state and only return text; the notes meant to follow other words bring their own leading comma
 * or semicolon, so a caller appends them as they are. After a failure or an interrupt, fate_line
 * puts the cause first, then what fate_words makes of the OutputFate, then place_note. The text is
 * built in std::string, which may allocate, so none of this belongs in a signal handler.
 */
#include "host/velmo_render_last_line.h"

#include <cstring>

#include "host/velmo_render_console.h"
#include "host/velmo_render_rate_time.h"
#include "host/velmo_render_signals.h"

namespace velmo_render {

namespace {

// Units are powers of 1000, not 1024: 999 stays "999 bytes", and 12300000 is divided by 1e6 and
// shown as 12.3 MB.
std::string size_text(uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  if (bytes < 1000000) return decimal_text(bytes / 1e3, 1) + " kB";
  if (bytes < 1000000000) return decimal_text(bytes / 1e6, 1) + " MB";
  return decimal_text(bytes / 1e9, 2) + " GB";
}

// "its one frame", "all 8 frames", "the first frame of 8", "the first 3 of 8 frames": `held` of a
// render of `frames`.
std::string frames_held(uint32_t held, uint32_t frames) {
  // Tested first, so that a single held frame further down can only belong to a longer render. The
  // count named is `held`, not `frames`: 9 held of 8 reads as all 9.
  if (held >= frames) return held == 1 ? "its one frame" : "all " + count_of(held, "frame");
  if (held == 1) return "the first frame of " + std::to_string(frames);
  return "the first " + std::to_string(held) + " of " + std::to_string(frames) + " frames";
}

// Where a link another program put at the output's place leads: " to T", or nothing where that
// could not be read.
std::string link_to_words(const OutputFate& fate) { return fate.link_to.empty() ? "" : " to " + fate.link_to; }

// A file that is not, or may not be, the module's movie: another program's.
std::string others_words(const OutputFate& fate) {
  // A folder is tested before a link, and only a link can add where it leads.
  const std::string entry = fate.is_folder ? "folder" : fate.is_link ? "link" + link_to_words(fate) : "file";
  return fate.replaced ? fate.where + " was replaced by another program's " + entry + " during the render"
                       : "no movie was written to " + fate.where + "; another program put a " + entry +
                             " there during the render";
}

}  // namespace

std::string written_line(const std::string& output, uint32_t frames, const VRational& movie_rate, uint64_t bytes,
                         double seconds) {
  // The length comes from the frame count and the movie's rate, not from the clock: 300 frames at
  // 30000/1001 last 300 * 1001 / 30000 = 10.01 s. The last figure is the speed of the render, 300
  // / 4.2 = 71.4, and a time of zero gives 0.0 instead of a division by zero.
  return "wrote " + output + ": " + count_of(frames, "frame") + ", " +
         decimal_text(seconds_of_frames(frames, movie_rate.num, movie_rate.den), 2) + " s at " + rate_text(movie_rate) +
         " fps, " + size_text(bytes) + ", in " + decimal_text(seconds, 1) + " s (" +
         decimal_text(seconds > 0 ? frames / seconds : 0.0, 1) + " fps)";
}

std::string place_note(const OutputFate& fate) {
  // At most one note is given, and the order decides which: a place without a name outranks a
  // replaced folder, and both outrank an output that now leads elsewhere.
  if (fate.place_unknown) return "; its folder was moved during the render, to a place velmo-render cannot name";
  if (fate.folder_replaced) return "; its folder was removed during the render, and another put in its place";
  return fate.as_given_elsewhere.empty() ? "" : "; " + fate.as_given_elsewhere + " now leads elsewhere";
}

// Works in three layers. The switch words what stands at the output's place; a movie that was
// taken away then replaces those words; a movie left under its temporary name is put in front of
// whatever was said. `frames` is the length of the render, against which the held counts are
// worded.
std::string fate_words(const OutputFate& fate, uint32_t frames) {
  const std::string& where = fate.where;
  std::string said;
  switch (fate.kind) {
    case OutputFate::Kind::Movie:
      said = fate.foreign ? where + " holds a movie of " + count_of(fate.frames, "frame") +
                                " that this render did not write"
                          : "the movie holds " + frames_held(fate.frames, frames) + ", written to " + where;
      break;
    case OutputFate::Kind::Unread:
      if (fate.before_start || fate.foreign) {
        said = others_words(fate);
      } else {
        said = fate.replaced ? where + " was replaced by a file that holds no movie velmo-render can read"
                             : "a file that holds no movie velmo-render can read was written to " + where;
      }
      break;
    case OutputFate::Kind::Uncounted: {
      // Copied into a string at once, because strerror may reuse its buffer on a later call.
      const std::string why = std::strerror(fate.error);
      if (fate.before_start) {
        said = others_words(fate);
      } else {
        said = fate.replaced ? where + " was replaced by a file whose frames could not be counted: " + why
                             : "a file whose frames could not be counted was written to " + where + ": " + why;
      }
      break;
    }
    case OutputFate::Kind::Kept:
      said = where + " is kept as it was";
      break;
    case OutputFate::Kind::Changed:
      said = where + " was changed by another program during the render";
      break;
    case OutputFate::Kind::Gone:
      said = where + " is no longer there: another program removed or moved it during the render";
      break;
    case OutputFate::Kind::Untold:
      said = "what became of " + where + " could not be told: the file there may be the one that was there "
             "before or this render's movie";
      break;
    case OutputFate::Kind::None:
      said = "no movie was written to " + where;
      break;
    case OutputFate::Kind::Unlooked:
      // Returns at once, so the taken and left-over wording below is not applied to this kind.
      return failed_look_words(where, std::strerror(fate.error));
  }
  // The module's movie, written and then taken away by another program, whose place holds
  // nothing now (nor the earlier file, which the movie replaced).
  if (fate.taken_frames) {
    // Assigned, not appended: the words for the empty place are dropped. With 3 frames taken of 8
    // and `taken_removed` set, it reads "the movie holds the first 3 of 8 frames, but another
    // program removed it from" the place.
    said = "the movie holds " + frames_held(*fate.taken_frames, frames) + ", but another program " +
           (fate.taken_removed ? "removed it from " : "moved it away from ") + where;
  }
  // The same, where another program's file or folder stands there now.
  if (fate.taken_and_replaced) {
    // The general wording, which stays for a kind with no case below, such as a file that could
    // not be read as a movie.
    std::string put = "a file of its own there";
    if (fate.is_folder) {
      put = "a folder of its own there";
    } else if (fate.is_link) {
      // A link whose target is unknown is still named as a link, just without the "to" part.
      put = "a link of its own there" + (fate.link_to.empty() ? "" : ", to " + fate.link_to);
    } else if (fate.kind == OutputFate::Kind::Movie) {
      put = "a movie of " + count_of(fate.frames, "frame") + " of its own there";
    } else if (fate.kind == OutputFate::Kind::Uncounted) {
      // Appended to the general wording, unlike the other cases, which replace it.
      put += ", whose frames could not be counted: " + std::string(std::strerror(fate.error));
    }
    said = "the movie holds " + frames_held(*fate.taken_and_replaced, frames) + ", but another program " +
           (fate.taken_removed ? "removed it from " : "moved it away from ") + where + " and put " + put;
  }
  // The module's file under its temporary name outlived the end: its folder took neither its
  // rename nor its removal.
  if (!fate.left_at.empty()) {
    // `left_frames` is tested before it is read; unset and zero both count as unfinished, since
    // there is no frame to speak of.
    const std::string left =
        fate.left_frames && *fate.left_frames > 0
            ? "the movie holds " + frames_held(*fate.left_frames, frames) + ", left at " + fate.left_at +
                  ", which could not take the output's name"
            : "an unfinished movie is left at " + fate.left_at;
    // The left-over movie comes first and the output's own state follows, so neither is lost.
    said = left + "; " + said;
  }
  return said;
}

std::string fate_line(const OutputFate& fate, uint32_t frames, int signo) {
  // Signal number 0 means no interrupt, and the line then starts with the fate itself.
  const std::string cause = signo != 0 ? std::string("interrupted by ") + signal_name(signo) + ": " : "";
  return cause + fate_words(fate, frames) + place_note(fate);
}

std::string removal_note(own_name::Leads leads, int error, const std::string& path) {
  switch (leads) {
    case own_name::Leads::Own:
      // `error` counts only here, where the name still led to the module's own file; in the other
      // cases it is ignored.
      return error == 0 ? ", and the unfinished movie " + path + " was removed"
                        : "; the unfinished movie is left at " + path + ", which could not be removed";
    case own_name::Leads::Other:
      return "; the unfinished movie was taken from " + path +
             " by another program, and the file it put there is left as it is";
    case own_name::Leads::Nothing:
      break;
  }
  return "";
}

std::string unfinished_at_output_words(const OutputFate& fate) {
  return fate.where + " holds the unfinished movie, which another program " +
         (fate.replaced ? "put in the place of the earlier file" : "put there") + " during the render";
}

std::string unfound_note(const std::string& pattern) {
  return "; an unfinished movie may be left in its folder as " + pattern;
}

std::string unlooked_words(const std::string& output, const std::string& unfinished) {
  std::string words = "what stands at " + output + " was not looked at";
  if (!unfinished.empty()) words += may_be_left_note(unfinished);
  return words;
}

std::string failed_look_words(const std::string& output, const char* why) {
  return "what stands at " + output + " could not be looked at: " + why;
}

std::string may_be_left_note(const std::string& unfinished) {
  return ", and the unfinished movie " + unfinished + " may be left there";
}

std::string dump_note(const std::string& path, const DumpFile& dump, uint32_t added) {
  // A dump given up, or cut short by an interrupt while it waited, holds fewer frames than the
  // module took, and perhaps part of the next; one that a failure at the first frame left empty,
  // no frame at all.
  const bool fewer = dump.frames() < added;
  // Silent when the dump was never begun, or when it has at least `added` frames, is not empty and
  // ends on a whole frame. With 8 added, 8 whole frames give nothing, while 5 frames, or 8 and
  // part of a ninth, give a note.
  if (!dump.begun() || (!fewer && !dump.holds_part_of_a_frame() && dump.frames() != 0)) return "";
  // The flag is true for 5 frames of 8, but false for 0 of 8, where no frame is held at all.
  return "; " + dump.what_it_holds_said("--dump-source " + path, fewer && dump.frames() != 0);
}

}  // namespace velmo_render
