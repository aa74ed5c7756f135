#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/velmo_render_console.h"
#include "host/velmo_render_progress.h"
#include "tests/host/waits.h"

namespace velmo_render {
namespace {

// Standard error on a terminal of its own, `columns` wide, while one lasts: what the bar draws
// there is read back as the terminal gets it.
class BarTerminal {
 public:
  explicit BarTerminal(unsigned short columns) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name == nullptr) return;
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) return;
    struct termios raw;
    if (tcgetattr(slave_, &raw) != 0) return;
    cfmakeraw(&raw);  // the bytes as written, no newline turned into two
    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = columns;
    if (tcsetattr(slave_, TCSANOW, &raw) != 0 || ioctl(master_, TIOCSWINSZ, &size) != 0) return;
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    if (saved_ >= 0) dup2(slave_, STDERR_FILENO);
  }
  ~BarTerminal() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  BarTerminal(const BarTerminal&) = delete;
  BarTerminal& operator=(const BarTerminal&) = delete;
  bool ready() const { return saved_ >= 0; }

  // What the terminal got, read until it ends in `end`: the drawing of the bar's line ends in
  // the erasure of the rest of the line, its last one in a newline.
  std::string read_until(const std::string& end) {
    std::string got;
    const auto deadline = wait_deadline();
    while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end) != 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      struct pollfd p = {master_, POLLIN, 0};
      char buf[512];
      ssize_t n = 0;
      if (left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) > 0) n = ::read(master_, buf, sizeof buf);
      if (n <= 0) {
        wait_failed(std::string("the terminal never got the bar's drawing up to ") +
                        (end == "\n" ? "its newline" : "its erasure of the line"),
                    std::to_string(got.size()) + " bytes came");
        break;
      }
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  int saved_ = -1;
};

// The text of the last drawing in `bytes`: from the line's start to the erasure after it.
std::string last_drawing(const std::string& bytes) {
  const size_t erase = bytes.rfind("\x1b[K");
  if (erase == std::string::npos) return "";
  const size_t start = bytes.rfind('\r', erase);
  return start == std::string::npos ? "" : bytes.substr(start + 1, erase - start - 1);
}

// A bar's line cut apart: the gauge's marks, and the parts after it ("16/100 frames", "0:27
// elapsed", ...), which two spaces part.
struct BarParts {
  std::string marks;
  std::vector<std::string> parts;
  bool well_formed = false;
};

