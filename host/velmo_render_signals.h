// Signals of a render. Interrupts (SIGINT, SIGTERM, SIGHUP): the first is noted so that the
// render can stop between frames and still close its movie, and acknowledged at once on stderr
// (the render may take a while to get there, and the user should not press Ctrl-C again for want
// of an answer); another one, a second or more after the first, ends the program at once (one
// sent twice at once, as `timeout` does, counts once), after its last words: what is on disk
// then, and the module's unfinished movie removed. The interrupts are taken on a thread of the
// watch's own, which waits on nothing else: the render's threads (and the module's, started from
// them) block them, so that one asleep in a write, an open or the module's end call never holds
// an interrupt back. Before the start, a first interrupt also ends the call the render's thread
// waits in (the open of a module that is a FIFO), as a signal taken there would. SIGPIPE and
// SIGXFSZ are ignored while the watch lasts: a closed progress reader or a file-size limit
// become failed writes, never the end of a render half-way through its movie.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <string>

namespace velmo_render {

class InterruptWatch {
 public:
  // Installs the handlers, blocks the interrupts on the calling thread (and so on every thread it
  // starts from then on) and starts the thread that takes them; the destructor stops that thread
  // and puts back the handlers and the mask that were there. Where no thread can be started, the
  // interrupts are taken on whichever thread they reach, as without the watch's thread.
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // The first signal received since the watch began, or 0.
  static int signal_seen();

  // Whether a line of stderr has been begun and not ended (the progress bar): the
  // acknowledgement of an interrupt then starts on a new line, and ends it.
  static void note_open_line(bool open);
  static bool line_open();

  // From the start on, the first interrupt is acknowledged as one that lets the frames in flight
  // be finished; before it, as one that stops before the render starts.
  static void note_render_started(bool started);

  // What a second interrupt says before the program ends, prepared while the render runs: the
  // handler may only look, remove and write. `line` is said as it is where `folder` is -1 (the
  // output is written in place, or what is there is known already). Otherwise the handler looks
  // at `output_name` in the folder open at `folder` and says what stands there against the
  // state `before` (none where there was no file): the earlier file as it was, changed, gone or
  // replaced, no movie, or the module's movie closed; then `tail`. Where `unfinished` names the
  // module's unfinished movie in that folder, with its identity, it is first removed where it
  // is still that file. The output is named `output` while `folder_path` (as written: empty for
  // the working folder, else ending in '/') still leads to the folder, else by the path the
  // system gives the folder's descriptor where that leads to it.
  struct LastWords {
    std::string line;
    int folder = -1;
    dev_t folder_dev = 0;
    ino_t folder_ino = 0;
    std::string folder_path, output, output_name;
    bool existed = false;
    mode_t type = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {}, ctime = {};
    std::string unfinished;
    dev_t unfinished_dev = 0;
    ino_t unfinished_ino = 0;
    std::string tail;
    // A descriptor of the render's own on the unfinished movie, closed once the line is said: on a
    // file system whose every close waits, that wait then runs beside the others of the end.
    int held = -1;
  };
  static void prepare_last_words(const LastWords& words);
  static void forget_last_words();
};

// "SIGINT" for SIGINT, and so on for the signals watched.
const char* signal_name(int signo);

}  // namespace velmo_render
