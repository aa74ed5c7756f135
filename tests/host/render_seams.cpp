#include "tests/host/render_seams.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/velmo_render_clock.h"
#include "host/velmo_render_look.h"
#include "utils/own_name.h"
#include "host/velmo_render_module.h"
#include "host/velmo_render_plan.h"
#include "host/velmo_render_png.h"
#include "host/velmo_render_progress.h"
#include "host/velmo_render_signals.h"
#include "tests/host/waits.h"

namespace velmo_render {
namespace {

RenderFault g_after_plan, g_after_start, g_after_loop, g_after_end;

// The renders of the tests' own process begin as their children do (waits.h).
const bool g_interrupts_at_defaults = (interrupts_at_their_defaults(), true);
std::atomic<InterruptClock> g_clock{nullptr};

// The signals of a mask line of /proc's status ("SigBlk:\t0000000000000002").
uint64_t mask_of(const std::string& status, const char* key) {
  const size_t at = status.find(std::string("\n") + key + ":");
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + 2 + std::string(key).size()), nullptr, 16);
}

constexpr uint64_t k_interrupts = 1u << (SIGINT - 1) | 1u << (SIGTERM - 1) | 1u << (SIGHUP - 1);

// A thread's state, as its status line says it ("S (sleeping)").
std::string state_of(const std::string& status) {
  const std::string key = "\nState:\t";
  const size_t at = status.find(key);
  return at == std::string::npos ? "?" : status.substr(at + key.size(), status.find('\n', at + 1) - at - key.size());
}

// Whether the thread of `folder` (of status `status`) sleeps in sigwaitinfo, as the interrupt
// watch's thread does between interrupts.
bool waits_for_signals(const std::string& folder, const std::string& status) {
  return status.find("\nState:\tS") != std::string::npos &&
         proc_text(folder + "/wchan").find("sigtimedwait") != std::string::npos;
}

// No interrupt is pending, every thread but the interrupt watch's blocks them, and that one sleeps
// in its wait for them again rather than working on one. Where not, `why` says what is not so.
bool interrupts_taken(std::string* why) {
  const std::string process = proc_text("/proc/self/status");
  // Those the process ignores are neither watched nor blocked.
  const uint64_t watched = k_interrupts & ~mask_of(process, "SigIgn");
  if ((mask_of(process, "ShdPnd") & watched) != 0) {
    *why = "an interrupt is pending for the process";
    return false;
  }
  bool taken = true, waiting = false;
  const bool listed = for_each_thread([&](const std::string& folder) {
    const std::string status = proc_text(folder + "/status");
    if (status.empty()) return;  // the thread has ended
    const std::string id = folder.substr(folder.rfind('/') + 1), thread = "thread " + id;
    if ((mask_of(status, "SigPnd") & watched) != 0) {
      *why = "an interrupt is pending for " + thread;
      taken = false;
    }
    // A thread asleep in sigwaitinfo shows the signals it waits for unblocked, as the system lets
    // them through to it alone while it waits.
    if (waits_for_signals(folder, status)) {
      waiting = true;
      return;
    }
    if ((mask_of(status, "SigBlk") & watched) != watched) {
      const bool sender = id == std::to_string(syscall(SYS_gettid));
      *why = thread + (sender ? " (the sender's)" : "") + " leaves the interrupts unblocked (" + state_of(status) + ")";
      taken = false;
    }
  });
  if (!listed) {
    *why = "the threads of the process cannot be listed";
    return false;
  }
  if (taken && !waiting) *why = "no thread waits for the interrupts";
  return taken && waiting;
}

// The image read held (empty: none), and the reads in the hold and returned from it.
struct Hold {
  std::mutex lock;
  std::condition_variable changed;
  std::string path;
  bool released = false;
  uint32_t entered = 0, returned = 0;
};
Hold g_hold;

// Each fault runs once per render: the render's own calls of either come once.
void run_fault(const RenderFault& fault) {
  if (fault) fault();
}

}  // namespace

