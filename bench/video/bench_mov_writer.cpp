// The movie writer's time per frame on long movies (small frames, so that the index it keeps,
// not the bytes it writes, is what is timed): it must stay flat as the movie grows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "utils/VIDEO/mov_writer_hl.h"

namespace {

// Argument: frames per movie.
void BM_WriterFrames(benchmark::State& state) {
  const auto frames = static_cast<uint32_t>(state.range(0));
  const std::string path = "/tmp/velmo_bench_writer_" + std::to_string(getpid()) + ".mov";
  std::vector<uint8_t> chunk(64, 0x5A);
  char codec[5] = "Hap1";
  for (auto _ : state) {
    Mov_Writer_Video writer(path.c_str(), 1920, 1080, 24, VRational{25, 1}, codec, 0, 1.0f, false, 0, false);
    for (uint32_t i = 0; i < frames; ++i) writer.add_video_chunk(chunk.data(), static_cast<uint32_t>(chunk.size()));
    writer.close();
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(static_cast<int64_t>(frames) * state.iterations());  // frames per second
}

BENCHMARK(BM_WriterFrames)->Arg(1000)->Arg(30000)->Arg(90000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
