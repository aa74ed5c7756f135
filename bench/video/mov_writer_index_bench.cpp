// Cost of the movie writer's frame index as a render grows: tiny frames into /dev/null, so that
// the index (offsets, sizes, the sound blocks of each second, the `moov` at close) is all there is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "utils/VIDEO/mov_writer_hl.h"

namespace {

// Argument: frame count. With sound: one stereo 16-bit track at 8000 Hz, so one reserved block
// every 25 frames.
template <bool Sound>
void BM_MovWriterFrames(benchmark::State& state) {
  const auto frames = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> frame(16, 0x5A);
  char codec[] = "Hap1";
  for (auto _ : state) {
    Mov_Writer_Video writer("/dev/null", 16, 16, 24, VRational{25, 1}, codec, 0, 1.0f, false, 0, false);
    if (Sound) writer.set_audio_tracks_properties(1, 8000, 16, 2, false, 0);
    for (uint32_t i = 0; i < frames; ++i) writer.add_video_chunk(frame.data(), static_cast<uint32_t>(frame.size()));
    writer.close();
  }
  state.SetComplexityN(frames);
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Arg(1000000)->ArgName("frames");
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);
}

BENCHMARK_TEMPLATE(BM_MovWriterFrames, false)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_MovWriterFrames, true)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
