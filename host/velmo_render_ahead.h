// Source frames made ahead of the render on worker threads (PNG decoding, the composition and
// the host's layout) and handed to the render strictly in order, a bounded number at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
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
  // `window` workers; the buffers of a slot are reused frame after frame.
  using Make = std::function<bool(uint32_t index, uint32_t worker, ReadyFrame* out)>;
  FramesAhead(uint32_t count, uint32_t workers, uint32_t window, Make make);
  // Stops the workers (frames not yet taken are dropped) and joins them.
  ~FramesAhead();
  FramesAhead(const FramesAhead&) = delete;
  FramesAhead& operator=(const FramesAhead&) = delete;

  // The next frame in order (0, 1, 2 ...), waiting until it is made; the reference holds until
  // the following call. Calling it more than `count` times is not allowed.
  ReadyFrame& next();

  // Threads to make frames ahead on a machine of `cores` processors, leaving most to the module.
  static uint32_t workers_for(uint32_t cores);
  // The window for frames of `frame_bytes` each (everything a frame in hand takes, its maker's
  // scratch included): `wanted`, or fewer so that the window stays within k_budget_bytes, and
  // never less than 1.
  static uint32_t window_for(uint64_t frame_bytes, uint32_t wanted);
  static constexpr uint64_t k_budget_bytes = uint64_t{1} << 30;

 private:
  void run(uint32_t worker);

  const uint32_t count_;
  const Make make_;
  std::vector<ReadyFrame> slots_;
  std::vector<uint8_t> made_;  // per slot: the frame in it is complete
  std::mutex lock_;
  std::condition_variable changed_;
  uint32_t next_to_make_ = 0;  // guarded by lock_
  uint32_t released_ = 0;      // frames given back by the render, guarded by lock_
  uint32_t taken_ = 0;         // frames handed to the render (the render's thread only)
  bool stop_ = false;          // guarded by lock_
  std::vector<std::thread> threads_;
};

}  // namespace velmo_render
