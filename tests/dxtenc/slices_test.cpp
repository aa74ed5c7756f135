// Row-slice plans and the thread count behind them.
#include <gtest/gtest.h>

#include <vector>

#include "dxtenc/slices.h"

namespace {

// Tests how plan_slices divides a height among threads and how resolve_thread_count bounds the
// number of threads. The plan tests set only the height in a zeroed context, call plan_slices and
// read back the count, starts and rows. One test compares a table of exact plans, the other sweeps
// many heights and checks the rules that hold for each plan.
struct PlanCase {
  uint32_t threads;
  uint16_t height;
  uint16_t count;
  std::vector<uint16_t> starts;  // empty: the arrays are not written
  std::vector<uint16_t> rows;
};

// n must be at least 1, since back() on an empty vector is undefined. The table's use gives 63 *
// 32 + 31 = 2047 rows.
std::vector<uint16_t> repeat_rows(int n, uint16_t rows, uint16_t last) {
  std::vector<uint16_t> v(n, rows);
  v.back() = last;
  return v;
}

std::vector<uint16_t> starts_of(const std::vector<uint16_t>& rows) {
  std::vector<uint16_t> s;
  uint16_t at = 0;
  for (uint16_t r : rows) {
    s.push_back(at);
    at += r;
  }
  return s;
}

TEST(SlicePlan, Table) {
  // 1080 rows are 270 block rows; eight slices get 33 each and the 6 left over go to the first
  // six, hence 136 = 34 * 4 before 132 = 33 * 4.
  const std::vector<uint16_t> r1080 = {136, 136, 136, 136, 136, 136, 132, 132};
  const std::vector<uint16_t> r2047 = repeat_rows(64, 32, 31);
  const std::vector<PlanCase> cases = {
      {8, 1080, 8, {0, 136, 272, 408, 544, 680, 816, 948}, r1080},
      {8, 100, 4, {0, 28, 52, 76}, {28, 24, 24, 24}},
      {3, 1081, 3, {0, 360, 720}, {360, 360, 361}},
      {5, 33, 2, {0, 16}, {16, 17}},
      {64, 2047, 64, starts_of(r2047), r2047},
      {200, 2047, 64, starts_of(r2047), r2047},
      {2, 32, 1, {}, {}},
      {2, 0, 0, {}, {}},
      {1, 1080, 1, {}, {}},
      {1, 0, 1, {}, {}},
      {2, 35, 2, {0, 16}, {16, 19}},
      {4, 1, 1, {}, {}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "threads " << c.threads << " height " << c.height);
    DxtEncodeurContext ctx{};
    // A marker that no plan here produces, so the check below can tell that the arrays were left
    // alone.
    for (int i = 0; i < DXTENC_MAX_SLICES; ++i) ctx.slice_start[i] = ctx.slice_rows[i] = 0xBEEF;
    ctx.height = c.height;
    plan_slices(&ctx, c.threads);
    EXPECT_EQ(ctx.slice_count, c.count);
    if (c.starts.empty()) {
      EXPECT_EQ(ctx.slice_start[0], 0xBEEF);
      EXPECT_EQ(ctx.slice_rows[0], 0xBEEF);
      continue;
    }
    for (size_t i = 0; i < c.starts.size(); ++i) {
      EXPECT_EQ(ctx.slice_start[i], c.starts[i]) << "slice " << i;
      EXPECT_EQ(ctx.slice_rows[i], c.rows[i]) << "slice " << i;
    }
  }
}

// Every plan covers the image exactly, starts on block rows and keeps at least 4 rows a slice.
TEST(SlicePlan, CoversEveryHeight) {
  for (uint32_t threads : {2u, 3u, 7u, 16u, 64u}) {
    // The step grows with the height: each one up to 97 is tried, then they thin out.
    for (uint32_t h = 0; h <= 2100; h += 1 + h / 97) {
      DxtEncodeurContext ctx{};
      ctx.height = static_cast<uint16_t>(h);
      plan_slices(&ctx, threads);
      ASSERT_LE(ctx.slice_count, 64);
      if (ctx.slice_count < 2) continue;
      uint32_t next = 0;
      for (int i = 0; i < ctx.slice_count; ++i) {
        ASSERT_EQ(ctx.slice_start[i], next);
        ASSERT_EQ(ctx.slice_start[i] % 4, 0);
        ASSERT_GE(ctx.slice_rows[i], 4);
        // Only the last slice may end in a partial block row, as with 361 rows in the table above.
        if (i + 1 < ctx.slice_count) {
          ASSERT_EQ(ctx.slice_rows[i] % 4, 0);
        }
        next += ctx.slice_rows[i];
      }
      ASSERT_EQ(next, h) << "threads " << threads;
    }
  }
}

TEST(ThreadCount, ZeroAsksTheSystemAndCapsAt64) {
  EXPECT_GE(resolve_thread_count(0), 1u);
  EXPECT_LE(resolve_thread_count(0), 64u);
  EXPECT_EQ(resolve_thread_count(1), 1u);
  EXPECT_EQ(resolve_thread_count(64), 64u);
  EXPECT_EQ(resolve_thread_count(200), 64u);
}

}  // namespace