RenderFaults::RenderFaults(RenderFault after_plan, RenderFault after_loop, RenderFault after_end,
                           RenderFault after_start) {
  g_after_plan = std::move(after_plan);
  g_after_start = std::move(after_start);
  g_after_loop = std::move(after_loop);
  g_after_end = std::move(after_end);
}

RenderFaults::~RenderFaults() {
  g_after_plan = nullptr;
  g_after_start = nullptr;
  g_after_loop = nullptr;
  g_after_end = nullptr;
}

ImageReadHold::ImageReadHold(std::string path) {
  std::lock_guard<std::mutex> g(g_hold.lock);
  g_hold.path = std::move(path);
  g_hold.released = false;
  g_hold.entered = g_hold.returned = 0;
}

ImageReadHold::~ImageReadHold() {
  release();
  std::unique_lock<std::mutex> g(g_hold.lock);
  if (!g_hold.changed.wait_until(g, wait_deadline(), [] { return g_hold.returned == g_hold.entered; })) {
    wait_failed("a read of " + g_hold.path + " let go from its hold never returned");
  }
  g_hold.path.clear();
}

bool ImageReadHold::wait_until_held() const {
  std::unique_lock<std::mutex> g(g_hold.lock);
  if (g_hold.changed.wait_until(g, wait_deadline(),
                                [] { return g_hold.entered > g_hold.returned && !g_hold.released; })) {
    return true;
  }
  wait_failed("no read of " + g_hold.path + " came to its hold");
  return false;
}

void ImageReadHold::release() {
  {
    std::lock_guard<std::mutex> g(g_hold.lock);
    g_hold.released = true;
  }
  g_hold.changed.notify_all();
}

void set_interrupt_clock(InterruptClock clock) { g_clock.store(clock); }

void interrupt_this_process(int signo) {
  const int saved = errno;
  kill(getpid(), signo);
  const auto deadline = wait_deadline();
  std::string why;
#if defined(__SANITIZE_THREAD__)
  // The thread sanitizer's runtime now and then loses a signal sent to the process just after the
  // watch's thread started: the kernel holds none pending, the runtime has none deferred, and no
  // handler ran. A first interrupt that no handler has seen after a while is sent again; no
  // other build needs it.
  auto last_sent = std::chrono::steady_clock::now();
#endif
  while (InterruptWatch::signal_seen() == 0 || !interrupts_taken(&why)) {
    if (std::chrono::steady_clock::now() > deadline) {
      wait_failed(std::string("the interrupt watch never took ") + signal_name(signo),
                  InterruptWatch::signal_seen() == 0 ? "the watch saw none (" + why + ")" : "the watch saw one, but " + why);
      break;
    }
    sched_yield();
#if defined(__SANITIZE_THREAD__)
    if (InterruptWatch::signal_seen() == 0 &&
        std::chrono::steady_clock::now() - last_sent > std::chrono::milliseconds(200)) {
      kill(getpid(), signo);
      last_sent = std::chrono::steady_clock::now();
    }
#endif
  }
  errno = saved;
}

bool for_each_thread(const std::function<void(const std::string& folder)>& each) {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] != '.') each(std::string("/proc/self/task/") + task->d_name);
  }
  closedir(tasks);
  return true;
}

// Read by read(2): a stream's iterator would throw at the failed read of an ended thread's file,
// out of the fault, into the render.
std::string proc_text(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) text.clear();
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

bool some_thread_takes_interrupts() {
  bool takes = false;
  for_each_thread([&](const std::string& folder) {
    const std::string status = proc_text(folder + "/status");
    if (!status.empty() && waits_for_signals(folder, status)) takes = true;
  });
  return takes;
}

std::atomic<RemovalProbe> g_removal_probe{nullptr};
void probe_removals(RemovalProbe before) { g_removal_probe.store(before); }

std::atomic<void (*)()> g_look_hangs{nullptr};

