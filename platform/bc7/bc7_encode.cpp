// The mode search of one block: which modes, partitions, rotations and fits each effort level
// tries, and the best of them (smallest weighted error; the first tried wins a tie) written.
//
// Effort 0: mode 6; for blocks it leaves visibly off, mode 1 (or mode 7 with alpha) over the
// patterns nearest to the block's split, all with the quick fit. From effort 1 on: mode 6 in
// full, then the estimated patterns by a quick mode-1 (mode-7) fit and the best of them in full
// through modes 1 and 3 (mode 7): the best one at effort 1, the best two from effort 2 on; modes
// 4 and 5 for alpha. From effort 2 on: three-subset modes 0 and 2 (the best pattern of each) and
// rotations of modes 4 and 5. Effort 4 and above: the estimate about each subset's axis and
// three refits; from 5 on every palette entry is compared.
#include "platform/bc7/bc7_encode.h"

#include "platform/bc7/bc7_fit.h"
#include "platform/bc7/bc7_pack.h"
#include "platform/bc7/bc7_partitions.h"
#include "platform/bc7/bc7_probe.h"
#include "platform/bc7/bc7_tables.h"
#include "platform/bc7/bc7enc.h"

namespace BC7_BUILD {

namespace {

using Pixels = uint8_t[16][4];

struct Search {
  const Pixels* px;
  Bc7SubsetPixels all;  // the 16 pixels channel by channel
  uint32_t weights[4];
  uint32_t effort;
  uint32_t max_partitions;
  bool filter;
  Bc7FitOptions quick;  // the cheap fit that compares patterns
  Bc7FitOptions full;   // the fit of the effort level
  // An error at or below this ends the search after mode 6.
  uint64_t good_enough = 0;
  uint64_t best_error = UINT64_MAX;
  Bc7Block best;

