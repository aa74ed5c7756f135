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

}  // namespace velmo_render