void hang_the_look(void (*when_asked)()) { g_look_hangs.store(when_asked); }

std::atomic<int> g_look_error{0};
std::atomic<bool> g_folders_answer{false};

void fail_file_looks(int error, bool folders_answer) {
  g_folders_answer.store(folders_answer);
  g_look_error.store(error);
}

// Whether a look fails now, of a name (else of an open file or folder itself): errno is set. The
// system's own files (/proc) answer: they are not of the file system that failed.
bool look_fails(bool of_a_name, const char* path = "") {
  const int error = g_look_error.load();
  if (error == 0 || (!of_a_name && g_folders_answer.load()) || std::strncmp(path, "/proc/", 6) == 0) return false;
  errno = error;
  return true;
}

std::atomic<bool> g_fail_thread_starts{false};

void fail_thread_starts(bool fail) { g_fail_thread_starts.store(fail); }

std::atomic<int> g_starts_to_failure{0};  // the starts left before the one that fails, plus one

void fail_one_thread_start(int nth) { g_starts_to_failure.store(nth); }

void interrupt_this_process_for_good(int signo) {
  kill(getpid(), signo);
  // Asleep until the handler ends the program: one that returns (another signal's) cuts the sleep
  // short, and it goes on for what was left.
  struct timespec left = {static_cast<time_t>(k_wait_limit.count()), 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  wait_failed(std::string(signal_name(signo)) + " never ended the program");
  _exit(k_child_waited_in_vain);
}

}  // namespace velmo_render

int real_plan_source(const velmo_render::RenderArgs& args, velmo_render::SourcePlan* plan)
    __asm__("__real__ZN12velmo_render11plan_sourceERKNS_10RenderArgsEPNS_10SourcePlanE");
int wrapped_plan_source(const velmo_render::RenderArgs& args, velmo_render::SourcePlan* plan)
    __asm__("__wrap__ZN12velmo_render11plan_sourceERKNS_10RenderArgsEPNS_10SourcePlanE");
void real_progress_finishing(velmo_render::Progress* progress)
    __asm__("__real__ZN12velmo_render8Progress9finishingEv");
void wrapped_progress_finishing(velmo_render::Progress* progress)
    __asm__("__wrap__ZN12velmo_render8Progress9finishingEv");
void real_progress_finish(velmo_render::Progress* progress) __asm__("__real__ZN12velmo_render8Progress6finishEv");
void wrapped_progress_finish(velmo_render::Progress* progress) __asm__("__wrap__ZN12velmo_render8Progress6finishEv");

std::atomic<velmo_render::FrameProbe> g_before_frame{nullptr};
void velmo_render::before_each_frame(FrameProbe before) { g_before_frame.store(before); }

bool real_module_add_frame(velmo_render::HostedModule* module, uint32_t index, uint32_t frames,
                           const std::vector<uint8_t>& pixels, size_t rowbytes)
    __asm__("__real__ZN12velmo_render12HostedModule9add_frameEjjRKSt6vectorIhSaIhEEm");
bool wrapped_module_add_frame(velmo_render::HostedModule* module, uint32_t index, uint32_t frames,
                              const std::vector<uint8_t>& pixels, size_t rowbytes)
    __asm__("__wrap__ZN12velmo_render12HostedModule9add_frameEjjRKSt6vectorIhSaIhEEm");
bool wrapped_module_add_frame(velmo_render::HostedModule* module, uint32_t index, uint32_t frames,
                              const std::vector<uint8_t>& pixels, size_t rowbytes) {
  if (const velmo_render::FrameProbe before = g_before_frame.load()) before(index);
  return real_module_add_frame(module, index, frames, pixels, rowbytes);
}

bool real_module_start(velmo_render::HostedModule* module) __asm__("__real__ZN12velmo_render12HostedModule5startEv");
bool wrapped_module_start(velmo_render::HostedModule* module) __asm__("__wrap__ZN12velmo_render12HostedModule5startEv");