  void offer(const Bc7Block& b, uint64_t error) {
    if (error < best_error) {
      best_error = error;
      best = b;
    }
  }
};

// The n pixels order[0 .. n - 1] of the block, the lanes past them 0.
void gather_subset(const Bc7SubsetPixels& all, const uint8_t* order, int n, Bc7SubsetPixels* out) {
  out->n = n;
  for (int c = 0; c < 4; ++c) {
    for (int k = 0; k < n; ++k) out->v[c][k] = all.v[c][order[k]];
    for (int k = n; k < 16; ++k) out->v[c][k] = 0;
  }
}

Bc7FitSettings settings_of(int mode) {
  const Bc7ModeInfo& m = kBc7Modes[mode];
  return {m.colour_bits,
          m.endpoint_pbits ? BC7_PBIT_ENDPOINT : m.shared_pbits ? BC7_PBIT_SHARED : BC7_PBIT_NONE,
          m.index_bits};
}

// Modes 6 and 0 to 3, 7 (one index set over C channels): fits every subset of the pattern and
// offers the block. Returns the block's error, or UINT64_MAX once its subsets can no longer win.
template <int C>
uint64_t try_partitioned(Search* s, int mode, int pattern, const Bc7FitOptions& fit,
                         bool opaque_mode6 = false) {
  const Bc7ModeInfo& m = kBc7Modes[mode];
  const Bc7Tables& t = bc7_tables();
  static const uint8_t kAll[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  static const uint8_t kAllCount[1] = {16};
  const uint8_t* order = m.subsets == 1 ? kAll : m.subsets == 2 ? t.order2[pattern] : t.order3[pattern];
  const uint8_t* count = m.subsets == 1 ? kAllCount : m.subsets == 2 ? t.count2[pattern] : t.count3[pattern];
  Bc7FitSettings fit_form = settings_of(mode);
  // Mode 6 over an opaque block: alpha endpoints 127 with p-bits 1 decode to 255 exactly, and
  // the colour is fitted under those p-bits.
  if (opaque_mode6) fit_form.pbits = BC7_PBIT_ONE;
  Bc7Block b;
  b.mode = static_cast<uint8_t>(mode);
  b.partition = static_cast<uint8_t>(pattern);
  uint64_t total = 0;
  int pos = 0;
  for (int sub = 0; sub < m.subsets; ++sub) {
    Bc7SubsetPixels values;
    const int n = count[sub];
    if (m.subsets > 1) gather_subset(s->all, order + pos, n, &values);
    Bc7FitResult r;
    total += bc7_fit_subset<C>(m.subsets > 1 ? values : s->all, fit_form, s->weights, fit, &r);
    if (total >= s->best_error) return UINT64_MAX;
    for (int e = 0; e < 2; ++e) {
      for (int c = 0; c < 4; ++c) b.endpoints[sub][e][c] = r.endpoints[e][c];
      if (opaque_mode6) b.endpoints[sub][e][3] = 127;
      b.pbits[sub][e] = r.pbits[e];
    }
    for (int k = 0; k < n; ++k) b.indices[order[pos + k]] = r.indices[k];
    pos += n;
  }
  s->offer(b, total);
  return total;
}

// Modes 4 and 5: colour and alpha with their own endpoints and indices; `rotation` swaps a
// colour channel into the alpha slot first.
void try_separate_alpha(Search* s, int mode, int rotation, int index_selection) {
  const Bc7ModeInfo& m = kBc7Modes[mode];
  // Channel `from[c]` of the block in channel c.
  int from[4] = {0, 1, 2, 3};
  if (rotation) {
    from[rotation - 1] = 3;
    from[3] = rotation - 1;
  }
  Bc7SubsetPixels colour = s->all, alpha = s->all;
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < 16; ++i) {
      colour.v[c][i] = c < 3 ? s->all.v[from[c]][i] : 0;
      alpha.v[c][i] = c == 0 ? s->all.v[from[3]][i] : 0;
    }
  }
  uint32_t cw[4] = {s->weights[0], s->weights[1], s->weights[2], s->weights[3]};
  if (rotation) {
    cw[rotation - 1] = s->weights[3];
    cw[3] = s->weights[rotation - 1];
  }
  const uint32_t aw[4] = {cw[3], 0, 0, 0};
  const bool alpha_first = index_selection == 1;
  const Bc7FitSettings colour_settings = {m.colour_bits, BC7_PBIT_NONE,
                                  alpha_first ? m.second_index_bits : m.index_bits};
  const Bc7FitSettings alpha_settings = {m.alpha_bits, BC7_PBIT_NONE,
                                 alpha_first ? m.index_bits : m.second_index_bits};
  Bc7FitResult rc, ra;
  uint64_t total = bc7_fit_subset<3>(colour, colour_settings, cw, s->full, &rc);
  if (total >= s->best_error) return;
  total += bc7_fit_subset<1>(alpha, alpha_settings, aw, s->full, &ra);
  if (total >= s->best_error) return;
  Bc7Block b;
  b.mode = static_cast<uint8_t>(mode);
  b.rotation = static_cast<uint8_t>(rotation);
  b.index_selection = static_cast<uint8_t>(index_selection);
  for (int e = 0; e < 2; ++e) {
    for (int c = 0; c < 3; ++c) b.endpoints[0][e][c] = rc.endpoints[e][c];
    b.endpoints[0][e][3] = ra.endpoints[e][0];
  }
  for (int i = 0; i < 16; ++i) {
    b.indices[i] = rc.indices[i];
    b.alpha_indices[i] = ra.indices[i];
  }
  s->offer(b, total);
}

// The patterns a partitioned mode considers: the best `want` by the estimate, or the first ones.
int candidate_patterns(const Search& s, int channels, int subsets, int patterns, int want,
                       uint8_t* out) {
  want = want < patterns ? want : patterns;
  want = want > 1 ? want : 1;
  if (s.filter) {
    const Bc7PartitionEstimate estimate = s.effort == 0   ? BC7_ESTIMATE_SPLIT
                                          : s.effort < 4 ? BC7_ESTIMATE_MEAN
                                                         : BC7_ESTIMATE_LINE;
    bc7_rank_partitions(*s.px, channels, s.weights, subsets, patterns, estimate, want, out);
  } else {
    for (int i = 0; i < want; ++i) out[i] = static_cast<uint8_t>(i);
  }
  return want;
}

// The candidate patterns through a quick fit of `probe_mode`, then the best `keep` of them
// through the full fit of every mode in `modes`.
// Under the sanitizers, which build the kit once, the one build takes the wide path so that its
// accesses are checked too (the bytes are the same either way).
#if defined(__x86_64__) && !defined(__AVX2__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
constexpr bool kProbeAtOnce = false;
#else
constexpr bool kProbeAtOnce = true;
#endif

struct FullModes {
  int count;
  int mode[2];
};

struct Probe {
  uint64_t error;
  int rank;  // place in the estimate's order
  bool operator<(const Probe& o) const { return error < o.error || (error == o.error && rank < o.rank); }
};

template <int C>
void search_patterns(Search* s, int subsets, int patterns, int want, int probe_mode,
                     FullModes modes, int keep) {
  uint8_t candidates[64];
  const int n = candidate_patterns(*s, C, subsets, patterns, want, candidates);
  Probe probe[64];
  // The quick fits of all candidates at once when they refit (the usual case) and fill a few
  // vector registers; then, as if one by one, a candidate that beats the best so far is fitted
  // again for its block and offered. Not in the build for the x86-64 baseline, whose vectors
  // lack the 32-bit products and the width that make the lanes pay (there they cost a fifth
  // more than one fit after the other).
  uint64_t quick[64];
  const bool at_once = kProbeAtOnce && s->quick.refine_passes > 0 && n >= 8;
  if (at_once) bc7_probe_patterns<C>(s->all, subsets, settings_of(probe_mode), s->weights, candidates, n, quick);
  for (int i = 0; i < n; ++i) {
    // A probe that cannot beat the best so far ranks last, in its estimated place.
    if (!at_once) {
      probe[i] = {try_partitioned<C>(s, probe_mode, candidates[i], s->quick), i};
    } else if (quick[i] < s->best_error) {
      probe[i] = {try_partitioned<C>(s, probe_mode, candidates[i], s->quick), i};
    } else {
      probe[i] = {UINT64_MAX, i};
    }
  }
  if (s->effort == 0) return;
  Probe kept[64];
  keep = bc7_smallest_first(probe, n, keep, kept);
  for (int i = 0; i < keep; ++i) {
    for (int m = 0; m < modes.count; ++m) try_partitioned<C>(s, modes.mode[m], candidates[kept[i].rank], s->full);
  }
}

void search_opaque(Search* s) {
  try_partitioned<3>(s, 6, 0, s->effort == 0 ? s->quick : s->full, true);
  if (s->best_error <= s->good_enough) return;
  if (s->effort <= 1) {
    search_patterns<3>(s, 2, 64, static_cast<int>(s->max_partitions), 1, {2, {1, 3}}, 1);
  } else {
    search_patterns<3>(s, 2, 64, static_cast<int>(s->max_partitions), 1, {2, {1, 3}}, 2);
    // Three subsets: mode 2 over all 64 patterns, mode 0 over the first 16 only.
    const int want3 = s->max_partitions >= 4 ? static_cast<int>(s->max_partitions) / 4 : 1;
    search_patterns<3>(s, 3, 64, want3, 2, {1, {2}}, 1);
    search_patterns<3>(s, 3, 16, want3, 0, {1, {0}}, 1);
    // A colour channel with its own indices, in the alpha slot.
    for (int rotation = 1; rotation <= 3; ++rotation) {
      try_separate_alpha(s, 5, rotation, 0);
      try_separate_alpha(s, 4, rotation, 0);
      try_separate_alpha(s, 4, rotation, 1);
    }
  }
}

void search_alpha(Search* s, bool mode5, bool mode7) {
  try_partitioned<4>(s, 6, 0, s->effort == 0 ? s->quick : s->full);
  if (s->best_error <= s->good_enough) return;
  const int rotations = s->effort >= 2 ? 4 : 1;
  for (int rotation = 0; rotation < rotations; ++rotation) {
    if (mode5) try_separate_alpha(s, 5, rotation, 0);
    if (s->effort >= 1) {
      try_separate_alpha(s, 4, rotation, 0);
      try_separate_alpha(s, 4, rotation, 1);
    }
  }
  if (mode7) {
    search_patterns<4>(s, 2, 64, static_cast<int>(s->max_partitions), 7, {1, {7}},
                       s->effort >= 2 ? 2 : 1);
  }
}

}  // namespace

