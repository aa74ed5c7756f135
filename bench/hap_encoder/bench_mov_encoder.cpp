// Frames per second through the movie encoder at 1080p, by codec, quality and threading method,
// without a writer and with one writing to a file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/hap_encoder/frames.h"
#include "utils/HAP_ENCODER/Hap_Mov_Encoder2.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080, kFrames = 8;

const std::vector<benchbuf::Bytes>& frames() {
  static const std::vector<benchbuf::Bytes> f = [] {
    std::vector<benchbuf::Bytes> v;
    for (uint32_t i = 0; i < kFrames; ++i) v.push_back(benchframes::argb8_frame(kW, kH, i));
    return v;
  }();
  return f;
}

// Arguments: codec selector, quality, threading method, with writer (0/1).
void BM_MovEncoder(benchmark::State& state) {
  const uint8_t selector = static_cast<uint8_t>(state.range(0));
  const uint8_t quality = static_cast<uint8_t>(state.range(1));
  const auto threading = static_cast<HapThreadingMethod>(state.range(2));
  const bool with_writer = state.range(3) != 0;
  const std::string path = "/tmp/velmo_bench_" + std::to_string(getpid()) + ".mov";
  const auto& pics = frames();
  int64_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    HAP_Mov_Encoder enc(with_writer ? path.c_str() : nullptr, kW, kH, 32, VRational{25, 1}, 0, 8, false, 0, false,
                        1.0f, selector, threading, quality, !with_writer, 0xF8);
    enc.init_encodeur(DXTENC_PIXFMT_ARGB8, 32, DXTENC_PAD_REPEAT, 0);
    state.ResumeTiming();
    for (int rep = 0; rep < 4; ++rep)
      for (const auto& p : pics) enc.add_packed_buffer(const_cast<uint8_t*>(p.data()), kW * 4, 0);
    enc.close();
    total += 4 * kFrames;
  }
  std::remove(path.c_str());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

// Codec selectors: 1 Hap, 2 Hap Alpha, 0 Hap Alpha-Only. Qualities built so far.
void Args(benchmark::internal::Benchmark* b) {
  for (int selector : {1, 2, 0})
    for (int quality : {1})
      for (int threading : {1, 2})
        for (int writer : {0, 1}) b->Args({selector, quality, threading, writer});
  b->ArgNames({"codec", "quality", "threading", "writer"});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_MovEncoder)->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
