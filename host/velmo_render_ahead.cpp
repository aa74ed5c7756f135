// Frames made ahead: workers take indices in order and fill the slot of index mod window, never
// more than a window ahead of what the render has given back; the render waits for each in turn.
#include "host/velmo_render_ahead.h"

#include <algorithm>
#include <new>

namespace velmo_render {

FramesAhead::FramesAhead(uint32_t count, uint32_t workers, uint32_t window, Make make, Stop stop)
    : shared_(std::make_shared<Shared>(count, std::move(make))), stop_(std::move(stop)) {
  const uint32_t slots = std::max<uint32_t>(window, 1);
  const uint32_t w = std::max<uint32_t>(1, std::min({workers, std::max<uint32_t>(count, 1), slots}));
  shared_->slots.resize(slots);
  shared_->made.assign(slots, 0);
  shared_->busy.assign(w, 0);
  threads_.reserve(w);
  try {
    for (uint32_t i = 0; i < w; ++i) threads_.emplace_back([shared = shared_, i] { run(shared, i); });
  } catch (...) {
    {
      std::lock_guard<std::mutex> g(shared_->lock);
      shared_->stop = true;
    }
    shared_->changed.notify_all();
    for (std::thread& t : threads_) t.join();
    throw;
  }
}

FramesAhead::~FramesAhead() {
  std::unique_lock<std::mutex> g(shared_->lock);
  shared_->stop = true;
  shared_->changed.notify_all();
  // The frames in the making are finished first, unless the render stops waiting: a worker asleep
  // in the open or read of an image may never come back.
  const std::vector<uint8_t>& busy = shared_->busy;
  wait_unless_stopped(g, [&] { return std::none_of(busy.begin(), busy.end(), [](uint8_t b) { return b != 0; }); });
  // A worker that is not making a frame now never will (stop is set): it is about to end.
  std::vector<uint8_t> left(busy);
  g.unlock();
  for (size_t i = 0; i < threads_.size(); ++i) {
    if (left[i] != 0) {
      threads_[i].detach();
    } else {
      threads_[i].join();
    }
  }
}

uint32_t FramesAhead::workers_for(uint32_t cores) { return std::max<uint32_t>(2, cores / 2); }

uint32_t FramesAhead::window_for(uint64_t frame_bytes, uint32_t wanted) {
  const uint64_t fits = frame_bytes == 0 ? wanted : k_budget_bytes / frame_bytes;
  return static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(wanted, fits)));
}

void FramesAhead::run(const std::shared_ptr<Shared>& shared, uint32_t worker) {
  Shared& s = *shared;
  const uint32_t slots = static_cast<uint32_t>(s.slots.size());
  std::unique_lock<std::mutex> g(s.lock);
  for (;;) {
    s.changed.wait(g, [&] { return s.stop || s.next_to_make >= s.count || s.next_to_make < s.released + slots; });
    if (s.stop || s.next_to_make >= s.count) return;
    const uint32_t index = s.next_to_make++;
    ReadyFrame& slot = s.slots[index % slots];
    s.busy[worker] = 1;
    g.unlock();
    // The slot is this worker's alone until it is marked made: the render is done with the
    // frame that was in it (it was given back) and no other worker has this index.
    bool ok = false;
    slot.out_of_resources = false;
    try {
      slot.error.clear();
      ok = s.make(index, worker, &slot);
    } catch (const std::bad_alloc&) {
      slot.error = "out of memory";
      slot.out_of_resources = true;
    }
    slot.ok = ok;
    if (!ok && slot.error.empty()) slot.error = "frame " + std::to_string(index) + " could not be made";
    g.lock();
    s.made[index % slots] = 1;
    s.busy[worker] = 0;
    s.changed.notify_all();
  }
}

template <class Done>
bool FramesAhead::wait_unless_stopped(std::unique_lock<std::mutex>& g, Done done) {
  if (!stop_) {
    shared_->changed.wait(g, done);
    return true;
  }
  // Nothing can wake this wait when it is to stop (what tells it, an interrupt, comes to a
  // signal handler): it looks now and then.
  while (!done()) {
    if (stop_()) return false;
    shared_->changed.wait_for(g, k_look_every, done);
  }
  return true;
}

ReadyFrame* FramesAhead::next() {
  Shared& s = *shared_;
  const uint32_t slots = static_cast<uint32_t>(s.slots.size());
  std::unique_lock<std::mutex> g(s.lock);
  if (taken_ > s.released) {  // the frame handed out last time is given back
    s.made[s.released % slots] = 0;
    ++s.released;
    s.changed.notify_all();
  }
  const uint32_t index = taken_;
  if (!wait_unless_stopped(g, [&] { return s.made[index % slots] != 0; })) return nullptr;
  ++taken_;
  return &s.slots[index % slots];
}

}  // namespace velmo_render
