#include "host/velmo_render_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include "host/velmo_render_signals.h"

namespace velmo_render {

namespace {

// Everything written to the terminal's lines, under one lock: the render's thread writes the bar
// and the messages, the reader of the module's pipe its lines, the interrupt watch's thread its own.
struct Console {
  std::mutex lock;
  bool hushed = false;      // only the watch's lines are written from now on
  BarText bar;              // the bar's last text, drawn again below the module's lines
  int pipe_read = -1;       // the module's stdout, while its lines are kept apart
  int real_stdout = -1;
  std::string unfinished;   // what the module printed after its last newline
  std::thread reader;
};

Console& console() {
  static Console c;
  return c;
}

// Writes all of it, or as much as the descriptor takes: a reader that went away ends nothing.
void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void write_all(int fd, const std::string& s) { write_all(fd, s.data(), s.size()); }

size_t terminal_columns() {
  struct winsize ws = {};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
}

// The text as a line of a terminal `columns` wide (0: unknown) shows it without wrapping.
std::string cut_to(const std::string& text, size_t columns) {
  return columns > 1 && text.size() > columns - 1 ? text.substr(0, columns - 1) : text;
}

// Erases from the cursor to the end of its line.
constexpr char k_erase_to_end[] = "\x1b[K";

// Open before it is written: an interrupt's acknowledgement from then on starts a new line.
// The width is read at every drawing, so that a terminal resized meanwhile is drawn to its own.
void draw_bar_locked(Console& c, const BarText& text) {
  if (c.hushed) return;
  const size_t columns = terminal_columns();
  const std::string bytes = text ? bar_bytes(text(columns), columns) : "";
  c.bar = text;
  if (bytes.empty()) return;
  InterruptWatch::note_open_line(true);
  write_all(STDERR_FILENO, bytes);
}

// Marked closed once the newline is out: an interrupt's acknowledgement in between then starts
// a line of its own (an empty line at worst), never on the bar's.
void end_open_line_locked(const Console& c) {
  if (!c.hushed && InterruptWatch::line_open()) {
    write_all(STDERR_FILENO, "\n", 1);
    InterruptWatch::note_open_line(false);
  }
}

// The module's complete lines in `text`, each on a line of its own: the bar is blanked out of
// its line first, and drawn again below them.
void forward_locked(Console& c, const std::string& text, bool finished) {
  c.unfinished += text;
  size_t end = c.unfinished.rfind('\n');
  if (finished && !c.unfinished.empty() && c.unfinished.back() != '\n') {
    c.unfinished += '\n';
    end = c.unfinished.size() - 1;
  }
  if (end == std::string::npos) return;
  if (c.hushed) {
    c.unfinished.erase(0, end + 1);
    return;
  }
  const bool bar_open = InterruptWatch::line_open();
  if (bar_open) {
    write_all(STDERR_FILENO, std::string("\r") + k_erase_to_end);
    InterruptWatch::note_open_line(false);
  }
  write_all(c.real_stdout, c.unfinished.data(), end + 1);
  c.unfinished.erase(0, end + 1);
  if (bar_open) draw_bar_locked(c, c.bar);
}

// Takes what the pipe holds now; false once the pipe is closed (or fails).
bool drain_locked(Console& c) {
  if (c.pipe_read < 0) return false;
  std::string got;
  char buf[4096];
  bool open = true;
  for (;;) {
    const ssize_t n = ::read(c.pipe_read, buf, sizeof buf);
    if (n > 0) {
      got.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    open = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    break;
  }
  forward_locked(c, got, !open);
  return open;
}

void read_module_lines() {
  Console& c = console();
  for (;;) {
    struct pollfd p = {c.pipe_read, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0 && errno == EINTR) continue;
    std::lock_guard<std::mutex> g(c.lock);
    if (!drain_locked(c)) return;
  }
}

}  // namespace

std::string escape_controls(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char ch : text) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte != 0x7f) {
      shown += ch;
      continue;
    }
    switch (ch) {
      case '\a': shown += "\\a"; break;
      case '\b': shown += "\\b"; break;
      case '\t': shown += "\\t"; break;
      case '\n': shown += "\\n"; break;
      case '\v': shown += "\\v"; break;
      case '\f': shown += "\\f"; break;
      case '\r': shown += "\\r"; break;
      default:
        shown += '\\';
        shown += static_cast<char>('0' + (byte >> 6));
        shown += static_cast<char>('0' + ((byte >> 3) & 7));
        shown += static_cast<char>('0' + (byte & 7));
    }
  }
  return shown;
}

