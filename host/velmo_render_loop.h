// The frames of a render, from the first to the last or to the one that stops it: each made
// ahead on worker threads, handed to the module after its sound, dumped when asked, and counted
// on the progress bar. A first interrupt stops the loop between frames, or in its wait for a
// frame whose image is slow to open or read (or a dump write that waits for its reader). A dump
// that fails is given up, and the render goes on without it.
#pragma once

#include <cstdint>
#include <vector>

#include "host/velmo_render_ahead.h"
#include "host/velmo_render_dump.h"
#include "host/velmo_render_module.h"
#include "host/velmo_render_plan.h"
#include "host/velmo_render_progress.h"

namespace velmo_render {

struct LoopResult {
  int status = 0;  // 0, 1 (the module refused a call, or memory or descriptors ran out), 2 (the source failed)
  uint32_t added = 0;  // frames the module accepted
  // A dump write failed (not for an interrupt), and the render went on without it.
  bool dump_cut = false;
  // The failure (`status`) came once an interrupt had come, as the render was stopping.
  bool failed_after_interrupt = false;
};

class FrameLoop {
 public:
  FrameLoop(const SourcePlan& plan, HostedModule& module, DumpFile& dump, Progress& progress);
  // Runs until every frame is added, one is refused or an interrupt comes.
  LoopResult run();

 private:
  // Adds frame `i`; false when the render stops there (the reason reported, *result updated).
  bool add(uint32_t i, const ReadyFrame& frame, LoopResult* result);
  // The frames made ahead: how many at once, by how many workers, from the source's size.
  void make_ahead(std::vector<SourceImage>* scratch, uint32_t* workers, uint32_t* window) const;

  const SourcePlan& plan_;
  HostedModule& module_;
  DumpFile& dump_;
  const int depth_;
  const size_t rowbytes_;
  const uint32_t channels_;
  std::vector<uint8_t> sound_;
  Progress& progress_;
};

}  // namespace velmo_render
