// Frames made ahead: strictly in order whatever order the workers finish in, never more than
// the window ahead of the render, a failed frame reported at its place, and a render that
// stops early leaves no worker behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "host/velmo_render_ahead.h"
#include "tests/host/waits.h"

namespace velmo_render {
namespace {

// A frame whose bytes tell its index, made after a delay that varies so that workers finish
// out of order.
bool make_numbered(uint32_t index, ReadyFrame* out) {
  std::this_thread::sleep_for(std::chrono::microseconds((index * 7919) % 5 * 300));
  out->pixels.assign(16, static_cast<uint8_t>(index));
  return true;
}

TEST(FramesAhead, InOrderAndNeverMoreThanTheWindowAhead) {
  // A window smaller than the workers (frames too big for more) uses only as many workers.
  struct Shape { uint32_t workers, window; };
  for (const Shape shape : {Shape{1, 3}, Shape{3, 5}, Shape{8, 10}, Shape{4, 1}, Shape{4, 2}}) {
    const uint32_t workers = std::min(shape.workers, shape.window), window = shape.window, count = 60;
    std::atomic<uint32_t> done{0};  // frames the render has finished with
    std::atomic<bool> too_far{false};
    FramesAhead ahead(count, shape.workers, window, [&](uint32_t index, uint32_t worker, ReadyFrame* out) {
      if (index >= done + window || worker >= workers) too_far = true;
      return make_numbered(index, out);
    });
    for (uint32_t i = 0; i < count; ++i) {
      const ReadyFrame& f = *ahead.next();
      ASSERT_TRUE(f.ok);
      ASSERT_EQ(f.pixels, std::vector<uint8_t>(16, static_cast<uint8_t>(i))) << workers << " workers";
      if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a slow render
      ++done;
    }
    EXPECT_FALSE(too_far) << workers << " workers";
  }
}

TEST(FramesAhead, AFailedFrameArrivesAtItsPlace) {
  FramesAhead ahead(20, 4, 6, [](uint32_t index, uint32_t, ReadyFrame* out) {
    if (index == 5) {
      out->error = "frames/0005.png: not a PNG file";
      return false;
    }
    return make_numbered(index, out);
  });
  for (uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(ahead.next()->ok);
  const ReadyFrame& bad = *ahead.next();
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "frames/0005.png: not a PNG file");
}

TEST(FramesAhead, StoppingEarlyJoinsTheWorkers) {
  std::atomic<uint32_t> made{0};
  {
    FramesAhead ahead(1000, 4, 6, [&](uint32_t index, uint32_t, ReadyFrame* out) {
      ++made;
      return make_numbered(index, out);
    });
    ahead.next();
    ahead.next();
  }
  EXPECT_LE(made.load(), 8u);  // the two taken and at most a window beyond them
}

// A maker asleep for good (the read of an image on a stuck file system) holds up neither the
// render's wait, once it is to stop, nor the end of the FramesAhead; woken later, it ends on its
// own, touching only what is its own (the sanitizers see any other memory it touches).
TEST(FramesAhead, AMakerAsleepForGoodIsLeftBehindWhenTheRenderStops) {
  struct Latch {
    std::mutex lock;
    std::condition_variable changed;
    bool asleep = false, woken = false, done = false;
  };
  const auto latch = std::make_shared<Latch>();
  std::atomic<uint32_t> taken{0};
  {
    FramesAhead ahead(
        10, 3, 4,
        [latch](uint32_t index, uint32_t, ReadyFrame* out) {
          if (index == 2) {
            std::unique_lock<std::mutex> g(latch->lock);
            latch->asleep = true;
            latch->changed.notify_all();
            // Where the render waits for it rather than leaving it behind, it wakes at the deadline
            // and the test fails.
            if (!latch->changed.wait_until(g, wait_deadline(), [&] { return latch->woken; })) {
              wait_failed("the maker asleep for good was never woken");
            }
          }
          const bool made = make_numbered(index, out);
          if (index == 2) {
            std::lock_guard<std::mutex> g(latch->lock);
            latch->done = true;
            latch->changed.notify_all();
          }
          return made;
        },
        [&] {
          std::lock_guard<std::mutex> g(latch->lock);
          return latch->asleep && taken.load() == 2;
        });
    for (uint32_t i = 0; i < 2; ++i) {
      const ReadyFrame* f = ahead.next();
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->pixels, std::vector<uint8_t>(16, static_cast<uint8_t>(i)));
      ++taken;
    }
    EXPECT_EQ(ahead.next(), nullptr);
  }
  std::unique_lock<std::mutex> g(latch->lock);
  EXPECT_FALSE(latch->done);
  latch->woken = true;
  latch->changed.notify_all();
  if (!latch->changed.wait_until(g, wait_deadline(), [&] { return latch->done; })) {
    wait_failed("the maker asleep for good never ended once woken");
  }
}

TEST(FramesAhead, AThrowingMakerIsAFailedFrame) {
  FramesAhead ahead(3, 2, 4, [](uint32_t index, uint32_t, ReadyFrame* out) -> bool {
    if (index == 1) throw std::bad_alloc();
    return make_numbered(index, out);
  });
  EXPECT_TRUE(ahead.next()->ok);
  const ReadyFrame& f = *ahead.next();
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.error, "out of memory");
}

TEST(FramesAhead, WorkersLeaveMostProcessorsToTheModule) {
  EXPECT_EQ(FramesAhead::workers_for(1), 2u);
  EXPECT_EQ(FramesAhead::workers_for(8), 4u);
  EXPECT_EQ(FramesAhead::workers_for(64), 32u);
}

// Frames made ahead are bounded by bytes as well as by count: 8000 x 8000 frames of the
// composition (a 256 MB picture and a 512 MB scratch each) are made one at a time.
TEST(FramesAhead, TheWindowStaysWithinItsBytes) {
  const uint64_t mb = 1 << 20;
  EXPECT_EQ(FramesAhead::window_for(768 * mb, 6), 1u);
  EXPECT_EQ(FramesAhead::window_for(8 * 1024 * mb, 6), 1u);  // never none
  EXPECT_EQ(FramesAhead::window_for(FramesAhead::k_budget_bytes / 3, 6), 3u);
  EXPECT_EQ(FramesAhead::window_for(25 * mb, 6), 6u);  // 1080p: as many as wanted
  EXPECT_EQ(FramesAhead::window_for(0, 6), 6u);
}

}  // namespace
}  // namespace velmo_render
