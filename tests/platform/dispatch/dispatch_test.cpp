// The parallel loop: every index once, nested and concurrent calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/dispatch/dispatch.h"
#include "tests/host/waits.h"

namespace {

TEST(DispatchApply, RunsEveryIndexOnceAndWaits) {
  for (size_t n : {0u, 1u, 2u, 7u, 64u, 1000u}) {
    std::vector<std::atomic<int>> hits(n);
    dispatch_apply(n, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [&](size_t i) { hits[i].fetch_add(1); });
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i].load(), 1) << "index " << i << " of " << n;
  }
}

TEST(DispatchApply, RunsConcurrently) {
  // Two indices that each wait for the other finish only when they run at the same time. One
  // that waits in vain gives up at the deadline, so that a loop that runs them one after the
  // other fails here rather than hanging.
  std::atomic<int> arrived{0};
  std::atomic<int> gave_up{0};
  const auto deadline = velmo_render::wait_deadline();
  dispatch_apply(2, dispatch_get_global_queue(0, 0), [&](size_t) {
    arrived.fetch_add(1);
    while (arrived.load() < 2) {
      if (std::chrono::steady_clock::now() > deadline) {
        gave_up.fetch_add(1);
        return;
      }
      std::this_thread::yield();
    }
  });
  if (gave_up.load() != 0) {
    velmo_render::wait_failed("the second of two indices while the first was running",
                              "the loop ran them one after the other");
  }
  EXPECT_EQ(arrived.load(), 2);
}

TEST(DispatchApply, NestedAndFromSeveralThreads) {
  std::atomic<long> total{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 6; ++t) {
    callers.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        dispatch_apply(8, dispatch_get_global_queue(0, 0), [&](size_t) {
          dispatch_apply(5, dispatch_get_global_queue(0, 0), [&](size_t j) { total += long(j) + 1; });
        });
      }
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(total.load(), 6L * 20 * 8 * 15);
}

TEST(DispatchApply, PlainFunctionForm) {
  int values[16] = {};
  dispatch_apply_f(16, dispatch_get_global_queue(0, 0), values,
                   [](void* ctx, size_t i) { static_cast<int*>(ctx)[i] = int(i) * 3; });
  for (int i = 0; i < 16; ++i) EXPECT_EQ(values[i], 3 * i);
}

}  // namespace
