// How a render ends: the movie closed through the module's end call, the exit status, and a
// last line that says what became of the output, as the file system shows it (on success,
// unless --quiet, what was written; after a failure or an interrupt, the frames the movie at the
// output's place holds, that the file is as it was, or that there is none).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/velmo_render_args.h"
#include "host/velmo_render_dump.h"
#include "host/velmo_render_loop.h"
#include "host/velmo_render_module.h"
#include "host/velmo_render_output.h"
#include "host/velmo_render_progress.h"
#include "utils/v_rational.h"

namespace velmo_render {

class RenderClose {
 public:
  // Taken before anything of the render is done: the clock, the record of the output as it is
  // (OutputWatch), which every interrupt's last line is compared with, and the last words of a
  // second interrupt.
  explicit RenderClose(const RenderArgs& args);
  // The last words go with the watch's folder.
  ~RenderClose();
  RenderClose(const RenderClose&) = delete;
  RenderClose& operator=(const RenderClose&) = delete;

  // The frames the render is to have, once the source is planned.
  void planned(uint32_t frames) { frames_ = frames; }
  // Just before the start call, once nothing else can keep the render from it: the record is
  // taken again, of the output as it is then (a folder swapped meanwhile is the one the module
  // writes into), with the descriptors and the folder's entries then, which tell the module's
  // file. The end is compared with it.
  void watch();
  // The module accepted the start: its unfinished movie is found, and the last words of a second
  // interrupt now remove it.
  void started();
  // A render that never started, or that an exception ended (the module's end call made on the
  // way out): its status (128 + N when an interrupt came during the start), after the last line.
  int refused(int status);
  // A render whose start the module accepted: the movie is closed with the frames the loop
  // added (the bar says so while the end call finishes the frames in flight), the dump closed,
  // the module unloaded; the status, after the last line.
  int finished(HostedModule& module, DumpFile& dump, const LoopResult& loop, Progress& progress);

 private:
  int status_of(int status) const;
  // Prepares the last words of a second interrupt that looks at the output's place against the
  // record: the module's `unfinished` movie removed first where known, `tail` after.
  void prepare_words(const std::optional<UnfinishedMovie>& unfinished, const std::string& tail) const;
  // What stands at the output's place now. Before the watch, what is there is what was there;
  // where the output is written in place, only the module's end call can tell: `ended` with the
  // `added` frames.
  OutputFate fate(bool ended, uint32_t added) const;
  // "out.mov is kept as it was" or "no movie was written to out.mov": the output untouched.
  std::string untouched_words(bool existed) const;
  const RenderArgs& args_;
  std::unique_ptr<OutputWatch> record_;  // always there, and taken again by watch()
  bool armed_ = false;
  uint32_t frames_ = 0;
  std::chrono::steady_clock::time_point began_;
};

// "wrote out.mov: 300 frames, 10.01 s at 29.97 fps, 12.3 MB, in 4.2 s (71.4 fps)", with the
// movie's own rate and the length it gives the frames.
std::string written_line(const std::string& output, uint32_t frames, const VRational& movie_rate, uint64_t bytes,
                         double seconds);
// What became of the output after a failure, of a render of `frames` frames: the movie and the
// frames it holds, the file as it was, one changed by another program, or none at all (and a
// movie left under its temporary name, a folder moved to a place no path names, an output whose
// links now lead elsewhere); `signo` names the interrupt that stopped the render, 0 for none.
std::string fate_line(const OutputFate& fate, uint32_t frames, int signo);
// What follows the line where the place it names is not the output as given: "; its folder was
// moved during the render, to a place velmo-render cannot name" where no path names it, and
// "; link.mov now leads elsewhere" where the output as given no longer leads to the file named.
std::string place_note(const OutputFate& fate);
// What the dump holds where that is not the `added` frames the module took, for the last line
// (empty otherwise): "; --dump-source F holds no frame" and the like.
std::string dump_note(const std::string& path, const DumpFile& dump, uint32_t added);

}  // namespace velmo_render