std::string count_of(uint64_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string first_frames(uint64_t n) {
  if (n == 0) return "no frame";
  return n == 1 ? "the first frame" : "the first " + std::to_string(n) + " frames";
}

std::string bar_bytes(const std::string& text, size_t columns) {
  if (columns != 0 && columns < k_narrowest_bar_columns) return "";
  return "\r" + cut_to(escape_controls(text), columns) + k_erase_to_end;
}

void draw_bar(const BarText& text) {
  Console& c = console();
  std::lock_guard<std::mutex> g(c.lock);
  draw_bar_locked(c, text);
}

// Under the lock: the reader of the module's lines may end the bar's line and draw it again.
void close_bar(const BarText& text) {
  Console& c = console();
  std::lock_guard<std::mutex> g(c.lock);
  if (InterruptWatch::line_open()) draw_bar_locked(c, text);
  end_open_line_locked(c);
}

void end_open_line() {
  Console& c = console();
  std::lock_guard<std::mutex> g(c.lock);
  end_open_line_locked(c);
}

void report(const std::string& text) {
  Console& c = console();
  {
    std::lock_guard<std::mutex> g(c.lock);
    if (c.hushed) return;
  }
  // Outside the lock: a full pipe waits for its reader, which takes the lock.
  std::fflush(stdout);
  std::lock_guard<std::mutex> g(c.lock);
  drain_locked(c);  // what the module printed so far comes first
  if (c.hushed) return;
  end_open_line_locked(c);
  write_all(STDERR_FILENO, "velmo-render: " + escape_controls(text) + "\n");
}

void say_apart(const std::string& line, bool after_echo) {
  Console& c = console();
  std::lock_guard<std::mutex> g(c.lock);
  const bool open = InterruptWatch::line_open();
  InterruptWatch::note_open_line(false);
  // The line's own ending stays a newline; what it carries (names) is escaped as every line is.
  const bool ended = !line.empty() && line.back() == '\n';
  const std::string shown = escape_controls(ended ? line.substr(0, line.size() - 1) : line) + (ended ? "\n" : "");
  write_all(STDERR_FILENO, open || after_echo ? "\n" + shown : shown);
}

void hush() {
  Console& c = console();
  std::lock_guard<std::mutex> g(c.lock);
  c.hushed = true;
}

StdoutOnStderr::StdoutOnStderr(bool active) {
  if (!active) return;
  std::fflush(stdout);
  saved_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    ::close(saved_);
    saved_ = -1;
  }
}

StdoutOnStderr::~StdoutOnStderr() {
  if (saved_ < 0) return;
  std::fflush(stdout);
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
}

ModuleLinesApart::ModuleLinesApart(bool active) {
  if (!active) return;
  Console& c = console();
  std::fflush(stdout);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const int saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0 || ::dup2(fds[1], STDOUT_FILENO) < 0) {
    if (saved >= 0) ::close(saved);
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  ::close(fds[1]);
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  {
    std::lock_guard<std::mutex> g(c.lock);
    c.pipe_read = fds[0];
    c.real_stdout = saved;
  }
  try {
    c.reader = std::thread(read_module_lines);
  } catch (...) {
    ::dup2(saved, STDOUT_FILENO);
    std::lock_guard<std::mutex> g(c.lock);
    ::close(c.pipe_read);
    ::close(c.real_stdout);
    c.pipe_read = c.real_stdout = -1;
    return;
  }
  active_ = true;
}

ModuleLinesApart::~ModuleLinesApart() {
  if (!active_) return;
  Console& c = console();
  std::fflush(stdout);
  // The pipe's only writer goes: its reader takes the rest, ends a line left unfinished, then
  // sees the pipe's end.
  ::dup2(c.real_stdout, STDOUT_FILENO);
  c.reader.join();
  std::lock_guard<std::mutex> g(c.lock);
  ::close(c.pipe_read);
  ::close(c.real_stdout);
  c.pipe_read = c.real_stdout = -1;
  c.unfinished.clear();
}

}  // namespace velmo_render
