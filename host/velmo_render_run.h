// The render as the host drives it: the source planned, the module loaded and registered, the
// output set up through the option callbacks (the options window played by a headless user),
// then every frame and its sound fed to the render callbacks and the movie closed.
#pragma once

#include <string>

#include "host/velmo_render_args.h"
#include "host/velmo_render_depth.h"

namespace velmo_render {

// Exit status: 0 when the movie is complete; 1 when the module refused a call or the render
// failed (the reason is on stderr); 2 for a command line or a source that cannot be used;
// 128 + the signal's number when SIGINT, SIGTERM or SIGHUP stopped the render (the frames
// added until then are a complete movie) or its start.
int run_render(const RenderArgs& args, const std::string& default_module);

// Where `status` says that an interrupt stopped the render or its start (128 + N, N the signal the
// render's watch took), ends the program by that signal's own default action, once what stdio
// holds is written: a shell that waits for it then sees it killed by the signal, as a loop of
// renders that Ctrl-C is to stop needs. Returns otherwise. Called once the render is over, its
// movie closed, its last line said and the module unloaded.
void end_as_interrupted(int status);

}  // namespace velmo_render
