// How a render ends: the movie closed through the module's end call, the exit status, and a
// last line that says what became of the output (on success, unless --quiet, what was written;
// after a failure or an interrupt, the frames the movie holds or that the file is as it was).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "host/velmo_render_args.h"
#include "host/velmo_render_dump.h"
#include "host/velmo_render_loop.h"
#include "host/velmo_render_module.h"
#include "host/velmo_render_progress.h"
#include "utils/v_rational.h"

namespace velmo_render {

class RenderClose {
 public:
  // Taken before anything of the render is done: whether the output exists, and the clock.
  explicit RenderClose(const RenderArgs& args);

  // A render that never started: its status (128 + N when an interrupt came during the start),
  // after the last line.
  int refused(int status);
  // A render whose start the module accepted: the movie is closed with the frames the loop
  // added (the bar says so while the end call finishes the frames in flight), the dump closed,
  // the module unloaded; the status, after the last line.
  int finished(HostedModule& module, DumpFile& dump, const LoopResult& loop, uint32_t frames, Progress& progress);

 private:
  int status_of(int status) const;
  const RenderArgs& args_;
  bool output_existed_;
  std::chrono::steady_clock::time_point began_;
};

// "wrote out.mov: 300 frames, 10.01 s at 29.97 fps, 12.3 MB, in 4.2 s (71.4 fps)", with the
// movie's own rate and the length it gives the frames.
std::string written_line(const std::string& output, uint32_t frames, const VRational& movie_rate, uint64_t bytes,
                         double seconds);
// What became of the output after a failure: the first `added` of `frames` frames, or all of them
// (a movie closed with them), or the file as it was (`existed`) or none at all; `signo` names the
// interrupt that stopped the render, 0 for none.
std::string fate_line(const std::string& output, bool movie_closed, uint32_t added, uint32_t frames, bool existed,
                      int signo);

}  // namespace velmo_render
