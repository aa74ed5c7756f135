// Faults a test puts into a whole render in its own process, at two points every render passes:
// once the source is planned (a sequence's headers read), before the module is loaded; and once
// the loop has handed the frames over, before the movie is ended. The test program's link wraps
// the render's calls there (plan_source and Progress::finishing), so that nothing of this is in
// velmo-render itself.
#pragma once

#include <functional>

namespace velmo_render {

using RenderFault = std::function<void()>;

// Sets both for the renders of its life, and clears them when it goes.
class RenderFaults {
 public:
  RenderFaults(RenderFault after_plan, RenderFault after_loop);
  ~RenderFaults();
  RenderFaults(const RenderFaults&) = delete;
  RenderFaults& operator=(const RenderFaults&) = delete;
};

}  // namespace velmo_render
