// Source frames made ahead of the render on worker threads (PNG decoding, the composition and
// the host's layout) and handed to the render strictly in order, a bounded number at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmo_render {

// One frame as the render takes it: the picture in the host's layout and, when a dump is
// asked for, its 8-bit RGBA; or the reason it could not be made.
struct ReadyFrame {
  bool ok = false;
  // The reason is that memory or descriptors ran out, no fault of the source.
  bool out_of_resources = false;
  std::string error;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> rgba;
};

class FramesAhead {
 public:
  // make(index, worker, out) fills `out` for frame `index` and returns false (with out->error
  // set) when it cannot; `worker` (0 to workers - 1) lets it keep one scratch per thread. At most
  // `window` frames are made or held at once (the frame the render holds included), by at most
  // `window` workers; the buffers of a slot are reused frame after frame. A worker may outlive
  // the FramesAhead (see the destructor): `make`, and whatever it uses, must be its own, never
  // the caller's (own it through the function's captures).
  using Make = std::function<bool(uint32_t index, uint32_t worker, ReadyFrame* out)>;
  // Whether the render stops waiting for frames: looked at on the render's thread only, at least
  // every k_look_every while it waits. Null: it waits for good.
  using Stop = std::function<bool()>;
  FramesAhead(uint32_t count, uint32_t workers, uint32_t window, Make make, Stop stop = nullptr);
  // Stops the workers (frames not yet taken are dropped). It waits for those making a frame
  // until `stop` says not to, then leaves them to end on their own (a read that hangs on a stuck
  // file system holds up neither the render's end nor the program's); the others are joined.
  ~FramesAhead();
  FramesAhead(const FramesAhead&) = delete;
  FramesAhead& operator=(const FramesAhead&) = delete;

  // The next frame in order (0, 1, 2 ...), waiting until it is made, or null once `stop` says so
  // while it waits; the frame holds until the following call. Calling it more than `count` times
  // is not allowed, nor again after a null.
  ReadyFrame* next();

  // Threads to make frames ahead on a machine of `cores` processors, leaving most to the module.
  static uint32_t workers_for(uint32_t cores);
  // The window for frames of `frame_bytes` each (everything a frame in hand takes, its maker's
  // scratch included): `wanted`, or fewer so that the window stays within k_budget_bytes, and
  // never less than 1.
  static uint32_t window_for(uint64_t frame_bytes, uint32_t wanted);
  static constexpr uint64_t k_budget_bytes = uint64_t{1} << 30;
  static constexpr std::chrono::milliseconds k_look_every{50};

 private:
  // What the workers share with the render, theirs as much as its: a worker left to end on its
  // own keeps it until it ends.
  struct Shared {
    Shared(uint32_t count, Make make) : count(count), make(std::move(make)) {}
    const uint32_t count;
    const Make make;
    std::vector<ReadyFrame> slots;
    std::vector<uint8_t> made;  // per slot: the frame in it is complete
    std::mutex lock;
    std::condition_variable changed;
    uint32_t next_to_make = 0;  // guarded by lock
    uint32_t released = 0;      // frames given back by the render, guarded by lock
    std::vector<uint8_t> busy;  // per worker: making a frame, guarded by lock
    bool stop = false;          // guarded by lock
  };
  static void run(const std::shared_ptr<Shared>& shared, uint32_t worker);
  // Waits on `g` until `done` holds, or `stop_` says to stop waiting: false then.
  template <class Done>
  bool wait_unless_stopped(std::unique_lock<std::mutex>& g, Done done);

  const std::shared_ptr<Shared> shared_;
  const Stop stop_;
  uint32_t taken_ = 0;  // frames handed to the render (the render's thread only)
  std::vector<std::thread> threads_;
};

}  // namespace velmo_render
