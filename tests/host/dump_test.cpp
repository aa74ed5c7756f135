#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/velmo_render_dump.h"
#include "tests/common/temp_folder.h"
#include "tests/host/run_fixture.h"

namespace velmo_render {
namespace {

std::vector<std::string> dump_folder_names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What the reading end of a pipe, or a file, has once the writes are done: all of it is there by
// then, whoever still holds the other end.
std::string drained(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  return got;
}

// Frames dumped where the messages go would take the module's and velmo-render's lines among
// them: wherever standard output and standard error are one file or one pipe, a dump on standard
// output is refused at start, in velmo-render's own words, and nothing is changed.
TEST(Dump, ADumpWhereTheMessagesGoIsRefusedWhateverCarriesThem) {
  const TempFolder dir;
  for (const bool pipe_carries : {true, false}) {
    SCOPED_TRACE(pipe_carries ? "one pipe" : "one file");
    const std::string out = dir + (pipe_carries ? "/piped.mov" : "/filed.mov");
    const std::string messages = dir + "/messages.txt";
    int ends[2] = {-1, -1};
    if (pipe_carries) {
      ASSERT_EQ(pipe(ends), 0);
    } else {
      ends[1] = ::open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ends[0] = ::open(messages.c_str(), O_RDONLY);
      ASSERT_GE(ends[0], 0);
      ASSERT_GE(ends[1], 0);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = dup(1), saved_err = dup(2);
    dup2(ends[1], 1);
    dup2(ends[1], 2);
    ::close(ends[1]);
    // Refused, the run writes two lines, which the pipe takes; a run that went on would write two
    // frames of 512 bytes as well, which it takes too.
    const int status = run({"--size", "16x8", "--frames", "2", "--dump-source", "/dev/stdout", out.c_str()});
    std::fflush(stdout);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    const std::string said = drained(ends[0]);
    ::close(ends[0]);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(said, "velmo-render: --dump-source: /dev/stdout is where velmo-render's messages go (standard error); "
                    "choose another path\nvelmo-render: no movie was written to " + out + "\n");
    EXPECT_EQ(dump_folder_names(dir.path()),
              pipe_carries ? std::vector<std::string>{} : std::vector<std::string>{"messages.txt"});
    ::unlink(messages.c_str());
  }
}

}  // namespace
}  // namespace velmo_render
