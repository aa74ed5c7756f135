// The exit status of a render's end, as one rule over what the end found: the interrupt that was
// stopping it, whatever failed after it; else the loop's own failure, then any other failure.
#include <gtest/gtest.h>
#include <signal.h>

#include "host/velmo_render_status.h"

namespace velmo_render {
namespace {

TEST(Status, OneRuleForTheEnd) {
  // Each row's facts in their order: the loop's status, the interrupt, the end call, the
  // dump, the movie at the output, the release calls, whether the loop failed after the interrupt.
  const struct {
    const char* what;
    EndFacts facts;
    int status;
  } cases[] = {
      {"every frame, every call", EndFacts{0, 0, true, true, true, true}, 0},
      {"the module's end call failed", EndFacts{0, 0, false, true, true, true}, 1},
      {"the dump cut short", EndFacts{0, 0, true, false, true, true}, 1},
      {"no whole movie at the output", EndFacts{0, 0, true, true, false, true}, 1},
      {"a release call failed", EndFacts{0, 0, true, true, true, false}, 1},
      {"an interrupt, the movie closed", EndFacts{0, SIGINT, true, true, false, true}, 128 + SIGINT},
      {"an interrupt, whatever the end call said", EndFacts{0, SIGTERM, false, false, false, false}, 128 + SIGTERM},
      {"the source failed, then an interrupt", EndFacts{2, SIGHUP, true, true, false, true}, 2},
      {"the module refused a frame", EndFacts{1, 0, true, true, false, true}, 1},
      {"the source failed, the rest fine", EndFacts{2, 0, true, true, true, true}, 2},
      {"an interrupt, then the module refused a frame", EndFacts{1, SIGINT, true, true, false, true, true}, 128 + SIGINT},
      {"an interrupt, then the source failed", EndFacts{2, SIGTERM, false, true, false, true, true}, 128 + SIGTERM},
  };
  for (const auto& c : cases) EXPECT_EQ(end_status(c.facts), c.status) << c.what;
}

TEST(Status, AnInterruptIsWhatStoppedARefusedStart) {
  EXPECT_EQ(refused_status(2, 0), 2);
  EXPECT_EQ(refused_status(1, 0), 1);
  EXPECT_EQ(refused_status(0, 0), 0);
  EXPECT_EQ(refused_status(2, SIGINT), 128 + SIGINT);
  EXPECT_EQ(refused_status(1, SIGHUP), 128 + SIGHUP);
}

}  // namespace
}  // namespace velmo_render