bool wrapped_module_start(velmo_render::HostedModule* module) {
  const bool started = real_module_start(module);
  if (started) velmo_render::run_fault(velmo_render::g_after_start);
  return started;
}

int64_t real_monotonic_ns() __asm__("__real__ZN12velmo_render12monotonic_nsEv");
int64_t wrapped_monotonic_ns() __asm__("__wrap__ZN12velmo_render12monotonic_nsEv");

int64_t wrapped_monotonic_ns() {
  if (const velmo_render::InterruptClock clock = velmo_render::g_clock.load()) return clock();
  return real_monotonic_ns();
}

int wrapped_plan_source(const velmo_render::RenderArgs& args, velmo_render::SourcePlan* plan) {
  const int status = real_plan_source(args, plan);
  if (status == 0) velmo_render::run_fault(velmo_render::g_after_plan);
  return status;
}

void wrapped_progress_finishing(velmo_render::Progress* progress) {
  velmo_render::run_fault(velmo_render::g_after_loop);
  real_progress_finishing(progress);
}

void wrapped_progress_finish(velmo_render::Progress* progress) {
  real_progress_finish(progress);
  velmo_render::run_fault(velmo_render::g_after_end);
}

bool real_read_png(const std::string& path, velmo_render::SourceImage* out, std::string* error,
                   const velmo_render::PngExpect& expect, bool* short_of_resources)
    __asm__("__real__ZN12velmo_render8read_pngERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPNS_11SourceImageEPS5_RKNS_9PngExpectEPb");
bool wrapped_read_png(const std::string& path, velmo_render::SourceImage* out, std::string* error,
                      const velmo_render::PngExpect& expect, bool* short_of_resources)
    __asm__("__wrap__ZN12velmo_render8read_pngERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPNS_11SourceImageEPS5_RKNS_9PngExpectEPb");

bool wrapped_read_png(const std::string& path, velmo_render::SourceImage* out, std::string* error,
                      const velmo_render::PngExpect& expect, bool* short_of_resources) {
  using velmo_render::g_hold;
  bool held = false;
  {
    std::unique_lock<std::mutex> g(g_hold.lock);
    if (!g_hold.path.empty() && path == g_hold.path && !g_hold.released) {
      held = true;
      ++g_hold.entered;
      g_hold.changed.notify_all();
      // A hold never let go ends, so that the render goes on and the test fails rather than hangs.
      if (!g_hold.changed.wait_until(g, velmo_render::wait_deadline(), [] { return g_hold.released; })) {
        velmo_render::wait_failed("the hold of " + path + " was never let go");
      }
    }
  }
  const bool read = real_read_png(path, out, error, expect, short_of_resources);
  if (held) {
    // Told under the lock: once the test sees the count, the hold is no longer this thread's.
    std::lock_guard<std::mutex> g(g_hold.lock);
    ++g_hold.returned;
    g_hold.changed.notify_all();
  }
  return read;
}

std::string real_look_at_second_interrupt(velmo_render::InterruptWatch::SecondInterrupt& said, int signo)
    __asm__("__real__ZN12velmo_render24look_at_second_interruptB5cxx11ERNS_14InterruptWatch15SecondInterruptEi");
std::string wrapped_look_at_second_interrupt(velmo_render::InterruptWatch::SecondInterrupt& said, int signo)
    __asm__("__wrap__ZN12velmo_render24look_at_second_interruptB5cxx11ERNS_14InterruptWatch15SecondInterruptEi");
