// Throughput of dxtenc_compress per codec and quality on generated 1080p frames, synthetic and
// photo-like (one thread and all threads), of the Fast path's kernels block by block, and of
// libsquish's DXT1 range fit and cluster fits on the same frames, with the PSNR of DXT1 and of
// scaled YCoCg-DXT5 blocks; Hap R and Hap per level on photographs and renders, against our Hap
// at Fast and libsquish on the same frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <array>
#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "bench/common/aligned_bytes.h"
#include "bench/common/aligned_pictures.h"
#include "bench/dxtenc/dxt1_error.h"
#include "bench/hap_encoder/photo_frames.h"
#include "dxtenc/block_encoders.h"
#include "dxtenc/dxtenc.h"
#include "dxtenc/gather.h"
#include "dxtenc/slices.h"
#include "dxtenc/tables.h"
#include "tests/bc7_decoder/bc7_decoder.h"
#include "utils/HAP/dxt_decoders.h"

#include <squish.h>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 3;

uint8_t clamp8(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

// Detailed synthetic content: layered gradients, rings, sharp-edged shapes, fine stripes and
// noise, so that blocks range from flat to busy as in rendered pictures.
benchbuf::Bytes make_frame(int seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 6.0);
  struct Disc {
    double x, y, r;
    uint8_t c[3];
  };
  std::vector<Disc> discs;
  for (int i = 0; i < 40; ++i) {
    discs.push_back({double(rng() % kWidth), double(rng() % kHeight), 20.0 + rng() % 160,
                     {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())}});
  }
  benchbuf::Bytes f(size_t{4} * kWidth * kHeight);
  const double ph = seed * 0.7;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double r = 128 + 90 * std::sin(x * 0.004 + ph) * std::cos(y * 0.006);
      double g = 255.0 * y / kHeight * 0.6 + 60 * std::sin(std::hypot(x - 960.0, y - 540.0) * 0.05 + ph);
      double b = 100 + 80 * std::cos((x + y) * 0.01 - ph);
      if (x > 1400 && ((x / 3 + y / 3) % 2 == 0)) r = g = b = 230;  // fine checker region
      if (y > 800 && (x % 7) < 2) b = 20;                             // thin stripes
      for (const Disc& d : discs) {
        if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) < d.r * d.r) {
          r = d.c[0] * 0.8 + r * 0.2;
          g = d.c[1] * 0.8 + g * 0.2;
          b = d.c[2] * 0.8 + b * 0.2;
        }
      }
      uint8_t* p = f.data() + (size_t(y) * kWidth + x) * 4;
      p[0] = clamp8(255 - std::abs(std::sin(x * 0.01) * 200));
      p[1] = clamp8(r + noise(rng));
      p[2] = clamp8(g + noise(rng));
      p[3] = clamp8(b + noise(rng));
    }
  }
  return f;
}

const std::vector<benchbuf::Bytes>& synthetic8() {
  static const auto frames = [] {
    std::vector<benchbuf::Bytes> v;
    for (int i = 0; i < kFrames; ++i) v.push_back(make_frame(i + 1));
    return v;
  }();
  return frames;
}

// Photo-like frames, RGBA from the scene turned into the host's ARGB.
const std::vector<benchbuf::Bytes>& photo8() {
  static const auto frames = [] {
    const benchframes::PhotoScene scene(kWidth, kHeight);
    std::vector<benchbuf::Bytes> v;
    for (int i = 0; i < kFrames; ++i) v.push_back(scene.argb(uint32_t(i)));
    return v;
  }();
  return frames;
}

const std::vector<benchbuf::Bytes>& frames8(bool photo = false) { return photo ? photo8() : synthetic8(); }

// The same pictures as argb15_1_le (v << 7 with its low bits repeated, 255 as 32768).
const std::vector<benchbuf::Bytes>& frames16(bool photo) {
  static std::vector<benchbuf::Bytes> cache[2];
  auto& frames = cache[photo ? 1 : 0];
  if (frames.empty()) {
    std::vector<benchbuf::Bytes> v;
    for (const auto& f8 : frames8(photo)) {
      benchbuf::Bytes f(f8.size() * 2);
      for (size_t i = 0; i < f8.size(); ++i) {
        uint16_t w = f8[i] == 255 ? 32768 : uint16_t((f8[i] << 7) | (f8[i] & 0x7F));
        f[2 * i] = uint8_t(w);
        f[2 * i + 1] = uint8_t(w >> 8);
      }
      v.push_back(std::move(f));
    }
    frames = std::move(v);
  }
  return frames;
}

