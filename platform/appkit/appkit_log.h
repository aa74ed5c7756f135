// The system log of the headless toolkit: one formatted line per call, written to standard
// error unless a sink is installed to capture the lines.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace appkit {

using LogSink = std::function<void(const std::string& line)>;

// Formats one line (printf rules, no line end needed) and hands it to the sink.
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs a sink (an empty one restores standard error) and returns the previous one.
LogSink set_log_sink(LogSink sink);

// Captures every log line while it lives, restoring the previous sink when destroyed.
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
  std::vector<std::string> lines() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  LogSink previous_;
};

}  // namespace appkit
