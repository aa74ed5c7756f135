// Signals of a render. Interrupts (SIGINT, SIGTERM, SIGHUP; one the program was started with
// ignored stays ignored, as nohup or a script's background job asks): the first is noted so that
// the render can stop between frames and still close its movie, and acknowledged at once on stderr
// (the render may take a while to get there, and the user should not press Ctrl-C again for want
// of an answer); another one, a second or more after the first, ends the program at once (one
// sent twice at once, as `timeout` does, counts once), after its last line: what is on disk then,
// the module's unfinished movie removed first. Every thread of the render blocks the interrupts,
// and one thread of the watch's own takes them with sigwaitinfo and does all of that itself, as
// ordinary code: no thread asleep in a write, an open or the module's end call holds an interrupt
// back, and no work is done in a signal handler. Before the start, a first interrupt also ends
// the call the render's thread waits in (the open of a module that is a FIFO), as a signal taken
// there would. SIGPIPE and SIGXFSZ are ignored while the watch lasts: a closed progress reader or
// a file-size limit become failed writes, never the end of a render half-way through its movie.
#pragma once

#include <string>

namespace velmo_render {

class InterruptWatch {
 public:
  // Blocks the interrupts on the calling thread (and so on every thread it starts from then on)
  // and starts the thread that takes them and the one that looks at the files for a second
  // interrupt; the destructor stops them and puts back the handlers and the mask that were
  // there. Where no thread can be started, a handler notes the first interrupt and does nothing
  // more: the render stops between frames as after any first interrupt, unacknowledged, and a
  // second one changes nothing. The interrupts found ignored are left so, and neither blocked nor
  // taken; with all three ignored, nothing is started.
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // The first signal received since the watch began, or 0; once the watch has ended, the first it
  // received.
  static int signal_seen();

  // Whether a line of stderr has been begun and not ended (the progress bar): the
  // acknowledgement of an interrupt then starts on a new line, and ends it.
  static void note_open_line(bool open);
  static bool line_open();

  // From the start on, the first interrupt is acknowledged as one that lets the frames in flight
  // be finished; before it, as one that stops before the render starts.
  static void note_render_started(bool started);

  // What a second interrupt says after "velmo-render: interrupted again by SIGINT: ", from
  // whoever knows the render (its close). `looked` runs on a thread of the watch's for it, which
  // may wait on a file system that does not answer: the line is said once it returns or once a
  // second has passed, whichever comes first (velmo_render_look.h); in the second case, what was
  // not looked at, from the words last given to `set_unlooked`.
  class SecondInterrupt {
   public:
    virtual std::string looked(int signo) = 0;

   protected:
    ~SecondInterrupt() = default;
  };
  // From now on (null: none, no line at all). Setting another waits for a look in progress.
  static void set_second_interrupt(SecondInterrupt* said);
  // What is known without looking: the output as given, the module's unfinished movie where it was
  // found (else empty), and a note that follows.
  static void set_unlooked(const std::string& output, const std::string& unfinished, const std::string& note);
};

// Ends the program by `signo`'s own default action, as the signal would have ended it, so that a
// shell that waits for it sees it killed by that signal; where that default ends nothing, exits
// with 128 + `signo`, the status a shell gives such an end.
[[noreturn]] void end_by_signal(int signo);

// "SIGINT" for SIGINT, and so on for the signals watched.
const char* signal_name(int signo);

}  // namespace velmo_render
