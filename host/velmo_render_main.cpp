// velmo-render: renders a movie through the Velmo Hap Encoder module, playing the host.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "host/velmo_render_args.h"
#include "host/velmo_render_run.h"

namespace {

// The module next to this program, else the one of the build tree it was built with.
std::string default_module() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n > 0) {
    std::string dir(self, static_cast<size_t>(n));
    dir.resize(dir.rfind('/') + 1);
    const std::string next = dir + "VelmoVodOdEncoder.so";
    struct stat st;
    if (stat(next.c_str(), &st) == 0) return next;
  }
  return VELMO_RENDER_BUILD_MODULE;
}

}  // namespace

int main(int argc, char** argv) {
  velmo_render::RenderArgs args;
  std::string error;
  if (!velmo_render::parse_render_args(argc, argv, &args, &error)) {
    std::fprintf(stderr, "velmo-render: %s\n(velmo-render --help lists the options)\n",
                 error.c_str());
    return 2;
  }
  if (args.help) {
    std::fputs(velmo_render::usage_text().c_str(), stdout);
    return 0;
  }
  return velmo_render::run_render(args, default_module());
}
