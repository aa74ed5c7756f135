// Decoding one 1920 x 1080 Hap Alpha frame (Snappy, 1, 8 or 64 chunks) back into its DXT5 texture,
// chunk after chunk on the calling thread or in parallel on the global queue.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "utils/HAP/hap_frame.h"
#include "utils/HAP/hap_frame_read.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;

struct Packed {
  HAP_Frame frame;
  std::vector<uint8_t> texture;
};

// A texture that Snappy halves or so, like the blocks of real pictures: runs broken by noise.
Packed pack(uint32_t chunks) {
  Packed p;
  p.texture.resize(get_dxt_data_length(kW, kH, DXT5));
  std::mt19937 rng(1);
  for (size_t i = 0; i < p.texture.size(); ++i)
    p.texture[i] = (i % 16 < 8) ? static_cast<uint8_t>(i / 4096) : static_cast<uint8_t>(rng());
  init_hap_frame(&p.frame, kW, kH, HAPA, chunks);
  DXT_Frame t{kW, kH, p.texture.data(), p.texture.size(), DXT5};
  encode_hap_frame_mono_thread(&p.frame, &t, nullptr, chunks, HapCompressorSnappy);
  return p;
}

void run(benchmark::State& state, bool parallel) {
  Packed p = pack(static_cast<uint32_t>(state.range(0)));
  std::vector<uint8_t> out(p.texture.size());
  DXT_Frame t{kW, kH, out.data(), out.size(), DXT5};
  for (auto _ : state) {
    if (parallel)
      decode_hap_frame_multi_thread_for_texture(&p.frame, &t, 0);
    else
      decode_hap_frame_mono_thread_for_texture(&p.frame, &t, 0);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != p.texture) state.SkipWithError("decoded texture differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
  delete_hap_frame(&p.frame);
}

void BM_DecodeMonoThread(benchmark::State& state) { run(state, false); }
void BM_DecodeMultiThread(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_DecodeMonoThread)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeMultiThread)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
