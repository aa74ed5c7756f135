// Helpers of the cluster-fit tests: kernel tables with the colour-set path filled (the search
// slots by the test stand-in), random colour sets, and a double-precision brute force over every
// split of the ordered colours under the weighted metric of the fit.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "dxtenc/cluster_fit.h"
#include "dxtenc/colour_set.h"
#include "dxtenc/dxtenc.h"
#include "dxtenc/gather.h"
#include "dxtenc/principal_axis.h"
#include "tests/dxtenc/blocks/block_test_util.h"
#include "tests/dxtenc/cluster_driver/cluster_fit_standin.h"

namespace cftest {

// Slots 1, 27 to 78 with the library's portable kernels, 79 to 168 with the stand-in.
inline DxtEncDsp standin_dsp() {
  DxtEncDsp dsp = blocktest::portable_dsp();
  dsp.gather_alpha = to_alpha_argb8;
  dsp.gather_planar_rgb_solid = to_p_rgb_argb8;
  dsp.gather_planar_rgb_range = to_p_rgb_2_argb8;
  dsp.colour_set_init = cs_init_argb8;
  install_principal_axis_kernels(&dsp);
  standin::install(&dsp);
  return dsp;
}

// The kernel table of a DXT5 context at Normal (slots 1, 3, 4 and 27 to 168, the library's
// search included) with slot 26 added for the Fast encoders.
inline DxtEncDsp library_dsp() {
  DxtEncodeurContext ctx{};
  if (dxtenc_init_context(&ctx, 64, 64, DXTENC_CODEC_DXT5, 2, 0, DXTENC_PIXFMT_ARGB8,
                          DXTENC_PAD_REPEAT, 1, 0xF8) != 0)
    ADD_FAILURE() << "DXT5 at Normal refused";
  ctx.dsp.gather_planar_rgb_solid = to_p_rgb_argb8;
  return ctx.dsp;
}

struct NamedDsp {
  const char* name;
  DxtEncDsp dsp;
};
// The encoders' tests run with both searches.
inline std::vector<NamedDsp> both_searches() {
  return {{"stand-in search", standin_dsp()}, {"library search", library_dsp()}};
}

// A set of n distinct colours (n = 1 to 16) over 16 pixels, each colour at least once, with the
// weights the block encoders give it.
inline ColourSet random_set(blocktest::SplitMix64& rng, int n) {
  ColourSet s;
  std::memset(&s, 0, sizeof s);
  s.count = uint64_t(n);
  for (int i = 0; i < n; ++i) {
    bool fresh;
    do {  // distinct 8-bit triples, as a colour set holds them
      for (int c = 0; c < 3; ++c) s.points[i][c] = float(rng.byte()) / 255.0f;
      fresh = true;
      for (int j = 0; j < i; ++j)
        if (std::memcmp(s.points[i], s.points[j], 12) == 0) fresh = false;
    } while (!fresh);
  }
  for (int t = 0; t < 16; ++t) s.remap[t] = t < n ? t : int(rng.below(uint32_t(n)));
  for (int t = 15; t > 0; --t) std::swap(s.remap[t], s.remap[rng.below(uint32_t(t + 1))]);
  for (int t = 0; t < 16; ++t) ++s.pixel_counts[s.remap[t]];
  for (int i = 0; i < n; ++i) s.weights[i] = std::sqrt(float(s.pixel_counts[i]));
  return s;
}

// The order the driver's kernels give the set's points.
inline std::array<uint8_t, 16> kernel_order(const ColourSet& s) {
  DxtEncDsp dsp{};
  install_principal_axis_kernels(&dsp);
  const int c = cf_index(int(s.count));
  float axis[4] = {}, proj[16] = {};
  std::array<uint8_t, 16> order;
  std::iota(order.begin(), order.end(), uint8_t{0});
  dsp.principal_axis[c](axis, &s.points[0][0], s.weights);
  dsp.project_on_axis[c](proj, &s.points[0][0], axis);
  dsp.sort_projections[c](proj, order.data());
  return order;
}

inline double snap(double v, double grid) {
  v = v < 0 ? 0 : (v > 1 ? 1 : v);
  return std::round(v * grid) / grid;
}

// sum over points of w |alpha start + beta end - x|^2, the weights of the metric those of the
// set (1 for 16 colours).
inline double weight_of(const ColourSet& s, int point) { return s.count == 16 ? 1.0 : s.weights[point]; }

struct Split {
  double metric = std::numeric_limits<double>::infinity();
  int i = 0, j = 0, k = 0;
};

// Every split but the one-cluster ones, fitted by least squares in double, clamped and snapped.
inline Split brute_force(const ColourSet& s, const std::array<uint8_t, 16>& order) {
  const int n = int(s.count);
  const double alpha_of[4] = {1.0, 2.0 / 3.0, 1.0 / 3.0, 0.0};
  Split best;
  for (int i = 0; i <= n; ++i)
    for (int j = i; j <= n; ++j)
      for (int k = j; k <= n; ++k) {
        if ((i == 0 && j == 0 && (k == 0 || k == n)) || (i == 0 && j == n) || i == n) continue;
        double ax[3] = {}, bx[3] = {}, a2 = 0, b2 = 0, ab = 0;
        for (int p = 0; p < n; ++p) {
          const double al = alpha_of[p < i ? 0 : p < j ? 1 : p < k ? 2 : 3], be = 1 - al;
          const double w = weight_of(s, order[p]);
          for (int c = 0; c < 3; ++c) {
            ax[c] += al * w * s.points[order[p]][c];
            bx[c] += be * w * s.points[order[p]][c];
          }
          a2 += al * al * w;
          b2 += be * be * w;
          ab += al * be * w;
        }
        const double det = a2 * b2 - ab * ab;
        double A[3], B[3];
        for (int c = 0; c < 3; ++c) {
          const double grid = c == 1 ? 63 : 31;
          A[c] = snap((ax[c] * b2 - bx[c] * ab) / det, grid);
          B[c] = snap((a2 * bx[c] - ax[c] * ab) / det, grid);
        }
        double m = 0;
        for (int p = 0; p < n; ++p) {
          const double al = alpha_of[p < i ? 0 : p < j ? 1 : p < k ? 2 : 3];
          for (int c = 0; c < 3; ++c) {
            const double d = al * A[c] + (1 - al) * B[c] - s.points[order[p]][c];
            m += weight_of(s, order[p]) * d * d;
          }
        }
        if (m < best.metric) best = {m, i, j, k};
      }
  return best;
}

// The same metric for what a DXT1 block says: its two colours as 5:6:5 fractions and its
// four-colour palette in thirds, each point at the index of its pixels (which must agree).
inline double block_metric(const ColourSet& s, const uint8_t* block) {
  const uint32_t c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
  const uint32_t word = block[4] | block[5] << 8 | block[6] << 16 | uint32_t(block[7]) << 24;
  auto unit = [](uint32_t c, int ch) {
    return ch == 0 ? (c >> 11) / 31.0 : ch == 1 ? ((c >> 5) & 63) / 63.0 : (c & 31) / 31.0;
  };
  int index_of[16];
  std::fill(index_of, index_of + 16, -1);
  for (int t = 0; t < 16; ++t) {
    const int idx = int(word >> (2 * t)) & 3;
    int& seen = index_of[s.remap[t]];
    if (seen >= 0 && seen != idx) ADD_FAILURE() << "pixels of one colour with two indices";
    seen = idx;
  }
  if (c0 <= c1) {  // only the all-zero block: index 0 everywhere
    EXPECT_EQ(word, 0u);
  }
  double m = 0;
  for (int p = 0; p < int(s.count); ++p) {
    const int idx = index_of[p];
    const double al = c0 <= c1 ? 1.0 : (idx == 0 ? 1.0 : idx == 1 ? 0.0 : idx == 2 ? 2.0 / 3.0 : 1.0 / 3.0);
    for (int c = 0; c < 3; ++c) {
      const double d = al * unit(c0, c) + (1 - al) * unit(c1, c) - s.points[p][c];
      m += weight_of(s, p) * d * d;
    }
  }
  return m;
}

}  // namespace cftest
