// The quick fits of many patterns at once against the fit of one subset: for every probed mode,
// unit and other weights, and blocks with flat subsets, noise and alpha, each pattern's error is
// exactly the sum of its subsets' quick fits.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bc7/bc7_fit.h"
#include "platform/bc7/bc7_probe.h"
#include "platform/bc7/bc7_tables.h"
#include "tests/platform/bc7/sample_blocks.h"

namespace {

using bc7_baseline::Bc7FitOptions;
using bc7_baseline::Bc7FitResult;
using bc7_baseline::Bc7FitSettings;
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
uint64_t one_by_one(const Bc7SubsetPixels& block, int subsets, int pattern, const Bc7FitSettings& settings,
                    const uint32_t* weights) {
  const Bc7FitOptions quick = {1, false, false, true};
  uint64_t total = 0;
  for (int s = 0; s < subsets; ++s) {
    Bc7FitResult r;
    total += bc7_baseline::bc7_fit_subset<C>(subset_of(block, subsets, pattern, s), settings, weights, quick, &r);
  }
  return total;
}

// The sample blocks channel by channel, each also as a flat block with one pixel apart (a
// subset of alike pixels in most patterns).
std::vector<Bc7SubsetPixels> subset_samples(int count) {
  std::vector<Bc7SubsetPixels> out;
  for (const auto& rgba : bc7test::sample_blocks(41, count)) {
    Bc7SubsetPixels b{}, flat{};
    b.n = flat.n = 16;
    for (int i = 0; i < 16; ++i) {
      for (int c = 0; c < 4; ++c) {
        b.v[c][i] = rgba[4 * i + c];
        flat.v[c][i] = rgba[4 * (i == 5 ? 5 : 0) + c];
      }
    }
    out.push_back(b);
    out.push_back(flat);
  }
  return out;
}

TEST(Bc7Probe, EachLaneIsTheQuickFitOfItsPattern) {
  struct Form {
    int mode, subsets;
    Bc7FitSettings settings;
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
  for (const Bc7SubsetPixels& block : subset_samples(36)) {
    for (const Form& f : forms) {
      for (const auto& w : weight_sets) {
        for (int count : {64, 16, 9}) {
          uint64_t errors[64];
          const bool alpha = f.mode == 7;
          if (alpha) {
            bc7_baseline::bc7_probe_patterns<4>(block, f.subsets, f.settings, w, patterns, count, errors);
          } else {
            bc7_baseline::bc7_probe_patterns<3>(block, f.subsets, f.settings, w, patterns, count, errors);
          }
          for (int i = 0; i < count; ++i) {
            const uint64_t want = alpha ? one_by_one<4>(block, f.subsets, patterns[i], f.settings, w)
                                        : one_by_one<3>(block, f.subsets, patterns[i], f.settings, w);
            ASSERT_EQ(errors[i], want) << "mode " << f.mode << " pattern " << int(patterns[i])
                                       << " weights " << w[0] << " lanes " << count;
          }
        }
      }
    }
  }
}

}  // namespace