// PSNR of the RGB of DXT1 blocks against the ARGB frame, decoded by libsquish's decoder (a
// decoder independent of both encoders).
double dxt1_psnr(const std::vector<uint8_t>& blocks, const benchbuf::Bytes& argb) {
  const double sq = dxt1_squared_error(blocks, argb, kWidth, kHeight);
  return 10 * std::log10(255.0 * 255.0 * 3.0 * kWidth * kHeight / sq);
}

// PSNR of the RGB of scaled YCoCg-DXT5 blocks against the ARGB frame, through our decoder.
double ycocg_psnr(const std::vector<uint8_t>& blocks, const benchbuf::Bytes& argb) {
  double sq = 0;
  const int cols = kWidth / 4;
  for (int by = 0; by < kHeight / 4; ++by) {
    for (int bx = 0; bx < cols; ++bx) {
      uint8_t rgb[48];
      decode_dxt5_ycocg_scaled_block(blocks.data() + (size_t(by) * cols + bx) * 16, rgb);
      for (int i = 0; i < 16; ++i) {
        const uint8_t* p = argb.data() + ((size_t(by) * 4 + i / 4) * kWidth + bx * 4 + i % 4) * 4;
        for (int c = 0; c < 3; ++c) sq += std::pow(double(rgb[3 * i + c]) - p[1 + c], 2);
      }
    }
  }
  return 10 * std::log10(255.0 * 255.0 * 3.0 * kWidth * kHeight / sq);
}

void BM_dxtenc(benchmark::State& state) {
  const auto codec = static_cast<DxtEncCodec>(state.range(0));
  const auto quality = static_cast<uint8_t>(state.range(1));
  const auto threads = static_cast<uint32_t>(state.range(2));  // 0: all processors
  const bool wide = state.range(3) != 0;
  const bool photo = state.range(4) != 0;
  DxtEncodeurContext ctx{};
  if (dxtenc_init_context(&ctx, kWidth, kHeight, codec, quality, 0,
                          wide ? DXTENC_PIXFMT_ARGB15_1_LE : DXTENC_PIXFMT_ARGB8, DXTENC_PAD_REPEAT,
                          threads, 0xF8) != 0) {
    state.SkipWithError("codec not available");
    return;
  }
  std::vector<uint8_t> out(get_dxt_buffer_size(kWidth, kHeight, codec, DXTENC_PAD_REPEAT));
  const auto& frames = wide ? frames16(photo) : frames8(photo);  // built before the timing
  const int64_t stride = int64_t{kWidth} * (wide ? 8 : 4);
  size_t i = 0;
  for (auto _ : state) {
    const uint8_t* planes[4] = {frames[i % kFrames].data(), nullptr, nullptr, nullptr};
    const int64_t strides[4] = {stride, 0, 0, 0};
    dxtenc_compress(&ctx, out.data(), planes, strides);
    benchmark::DoNotOptimize(out.data());
    ++i;
  }
  state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["slices"] = ctx.slice_count;
  if (codec == DXTENC_CODEC_YCOCG_DXT5 || codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA) {
    const uint8_t* planes[4] = {frames[0].data(), nullptr, nullptr, nullptr};
    const int64_t strides[4] = {stride, 0, 0, 0};
    dxtenc_compress(&ctx, out.data(), planes, strides);
    state.counters["PSNR"] = ycocg_psnr(out, frames8(photo)[0]);
  }
  if (codec == DXTENC_CODEC_DXT1) {
    const uint8_t* planes[4] = {frames[0].data(), nullptr, nullptr, nullptr};
    const int64_t strides[4] = {stride, 0, 0, 0};
    dxtenc_compress(&ctx, out.data(), planes, strides);
    state.counters["PSNR"] = dxt1_psnr(out, frames8(photo)[0]);
  }
}

// libsquish over the same frames, one thread, block by block (the RGBA gather from the ARGB
// frame included, as dxtenc_compress gathers its blocks too), with the fit given as the flag:
// range fit, cluster fit, iterative cluster fit. Alpha is given as 255: our DXT1 ignores alpha,
// while squish would turn pixels below 128 into transparent black.
void squish_encode(const benchbuf::Bytes& argb, std::vector<uint8_t>& out, int fit) {
  const int cols = kWidth / 4;
  for (int by = 0; by < kHeight / 4; ++by) {
    for (int bx = 0; bx < cols; ++bx) {
      uint8_t rgba[64];
      for (int y = 0; y < 4; ++y) {
        const uint8_t* row = argb.data() + ((size_t(by) * 4 + y) * kWidth + bx * 4) * 4;
        for (int x = 0; x < 4; ++x) {
          uint8_t* d = rgba + 4 * (4 * y + x);
          d[0] = row[4 * x + 1];
          d[1] = row[4 * x + 2];
          d[2] = row[4 * x + 3];
          d[3] = 255;  // DXT1 colour only: squish would make alpha < 128 transparent
        }
      }
      squish::Compress(rgba, out.data() + (size_t(by) * cols + bx) * 8, squish::kDxt1 | fit);
    }
  }
}