std::string wrapped_look_at_second_interrupt(velmo_render::InterruptWatch::SecondInterrupt& said, int signo) {
  if (void (*when_asked)() = velmo_render::g_look_hangs.load()) {
    when_asked();
    // The interrupts are blocked here: the process ends around this thread.
    struct timespec left = {static_cast<time_t>(velmo_render::k_wait_limit.count()), 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    velmo_render::wait_failed("the second interrupt never ended the program while its look hung");
  }
  return real_look_at_second_interrupt(said, signo);
}

// std::thread's start, as its constructor calls it: the thread itself, then what it runs, whose
// ownership passes to the thread only once it has started (the caller frees it otherwise).
void real_start_thread(std::thread* thread, std::thread::_State_ptr state, void (*depend)())
    __asm__("__real__ZNSt6thread15_M_start_threadESt10unique_ptrINS_6_StateESt14default_deleteIS1_EEPFvvE");
void wrapped_start_thread(std::thread* thread, std::thread::_State_ptr state, void (*depend)())
    __asm__("__wrap__ZNSt6thread15_M_start_threadESt10unique_ptrINS_6_StateESt14default_deleteIS1_EEPFvvE");
void wrapped_start_thread(std::thread* thread, std::thread::_State_ptr state, void (*depend)()) {
  // What the C++ library throws where pthread_create fails for want of resources.
  if (velmo_render::g_fail_thread_starts.load()) throw std::system_error(EAGAIN, std::generic_category());
  int left = velmo_render::g_starts_to_failure.load();
  while (left > 0 && !velmo_render::g_starts_to_failure.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1) throw std::system_error(EAGAIN, std::generic_category());
  real_start_thread(thread, std::move(state), depend);
}

own_name::Leads real_own_name_remove(int folder, const char* name, const own_name::Identity& own, int* error)
    __asm__("__real__ZN8own_name6removeEiPKcRKNS_8IdentityEPi");
own_name::Leads wrapped_own_name_remove(int folder, const char* name, const own_name::Identity& own, int* error)
    __asm__("__wrap__ZN8own_name6removeEiPKcRKNS_8IdentityEPi");
own_name::Leads wrapped_own_name_remove(int folder, const char* name, const own_name::Identity& own, int* error) {
  if (const velmo_render::RemovalProbe probe = velmo_render::g_removal_probe.load()) probe(folder, name, own.dev, own.ino);
  return real_own_name_remove(folder, name, own, error);
}

// The file system's looks, as every call of this program's own code reaches them (the link wraps
// them): failed while the test says so.
extern "C" {
int __real_stat(const char* path, struct stat* st);
int __real_lstat(const char* path, struct stat* st);
int __real_fstat(int fd, struct stat* st);
int __real_fstatat(int folder, const char* name, struct stat* st, int flags);
int __real_statx(int folder, const char* name, int flags, unsigned int mask, struct statx* st);
int __real_open(const char* path, int flags, ...);
int __real_openat(int folder, const char* path, int flags, ...);

int __wrap_stat(const char* path, struct stat* st) {
  return velmo_render::look_fails(true, path) ? -1 : __real_stat(path, st);
}
int __wrap_lstat(const char* path, struct stat* st) {
  return velmo_render::look_fails(true, path) ? -1 : __real_lstat(path, st);
}
int __wrap_fstat(int fd, struct stat* st) { return velmo_render::look_fails(false) ? -1 : __real_fstat(fd, st); }
int __wrap_fstatat(int folder, const char* name, struct stat* st, int flags) {
  return velmo_render::look_fails(name[0] != '\0') ? -1 : __real_fstatat(folder, name, st, flags);
}
int __wrap_statx(int folder, const char* name, int flags, unsigned int mask, struct statx* st) {
  return velmo_render::look_fails(name[0] != '\0') ? -1 : __real_statx(folder, name, flags, mask, st);
}
// The mode is there only where the flags make a file.
int __wrap_open(const char* path, int flags, ...) {
  if (velmo_render::look_fails(true, path)) return -1;
  va_list more;
  va_start(more, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(more, int)) : 0;
  va_end(more);
  return __real_open(path, flags, mode);
}
int __wrap_openat(int folder, const char* path, int flags, ...) {
  if (velmo_render::look_fails(true, path)) return -1;
  va_list more;
  va_start(more, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(more, int)) : 0;
  va_end(more);
  return __real_openat(folder, path, flags, mode);
}
}
