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

std::string fate_line(const std::string& output, bool movie_closed, uint32_t added, uint32_t frames, bool existed,
                      int signo) {
  const std::string cause = signo != 0 ? std::string("interrupted by ") + signal_name(signo) + ": " : "";
  if (movie_closed && added > 0 && added >= frames) {
    return cause + "the movie holds all " + count_of(frames, "frame") + ", written to " + output;
  }
  if (movie_closed && added == 1) {
    return cause + "the movie holds the first frame of " + std::to_string(frames) + ", written to " + output;
  }
  if (movie_closed && added > 0) {
    return cause + "the movie holds the first " + std::to_string(added) + " of " + std::to_string(frames) +
           " frames, written to " + output;
  }
  return cause + (existed ? output + " is kept as it was" : "no movie was written to " + output);
}

RenderClose::RenderClose(const RenderArgs& args)
    : args_(args), output_existed_(output_exists(args.output)), began_(std::chrono::steady_clock::now()) {}

// An interrupt during the start (a wait it cut short, or the step after it) is what stopped it.
int RenderClose::status_of(int status) const {
  const int signo = InterruptWatch::signal_seen();
  return signo != 0 ? 128 + signo : status;
}

int RenderClose::refused(int status) {
  status = status_of(status);
  if (status != 0) report(fate_line(args_.output, false, 0, 0, output_existed_, InterruptWatch::signal_seen()));
  return status;
}

int RenderClose::finished(HostedModule& module, DumpFile& dump, const LoopResult& loop, uint32_t frames,
                          Progress& progress) {
  int status = loop.status;
  // The movie is closed whatever happened to the frames.
  progress.finishing();
  const bool ended = module.end();
  progress.finish();
  if (!ended && status == 0) status = 1;
  std::string dump_note;
  if (dump.is_open() && !dump.close()) {
    report("--dump-source: write failed: " + std::string(std::strerror(errno)));
    dump_note = "; --dump-source " + args_.dump_source + " may miss some of its last frames";
    if (status == 0) status = 1;
  }
  if (loop.dump_cut) {
    dump_note = "; --dump-source " + args_.dump_source + " holds " +
                (*loop.dump_cut == 0 ? "no frame" : "only " + first_frames(*loop.dump_cut));
    if (status == 0) status = 1;
  }
  // An interrupt ended a render that nothing else stopped.
  if (status == 0) status = status_of(0);
  status = module.close(status);
  const int signo = InterruptWatch::signal_seen();
  if (status != 0) {
    report(fate_line(args_.output, ended, loop.added, frames, output_existed_, signo) + dump_note);
  } else if (!args_.quiet) {
    struct stat st;
    const uint64_t bytes = ::stat(args_.output.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    report(written_line(args_.output, loop.added, movie_rate(args_.fps), bytes, seconds));
  }
  return status;
}

}  // namespace velmo_render
