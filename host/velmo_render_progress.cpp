#include "host/velmo_render_progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "host/velmo_render_console.h"

namespace velmo_render {

namespace {

// 0:05, 12:34, 1:02:03.
std::string clock_text(double seconds) {
  const uint64_t s = static_cast<uint64_t>(seconds < 0 ? 0 : seconds + 0.5);
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  }
  return buf;
}

std::string fps_text(const std::optional<double>& fps) {
  if (!fps) return "-- fps";
  char buf[32];
  std::snprintf(buf, sizeof buf, *fps < 10 ? "%.2f fps" : "%.1f fps", *fps);
  return buf;
}

std::string left_text(const std::optional<double>& left) { return left ? clock_text(*left) : "--:--"; }

std::string count_text(const Progress::Figures& f) {
  return std::to_string(f.accepted) + "/" + std::to_string(f.total) + (f.total == 1 ? " frame" : " frames");
}

// The gauge takes what the figures leave of the line, 30 marks at most; narrower than this, it
// would say too little, and a figure goes instead.
constexpr size_t k_widest_gauge = 30;
constexpr size_t k_narrowest_gauge = 10;

std::string gauge_text(const Progress::Figures& f, size_t marks) {
  const uint64_t taken = std::min(f.accepted, f.total);
  const size_t filled = f.total == 0 ? marks : static_cast<size_t>(taken * marks / f.total);
  return "[" + std::string(filled, '#') + std::string(marks - filled, '.') + "]";
}

// The bar of these figures, laid out for the terminal's width at each drawing.
BarText bar_of(const Progress::Figures& f) {
  return [f](size_t columns) { return Progress::bar_text(f, columns); };
}

}  // namespace

double Progress::steady_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Progress::Progress(uint32_t total, ProgressStyle style, uint32_t in_flight, Now now)
    : total_(total), style_(style), in_flight_(std::max<uint32_t>(1, in_flight)), now_(std::move(now)), start_(now_()) {
  figures_.total = total;
}

std::string Progress::bar_text(const Figures& f, size_t columns) {
  // The parts in the order shown, and the order they are kept in where the line cannot hold them
  // all: the count, then the phase's words or the time left, the rate, and the elapsed time last
  // (the one a user can best do without).
  std::vector<std::string> parts = {count_text(f), clock_text(f.elapsed) + " elapsed"};
  std::vector<size_t> kept = {0};
  if (f.phase == Phase::Finishing) {
    parts.push_back("finishing the frames in flight");
    kept.push_back(2);
  } else if (f.phase == Phase::Running) {
    parts.push_back(left_text(f.left) + " left");
    parts.push_back(fps_text(f.fps));
    kept.push_back(2);
    kept.push_back(3);
  }
  kept.push_back(1);
  // The terminal's last column is the cursor's: a text that reached it would wrap.
  const size_t room = columns == 0 ? std::string::npos : columns - 1;
  for (size_t n = kept.size();; --n) {
    std::vector<bool> shown(parts.size(), false);
    for (size_t k = 0; k < n; ++k) shown[kept[k]] = true;
    std::string tail;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (shown[i]) tail += (tail.empty() ? " " : "  ") + parts[i];
    }
    const size_t left_for_gauge = room > tail.size() + 2 ? room - tail.size() - 2 : 0;
    if (left_for_gauge >= k_narrowest_gauge || n == 0) {
      return gauge_text(f, std::max(k_narrowest_gauge, std::min(k_widest_gauge, left_for_gauge))) + tail;
    }
  }
}

std::string Progress::line_text(const Figures& f) {
  return count_text(f) + ", " + clock_text(f.elapsed) + " elapsed, " + left_text(f.left) + " left, " +
         fps_text(f.fps);
}

void Progress::take_figures(double at, Phase phase) {
  figures_.elapsed = at - start_;
  figures_.phase = phase;
}

void Progress::accepted(uint32_t accepted) {
  const double at = now_();
  accepted_at_.push_back(at);
  figures_.accepted = accepted;
  figures_.fps.reset();
  figures_.left.reset();
  // The module takes a frame once the encoder it goes to is done with the frame before, and it
  // takes its encoders in turn: the frame accepted now tells that the one `in_flight_` before it
  // is done, and no more. So no frame is known to be done until more than that many are
  // accepted, and the rate is that of whole rounds of the encoders: from the frame a whole
  // number of rounds before this one, the nearest that is a window of time back (or the oldest),
  // so that frames the encoders finish together count as what they are, and a pause or a busy
  // moment drops out of the window after a while.
  const uint64_t last = first_kept_ + accepted_at_.size() - 1;
  if (last >= in_flight_) {
    const double end = accepted_at_.back();
    auto at_index = [&](uint64_t i) { return accepted_at_[static_cast<size_t>(i - first_kept_)]; };
    uint64_t from = window_from_ + 1;
    if (from + in_flight_ > last) from = last - in_flight_;
    while (from + 2 * in_flight_ <= last && end - at_index(from + in_flight_) >= k_window_seconds) from += in_flight_;
    while (from >= first_kept_ + in_flight_ && end - at_index(from) < k_window_seconds) from -= in_flight_;
    window_from_ = from;
    // A later window starts at most one round before this one.
    while (first_kept_ + in_flight_ < from) {
      accepted_at_.pop_front();
      ++first_kept_;
    }
    const double span = end - at_index(from);
    if (span > 0) {
      const uint32_t done_now = done(accepted);
      figures_.fps = static_cast<double>(last - from) / span;
      figures_.left = (total_ - std::min(done_now, total_)) / *figures_.fps;
    }
  }
  take_figures(at, Phase::Running);
  show(accepted == total_);
}

void Progress::finishing() {
  // With no frame taken there is none in flight to finish.
  if (figures_.accepted == 0) return;
  take_figures(now_(), Phase::Finishing);
  if (style_ == ProgressStyle::Bar) show(true);
}

void Progress::finish() {
  take_figures(now_(), Phase::Ended);
  if (style_ == ProgressStyle::Bar) close_bar(bar_of(figures_));
}

void Progress::show(bool always) {
  const double at = start_ + figures_.elapsed;
  if (style_ == ProgressStyle::Bar) {
    if (!always && at - last_shown_ < 0.1) return;
    last_shown_ = at;
    draw_bar(bar_of(figures_));
  } else if (style_ == ProgressStyle::Lines && figures_.phase == Phase::Running) {
    // Lines away from a terminal: one now and then, the first once the render has taken a while.
    if (at - std::max(last_shown_, start_) < k_line_seconds) return;
    last_shown_ = at;
    report(line_text(figures_));
  }
}

}  // namespace velmo_render
