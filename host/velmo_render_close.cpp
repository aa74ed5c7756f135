#include "host/velmo_render_close.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/velmo_render_console.h"
#include "host/velmo_render_fate_words.h"
#include "host/velmo_render_rate_time.h"
#include "host/velmo_render_signals.h"

namespace velmo_render {

namespace {

std::string size_text(uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  if (bytes < 1000000) return decimal_text(bytes / 1e3, 1) + " kB";
  if (bytes < 1000000000) return decimal_text(bytes / 1e6, 1) + " MB";
  return decimal_text(bytes / 1e9, 2) + " GB";
}

// "its one frame", "all 8 frames", "the first frame of 8", "the first 3 of 8 frames": `held` of a
// render of `frames`.
std::string frames_held(uint32_t held, uint32_t frames) {
  if (held >= frames) return held == 1 ? "its one frame" : "all " + count_of(held, "frame");
  if (held == 1) return "the first frame of " + std::to_string(frames);
  return "the first " + std::to_string(held) + " of " + std::to_string(frames) + " frames";
}

}  // namespace

std::string written_line(const std::string& output, uint32_t frames, const VRational& movie_rate, uint64_t bytes,
                         double seconds) {
  return "wrote " + output + ": " + count_of(frames, "frame") + ", " +
         decimal_text(seconds_of_frames(frames, movie_rate.num, movie_rate.den), 2) + " s at " + rate_text(movie_rate) +
         " fps, " + size_text(bytes) + ", in " + decimal_text(seconds, 1) + " s (" +
         decimal_text(seconds > 0 ? frames / seconds : 0.0, 1) + " fps)";
}

std::string place_note(const OutputFate& fate) {
  if (fate.place_unknown) return "; its folder was moved during the render, to a place velmo-render cannot name";
  return fate.as_given_elsewhere.empty() ? "" : "; " + fate.as_given_elsewhere + " now leads elsewhere";
}

std::string fate_line(const OutputFate& fate, uint32_t frames, int signo) {
  const std::string cause = signo != 0 ? std::string("interrupted by ") + signal_name(signo) + ": " : "";
  const std::string& where = fate.where;
  std::string said;
  switch (fate.kind) {
    case OutputFate::Kind::Movie:
      said = fate.foreign ? where + " holds a movie of " + count_of(fate.frames, "frame") +
                                " that this render did not write"
                          : "the movie holds " + frames_held(fate.frames, frames) + ", written to " + where;
      break;
    case OutputFate::Kind::Unread:
      if (fate.before_start) {
        said = fate_words::filled(fate.replaced ? fate_words::k_replaced : fate_words::k_none_other, where);
      } else {
        said = fate.replaced ? where + " was replaced by a file that holds no movie velmo-render can read"
                             : "a file that holds no movie velmo-render can read was written to " + where;
      }
      break;
    case OutputFate::Kind::Uncounted: {
      const std::string why = std::strerror(fate.error);
      if (fate.before_start) {
        said = fate_words::filled(fate.replaced ? fate_words::k_replaced : fate_words::k_none_other, where);
      } else {
        said = fate.replaced ? where + " was replaced by a file whose frames could not be counted: " + why
                             : "a file whose frames could not be counted was written to " + where + ": " + why;
      }
      break;
    }
    case OutputFate::Kind::Kept:
      said = fate_words::filled(fate_words::k_kept, where);
      break;
    case OutputFate::Kind::Changed:
      said = fate_words::filled(fate_words::k_changed, where);
      break;
    case OutputFate::Kind::Gone:
      said = fate_words::filled(fate_words::k_gone, where);
      break;
    case OutputFate::Kind::Untold:
      said = "what became of " + where + " could not be told: the file there may be the one that was there "
             "before or this render's movie";
      break;
    case OutputFate::Kind::None:
      said = fate_words::filled(fate_words::k_none, where);
      break;
  }
  // The module's movie, written and then taken away by another program, whose place holds
  // nothing now (nor the earlier file, which the movie replaced).
  if (fate.taken_frames) {
    said = "the movie holds " + frames_held(*fate.taken_frames, frames) + ", but another program " +
           (fate.taken_removed ? "removed it from " : "moved it away from ") + where;
  }
  // The module's file under its temporary name outlived the end: its folder took neither its
  // rename nor its removal.
  if (!fate.left_at.empty()) {
    const std::string left =
        fate.left_frames && *fate.left_frames > 0
            ? "the movie holds " + frames_held(*fate.left_frames, frames) + ", left at " + fate.left_at +
                  ", which could not take the output's name"
            : "an unfinished movie is left at " + fate.left_at;
    said = left + "; " + said;
  }
  return cause + said + place_note(fate);
}

std::string dump_note(const std::string& path, const DumpFile& dump, uint32_t added) {
  // A dump given up, or cut short by an interrupt while it waited, holds fewer frames than the
  // module took, and perhaps part of the next; one that a failure at the first frame left empty,
  // no frame at all.
  const bool fewer = dump.frames() < added;
  if (!dump.begun() || (!fewer && !dump.holds_part_of_a_frame() && dump.frames() != 0)) return "";
  return "; " + dump.what_it_holds_said("--dump-source " + path, fewer && dump.frames() != 0);
}

RenderClose::RenderClose(const RenderArgs& args)
    : args_(args), began_(std::chrono::steady_clock::now()) {
  record_ = std::make_unique<OutputWatch>(args.output);
  // Until the start nothing is changed: a second interrupt says what stands at the output's
  // place against the record.
  prepare_words(std::nullopt, "");
}

RenderClose::~RenderClose() {
  InterruptWatch::forget_last_words();
  InterruptWatch::note_render_started(false);
}

std::string RenderClose::untouched_words(bool existed) const {
  return fate_words::filled(existed ? fate_words::k_kept : fate_words::k_none, args_.output);
}

void RenderClose::prepare_words(const std::optional<UnfinishedMovie>& unfinished, const std::string& tail) const {
  InterruptWatch::LastWords words;
  // Said as it is where the output is written in place: nothing there tells what the render did.
  words.line = untouched_words(record_->existed()) + tail;
  if (record_->watching()) {
    words.folder = record_->folder();
    words.folder_dev = record_->folder_dev();
    words.folder_ino = record_->folder_ino();
    words.folder_path = record_->folder_as_written();
    words.output = args_.output;
    words.output_name = record_->name();
    if (const std::optional<FileState>& before = record_->before()) {
      words.existed = true;
      words.type = before->type;
      words.dev = before->dev;
      words.ino = before->ino;
      words.size = before->size;
      words.mtime = before->mtime;
      words.ctime = before->ctime;
    }
    if (unfinished) {
      words.unfinished = unfinished->name;
      words.unfinished_dev = unfinished->dev;
      words.unfinished_ino = unfinished->ino;
      words.held = record_->held_descriptor();
    }
    words.tail = tail;
  }
  InterruptWatch::prepare_last_words(words);
}

void RenderClose::watch() {
  // The earlier record, whose folder the last words name, goes only once they name the new one.
  const std::unique_ptr<OutputWatch> earlier = std::move(record_);
  record_ = std::make_unique<OutputWatch>(args_.output);
  record_->arm();
  armed_ = true;
  prepare_words(std::nullopt, "");
}

void RenderClose::started() {
  InterruptWatch::note_render_started(true);
  if (!armed_) return;
  if (!record_->watching()) {
    InterruptWatch::LastWords words;
    words.line = "the movie written into " + args_.output + " is unfinished";
    InterruptWatch::prepare_last_words(words);
    return;
  }
  const std::optional<UnfinishedMovie> unfinished = record_->find_unfinished();
  prepare_words(unfinished, unfinished ? ""
                                       : "; an unfinished movie may be left in its folder as " +
                                             record_->temporary_pattern());
}

// An interrupt during the start (a wait it cut short, or the step after it) is what stopped it.
int RenderClose::status_of(int status) const {
  const int signo = InterruptWatch::signal_seen();
  return signo != 0 ? 128 + signo : status;
}

OutputFate RenderClose::fate(bool ended, uint32_t added) const {
  if (record_->watching()) {
    OutputFate fate = record_->look();
    // Taken away once written: only a movie the module reported closed was.
    if (!ended) fate.taken_frames.reset();
    return fate;
  }
  OutputFate fate;
  fate.where = args_.output;
  if (armed_ && ended && added > 0) {
    fate.kind = OutputFate::Kind::Movie;
    fate.frames = added;
  } else if (record_->existed()) {
    fate.kind = OutputFate::Kind::Kept;
  }
  return fate;
}

int RenderClose::refused(int status) {
  status = status_of(status);
  if (status != 0) report(fate_line(fate(false, 0), frames_, InterruptWatch::signal_seen()));
  return status;
}

int RenderClose::finished(HostedModule& module, DumpFile& dump, const LoopResult& loop, Progress& progress) {
  int status = loop.status;
  // The movie is closed whatever happened to the frames.
  progress.finishing();
  const bool ended = module.end();
  progress.finish();
  const OutputFate now = fate(ended, loop.added);
  // What a second interrupt from here on finds is what the last line says; where nothing of the
  // render's stands at the output's place, what stands there then.
  const bool untouched = record_->watching() && now.left_at.empty() && !now.taken_frames &&
                         (now.kind == OutputFate::Kind::Kept || now.kind == OutputFate::Kind::Changed ||
                          now.kind == OutputFate::Kind::Gone || now.kind == OutputFate::Kind::None);
  if (untouched) {
    prepare_words(std::nullopt, "");
  } else {
    InterruptWatch::LastWords words;
    words.line = fate_line(now, frames_, 0);
    InterruptWatch::prepare_last_words(words);
  }
  if (!ended && status == 0) status = 1;
  std::string note;
  if (dump.is_open() && !dump.close()) {
    report("--dump-source: write failed: " + std::string(std::strerror(errno)));
    note = "; --dump-source " + args_.dump_source + " may miss some of its last frames";
    if (status == 0) status = 1;
  }
  if (loop.dump_cut && status == 0) status = 1;
  // A render that an interrupt stopped ends as the signal would have ended it, whatever the
  // module's end call then reported; only one that failed on its own before says otherwise.
  if (loop.status == 0) status = status_of(status);
  // The module's word is not enough: success is a movie at the output of every frame it took.
  const bool whole = !record_->watching() ||
                     (now.kind == OutputFate::Kind::Movie && !now.foreign && now.frames == loop.added);
  if (status == 0 && !whole) {
    // Where what is there could not be told, the last line says so and no more.
    if (now.kind != OutputFate::Kind::Untold) {
      report("the module reported the movie closed, but no movie of the " + count_of(loop.added, "frame") +
             " it took is at " + now.where);
    }
    status = 1;
  }
  status = module.close(status);
  if (note.empty() && status != 0) note = dump_note(args_.dump_source, dump, loop.added);
  if (status != 0) {
    report(fate_line(now, frames_, InterruptWatch::signal_seen()) + note);
  } else if (!args_.quiet) {
    struct stat st;
    const uint64_t bytes = record_->watching()                         ? now.bytes
                           : ::stat(args_.output.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size)
                                                                    : 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    report(written_line(now.where, loop.added, movie_rate(args_.fps), bytes, seconds) + place_note(now));
  }
  return status;
}

}  // namespace velmo_render