void BM_squish_dxt1(benchmark::State& state) {
  const int fit = static_cast<int>(state.range(0));
  std::vector<uint8_t> out(size_t{kWidth / 4} * (kHeight / 4) * 8);
  frames8();  // built before the timing
  size_t i = 0;
  for (auto _ : state) {
    squish_encode(frames8()[i % kFrames], out, fit);
    benchmark::DoNotOptimize(out.data());
    ++i;
  }
  state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
  squish_encode(frames8()[0], out, fit);
  state.counters["PSNR"] = dxt1_psnr(out, frames8()[0]);
}
BENCHMARK(BM_squish_dxt1)
    ->ArgName("fit")
    ->Arg(squish::kColourRangeFit)
    ->Arg(squish::kColourClusterFit)
    ->Arg(squish::kColourIterativeClusterFit)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// RGB PSNR of a whole texture of codec 0 (DXT1) or 6 (BC7) against the ARGB frame.
double texture_psnr(const std::vector<uint8_t>& blocks, DxtEncCodec codec, const benchbuf::Bytes& argb) {
  double sq = 0;
  const int cols = kWidth / 4;
  for (int by = 0; by < kHeight / 4; ++by) {
    for (int bx = 0; bx < cols; ++bx) {
      uint8_t rgba[64];
      if (codec == DXTENC_CODEC_BC7) {
        bc7test::decode_bc7_block(blocks.data() + (size_t(by) * cols + bx) * 16, rgba);
      } else {
        uint8_t rgb[48];
        decode_dxt1_block(blocks.data() + (size_t(by) * cols + bx) * 8, rgb);
        for (int i = 0; i < 16; ++i) std::memcpy(rgba + 4 * i, rgb + 3 * i, 3);
      }
      for (int i = 0; i < 16; ++i) {
        const uint8_t* p = argb.data() + ((size_t(by) * 4 + i / 4) * kWidth + bx * 4 + i % 4) * 4;
        for (int c = 0; c < 3; ++c) sq += std::pow(double(rgba[4 * i + c]) - p[1 + c], 2);
      }
    }
  }
  return sq;
}

std::vector<uint8_t> encode_frame(DxtEncCodec codec, uint8_t quality, const benchbuf::Bytes& argb,
                                  uint32_t threads) {
  DxtEncodeurContext ctx{};
  ctx.opaque_source = 1;
  dxtenc_init_context(&ctx, kWidth, kHeight, codec, quality, 0, DXTENC_PIXFMT_ARGB8,
                      DXTENC_PAD_REPEAT, threads, 0xF8);
  std::vector<uint8_t> out(get_dxt_buffer_size(kWidth, kHeight, codec, DXTENC_PAD_REPEAT));
  const uint8_t* planes[4] = {argb.data(), nullptr, nullptr, nullptr};
  const int64_t strides[4] = {int64_t{kWidth} * 4, 0, 0, 0};
  dxtenc_compress(&ctx, out.data(), planes, strides);
  return out;
}

// PSNR over every frame of a set (the squared errors added up), computed once per codec and
// level with all threads: the bytes do not depend on the thread count.
double set_psnr(int set, DxtEncCodec codec, uint8_t quality) {
  static std::map<std::tuple<int, int, int>, double> cache;
  const auto key = std::make_tuple(set, int(codec), int(quality));
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const auto& frames = benchbuf::picture_set(set, kWidth, kHeight);
  double sq = 0;
  for (const auto& f : frames) sq += texture_psnr(encode_frame(codec, quality, f, 0), codec, f);
  const double v = 10 * std::log10(255.0 * 255.0 * 3.0 * kWidth * kHeight * frames.size() / sq);
  cache[key] = v;
  return v;
}

