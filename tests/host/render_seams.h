// Faults a test puts into a whole render in its own process, at three points every started render
// passes: once the source is planned (a sequence's headers read), before the module is loaded;
// once the loop has handed the frames over, before the movie is ended; and once the movie is
// ended, before the output is looked at. The test program's link wraps the render's calls there
// (plan_source, Progress::finishing and Progress::finish), so that nothing of this is in
// velmo-render itself.
#pragma once

#include <functional>

namespace velmo_render {

using RenderFault = std::function<void()>;

// Sets both for the renders of its life, and clears them when it goes.
class RenderFaults {
 public:
  RenderFaults(RenderFault after_plan, RenderFault after_loop, RenderFault after_end = nullptr);
  ~RenderFaults();
  RenderFaults(const RenderFaults&) = delete;
  RenderFaults& operator=(const RenderFaults&) = delete;
};

}  // namespace velmo_render
