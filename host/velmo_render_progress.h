// The progress bar of a render on stderr: the frames the module has accepted out of all, the
// time elapsed and left, and the rate of the frames it has done, redrawn at most ten times a
// second on a line of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace velmo_render {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  Progress(uint32_t total, bool quiet);
  // The module accepted frame `done` - 1 (done frames so far) in a call that took `call_seconds`.
  void accepted(uint32_t done, double call_seconds);
  // Ends the bar's line.
  void finish();

  // The bar's text for `done` frames accepted of `total` after `elapsed` seconds, of which the
  // first `in_flight` were still being encoded when the module first made the render wait (0
  // when it never has): those are not done, and the rate leaves them out.
  static std::string text(uint32_t done, uint32_t total, double elapsed, uint32_t in_flight);
  // A call that takes this long has waited for an earlier frame to be encoded.
  static constexpr double k_wait_seconds = 0.05;

 private:
  uint32_t total_;
  bool quiet_;
  bool waited_ = false;
  uint32_t in_flight_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};

}  // namespace velmo_render
