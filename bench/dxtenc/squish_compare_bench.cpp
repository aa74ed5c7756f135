// Hap (DXT1) at our three levels against libsquish's cluster fit and iterative cluster fit on the
// same 1080p frames (the photographs and the renders of tests/common/real_pictures.h), on one
// thread and on all threads, in megapixels per second, with the RGB PSNR of each encoder over its
// set (every texture decoded by libsquish's decoder). After the runs a table puts them side by
// side, with the ratios of the goals: Normal and Slow against the cluster fit on one thread, and
// Normal's time per frame against Fast's, by wall time and by the thread's processor time.
// Run it with --benchmark_repetitions=N to have the table use the medians.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/common/aligned_bytes.h"
#include "bench/common/aligned_pictures.h"
#include "bench/dxtenc/dxt1_error.h"
#include "dxtenc/dxtenc.h"

#include <squish.h>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
enum Encoder : int { kSquishCluster, kSquishIterative, kFast, kNormal, kSlow, kEncoders };
const char* const kEncoderNames[kEncoders] = {"squish cluster", "squish iterative", "Fast",
                                              "Normal", "Slow"};

bool is_squish(int e) { return e == kSquishCluster || e == kSquishIterative; }
int squish_flags(int e) {
  return squish::kDxt1 | (e == kSquishCluster ? squish::kColourClusterFit : squish::kColourIterativeClusterFit);
}

// The frames in libsquish's layout (R, G, B, A), alpha 255: our DXT1 ignores alpha, squish
// would make pixels below 128 transparent. Converted before any timing, as the host hands us
// ARGB and squish's own callers hand it RGBA.
const std::vector<benchbuf::Bytes>& rgba_set(int set) {
  static std::map<int, std::vector<benchbuf::Bytes>> cache;
  auto it = cache.find(set);
  if (it != cache.end()) return it->second;
  std::vector<benchbuf::Bytes> out;
  for (const auto& argb : benchbuf::picture_set(set, kWidth, kHeight)) {
    benchbuf::Bytes f(argb.size());
    for (size_t p = 0; p < argb.size(); p += 4) {
      f[p] = argb[p + 1];
      f[p + 1] = argb[p + 2];
      f[p + 2] = argb[p + 3];
      f[p + 3] = 255;
    }
    out.push_back(std::move(f));
  }
  return cache.emplace(set, std::move(out)).first->second;
}

struct OurEncoder {
  DxtEncodeurContext ctx{};
  explicit OurEncoder(int level, uint32_t threads) {
    ctx.opaque_source = 1;
    dxtenc_init_context(&ctx, kWidth, kHeight, DXTENC_CODEC_DXT1, uint8_t(level), 0, DXTENC_PIXFMT_ARGB8,
                        DXTENC_PAD_REPEAT, threads, 0xF8);
  }
  void encode(const benchbuf::Bytes& argb, std::vector<uint8_t>& out) const {
    const uint8_t* planes[4] = {argb.data(), nullptr, nullptr, nullptr};
    const int64_t strides[4] = {int64_t{kWidth} * 4, 0, 0, 0};
    dxtenc_compress(&ctx, out.data(), planes, strides);
  }
};

int level_of(int e) { return e - kFast + 1; }

