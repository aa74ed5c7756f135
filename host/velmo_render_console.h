// What velmo-render tells the user on stderr: whole lines, "velmo-render: " and the text, each on
// a line of its own even while the progress bar holds the line open.
#pragma once

#include <string>

namespace velmo_render {

void report(const std::string& text);
// Ends the line the progress bar holds open, if any.
void end_open_line();

}  // namespace velmo_render
