/*
 * Formats log lines and passes them to one process-wide sink, or to standard error when none is
 * set. ScopedLogCapture installs a sink that appends to its state and restores the previous sink
 * on destruction, so nested captures must end in reverse order.
 */
#include "platform/appkit/appkit_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace appkit {
namespace {

std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}

LogSink& current_sink() {
  static LogSink sink;
  return sink;
}

}  // namespace

void log_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  const int needed = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string line;
  if (needed > 0) {
    line.resize(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(&line[0], line.size(), format, again);
    line.resize(static_cast<std::size_t>(needed));
  }
  va_end(again);

  // Held while the sink runs, which keeps lines whole but means a sink must not log or replace the
  // sink itself.
  std::lock_guard<std::mutex> lock(log_mutex());
  if (current_sink()) {
    current_sink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

LogSink set_log_sink(LogSink sink) {
  std::lock_guard<std::mutex> lock(log_mutex());
  LogSink previous = std::move(current_sink());
  current_sink() = std::move(sink);
  return previous;
}

struct ScopedLogCapture::State {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

ScopedLogCapture::ScopedLogCapture() : state_(std::make_shared<State>()) {
  std::shared_ptr<State> state = state_;
  previous_ = set_log_sink([state](const std::string& line) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->lines.push_back(line);
  });
}

ScopedLogCapture::~ScopedLogCapture() { set_log_sink(std::move(previous_)); }

std::vector<std::string> ScopedLogCapture::lines() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->lines;
}

}  // namespace appkit