// PSNR of one encoder over a whole set (its bytes do not depend on the thread count).
double set_psnr(int encoder, int set) {
  static std::map<std::pair<int, int>, double> cache;
  const auto key = std::make_pair(encoder, set);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const auto& frames = benchbuf::picture_set(set, kWidth, kHeight);
  std::vector<uint8_t> out(size_t{kWidth / 4} * (kHeight / 4) * 8);
  double sq = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    if (is_squish(encoder)) {
      squish::CompressImage(rgba_set(set)[f].data(), kWidth, kHeight, out.data(), squish_flags(encoder));
    } else {
      OurEncoder(level_of(encoder), 0).encode(frames[f], out);
    }
    sq += dxt1_squared_error(out, frames[f], kWidth, kHeight);
  }
  const double v = 10 * std::log10(255.0 * 255.0 * 3.0 * kWidth * kHeight * double(frames.size()) / sq);
  cache[key] = v;
  return v;
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BM_dxt1(benchmark::State& state) {
  const int encoder = int(state.range(0));
  const bool all_threads = state.range(1) == 0;
  const int set = int(state.range(2));
  const auto& frames = benchbuf::picture_set(set, kWidth, kHeight);
  if (frames.empty()) {
    state.SkipWithError("no pictures (scripts/install-deps.sh installs them)");
    return;
  }
  std::vector<uint8_t> out(size_t{kWidth / 4} * (kHeight / 4) * 8);
  const int cores = int(std::thread::hardware_concurrency());
  size_t i = 0;
  const double cpu_start = thread_cpu_seconds();
  if (is_squish(encoder)) {
    const auto& rgba = rgba_set(set);
    omp_set_num_threads(all_threads ? cores : 1);
    for (auto _ : state) {
      squish::CompressImage(rgba[i++ % rgba.size()].data(), kWidth, kHeight, out.data(), squish_flags(encoder));
      benchmark::DoNotOptimize(out.data());
    }
  } else {
    const OurEncoder enc(level_of(encoder), all_threads ? 0 : 1);
    for (auto _ : state) {
      enc.encode(frames[i++ % frames.size()], out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
  // On one thread every encoder runs on this thread; its processor time keeps the ratios steady on a
  // loaded machine, where the wall time also holds the time others took the core.
  if (!all_threads)
    state.counters["CPU MP/s"] =
        double(kWidth) * kHeight * double(state.iterations()) / 1e6 / (thread_cpu_seconds() - cpu_start);
  state.counters["PSNR"] = set_psnr(encoder, set);
  state.SetLabel(std::string(kEncoderNames[encoder]) + (all_threads ? ", all threads, " : ", 1 thread, ") +
                 testpictures::set_name(set));
}
BENCHMARK(BM_dxt1)
    ->ArgNames({"encoder", "threads", "set"})
    ->ArgsProduct({{kSquishCluster, kSquishIterative, kFast, kNormal, kSlow}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Keeps MP/s and PSNR of every run (the median when there are repetitions) for the table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  struct Cell {
    double mps = 0, cpu_mps = 0, psnr = 0;
    bool median = false;
  };
  std::map<std::tuple<int, int, int>, Cell> cells;  // set, threads (1 or 0), encoder

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate;
      if (median && r.aggregate_name != "median") continue;
      int e = 0, t = 0, s = 0;
      if (std::sscanf(r.run_name.args.c_str(), "encoder:%d/threads:%d/set:%d", &e, &t, &s) != 3) continue;
      Cell& c = cells[std::make_tuple(s, t, e)];
      if (c.median && !median) continue;
      c.mps = r.counters.at("MP/s");
      c.psnr = r.counters.at("PSNR");
      if (t == 1) c.cpu_mps = r.counters.at("CPU MP/s");
      c.median = median;
    }
  }

  void PrintTable() const {
    std::printf("\nDXT1, 1920 x 1080, MP/s (PSNR dB)\n%-26s", "");
    for (int e = 0; e < kEncoders; ++e) std::printf("%20s", kEncoderNames[e]);
    std::printf("\n");
    for (int s : {0, 1})
      for (int t : {1, 0}) {
        std::printf("%-26s", (std::string(testpictures::set_name(s)) + (t ? ", 1 thread" : ", all threads")).c_str());
        for (int e = 0; e < kEncoders; ++e) {
          auto it = cells.find(std::make_tuple(s, t, e));
          if (it == cells.end()) {
            std::printf("%20s", "-");
          } else {
            std::printf("%11.2f (%5.2f)", it->second.mps, it->second.psnr);
          }
        }
        std::printf("\n");
      }
    std::printf("\nRatios, one thread (goals: Normal >= 10x, Slow >= 5x the cluster fit; Normal's time <= 10x Fast's)\n");
    for (bool cpu : {false, true})
      for (int s : {0, 1}) {
        auto get = [&](int e) {
          auto it = cells.find(std::make_tuple(s, 1, e));
          return it == cells.end() ? 0.0 : cpu ? it->second.cpu_mps : it->second.mps;
        };
        if (get(kSquishCluster) == 0 || get(kNormal) == 0) continue;
        std::printf("%-14s %-9s Normal / cluster fit %6.2fx   Slow / cluster fit %6.2fx   Normal time / Fast time %6.2fx\n",
                    testpictures::set_name(s), cpu ? "CPU time" : "wall time", get(kNormal) / get(kSquishCluster),
                    get(kSlow) / get(kSquishCluster), get(kFast) / get(kNormal));
      }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable();
  benchmark::Shutdown();
  return 0;
}
