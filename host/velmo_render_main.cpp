// velmo-render: renders a movie through the Velmo Hap Encoder module, playing the host.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "host/velmo_render_args.h"
#include "host/velmo_render_console.h"
#include "host/velmo_render_run.h"
#include "utils/file_utils.h"

namespace {

// The module next to this program, else the one of the build tree it was built with.
std::string default_module() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n > 0) {
    const std::string next = split_path(std::string(self, static_cast<size_t>(n))).folder + "VelmoVodOdEncoder.so";
    struct stat st;
    if (stat(next.c_str(), &st) == 0) return next;
  }
  return VELMO_RENDER_BUILD_MODULE;
}

// A standard descriptor that the caller left closed would be the next file opened, the movie or
// the dump, and the progress bar or the summary would then be written into it: each closed one
// is opened on /dev/null first. False when one cannot be.
bool standard_descriptors_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor, which is this one: those below it are open by now.
    const int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got < 0) return false;
    if (got != fd) {
      const bool moved = dup2(got, fd) == fd;
      close(got);
      if (!moved) return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened (the module, the movie, the dump).
  if (!standard_descriptors_open()) return 1;
  // A reader of stdout or stderr that went away, or a file-size limit, make failed writes (the
  // movie's reported, the rest ignored), never an end by signal: not even at exit, when the
  // module's buffered diagnostics are flushed.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // Whole lines as they come, so that the module's diagnostics keep their place among
  // velmo-render's own messages on stderr when both go to one file.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  velmo_render::RenderArgs args;
  std::string error;
  if (!velmo_render::parse_render_args(argc, argv, &args, &error)) {
    // The error names what was given (an option's value, the output), escaped as every line is.
    std::fprintf(stderr, "velmo-render: %s\n%s\n(velmo-render --help lists the options)\n",
                 velmo_render::escape_controls(error).c_str(), velmo_render::usage_line().c_str());
    return 2;
  }
  if (args.help) {
    std::fputs(velmo_render::usage_text().c_str(), stdout);
    return 0;
  }
  const int status = velmo_render::run_render(args, default_module());
  velmo_render::end_as_interrupted(status);
  return status;
}
