#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/velmo_render_close.h"
#include "host/velmo_render_last_line.h"
#include "host/velmo_render_dump.h"
#include "host/velmo_render_signals.h"
#include "tests/common/temp_folder.h"
#include "tests/host/render_seams.h"
#include "tests/host/run_fixture.h"

namespace velmo_render {
namespace {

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
    EXPECT_EQ(names_in(dir.path()),
              pipe_carries ? std::vector<std::string>{} : std::vector<std::string>{"messages.txt"});
    ::unlink(messages.c_str());
  }
}

// A dump file that a refused start made is removed, and only while its name still leads to it: a
// file another program put in its place meanwhile (a sync client, say) is left alone.
TEST(Dump, ARefusedStartRemovesOnlyTheDumpFileItMade) {
  const TempFolder dir;
  const std::string path = dir + "/dump.raw", aside = dir + "/aside.raw";
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "as made");
    {
      DumpFile dump;
      std::string error;
      ASSERT_TRUE(dump.open(path, &error)) << error;
      if (replaced) {
        ASSERT_EQ(::rename(path.c_str(), aside.c_str()), 0);
        std::ofstream(path) << "theirs";
      }
    }  // never begun: the start was refused
    const std::vector<std::string> left =
        replaced ? std::vector<std::string>{"aside.raw", "dump.raw"} : std::vector<std::string>();
    EXPECT_EQ(names_in(dir.path()), left);
    if (replaced) {
      std::ifstream in(path);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
    }
    ::unlink(path.c_str());
    ::unlink(aside.c_str());
  }
}

// A FIFO holds nothing of what its reader took, nor tells how much of what was written that is:
// the last line and the line of the dump given up say what was written into it, never what it
// holds, in every count; a file still says what it holds.
TEST(Dump, ADumpIntoAFIFOSaysWhatWasWrittenIntoIt) {
  const TempFolder dir;
  const std::vector<uint8_t> frame(16384, 7);       // four fit in what a FIFO buffers
  const std::vector<uint8_t> too_big(1 << 20, 7);  // more than it buffers: cut short
  const struct {
    bool fifo;
    int whole;      // frames written before the reader leaves (or the write is interrupted)
    bool cut;       // a frame then cut short by an interrupt, before the reader left
    const char* note;
    const char* given_up;
  } cases[] = {
      {true, 2, false, "; only the first 2 frames were written into the FIFO --dump-source D",
       "the first 2 frames were written into it"},
      {true, 1, false, "; only the first frame was written into the FIFO --dump-source D",
       "the first frame was written into it"},
      {true, 0, false, "; no frame was written into the FIFO --dump-source D", "no frame was written into it"},
      {true, 1, true, "; only the first frame and part of the next were written into the FIFO --dump-source D",
       "the first frame and part of the next were written into it"},
      {true, 0, true, "; part of the first frame was written into the FIFO --dump-source D",
       "part of the first frame was written into it"},
      {false, 2, false, "; --dump-source D holds only the first 2 frames", "it holds the first 2 frames"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fifo ? "FIFO, " : "file, ") + std::to_string(c.whole) + (c.cut ? " and a part" : ""));
    const std::string path = dir + "/dump";
    ::unlink(path.c_str());
    int reader = -1;
    if (c.fifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
    }
    InterruptWatch watch;  // a reader gone is a failed write, not the end of the process
    DumpFile dump;
    std::string error;
    ASSERT_TRUE(dump.open(path, &error)) << error;
    ASSERT_TRUE(dump.begin());
    for (int i = 0; i < c.whole; ++i) ASSERT_TRUE(dump.write(frame));
    if (c.cut) {
      // The wait for the reader ends at once, with part of the frame written.
      interrupt_this_process(SIGINT);
      EXPECT_FALSE(dump.write(too_big));
    }
    if (c.fifo) {
      // The reader takes 1.2 frames' worth of what is there, or what there is, and leaves.
      char buf[20000];
      const ssize_t took = ::read(reader, buf, sizeof buf);
      EXPECT_LE(took, static_cast<ssize_t>(sizeof buf));
      ::close(reader);
      if (!c.cut) {
        EXPECT_FALSE(dump.write(frame));
        EXPECT_EQ(errno, EPIPE);
      }
    }
    std::string note = c.note;
    note.replace(note.find('D'), 1, path);
    EXPECT_EQ(dump_note(path, dump, 3), note);
    EXPECT_EQ(dump.said_of_it(), c.given_up);
    dump.close();
  }
}

}  // namespace
}  // namespace velmo_render