// Hap R (opaque source, as the module encodes 24-bit outputs) per level on a picture set: MP/s,
// its RGB PSNR and how far it is above our Hap at Fast on the same frames.
void BM_hap_r(benchmark::State& state) {
  const auto quality = static_cast<uint8_t>(state.range(0));
  const auto threads = static_cast<uint32_t>(state.range(1));  // 0: all processors
  const int set = static_cast<int>(state.range(2));
  const auto& frames = benchbuf::picture_set(set, kWidth, kHeight);  // read before the timing
  if (frames.empty()) {
    state.SkipWithError("no pictures (scripts/install-deps.sh installs them)");
    return;
  }
  DxtEncodeurContext ctx{};
  ctx.opaque_source = 1;
  dxtenc_init_context(&ctx, kWidth, kHeight, DXTENC_CODEC_BC7, quality, 0, DXTENC_PIXFMT_ARGB8,
                      DXTENC_PAD_REPEAT, threads, 0xF8);
  std::vector<uint8_t> out(get_dxt_buffer_size(kWidth, kHeight, DXTENC_CODEC_BC7, DXTENC_PAD_REPEAT));
  // Every frame of the set in each iteration: the frames differ a lot in how hard they are, so
  // that a rate over some of them would depend on how many iterations the run makes.
  for (auto _ : state) {
    for (const auto& frame : frames) {
      const uint8_t* planes[4] = {frame.data(), nullptr, nullptr, nullptr};
      const int64_t strides[4] = {int64_t{kWidth} * 4, 0, 0, 0};
      dxtenc_compress(&ctx, out.data(), planes, strides);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["MP/s"] = benchmark::Counter(
      double(kWidth) * kHeight * double(frames.size()) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  const double bc7 = set_psnr(set, DXTENC_CODEC_BC7, quality);
  const double hap = set_psnr(set, DXTENC_CODEC_DXT1, 1);
  state.counters["PSNR"] = bc7;
  state.counters["HapFastPSNR"] = hap;
  state.counters["dB_over_HapFast"] = bc7 - hap;
  state.SetLabel(testpictures::set_name(set));
}
BENCHMARK(BM_hap_r)
    ->ArgNames({"quality", "threads", "set"})
    ->ArgsProduct({{1, 2, 3}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Hap (DXT1) per level on a picture set, one thread or all: real pictures have many blocks of
// small channel range, which Normal sends through the range fit.
void BM_dxt1_pictures(benchmark::State& state) {
  const auto quality = static_cast<uint8_t>(state.range(0));
  const auto threads = static_cast<uint32_t>(state.range(1));  // 0: all processors
  const int set = static_cast<int>(state.range(2));
  const auto& frames = benchbuf::picture_set(set, kWidth, kHeight);  // read before the timing
  if (frames.empty()) {
    state.SkipWithError("no pictures (scripts/install-deps.sh installs them)");
    return;
  }
  DxtEncodeurContext ctx{};
  dxtenc_init_context(&ctx, kWidth, kHeight, DXTENC_CODEC_DXT1, quality, 0, DXTENC_PIXFMT_ARGB8,
                      DXTENC_PAD_REPEAT, threads, 0xF8);
  std::vector<uint8_t> out(get_dxt_buffer_size(kWidth, kHeight, DXTENC_CODEC_DXT1, DXTENC_PAD_REPEAT));
  size_t i = 0;
  for (auto _ : state) {
    const uint8_t* planes[4] = {frames[i % frames.size()].data(), nullptr, nullptr, nullptr};
    const int64_t strides[4] = {int64_t{kWidth} * 4, 0, 0, 0};
    dxtenc_compress(&ctx, out.data(), planes, strides);
    benchmark::DoNotOptimize(out.data());
    ++i;
  }
  state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["PSNR"] = set_psnr(set, DXTENC_CODEC_DXT1, quality);
  state.SetLabel(testpictures::set_name(set));
}
BENCHMARK(BM_dxt1_pictures)
    ->ArgNames({"quality", "threads", "set"})
    ->ArgsProduct({{1, 2, 3}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// libsquish's fits on the same picture sets, one thread; PSNR over the whole set.
void BM_squish_dxt1_pictures(benchmark::State& state) {
  const int fit = static_cast<int>(state.range(0));
  const int set = static_cast<int>(state.range(1));
  const auto& frames = benchbuf::picture_set(set, kWidth, kHeight);
  if (frames.empty()) {
    state.SkipWithError("no pictures (scripts/install-deps.sh installs them)");
    return;
  }
  std::vector<uint8_t> out(size_t{kWidth / 4} * (kHeight / 4) * 8);
  size_t i = 0;
  for (auto _ : state) {
    squish_encode(frames[i % frames.size()], out, fit);
    benchmark::DoNotOptimize(out.data());
    ++i;
  }
  state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
  double sq = 0;
  for (const auto& f : frames) {
    squish_encode(f, out, fit);
    sq += texture_psnr(out, DXTENC_CODEC_DXT1, f);
  }
  state.counters["PSNR"] = 10 * std::log10(255.0 * 255.0 * 3.0 * kWidth * kHeight * frames.size() / sq);
  state.SetLabel(testpictures::set_name(set));
}
BENCHMARK(BM_squish_dxt1_pictures)
    ->ArgNames({"fit", "set"})
    ->ArgsProduct({{squish::kColourRangeFit, squish::kColourClusterFit,
                    squish::kColourIterativeClusterFit},
                   {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void dxtenc_args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"codec", "quality", "threads", "argb15", "photo"});
  const int built[][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}, {1, 3}, {2, 1},
                          {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 1}, {4, 2},
                          {4, 3}, {5, 1}, {5, 2}, {5, 3}};
  for (int photo : {0, 1}) {
    for (const auto& cq : built) {
      for (int threads : {1, 0}) b->Args({cq[0], cq[1], threads, 0, photo});
    }
    for (int q : {1, 2, 3}) {
      b->Args({0, q, 1, 1, photo});
      b->Args({0, q, 0, 1, photo});
    }
    for (int q = 1; q <= 3; ++q) b->Args({4, q, 1, 1, photo});
  }
}
BENCHMARK(BM_dxtenc)->Apply(dxtenc_args)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Fast path's kernels one block after another over every block of a photo-like frame, in
// nanoseconds per block: the gather from the frame, then the endpoint estimate, the index match
// and the refit on the gathered blocks, each with the inputs the range fit gives it.
struct FastInputs {
  std::vector<std::array<uint8_t, 48>> blocks;
  std::vector<std::array<int32_t, 8>> stats;
  std::vector<uint64_t> a, b, m;
};

const FastInputs& fast_inputs() {
  static const FastInputs in = [] {
    FastInputs f;
    const auto& frame = photo8()[0];
    for (int by = 0; by < kHeight / 4; ++by)
      for (int bx = 0; bx < kWidth / 4; ++bx) {
        std::array<uint8_t, 48> blk;
        int64_t solid = 0;
        const uint8_t* src = frame.data() + (size_t(by) * 4 * kWidth + size_t(bx) * 4) * 4;
        to_p_rgb_argb8(blk.data(), src, src, src, 4 * kWidth, 0, 0, &solid);
        std::array<int32_t, 8> st{};
        uint64_t a = 0, b = 0, m = 0;
        oc_dxt1(blk.data(), &a, &b, st.data());
        if (a == b) continue;
        mc_dxt1(blk.data(), a, b, &m, expand_5_6.data());
        if (((m ^ (m << 2)) & 0xFFFFFFFFu) < 4) continue;
        f.blocks.push_back(blk);
        f.stats.push_back(st);
        f.a.push_back(a);
        f.b.push_back(b);
        f.m.push_back(m);
      }
    return f;
  }();
  return in;
}

void BM_fast_kernel(benchmark::State& state) {
  const FastInputs& in = fast_inputs();
  const auto& frame = photo8()[0];
  const size_t n = in.blocks.size();
  uint8_t blk[48];
  uint64_t sink = 0;
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        for (int by = 0; by < kHeight / 4; ++by)
          for (int bx = 0; bx < kWidth / 4; ++bx) {
            int64_t solid = 0;
            const uint8_t* src = frame.data() + (size_t(by) * 4 * kWidth + size_t(bx) * 4) * 4;
            to_p_rgb_argb8(blk, src, src, src, 4 * kWidth, 0, 0, &solid);
            sink += uint64_t(solid) + blk[7];
          }
        break;
      case 1:
        for (size_t i = 0; i < n; ++i) {
          int32_t st[8] = {};
          uint64_t a, b;
          oc_dxt1(in.blocks[i].data(), &a, &b, st);
          sink += a ^ b;
        }
        break;
      case 2:
        for (size_t i = 0; i < n; ++i) {
          uint64_t m;
          mc_dxt1(in.blocks[i].data(), in.a[i], in.b[i], &m, expand_5_6.data());
          sink += m;
        }
        break;
      default:
        for (size_t i = 0; i < n; ++i) {
          uint64_t a, b;
          int32_t st[8];
          std::memcpy(st, in.stats[i].data(), sizeof st);
          rc_dxt1(in.blocks[i].data(), &a, &b, in.m[i], st);
          sink += a ^ b;
        }
        break;
    }
    benchmark::DoNotOptimize(sink);
  }
  const double blocks = state.range(0) == 0 ? double(kWidth / 4) * (kHeight / 4) : double(n);
  // Inverted rate of blocks per nanosecond: nanoseconds per block.
  state.counters["ns/block"] = benchmark::Counter(blocks * double(state.iterations()) * 1e-9,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_fast_kernel)->ArgName("to_p_rgb_argb8/oc/mc/rc")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
