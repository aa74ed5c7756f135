#include "host/velmo_render_close.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/velmo_render_console.h"
#include "host/velmo_render_rate_time.h"
#include "host/velmo_render_signals.h"
#include "host/velmo_render_targets.h"

namespace velmo_render {

namespace {

std::string decimal(double v, int places) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

std::string size_text(uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  if (bytes < 1000000) return decimal(bytes / 1e3, 1) + " kB";
  if (bytes < 1000000000) return decimal(bytes / 1e6, 1) + " MB";
  return decimal(bytes / 1e9, 2) + " GB";
}

}  // namespace

std::string written_line(const std::string& output, uint32_t frames, const VRational& movie_rate, uint64_t bytes,
                         double seconds) {
  return "wrote " + output + ": " + count_of(frames, "frame") + ", " +
         decimal(seconds_of_frames(frames, movie_rate.num, movie_rate.den), 2) + " s at " + rate_text(movie_rate) +
         " fps, " + size_text(bytes) + ", in " + decimal(seconds, 1) + " s (" +
         decimal(seconds > 0 ? frames / seconds : 0.0, 1) + " fps)";
}

std::string fate_line(const OutputFate& fate, uint32_t frames, int signo) {
  const std::string cause = signo != 0 ? std::string("interrupted by ") + signal_name(signo) + ": " : "";
  const std::string& where = fate.where;
  switch (fate.kind) {
    case OutputFate::Kind::Movie:
      if (fate.frames >= frames) {
        return cause + "the movie holds " + (frames == 1 ? "its one frame" : "all " + count_of(frames, "frame")) +
               ", written to " + where;
      }
      if (fate.frames == 1) {
        return cause + "the movie holds the first frame of " + std::to_string(frames) + ", written to " + where;
      }
      return cause + "the movie holds the first " + std::to_string(fate.frames) + " of " + std::to_string(frames) +
             " frames, written to " + where;
    case OutputFate::Kind::Unread:
      return cause + where + " was replaced by a file that holds no movie velmo-render can read";
    case OutputFate::Kind::Kept:
      return cause + where + " is kept as it was";
    case OutputFate::Kind::None:
      break;
  }
  return cause + "no movie was written to " + where;
}

std::string dump_note(const std::string& path, const DumpFile& dump, uint32_t added) {
  // A dump given up, or cut short by an interrupt while it waited, holds fewer frames than the
  // module took, and perhaps part of the next; one that a failure at the first frame left empty,
  // no frame at all.
  const bool fewer = dump.frames() < added;
  if (!dump.begun() || (!fewer && !dump.holds_part_of_a_frame() && dump.frames() != 0)) return "";
  return "; --dump-source " + path + " holds " + (fewer && dump.frames() != 0 ? "only " : "") + dump.what_it_holds();
}

RenderClose::RenderClose(const RenderArgs& args)
    : args_(args),
      watch_(args.output),
      output_existed_(output_exists(args.output)),
      began_(std::chrono::steady_clock::now()) {}

// An interrupt during the start (a wait it cut short, or the step after it) is what stopped it.
int RenderClose::status_of(int status) const {
  const int signo = InterruptWatch::signal_seen();
  return signo != 0 ? 128 + signo : status;
}

OutputFate RenderClose::fate(bool ended, uint32_t added) const {
  if (watch_.watching()) return watch_.look();
  OutputFate fate;
  fate.where = args_.output;
  if (ended && added > 0) {
    fate.kind = OutputFate::Kind::Movie;
    fate.frames = added;
  } else if (output_existed_) {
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
  if (!ended && status == 0) status = 1;
  std::string note;
  if (dump.is_open() && !dump.close()) {
    report("--dump-source: write failed: " + std::string(std::strerror(errno)));
    note = "; --dump-source " + args_.dump_source + " may miss some of its last frames";
    if (status == 0) status = 1;
  }
  if (loop.dump_cut && status == 0) status = 1;
  // An interrupt ended a render that nothing else stopped.
  if (status == 0) status = status_of(0);
  status = module.close(status);
  if (note.empty() && status != 0) note = dump_note(args_.dump_source, dump, loop.added);
  const OutputFate now = fate(ended, loop.added);
  if (status != 0) {
    report(fate_line(now, frames_, InterruptWatch::signal_seen()) + note);
  } else if (!args_.quiet) {
    struct stat st;
    const uint64_t bytes = watch_.watching() ? now.bytes
                           : ::stat(args_.output.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size)
                                                                    : 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    report(written_line(now.where, loop.added, movie_rate(args_.fps), bytes, seconds));
  }
  return status;
}

}  // namespace velmo_render
