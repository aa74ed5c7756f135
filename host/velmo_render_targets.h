// The files a render writes (the movie, the dump) against those it reads (the images of a
// sequence, the module, this program) and each other, compared by the file a write would reach.
#pragma once

#include <cstdint>
#include <string>

#include "host/velmo_render_args.h"

namespace velmo_render {

// The reason the output or the dump is one of the files the render reads, or the other one;
// empty when none is. The sequence is the `count` images of args.input from `first`.
std::string output_conflict(const RenderArgs& args, uint32_t first, uint32_t count, const std::string& module);

// Why no movie can be written at `output` whatever the module does, in words of the folders the
// user named: "cannot write nodir/sub/out.mov: the folder nodir/sub does not exist", "... a/b is a
// folder", "... a is not a folder"; empty when its folder is there (what else stops the write,
// a folder's permissions say, is the module's to tell).
std::string output_folder_problem(const std::string& output);

}  // namespace velmo_render
