#include "host/velmo_render_close.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "host/velmo_render_console.h"
#include "host/velmo_render_last_line.h"
#include "host/velmo_render_places.h"
#include "host/velmo_render_rate_time.h"
#include "host/velmo_render_status.h"
#include "utils/own_name.h"

namespace velmo_render {

RenderClose::RenderClose(const RenderArgs& args)
    : args_(args), watch_(std::make_unique<OutputWatch>(args.output)), began_(std::chrono::steady_clock::now()) {
  tell_unlooked();
  InterruptWatch::set_second_interrupt(this);
}

RenderClose::~RenderClose() {
  InterruptWatch::set_second_interrupt(nullptr);
  InterruptWatch::note_render_started(false);
}

void RenderClose::planned(uint32_t frames) {
  std::lock_guard<std::mutex> g(lock_);
  frames_ = frames;
}

void RenderClose::watch() {
  std::unique_ptr<OutputWatch> now = std::make_unique<OutputWatch>(args_.output);
  now->arm();
  std::lock_guard<std::mutex> g(lock_);
  watch_ = std::move(now);
  stage_ = Stage::Watched;
  tell_unlooked();
}

void RenderClose::started() {
  InterruptWatch::note_render_started(true);
  std::lock_guard<std::mutex> g(lock_);
  if (stage_ != Stage::Watched) return;
  stage_ = Stage::Started;
  unfinished_ = watch_->find_unfinished();
  tell_unlooked();
}

OutputFate RenderClose::fate() const {
  if (watch_->watching()) {
    OutputFate fate = watch_->look();
    // Taken away once written: only a movie the module reported closed was.
    if (!ended_) {
      fate.taken_frames.reset();
      fate.taken_and_replaced.reset();
    }
    return fate;
  }
  OutputFate fate;
  fate.where = args_.output;
  if (ended_ && added_ > 0) {
    fate.kind = OutputFate::Kind::Movie;
    fate.frames = added_;
  } else if (watch_->existed()) {
    fate.kind = OutputFate::Kind::Kept;
  }
  return fate;
}

void RenderClose::tell_unlooked() const {
  std::string unfinished, note;
  if (stage_ == Stage::Started && watch_->watching()) {
    if (unfinished_) {
      unfinished = watch_->folder_named() + unfinished_->name;
    } else {
      note = unfound_note(watch_->temporary_pattern());
    }
  }
  InterruptWatch::set_unlooked(args_.output, unfinished, note);
}

std::string RenderClose::looked(int) {
  std::lock_guard<std::mutex> g(lock_);
  if (stage_ != Stage::Started) {
    const OutputFate now = fate();
    return fate_words(now, frames_) + place_note(now);
  }
  if (!watch_->watching()) return "the movie written into " + args_.output + " is unfinished";
  if (!unfinished_) {
    const OutputFate now = fate();
    return fate_words(now, frames_) + unfound_note(watch_->temporary_pattern()) + place_note(now);
  }
  // The program ends once the line is said, and the system then closes every descriptor, one
  // after the other: on a file system whose every close waits for a flush (a FUSE mount, whose
  // flush of the module's stream a first interrupt's end of the movie may have begun), the close
  // of the watch's own on the movie starts now, on a thread of its own, before anything here can
  // wait on that file system. The look below then knows the module's file by its name and identity.
  if (const int held = watch_->release_held(); held >= 0) {
    try {
      std::thread([held] { ::close(held); }).detach();
    } catch (const std::system_error&) {
      // Closed at the end of the program, then.
    }
  }
  // The module's unfinished movie goes first, where its name still leads to it, so that what is
  // then at the output's place is what stays.
  int error = 0;
  const own_name::Leads leads =
      own_name::remove(watch_->folder(), unfinished_->name.c_str(), {unfinished_->dev, unfinished_->ino}, &error);
  const int lookup_error = leads == own_name::Leads::Nothing ? errno : 0;
  OutputFate now = fate();
  // Said by the note below: a removal that failed leaves it, and one that found another file
  // leaves that.
  now.left_at.clear();
  now.left_frames.reset();
  const std::string path = now.folder_named + unfinished_->name;
  // Where the file system failed, the removal's own look is all that is known of the movie: gone
  // only where its name was found to lead nowhere.
  if (now.kind == OutputFate::Kind::Unlooked) {
    const bool unknown = leads == own_name::Leads::Nothing && !leads_nowhere(lookup_error);
    return fate_words(now, frames_) + (unknown ? may_be_left_note(path) : removal_note(leads, error, path));
  }
  // The module's file at the output's place, which it has not closed: another program linked or
  // moved the unfinished movie there.
  if (now.modules_file && now.kind != OutputFate::Kind::Movie) return unfinished_at_output_words(now) + place_note(now);
  return fate_words(now, frames_) + removal_note(leads, error, path) + place_note(now);
}

int RenderClose::refused(int status) {
  status = refused_status(status, InterruptWatch::signal_seen());
  if (status == 0) return status;
  std::string line;
  {
    std::lock_guard<std::mutex> g(lock_);
    line = fate_line(fate(), frames_, InterruptWatch::signal_seen());
  }
  report(line);
  return status;
}

int RenderClose::finished(HostedModule& module, DumpFile& dump, const LoopResult& loop, Progress& progress) {
  // The movie is closed whatever happened to the frames.
  progress.finishing();
  const bool ended = module.end();
  progress.finish();
  EndFacts facts;
  facts.loop_status = loop.status;
  facts.ended = ended;
  OutputFate now;
  {
    std::lock_guard<std::mutex> g(lock_);
    stage_ = Stage::Ended;
    ended_ = ended;
    added_ = loop.added;
    now = fate();
    tell_unlooked();
  }
  std::string note;
  if (dump.is_open() && !dump.close()) {
    report("--dump-source: write failed: " + std::string(std::strerror(errno)));
    note = "; --dump-source " + args_.dump_source + " may miss some of its last frames";
    facts.dump_whole = false;
  }
  if (loop.dump_cut) facts.dump_whole = false;
  // An interrupt that stopped the render decides its status, whatever failed after it; only a
  // failure of the loop's own that came before it comes first.
  facts.signo = InterruptWatch::signal_seen();
  facts.failed_after_interrupt = loop.failed_after_interrupt;
  // The module's word is not enough: success is a movie at the output of every frame it took.
  const bool else_whole = end_status(facts) == 0;
  facts.movie_whole = !watch_->watching() ||
                      (now.kind == OutputFate::Kind::Movie && !now.foreign && now.frames == loop.added);
  if (!facts.movie_whole && else_whole && now.kind != OutputFate::Kind::Untold &&
      now.kind != OutputFate::Kind::Unlooked) {
    // Where what is there could not be told, or looked at, the last line says so and no more.
    report("the module reported the movie closed, but no movie of the " + count_of(loop.added, "frame") +
           " it took is at " + now.where);
  }
  facts.released = module.close(0) == 0;
  const int status = end_status(facts);
  if (note.empty() && status != 0) note = dump_note(args_.dump_source, dump, loop.added);
  if (status != 0) {
    report(fate_line(now, frames_, facts.signo) + note);
  } else if (!args_.quiet) {
    struct stat st;
    const uint64_t bytes = watch_->watching()                          ? now.bytes
                           : ::stat(args_.output.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size)
                                                                    : 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    report(written_line(now.where, loop.added, movie_rate(args_.fps), bytes, seconds) + place_note(now));
  }
  return status;
}

}  // namespace velmo_render