BarParts parts_of(const std::string& text) {
  BarParts b;
  const size_t close = text.find(']');
  if (text.empty() || text[0] != '[' || close == std::string::npos) return b;
  b.marks = text.substr(1, close - 1);
  std::string rest = text.substr(close + 1);
  if (!rest.empty()) {
    if (rest[0] != ' ') return b;
    rest = rest.substr(1);
    for (size_t from = 0;;) {
      const size_t at = rest.find("  ", from);
      b.parts.push_back(rest.substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (at == std::string::npos) break;
      from = at + 2;
    }
  }
  b.well_formed = true;
  return b;
}

// Whether every one of `some` is one of `all`, in the same order.
bool in_order_among(const std::vector<std::string>& some, const std::vector<std::string>& all) {
  size_t next = 0;
  for (const std::string& part : some) {
    while (next < all.size() && all[next] != part) ++next;
    if (next == all.size()) return false;
    ++next;
  }
  return true;
}

// The bar as terminals of several widths show it, for renders of few frames and of many, at
// times of seconds and of hours, in each phase: it never takes the terminal's last column (the
// cursor's, where a line would wrap), and it shows its figures and words whole or not at all.
// At 80 columns a render of up to 9999 frames and hours of work shows every one of them; a
// narrower line gives up the elapsed time first, and the count last.
TEST(Progress, TheBarShowsItsFiguresWholeAtEveryWidth) {
  using Phase = Progress::Phase;
  const struct {
    unsigned short columns;
    uint32_t total;
    uint32_t accepted;
    double elapsed;
    Phase phase;
  } cases[] = {
      {80, 100, 50, 5, Phase::Running},        {80, 100, 100, 10, Phase::Running},
      {80, 100, 100, 10, Phase::Finishing},    {80, 100, 100, 10, Phase::Ended},
      {80, 1000, 1, 10, Phase::Running},       {80, 1000, 640, 64, Phase::Running},
      {80, 1000, 1000, 100, Phase::Finishing}, {80, 9999, 9999, 35999, Phase::Finishing},
      {80, 9999, 5000, 35999, Phase::Running}, {80, 99999, 99999, 3600, Phase::Finishing},
      {80, 4294967295u, 7, 20, Phase::Running}, {80, 4294967295u, 4294967295u, 20, Phase::Finishing},
      {79, 100, 100, 10, Phase::Finishing},    {72, 1000, 500, 50, Phase::Running},
      {60, 100, 50, 5, Phase::Running},        {60, 1000, 1000, 100, Phase::Finishing},
      {50, 100, 50, 5, Phase::Running},        {50, 1000, 1000, 3700, Phase::Finishing},
      {40, 100, 50, 5, Phase::Running},        {40, 10, 10, 12, Phase::Ended},
      {33, 100, 50, 5, Phase::Running},        {33, 4294967295u, 7, 20, Phase::Running},
      {33, 1, 1, 1, Phase::Finishing},         {120, 100, 50, 5, Phase::Running},
      {200, 4294967295u, 4294967295u, 20, Phase::Finishing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, " + std::to_string(c.accepted) + "/" +
                 std::to_string(c.total) + " frames, phase " + std::to_string(static_cast<int>(c.phase)));
    BarTerminal terminal(c.columns);
    if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminal here";
    double now = 0;
    Progress progress(c.total, ProgressStyle::Bar, 1, [&] { return now; });
    // Two frames, half the time apart, give the rate; each call is a drawing (a tenth of a second
    // or more after the one before).
    std::string drawn;
    if (c.accepted >= 2) {
      now = c.elapsed / 2;
      progress.accepted(1);
      drawn = terminal.read_until("\x1b[K");
    }
    now = c.elapsed;
    progress.accepted(c.accepted);
    drawn = terminal.read_until("\x1b[K");
    if (c.phase == Phase::Finishing) {
      progress.finishing();
      drawn = terminal.read_until("\x1b[K");
    }
    if (c.phase == Phase::Ended) {
      progress.finish();
      drawn = terminal.read_until("\n");
    } else {
      end_open_line();
      terminal.read_until("\n");
    }
    const std::string text = last_drawing(drawn);
    const std::string whole_text = Progress::bar_text(progress.figures());
    const BarParts shown = parts_of(text), whole = parts_of(whole_text);
    ASSERT_TRUE(whole.well_formed) << whole_text;
    ASSERT_TRUE(shown.well_formed) << "drawn: " << text;
    EXPECT_LE(text.size(), c.columns - 1u) << text;
    // A gauge of 10 to 30 marks, as full as the share of frames taken.
    const size_t marks = shown.marks.size();
    EXPECT_GE(marks, 10u) << text;
    EXPECT_LE(marks, 30u) << text;
    const size_t full = static_cast<size_t>(static_cast<uint64_t>(c.accepted) * marks / c.total);
    EXPECT_EQ(shown.marks, std::string(full, '#') + std::string(marks - full, '.')) << text;
    EXPECT_TRUE(in_order_among(shown.parts, whole.parts)) << "drawn: " << text << "\nwhole: " << whole_text;
    const std::string& count = whole.parts.front();
    if (13 + count.size() <= c.columns - 1u) {
      EXPECT_FALSE(shown.parts.empty() || shown.parts.front() != count) << text;
    }
    if (shown.parts.size() < whole.parts.size() && whole.parts.size() > 1) {
      EXPECT_FALSE(in_order_among({whole.parts[1]}, shown.parts)) << "the elapsed time goes first: " << text;
    }
    if (c.columns == 80 && c.total <= 9999) {
      EXPECT_EQ(shown.parts, whole.parts) << "drawn: " << text << "\nwhole: " << whole_text;
    }
    if (c.columns >= 120) {
      EXPECT_EQ(text, whole_text);
    }
  }
}

}  // namespace
}  // namespace velmo_render
