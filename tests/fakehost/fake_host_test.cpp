// The fake host itself: what its suites answer, its refusals and its bookkeeping, which the
// module tests rely on.
#include <gtest/gtest.h>

#include "tests/fakehost/fake_host.h"

namespace {

using fakehost::FakeHost;

TEST(FakeHostTest, ServesOutputsThroughTheSuitesAndCountsAcquisitions) {
  FakeHost host;
  AEIO_OutSpecH out = host.add_output();
  host.output(out).width = 1920;
  {
    // The inner block ends the handler's life before the host is checked: its destructor gives the
    // acquired suites back, so the count of 0 below holds only after the brace.
    AEGP_SuiteHandler suites(host.in_data()->pica_basicP);
    A_long w = 0, h = 0;
    EXPECT_EQ(suites.IOOutSuite4()->AEGP_GetOutSpecDimensions(out, &w, &h), A_Err_NONE);
    EXPECT_EQ(w, 1920);
    // The test set only the width; 32 is the height a new output starts with.
    EXPECT_EQ(h, 32);
    AEGP_MemHandle path = nullptr;
    EXPECT_EQ(suites.IOOutSuite4()->AEGP_GetOutSpecFilePath(out, &path, nullptr), A_Err_NONE);
    AEGP_MemSize size = 0;
    EXPECT_EQ(suites.MemorySuite1()->AEGP_GetMemHandleSize(path, &size), A_Err_NONE);
    EXPECT_EQ(size, 16u);  // "out.mov" and its 0, two bytes each
    // One acquisition each for the output and memory suites: the handler keeps a suite it has
    // acquired, so repeated calls add nothing.
    EXPECT_EQ(host.outstanding_suites(), 2);
    EXPECT_EQ(suites.MemorySuite1()->AEGP_FreeMemHandle(path), A_Err_NONE);
    // A second free of the same handle is refused and counted in bad_frees.
    EXPECT_EQ(suites.MemorySuite1()->AEGP_FreeMemHandle(path), A_Err_PARAMETER);
    EXPECT_EQ(host.bad_frees, 1);
  }
  EXPECT_EQ(host.outstanding_suites(), 0);
  EXPECT_EQ(host.live_handles(), 0u);
}

TEST(FakeHostTest, RefusesTheChosenCallAndLeavesOutArgumentsAlone) {
  FakeHost host;
  AEIO_OutSpecH out = host.add_output();
  AEGP_SuiteHandler suites(host.basic());
  // Error 7 is given on the second call alone: the first and third succeed.
  host.refuse("AEGP_GetOutSpecDepth", 7, 2);
  A_short depth = -1;
  EXPECT_EQ(suites.IOOutSuite4()->AEGP_GetOutSpecDepth(out, &depth), A_Err_NONE);
  EXPECT_EQ(depth, 32);
  // Reset, since the 32 from the first call would hide whether the refused call wrote anything.
  depth = -1;
  EXPECT_EQ(suites.IOOutSuite4()->AEGP_GetOutSpecDepth(out, &depth), 7);
  EXPECT_EQ(depth, -1);
  EXPECT_EQ(suites.IOOutSuite4()->AEGP_GetOutSpecDepth(out, &depth), A_Err_NONE);
  // The refused call is counted too.
  EXPECT_EQ(host.count_calls("AEGP_GetOutSpecDepth"), 3);
}

TEST(FakeHostTest, WithheldSuiteThrows516ThroughTheHandler) {
  FakeHost host;
  host.withhold_suite(kAEGPMemorySuite);
  AEGP_SuiteHandler suites(host.basic());
  // Withholding one suite leaves the others available.
  EXPECT_NE(suites.UtilitySuite6(), nullptr);
  EXPECT_THROW(suites.MemorySuite1(), A_Err);
}

TEST(FakeHostTest, NewHandlesAreClearedOnlyWhenAsked) {
  FakeHost host;
  AEGP_SuiteHandler suites(host.basic());
  AEGP_MemHandle a = nullptr, b = nullptr;
  ASSERT_EQ(suites.MemorySuite1()->AEGP_NewMemHandle(1, "a", 4, AEGP_MemFlag_CLEAR, &a), A_Err_NONE);
  ASSERT_EQ(suites.MemorySuite1()->AEGP_NewMemHandle(1, "b", 4, AEGP_MemFlag_NONE, &b), A_Err_NONE);
  void* p = nullptr;
  ASSERT_EQ(suites.MemorySuite1()->AEGP_LockMemHandle(a, &p), A_Err_NONE);
  // The last of the 4 bytes shows that clearing reached the end.
  EXPECT_EQ(static_cast<unsigned char*>(p)[3], 0);
  EXPECT_EQ(host.total_locks(), 1);
  EXPECT_EQ(suites.MemorySuite1()->AEGP_UnlockMemHandle(a), A_Err_NONE);
  // The single lock is already undone, so another unlock is refused.
  EXPECT_EQ(suites.MemorySuite1()->AEGP_UnlockMemHandle(a), A_Err_PARAMETER);
  // Read straight from the fake's handle, without a lock; the nonzero fill exposes code that
  // expects cleared memory.
  EXPECT_EQ(b->bytes[0], 0xCD);
  EXPECT_EQ(host.live_handles(), 2u);
}

}  // namespace
