// Frames made ahead: workers take indices in order and fill the slot of index mod window, never
// more than a window ahead of what the render has given back; the render waits for each in turn.
#include "host/velmo_render_ahead.h"

#include <algorithm>
#include <new>

namespace velmo_render {

FramesAhead::FramesAhead(uint32_t count, uint32_t workers, uint32_t window, Make make)
    : count_(count), make_(std::move(make)) {
  const uint32_t slots = std::max<uint32_t>(window, 1);
  const uint32_t w = std::max<uint32_t>(1, std::min({workers, std::max<uint32_t>(count, 1), slots}));
  slots_.resize(slots);
  made_.assign(slots, 0);
  threads_.reserve(w);
  try {
    for (uint32_t i = 0; i < w; ++i) threads_.emplace_back([this, i] { run(i); });
  } catch (...) {
    {
      std::lock_guard<std::mutex> g(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    throw;
  }
}

FramesAhead::~FramesAhead() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

uint32_t FramesAhead::workers_for(uint32_t cores) { return std::max<uint32_t>(2, cores / 2); }

uint32_t FramesAhead::window_for(uint64_t frame_bytes, uint32_t wanted) {
  const uint64_t fits = frame_bytes == 0 ? wanted : k_budget_bytes / frame_bytes;
  return static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(wanted, fits)));
}

void FramesAhead::run(uint32_t worker) {
  const uint32_t slots = static_cast<uint32_t>(slots_.size());
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    changed_.wait(g, [&] { return stop_ || next_to_make_ >= count_ || next_to_make_ < released_ + slots; });
    if (stop_ || next_to_make_ >= count_) return;
    const uint32_t index = next_to_make_++;
    ReadyFrame& slot = slots_[index % slots];
    g.unlock();
    // The slot is this worker's alone until it is marked made: the render is done with the
    // frame that was in it (it was given back) and no other worker has this index.
    bool ok = false;
    slot.out_of_resources = false;
    try {
      slot.error.clear();
      ok = make_(index, worker, &slot);
    } catch (const std::bad_alloc&) {
      slot.error = "out of memory";
      slot.out_of_resources = true;
    }
    slot.ok = ok;
    if (!ok && slot.error.empty()) slot.error = "frame " + std::to_string(index) + " could not be made";
    g.lock();
    made_[index % slots] = 1;
    changed_.notify_all();
  }
}

ReadyFrame& FramesAhead::next() {
  const uint32_t slots = static_cast<uint32_t>(slots_.size());
  std::unique_lock<std::mutex> g(lock_);
  if (taken_ > released_) {  // the frame handed out last time is given back
    made_[released_ % slots] = 0;
    ++released_;
    changed_.notify_all();
  }
  const uint32_t index = taken_++;
  changed_.wait(g, [&] { return made_[index % slots] != 0; });
  return slots_[index % slots];
}

}  // namespace velmo_render
