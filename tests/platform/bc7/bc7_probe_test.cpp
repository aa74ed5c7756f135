// The quick fits of many patterns at once against the fit of one subset: for every probed mode,
// unit and other weights, and blocks with flat subsets, noise and alpha, each pattern's error is
// exactly the sum of its subsets' quick fits.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/bc7/bc7_fit.h"
#include "platform/bc7/bc7_probe.h"
#include "platform/bc7/bc7_tables.h"

namespace {

using bc7_baseline::Bc7FitOptions;
using bc7_baseline::Bc7FitResult;
using bc7_baseline::Bc7FitSpec;
using bc7_baseline::Bc7SubsetPixels;

// The block's pixels of one subset of a pattern, in pixel order.
Bc7SubsetPixels subset_of(const Bc7SubsetPixels& block, int subsets, int pattern, int s) {
  const Bc7Tables& t = bc7_tables();
  Bc7SubsetPixels out{};
  for (int i = 0; i < 16; ++i) {
    if ((subsets == 2 ? t.subset2[pattern][i] : t.subset3[pattern][i]) != s) continue;
    for (int c = 0; c < 4; ++c) out.v[c][out.n] = block.v[c][i];
    ++out.n;
  }
  return out;
}

template <int C>
uint64_t one_by_one(const Bc7SubsetPixels& block, int subsets, int pattern, const Bc7FitSpec& spec,
                    const uint32_t* weights) {
  const Bc7FitOptions quick = {1, false, false, true};
  uint64_t total = 0;
  for (int s = 0; s < subsets; ++s) {
    Bc7FitResult r;
    total += bc7_baseline::bc7_fit_subset<C>(subset_of(block, subsets, pattern, s), spec, weights, quick, &r);
  }
  return total;
}

// Blocks of several kinds: noise, two flat halves, a flat block with one odd pixel, a smooth
// ramp, few levels; alpha varies in every other block.
std::vector<Bc7SubsetPixels> sample_blocks(int count) {
  std::mt19937 rng(41);
  std::vector<Bc7SubsetPixels> out;
  for (int n = 0; n < count; ++n) {
    Bc7SubsetPixels b{};
    b.n = 16;
    uint8_t base[4], far[4];
    for (int c = 0; c < 4; ++c) {
      base[c] = static_cast<uint8_t>(rng());
      far[c] = static_cast<uint8_t>(rng());
    }
    for (int i = 0; i < 16; ++i) {
      for (int c = 0; c < 4; ++c) {
        int v = 0;
        switch (n % 5) {
          case 0: v = static_cast<int>(rng() % 256); break;
          case 1: v = i < 8 ? base[c] : far[c]; break;
          case 2: v = i == 5 ? far[c] : base[c]; break;
          case 3: v = base[c] + (far[c] - base[c]) * i / 15; break;
          default: v = (rng() % 3) * 100; break;
        }
        b.v[c][i] = static_cast<int16_t>(c == 3 && n % 2 == 0 ? 255 : v);
      }
    }
    out.push_back(b);
  }
  return out;
}

TEST(Bc7Probe, EachLaneIsTheQuickFitOfItsPattern) {
  struct Form {
    int mode, subsets;
    Bc7FitSpec spec;
  };
  const Form forms[] = {
      {1, 2, {6, bc7_baseline::BC7_PBIT_SHARED, 3}},
      {3, 2, {7, bc7_baseline::BC7_PBIT_ENDPOINT, 2}},
      {2, 3, {5, bc7_baseline::BC7_PBIT_NONE, 2}},
      {0, 3, {4, bc7_baseline::BC7_PBIT_ENDPOINT, 3}},
      {7, 2, {5, bc7_baseline::BC7_PBIT_ENDPOINT, 2}},
  };
  const uint32_t weight_sets[][4] = {{1, 1, 1, 1}, {3, 6, 1, 10}};
  uint8_t patterns[64];
  for (int p = 0; p < 64; ++p) patterns[p] = static_cast<uint8_t>((p * 37 + 5) % 64);
  for (const Bc7SubsetPixels& block : sample_blocks(60)) {
    for (const Form& f : forms) {
      for (const auto& w : weight_sets) {
        for (int count : {64, 16, 9}) {
          uint64_t errors[64];
          const bool alpha = f.mode == 7;
          if (alpha) {
            bc7_baseline::bc7_probe_patterns<4>(block, f.subsets, f.spec, w, patterns, count, errors);
          } else {
            bc7_baseline::bc7_probe_patterns<3>(block, f.subsets, f.spec, w, patterns, count, errors);
          }
          for (int i = 0; i < count; ++i) {
            const uint64_t want = alpha ? one_by_one<4>(block, f.subsets, patterns[i], f.spec, w)
                                        : one_by_one<3>(block, f.subsets, patterns[i], f.spec, w);
            ASSERT_EQ(errors[i], want) << "mode " << f.mode << " pattern " << int(patterns[i])
                                       << " weights " << w[0] << " lanes " << count;
          }
        }
      }
    }
  }
}

}  // namespace
