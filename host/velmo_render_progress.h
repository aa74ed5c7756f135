// The progress of a render: the frames the module has accepted out of all, the time elapsed and
// left, and the rate of the frames it has done. On a terminal a bar on a line of its own, redrawn
// at most ten times a second; elsewhere a plain line every few seconds; nothing with --quiet.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace velmo_render {

enum class ProgressStyle { None, Bar, Lines };

class Progress {
 public:
  // Seconds on a monotonic clock.
  using Now = std::function<double()>;
  static double steady_now();

  // `in_flight`: the frames the module holds at once, still being encoded after it accepted them
  // (one per encoder it runs). Until that many are accepted, none is known to be done.
  Progress(uint32_t total, ProgressStyle style, uint32_t in_flight, Now now = steady_now);

  // The module accepted frame `accepted` - 1.
  void accepted(uint32_t accepted);
  // No more frames are handed over: the end call is finishing those in flight.
  void finishing();
  // The end call returned: the bar is drawn a last time and its line ended.
  void finish();

  // What the bar shows, as of the last call.
  enum class Phase { Running, Finishing, Ended };
  struct Figures {
    uint32_t accepted = 0;
    uint32_t total = 0;
    double elapsed = 0;
    std::optional<double> fps;   // frames done a second, once it can be told
    std::optional<double> left;  // seconds until every frame is done, with the rate
    Phase phase = Phase::Running;
  };
  const Figures& figures() const { return figures_; }
  // "[####......] 16/100 frames  0:27 elapsed  5:11 left  0.30 fps"; "... --:-- left  -- fps"
  // before the rate can be told; "...  0:27 elapsed  finishing the frames in flight"; at the end
  // "... 100/100 frames  0:31 elapsed". On a terminal `columns` wide (0: of unknown width, where
  // the gauge has its 30 marks and every part is shown) the text leaves the last column free:
  // the gauge narrows to 10 marks to keep every figure and word, and where even that is too
  // wide, parts go whole, the elapsed time first and the count last, the gauge taking the room
  // they leave.
  static std::string bar_text(const Figures& f, size_t columns = 0);
  // "16/100 frames, 0:27 elapsed, 5:11 left, 0.30 fps", for a line of its own.
  static std::string line_text(const Figures& f);

  // The rate is counted over the last few seconds at least, in whole rounds of the encoders.
  static constexpr double k_window_seconds = 5.0;
  // Away from a terminal, a line this often.
  static constexpr double k_line_seconds = 10.0;

 private:
  uint32_t done(uint32_t accepted) const { return accepted > in_flight_ ? accepted - in_flight_ : 0; }
  void show(bool always);
  void take_figures(double at, Phase phase);

  const uint32_t total_;
  ProgressStyle style_;
  const uint32_t in_flight_;
  const Now now_;
  const double start_;
  // When each frame from first_kept_ on was accepted, and the first of the window the rate is
  // counted over.
  std::deque<double> accepted_at_;
  uint64_t first_kept_ = 0;
  uint64_t window_from_ = 0;
  Figures figures_;
  double last_shown_ = -1e9;
};

}  // namespace velmo_render
