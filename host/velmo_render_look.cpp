#include "host/velmo_render_look.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "host/velmo_render_clock.h"
#include "host/velmo_render_last_line.h"

namespace velmo_render {

namespace {

constexpr int64_t k_second_ns = 1000000000;

// The thread that looks for a second interrupt's line, and what it was asked and answered.
struct Looker {
  std::mutex lock;
  std::condition_variable changed;
  int asked = 0;        // the signal to look for, 0 for none
  bool answered = false;
  bool stop = false;
  std::string line;
  std::thread thread;
};
Looker g_looker;

// Who says the second interrupt's line, and what is said where the look does not answer: set by
// the render's thread, read by the watch's threads.
std::mutex g_said_lock;  // held for a whole look, so that the one who says it stays while it does
InterruptWatch::SecondInterrupt* g_said = nullptr;
struct Unlooked {
  std::string output;      // empty: nothing to say
  std::string unfinished;  // the module's unfinished movie, where known
  std::string note;
};
std::mutex g_unlooked_lock;  // held only to copy the words
Unlooked g_unlooked;

void look_when_asked() {
  std::unique_lock<std::mutex> g(g_looker.lock);
  for (;;) {
    g_looker.changed.wait(g, [] { return g_looker.stop || g_looker.asked != 0; });
    if (g_looker.stop) return;
    const int signo = g_looker.asked;
    g.unlock();
    std::string line;
    {
      std::lock_guard<std::mutex> said(g_said_lock);
      if (g_said != nullptr) line = look_at_second_interrupt(*g_said, signo);
    }
    g.lock();
    g_looker.line = line;
    g_looker.answered = true;
    g_looker.asked = 0;
    g_looker.changed.notify_all();
  }
}

enum class Answer { Looked, Late, NoLooker };

// The look's line for `signo`, where the looker answers within a second of the watch's clock
// (which the tests may set).
Answer looked_in_time(int signo, std::string* line) {
  std::unique_lock<std::mutex> g(g_looker.lock);
  if (!g_looker.thread.joinable()) return Answer::NoLooker;
  g_looker.answered = false;
  g_looker.asked = signo;
  g_looker.changed.notify_all();
  const int64_t asked_ns = monotonic_ns();
  while (!g_looker.answered) {
    if (monotonic_ns() - asked_ns >= k_second_ns) return Answer::Late;
    g_looker.changed.wait_for(g, std::chrono::milliseconds(10));
  }
  *line = g_looker.line;
  return Answer::Looked;
}

}  // namespace

bool start_looking() {
  try {
    g_looker.stop = false;
    g_looker.asked = 0;
    g_looker.thread = std::thread(look_when_asked);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void stop_looking() {
  if (!g_looker.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(g_looker.lock);
    g_looker.stop = true;
  }
  g_looker.changed.notify_all();
  g_looker.thread.join();
}

std::string second_interrupt_words(int signo) {
  std::string line;
  const Answer answer = looked_in_time(signo, &line);
  if (answer == Answer::Looked) return line;
  Unlooked unlooked;
  {
    std::lock_guard<std::mutex> g(g_unlooked_lock);
    unlooked = g_unlooked;
  }
  if (unlooked.output.empty()) return std::string();
  if (answer == Answer::Late) {
    // The look may still remove the unfinished movie as the program ends.
    return "the file system did not answer within 1 s, so " + unlooked_words(unlooked.output, unlooked.unfinished) +
           unlooked.note;
  }
  // Without a thread of its own, nothing here touches the file system: a removal on one that does
  // not answer would hold the end of the program with no second to bound it, and every further
  // interrupt waits, blocked, meanwhile. The unfinished movie stays where the module put it.
  return "no thread could be started to look at the files, so " + unlooked_words(unlooked.output, std::string()) +
         (unlooked.unfinished.empty() ? "" : ", and the unfinished movie " + unlooked.unfinished + " was not removed") +
         unlooked.note;
}

void InterruptWatch::set_second_interrupt(SecondInterrupt* said) {
  std::lock_guard<std::mutex> g(g_said_lock);
  g_said = said;
  if (said == nullptr) set_unlooked(std::string(), std::string(), std::string());
}

void InterruptWatch::set_unlooked(const std::string& output, const std::string& unfinished, const std::string& note) {
  std::lock_guard<std::mutex> g(g_unlooked_lock);
  g_unlooked = Unlooked{output, unfinished, note};
}

}  // namespace velmo_render