bool bc7_encode_block(void* out, const void* rgba_pixels,
                      const bc7enc_compress_block_params* params) {
  const auto* in = static_cast<const uint8_t*>(rgba_pixels);
  Search s;
  s.px = reinterpret_cast<const Pixels*>(in);
  s.all.n = 16;
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 4; ++c) s.all.v[c][i] = in[4 * i + c];
  }
  int32_t all_255 = 1;
  for (int i = 0; i < 16; ++i) all_255 &= static_cast<int32_t>(s.all.v[3][i] == 255);
  const bool opaque = all_255 != 0;
  static const uint32_t kPerceptual[4] = {3, 6, 1, 10};
  uint32_t weight_sum = 0;
  for (int c = 0; c < 4; ++c) {
    // Capped so that every error of one pixel fits 32 bits.
    const uint32_t w = params->weights[c] < 100 ? params->weights[c] : 100;
    s.weights[c] = w * (params->perceptual ? kPerceptual[c] : 1);
    weight_sum += s.weights[c];
  }
  s.effort = params->effort_level;
  s.max_partitions = params->max_partitions < 1 ? 1 : params->max_partitions > 64 ? 64 : params->max_partitions;
  s.filter = params->partition_filter;
  const int passes = params->least_squares ? (s.effort == 0 ? 1 : s.effort < 4 ? 2 : 3) : 0;
  s.quick = {params->least_squares ? 1 : 0, false, false, true};
  s.full = {passes, s.effort >= 1, s.effort >= 5, s.effort == 0};
  // Mode 6 alone is kept when its mean squared error per channel is at most 10 (effort 0),
  // 2 (1 to 3) or 1 (4); from effort 5 on only an exact block stops the search.
  const uint64_t per_channel = s.effort == 0 ? 10 : s.effort < 4 ? 2 : s.effort == 4 ? 1 : 0;
  s.good_enough = 16 * per_channel * weight_sum * (opaque ? 3 : 4) / 4;
  if (opaque) {
    search_opaque(&s);
  } else {
    search_alpha(&s, params->alpha_mode5, params->alpha_mode7);
  }
  bc7_pack_block(s.best, static_cast<uint8_t*>(out));
  return !opaque;
}

}  // namespace BC7_BUILD
