// The Hap Q road's kernels one block after another over every block of a photo-like 1080p frame,
// in nanoseconds per block: the conversion from the frame, the Y halves, the Co/Cg half of Fast
// and the searches of Normal and Slow on the converted records, and the alpha block fit of Hap Q
// Alpha on the frame's alpha.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/hap_encoder/photo_frames.h"
#include "dxtenc/block_encoders.h"
#include "dxtenc/gather.h"
#include "dxtenc/ycocg.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// The frame as the host hands it: ARGB bytes.
const benchbuf::Bytes& frame() {
  static const benchbuf::Bytes f = benchframes::PhotoScene(kWidth, kHeight).argb(0);
  return f;
}

const uint8_t* block_at(size_t i) {
  const size_t bx = i % (kWidth / 4), by = i / (kWidth / 4);
  return frame().data() + (by * 4 * kWidth + bx * 4) * 4;
}
constexpr size_t kBlocks = size_t{kWidth / 4} * (kHeight / 4);

// The records of the frame's blocks that are not black, as the conversion leaves them.
const std::vector<YCoCgBlock>& records() {
  static const std::vector<YCoCgBlock> recs = [] {
    std::vector<YCoCgBlock> v;
    for (size_t i = 0; i < kBlocks; ++i) {
      YCoCgBlock r;
      int64_t black = 0;
      argb8_to_ycocg_4x4_c(r.y, block_at(i), 4 * kWidth, &black);
      if (black == 0) v.push_back(r);
    }
    return v;
  }();
  return recs;
}

DxtEncDsp table(uint8_t quality) {
  DxtEncDsp dsp;
  std::memset(&dsp, 0, sizeof dsp);
  install_ycocg_portable(&dsp, quality, DXTENC_PIXFMT_ARGB8);
  dsp.gather_alpha = to_alpha_argb8;
  dsp.alpha_min_max_5 = get_min_max_5_c;
  dsp.fit_alpha_codes = fit_codes_full_block_c;
  return dsp;
}

enum Kernel { kConvert, kYFast, kCocgFast, kYSearched, kCocgNormal, kCocgSlow, kAlpha };

void BM_ycocg_kernel(benchmark::State& state, Kernel kernel) {
  const std::vector<YCoCgBlock>& recs = records();
  const DxtEncDsp dsp = table(kernel == kCocgSlow ? 3 : kernel == kCocgFast || kernel == kYFast ? 1 : 2);
  // The Slow search takes every sixteenth record, so that a pass stays short.
  const size_t step = kernel == kCocgSlow ? 16 : 1;
  const size_t n = kernel == kConvert || kernel == kAlpha ? kBlocks : recs.size();
  uint8_t out[16];
  uint64_t sink = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < n; i += step) {
      YCoCgBlock r;
      switch (kernel) {
        case kConvert: {
          int64_t black = 0;
          argb8_to_ycocg_4x4_c(r.y, block_at(i), 4 * kWidth, &black);
          sink += uint64_t(black) + uint64_t(r.co_max > 0.5f);
          continue;
        }
        case kAlpha: {
          const uint8_t* planes[4] = {block_at(i), nullptr, nullptr, block_at(i)};
          const int64_t strides[4] = {4 * kWidth, 0, 0, 4 * kWidth};
          compress_alpha_squish(dsp, out, planes, strides);
          sink += out[1];
          continue;
        }
        default: break;
      }
      r = recs[i];
      switch (kernel) {
        case kYFast: comp_y_c(out, r.y); break;
        case kYSearched: comp_y_hp_c(out, r.y); break;
        case kCocgFast:
          if (r.co_min == r.co_max && r.cg_min == r.cg_max) {
            comp_cocg_unif_c(out + 8, r.co);
          } else {
            comp_cocg_c(out + 8, r.co);
          }
          break;
        case kCocgNormal: comp_cocg_norm_c(&dsp, out + 8, r.co); break;
        default: comp_cocg_high_c(&dsp, out + 8, r.co); break;
      }
      sink += out[1] ^ out[9];
    }
    benchmark::DoNotOptimize(sink);
  }
  // Inverted rate of blocks per nanosecond: nanoseconds per block.
  state.counters["ns/block"] = benchmark::Counter(double((n + step - 1) / step) * double(state.iterations()) * 1e-9,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_ycocg_kernel, convert, kConvert)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ycocg_kernel, y_fast, kYFast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ycocg_kernel, cocg_fast, kCocgFast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ycocg_kernel, y_searched, kYSearched)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ycocg_kernel, cocg_normal, kCocgNormal)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ycocg_kernel, cocg_slow, kCocgSlow)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ycocg_kernel, alpha_fit, kAlpha)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
