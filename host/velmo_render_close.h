// How a render ends: the movie closed through the module's end call, the exit status, and a
// last line that says what became of the output, as the file system shows it (on success,
// unless --quiet, what was written; after a failure or an interrupt, the frames the movie at the
// output's place holds, that the file is as it was, or that there is none). A second interrupt
// says the same, from the same watch and the same look, at any stage of the render.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/velmo_render_args.h"
#include "host/velmo_render_dump.h"
#include "host/velmo_render_loop.h"
#include "host/velmo_render_module.h"
#include "host/velmo_render_output.h"
#include "host/velmo_render_progress.h"
#include "host/velmo_render_signals.h"

namespace velmo_render {

class RenderClose : public InterruptWatch::SecondInterrupt {
 public:
  // Taken before anything of the render is done: the clock, and the watch of the output as it is
  // (OutputWatch), which every interrupt's last line is compared with. From here on a second
  // interrupt says its line from it.
  explicit RenderClose(const RenderArgs& args);
  ~RenderClose();
  RenderClose(const RenderClose&) = delete;
  RenderClose& operator=(const RenderClose&) = delete;

  // The frames the render is to have, once the source is planned.
  void planned(uint32_t frames);
  // Just before the start call, once nothing else can keep the render from it: the watch is taken
  // again, of the output as it is then (a folder swapped meanwhile is the one the module writes
  // into), with the descriptors and the folder's entries then, which tell the module's file. The
  // end is compared with it.
  void watch();
  // The module accepted the start: its unfinished movie is found, and a second interrupt now
  // removes it.
  void started();
  // A render that never started, or that an exception ended (the module's end call made on the
  // way out): its status (128 + N when an interrupt came during the start), after the last line.
  int refused(int status);
  // A render whose start the module accepted: the movie is closed with the frames the loop
  // added (the bar says so while the end call finishes the frames in flight), the dump closed,
  // the module unloaded; the status, after the last line.
  int finished(HostedModule& module, DumpFile& dump, const LoopResult& loop, Progress& progress);

  // A second interrupt's words: the module's unfinished movie removed first where it is still
  // the module's, then what stands at the output's place, as the end's line says it.
  std::string looked(int signo) override;

 private:
  enum class Stage { Begun, Watched, Started, Ended };
  // What stands at the output's place now. Before the watch is taken again, what is there is
  // what was there; where the output is written in place, only the module's end call can tell.
  OutputFate fate() const;
  // Gives the interrupt watch what a second interrupt says where the look does not answer.
  void tell_unlooked() const;
  const RenderArgs& args_;
  // The watch, the stage and what the end found, which a second interrupt's look reads on the
  // interrupt watch's thread.
  mutable std::mutex lock_;
  std::unique_ptr<OutputWatch> watch_;
  std::optional<UnfinishedMovie> unfinished_;
  Stage stage_ = Stage::Begun;
  bool ended_ = false;  // the module's end call succeeded
  uint32_t added_ = 0;  // frames the module took
  uint32_t frames_ = 0;
  std::chrono::steady_clock::time_point began_;
};

}  // namespace velmo_render
