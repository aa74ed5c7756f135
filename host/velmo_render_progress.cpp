#include "host/velmo_render_progress.h"

#include <cmath>
#include <cstdio>

#include "host/velmo_render_console.h"
#include "host/velmo_render_signals.h"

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

}  // namespace

Progress::Progress(uint32_t total, bool quiet) : total_(total), quiet_(quiet) {}

std::string Progress::text(uint32_t done, uint32_t total, double elapsed, uint32_t in_flight) {
  const int width = 30;
  const int filled = total == 0 ? width : static_cast<int>(static_cast<uint64_t>(done) * width / total);
  // Frames handed over before the module first waited were still in its hands then; counting them
  // as done would show several times the real rate for as long as they last.
  const uint32_t finished = done > in_flight ? done - in_flight : 0;
  std::string rate = "-- fps", left = "--:--";
  if (finished > 0 && elapsed > 0) {
    const double fps = finished / elapsed;
    char buf[32];
    std::snprintf(buf, sizeof buf, fps < 10 ? "%.2f fps" : "%.1f fps", fps);
    rate = buf;
    left = clock_text((total - finished) / fps);
  }
  if (done == total) left = clock_text(0);
  return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] " + std::to_string(done) + "/" +
         std::to_string(total) + " frames  " + clock_text(elapsed) + " elapsed  " + left + " left  " + rate;
}

void Progress::accepted(uint32_t done, double call_seconds) {
  if (!waited_ && call_seconds >= k_wait_seconds) {
    waited_ = true;
    in_flight_ = done - 1;  // those handed over before this call
  }
  if (quiet_) return;
  const auto now = Clock::now();
  if (done != total_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const std::string bar = text(done, total_, std::chrono::duration<double>(now - start_).count(), in_flight_);
  // Open before it is written: an interrupt's acknowledgement from then on starts a new line.
  InterruptWatch::note_open_line(true);
  // A reader that went away (SIGPIPE is ignored) ends the bar, not the render.
  if (std::fprintf(stderr, "\r%s", bar.c_str()) < 0) {
    quiet_ = true;
    InterruptWatch::note_open_line(false);
  }
}

void Progress::finish() { end_open_line(); }

}  // namespace velmo_render
