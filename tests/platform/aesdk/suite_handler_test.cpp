// Suite access: lazy acquisition, one release per acquired suite, and 516 for a missing suite.
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/aesdk/aesdk.h"

namespace {

// What the fake host saw. The version in a key is the number passed to acquire, not the one in the
// suite's type name: UtilitySuite6 is counted under "AEGP Utility Suite/13".
struct Ledger {
  std::map<std::string, int> acquired;  // "name/version" -> outstanding count
  std::string missing;                  // a name the host refuses
  int acquire_calls = 0;
};
// The host callbacks are plain functions with no context argument, so they reach the current
// test's ledger through this pointer, which the fixture sets and clears.
Ledger* g_ledger = nullptr;

// Empty suites: the tests compare only their addresses, to see that each accessor hands back the
// suite it asked for.
AEGP_MemorySuite1 g_memory = {};
AEGP_UtilitySuite6 g_utility = {};
AEGP_IOOutSuite4 g_io_out = {};
AEGP_RegisterSuite5 g_register = {};
PF_ANSICallbacksSuite1 g_ansi = {};
PF_WorldSuite2 g_world = {};

SPErr acquire(const char* name, A_long version, const void** suite) {
  // Counted before any refusal, so failed requests show up here too, whereas the outstanding count
  // rises only on success.
  ++g_ledger->acquire_calls;
  if (g_ledger->missing == name) return 1;
  const std::string n = name;
  if (n == kAEGPMemorySuite && version == kAEGPMemorySuiteVersion1) *suite = &g_memory;
  else if (n == kAEGPUtilitySuite && version == kAEGPUtilitySuiteVersion6) *suite = &g_utility;
  else if (n == kAEGPIOOutSuite && version == kAEGPIOOutSuiteVersion4) *suite = &g_io_out;
  else if (n == kAEGPRegisterSuite && version == kAEGPRegisterSuiteVersion5) *suite = &g_register;
  else if (n == kPFANSISuite && version == kPFANSISuiteVersion1) *suite = &g_ansi;
  else if (n == kPFWorldSuite && version == kPFWorldSuiteVersion2) *suite = &g_world;
  else return 1;
  ++g_ledger->acquired[n + "/" + std::to_string(version)];
  return kSPNoError;
}

SPErr release(const char* name, A_long version) {
  // A release that no acquire preceded would leave -1 here, which keeps the sum in outstanding()
  // from being 0.
  --g_ledger->acquired[std::string(name) + "/" + std::to_string(version)];
  return kSPNoError;
}

const SPBasicSuite g_basic = {acquire, release};

class SuiteHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { g_ledger = &ledger; }
  void TearDown() override { g_ledger = nullptr; }
  int outstanding() const {
    int n = 0;
    for (const auto& kv : ledger.acquired) n += kv.second;
    return n;
  }
  Ledger ledger;
};

// Six accessor calls make five acquire calls, because the second MemorySuite1 is answered from the
// first. The inner block ends the handler's life before the outstanding count is read.
TEST_F(SuiteHandlerTest, AcquiresEachSuiteOnceOnFirstUseAndReleasesAllAtTheEnd) {
  {
    AEGP_SuiteHandler suites(&g_basic);
    EXPECT_EQ(ledger.acquire_calls, 0);
    EXPECT_EQ(suites.MemorySuite1(), &g_memory);
    EXPECT_EQ(suites.MemorySuite1(), &g_memory);
    EXPECT_EQ(suites.UtilitySuite6(), &g_utility);
    EXPECT_EQ(suites.IOOutSuite4(), &g_io_out);
    EXPECT_EQ(suites.RegisterSuite5(), &g_register);
    EXPECT_EQ(suites.ANSICallbacksSuite1(), &g_ansi);
    EXPECT_EQ(ledger.acquire_calls, 5);
    EXPECT_EQ(ledger.acquired["AEGP Register Suite/6"], 1);
    EXPECT_EQ(ledger.acquired["AEGP Utility Suite/13"], 1);
    EXPECT_EQ(ledger.acquired["AEGP Memory Suite/1"], 1);
    EXPECT_EQ(ledger.acquired["AEGP IO Out Suite/7"], 1);
    EXPECT_EQ(ledger.acquired["PF ANSI Suite/1"], 1);
  }
  EXPECT_EQ(outstanding(), 0);
}

// The memory suite is acquired first so that there is something to give back. Unwinding destroys
// the handler before the catch body runs, and the refused suite was never counted, so the sum must
// come to 0.
TEST_F(SuiteHandlerTest, MissingSuiteThrows516AndTheOthersAreStillReleased) {
  ledger.missing = kAEGPIOOutSuite;
  try {
    AEGP_SuiteHandler suites(&g_basic);
    suites.MemorySuite1();
    suites.IOOutSuite4();
    FAIL() << "no exception";
  } catch (A_Err err) {
    EXPECT_EQ(err, 516);
  }
  EXPECT_EQ(outstanding(), 0);
}

// The handler is built outside the expectation: a null host is accepted at construction and throws
// only at the first use of a suite.
TEST_F(SuiteHandlerTest, NullBasicSuiteCountsAsMissing) {
  AEGP_SuiteHandler suites(nullptr);
  EXPECT_THROW(suites.MemorySuite1(), A_Err);
}

// Unlike the handler, the scoper acquires in its constructor, so with the suite missing it is the
// declaration itself that throws.
TEST_F(SuiteHandlerTest, ScoperHoldsOneSuiteAndThrows516WhenMissing) {
  {
    AEFX_SuiteScoper<PF_WorldSuite2> world(&g_basic, kPFWorldSuite, kPFWorldSuiteVersion2);
    EXPECT_EQ(world.get(), &g_world);
    EXPECT_EQ(ledger.acquired["PF World Suite/2"], 1);
  }
  EXPECT_EQ(outstanding(), 0);
  ledger.missing = kPFWorldSuite;
  try {
    AEFX_SuiteScoper<PF_WorldSuite2> world(&g_basic, kPFWorldSuite, kPFWorldSuiteVersion2);
    FAIL() << "no exception";
  } catch (A_Err err) {
    EXPECT_EQ(err, 516);
  }
  EXPECT_EQ(outstanding(), 0);
}

}  // namespace
