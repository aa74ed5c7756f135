// The cluster-fit search of one block per colour count N (range sums and every list of N, as
// the driver runs them), on ordered weighted colours of random blocks.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dxtenc/cluster_search.h"

namespace {

constexpr int kBlocks = 256;

// Row c holds colour c as its three channels already multiplied by the weight, then the weight
// itself; rows from n up stay zero.
struct Points {
  alignas(32) float q[16][4];
};

// The seed depends only on n, so each run searches the same blocks for a given colour count.
std::vector<Points> make_points(int n) {
  uint64_t state = 0x1234 + n;
  auto next = [&] {
    // The low bits of a generator modulo 2^64 repeat quickly, so the top 31 are used.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  std::vector<Points> v(kBlocks);
  for (Points& p : v) {
    int count[16];
    for (int c = 0; c < n; ++c) count[c] = 1;
    // Counts start at 1 and share out the remaining 16 - n pixels, so they sum to 16: n = 14 hands
    // out two.
    for (int extra = 16 - n; extra > 0; --extra) ++count[next() % n];
    for (int c = 0; c < n; ++c) {
      const float w = n == 16 ? 1.0f : std::sqrt(static_cast<float>(count[c]));
      for (int ch = 0; ch < 3; ++ch) {
        const float x = static_cast<float>(next() % 256) / 255.0f;
        p.q[c][ch] = n == 16 ? x : x * w;
      }
      p.q[c][3] = w;
    }
  }
  return v;
}

using WholeSearch = void (*)(DxtEncDsp, float*, float*, uint8_t*);
// Indexed directly by colour count; 0 and 1 have no search, hence the benchmark's range starts at
// 2.
constexpr WholeSearch kSearch[17] = {nullptr, nullptr, gcf_2,  gcf_3,  gcf_4,  gcf_5,  gcf_6,  gcf_7, gcf_8,
                                     gcf_9,   gcf_10,  gcf_11, gcf_12, gcf_13, gcf_14, gcf_15, gcf_16};

void BM_cluster_search(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DxtEncodeurContext ctx{};
  init_dsp_ck2_c(&ctx);
  std::vector<Points> points = make_points(n);
  size_t b = 0;
  for (auto _ : state) {
    // Reset on each pass so that no search starts from the previous block's result.
    float best[9] = {0, 0, 0, 0, 0, 0, 0, 0, FLT_MAX};
    uint8_t ijk[4] = {0, 0, 1, 0};
    kSearch[n](ctx.dsp, &points[b].q[0][0], best, ijk);
    benchmark::DoNotOptimize(best);
    benchmark::DoNotOptimize(ijk);
    b = (b + 1) % kBlocks;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_cluster_search)->ArgName("colours")->DenseRange(2, 16);

}  // namespace

BENCHMARK_MAIN();
