// What a render is made of, settled before anything starts: the frames' size and count, and for
// a PNG sequence where it starts and whether its images have alpha. Every image's header is read
// here, so that a sequence that cannot be rendered whole is refused at its start.
#pragma once

#include <cstdint>
#include <string>

#include "host/velmo_render_args.h"
#include "host/velmo_render_source.h"

namespace velmo_render {

struct SourcePlan {
  const RenderArgs* args = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frames = 0;
  uint32_t first = 0;   // the sequence's first index
  bool alpha = false;   // some image of the sequence has alpha

  // Frame `index` of the render, from the composition or the sequence. False with a reason, and
  // `short_of_resources` set where the image could not be opened for want of descriptors or
  // memory (no fault of the source).
  bool frame(uint32_t index, SourceImage* image, std::string* error, bool* short_of_resources = nullptr) const;
};

// 0 with the plan filled; or 2 once the reason is reported (what the command line asks cannot be
// rendered from what is there), 1 where an image could not be opened for want of descriptors or
// memory.
int plan_source(const RenderArgs& args, SourcePlan* plan);

}  // namespace velmo_render
