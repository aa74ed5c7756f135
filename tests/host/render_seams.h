// Faults a test puts into a whole render in its own process, at four points every started render
// passes: once the source is planned (a sequence's headers read), before the module is loaded;
// once the module has accepted the start, before the first frame is made; once the loop has
// handed the frames over, before the movie is ended; and once the movie is ended, before the
// output is looked at; and just before each frame is handed over. The test program's link wraps
// the render's calls there (plan_source, HostedModule::start, Progress::finishing,
// Progress::finish and HostedModule::add_frame), so that nothing of this is in velmo-render
// itself; and its read of a frame's image (read_png), which a test may hold as a stuck file system
// would. The same link puts the tests' clock in the place of the one the interrupt
// watch reads (monotonic_ns), and may fail the start of a thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace velmo_render {

using RenderFault = std::function<void()>;

// Sets them for the renders of its life, and clears them when it goes.
class RenderFaults {
 public:
  RenderFaults(RenderFault after_plan, RenderFault after_loop, RenderFault after_end = nullptr,
               RenderFault after_start = nullptr);
  ~RenderFaults();
  RenderFaults(const RenderFaults&) = delete;
  RenderFaults& operator=(const RenderFaults&) = delete;
};

// From now on `before` runs on the render's thread just before each frame is handed to the module
// (HostedModule::add_frame), with the frame's index. Null: none.
using FrameProbe = void (*)(uint32_t index);
void before_each_frame(FrameProbe before);

// While it lasts, a read of the image at `path` (a frame's, on a worker thread) waits in its open
// until the hold is released, as on a file system that stopped answering. The hold goes only once
// every read it held has returned: what the reader touches then is gone with the test.
class ImageReadHold {
 public:
  explicit ImageReadHold(std::string path);
  ~ImageReadHold();  // releases, and waits for the reads held
  ImageReadHold(const ImageReadHold&) = delete;
  ImageReadHold& operator=(const ImageReadHold&) = delete;
  // Waits until a read is asleep in the hold: false (and the test fails) where none comes.
  bool wait_until_held() const;
  void release();
};

// The clock the interrupt watch reads from now on, in nanoseconds (null: the system's). It is read
// on the watch's own threads, while the test's thread may be setting it.
using InterruptClock = int64_t (*)();
void set_interrupt_clock(InterruptClock clock);

// Sends `signo` to this process (not to the calling thread, which blocks it while a watch lasts)
// and waits until the watch has taken it: no interrupt is pending, the watch has seen one, and
// its thread sleeps in its wait again (a handler that ends the program never returns here). Where
// that never comes, the wait fails (tests/host/waits.h).
void interrupt_this_process(int signo);
// The same, for a signal that is to end the program: it never returns. Where the signal does not
// end the program, it ends as a child of the test's whose wait failed.
[[noreturn]] void interrupt_this_process_for_good(int signo);
// Calls `each` with the /proc folder of every thread of this process ("/proc/self/task/<id>");
// false where the threads cannot be listed.
bool for_each_thread(const std::function<void(const std::string& folder)>& each);
// What a file of /proc holds; empty where it cannot be read, as a thread's files are once the
// thread has ended between the listing and the read.
std::string proc_text(const std::string& path);

// Whether some thread of this process leaves the interrupts unblocked, so that one sent to the
// process is taken: otherwise it stays pending until a thread unblocks them.
bool some_thread_takes_interrupts();

// From now on the look at the file system for a second interrupt's last line never ends, as on a
// file system that stopped answering: it runs `when_asked` (on the thread that looks) and waits
// for the end of the process. Null: the look runs as it does.
void hang_the_look(void (*when_asked)());

// From now on every removal of a name of velmo-render's own (as a second interrupt removes the
// unfinished movie) first runs `before` with the folder, the name and the identity of the file it
// is to remove, on the thread that removes. Null: none.
using RemovalProbe = void (*)(int folder, const char* name, dev_t dev, ino_t ino);
void probe_removals(RemovalProbe before);

// From now on (`error` not 0) the file system fails every look this program's own code makes at
// a file or folder, with `error`, as a disk's error, a mount whose daemon died or a stale handle
// fail it: stat, lstat, fstatat, statx, open and openat of any path but the system's own (under
// /proc); fstat of any descriptor and
// fstatat or statx of a descriptor itself too, unless `folders_answer` (a file system that still
// answers for what is open, and fails every name looked up in it). 0: every look as it is.
void fail_file_looks(int error, bool folders_answer = false);

// While on, every std::thread this program's own code starts fails at its start, as where the
// system has no thread left to give: std::system_error with EAGAIN, and no thread. The link wraps
// the start that std::thread's constructor calls; pthread_create itself is called from within the
// C++ library, out of the link's reach.
void fail_thread_starts(bool fail);
// The same for one start alone: the `nth` std::thread start from now on (1 for the next) fails,
// and the others go on as they do. 0: none.
void fail_one_thread_start(int nth);

}  // namespace velmo_render
