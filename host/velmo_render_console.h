// What velmo-render tells the user on stderr: whole lines, "velmo-render: " and the text, each on
// a line of its own even while the progress bar holds the line open; the bar's own line; and,
// while the bar is shown on the terminal that is also stdout, the module's lines kept off it.
// Every one of these writes, the interrupt watch's lines too, takes one lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace velmo_render {

// `text` as every line velmo-render writes to the terminal carries it: each control character
// (bytes 1 to 31 and 127, and NUL) written as a C escape, as git writes them in a quoted path:
// \a \b \t \n \v \f \r, the others as three octal digits (\033 for ESC, \177 for DEL). Nothing
// else changes: no quotes are added, and backslashes and UTF-8 stay as they are. A name that holds
// a newline, a carriage return or a terminal's escape sequence (a file's, a folder's, a pattern's,
// one in a message of the module's) can then neither break a line in two nor move the cursor.
std::string escape_controls(const std::string& text);

// The line, after what the module printed before it (stdout is flushed first, so that both keep
// their order when they go to one file), "velmo-render: " and `text` with its control characters
// escaped.
void report(const std::string& text);
// Ends the line the progress bar holds open, if any.
void end_open_line();
// A line of the interrupt watch's own (an acknowledgement, a second interrupt's last line), written
// whole, even once hushed: on a line of its own, not on the bar's, nor after the "^C" the terminal
// echoed where `after_echo`.
void say_apart(const std::string& line, bool after_echo);
// From now on the messages, the bar and the module's lines kept apart write nothing, so that a
// second interrupt's line, said next, is the last; a write in progress ends first.
void hush();

// "1 image", "7 images": `noun` and its plural in s.
std::string count_of(uint64_t n, const std::string& noun);
// "no frame", "the first frame", "the first 7 frames".
std::string first_frames(uint64_t n);

// The bar's text for a terminal `columns` wide (0 where its width is unknown): laid out anew at
// each drawing, for the width the terminal has then.
using BarText = std::function<std::string(size_t columns)>;
// Draws the bar's line anew with `text`, which holds it open.
void draw_bar(const BarText& text);
// The bar's last drawing: `text` where the bar still holds its line (a message after it ended the
// line, and the bar says nothing more than the message), then the line ended.
void close_bar(const BarText& text);
// The narrowest terminal the bar is drawn on: its widest gauge ("[", 30 marks, "]") and the
// cursor's column. On one narrower there is no bar at all, rather than one of a few characters.
constexpr size_t k_narrowest_bar_columns = 33;
// The bytes that draw `text` on the bar's line (its control characters escaped): from the line's
// start, cut to `columns` - 1 characters where the terminal's width is known (not 0), so that it
// never wraps (a text laid out for that width has no need of it), and the rest of the line erased
// (whatever its width now), so that nothing of an earlier text stays; none where the terminal is
// narrower than the bar.
std::string bar_bytes(const std::string& text, size_t columns);

// While one lasts (when made active), standard output is standard error: where the dump is
// written to the file standard output is (`--dump-source /dev/stdout | ...`), the summary and the
// module's lines must not join the frames there.
class StdoutOnStderr {
 public:
  explicit StdoutOnStderr(bool active);
  ~StdoutOnStderr();
  StdoutOnStderr(const StdoutOnStderr&) = delete;
  StdoutOnStderr& operator=(const StdoutOnStderr&) = delete;

 private:
  int saved_ = -1;
};

// While one lasts (when made active), stdout is a pipe of velmo-render's own: every line the
// module prints there reaches the real stdout as it comes, on a line of its own. The bar is
// cleared from its line first and drawn again below the module's lines, so that they never land
// on it. When it ends, stdout is put back and a line left unfinished is ended.
class ModuleLinesApart {
 public:
  explicit ModuleLinesApart(bool active);
  ~ModuleLinesApart();
  ModuleLinesApart(const ModuleLinesApart&) = delete;
  ModuleLinesApart& operator=(const ModuleLinesApart&) = delete;
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace velmo_render
