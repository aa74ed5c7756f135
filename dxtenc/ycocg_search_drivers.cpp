// Normal (quality 2) and Slow (quality 3) scaled YCoCg-DXT5 encoders: the Co/Cg end searches
// around the inset start ends, and the block drivers of those levels.
#include "dxtenc/ycocg.h"
#include "dxtenc/ycocg_math.h"

namespace {

// The clamp keeps an end within its field: lowered(2, 5) gives 0, not -3. The search loops rely on
// the result standing still at 0 to know when to stop.
int32_t lowered(int32_t v, int k) { return v - k < 0 ? 0 : v - k; }
// Co ends have five bits, so 31 is the top: raised_co(29, 5) gives 31.
int32_t raised_co(int32_t v, int k) { return v + k > 31 ? 31 : v + k; }

// What one block's search carries from candidate to candidate. distances and scratch start
// uninitialised, so a pass has to run before a writer reads distances; both search loops visit the
// unmoved base ends first, so one does.
struct SearchState {
  float best_error = ycocg::kLargest;
  int32_t best_ends[4] = {0, 0, 0, 0};
  alignas(32) float distances[64];
  alignas(32) float scratch[YCOCG_SCRATCH_FLOATS];
};

// With one chroma for the whole block, the first four distances settle the code for every pixel.
// The multiplication repeats that two-bit code in all sixteen places: code 2 becomes 0xAAAAAAAA.
void write_uniform(uint8_t* out, const SearchState& st, int scale) {
  ycocg::store_chroma_colours(out, st.best_ends, scale);
  const float* d = st.distances;
  ycocg::store_le32(out + 4, ycocg::chroma_code(d[0], d[1], d[2], d[3]) * 0x55555555u);
}

void write_searched(const DxtEncDsp* dsp, uint8_t* out, const SearchState& st, int scale) {
  ycocg::store_chroma_colours(out, st.best_ends, scale);
  // The kernel fills a 64-bit word, but sixteen two-bit codes need only its low half, which goes
  // to bytes 4 to 7.
  uint64_t word = 0;
  dsp->cocg_emit_indices(st.distances, &word);
  ycocg::store_le32(out + 4, static_cast<uint32_t>(word));
}

// The grid of the Slow level: Co min and Cg min lowered, Co max raised, each by 0..5, each loop
// ending as soon as its end stops moving at its bound.
template <typename Visit>
void slow_grid(const int32_t* base, Visit visit) {
  // No end can be -1, so it marks "nothing visited yet". Ends run in the order Co min, Cg min, Co
  // max, Cg max; base 2, 0, 30 gives three, one and two distinct values, hence 6 visits instead of
  // the full 216.
  int32_t prev_co_min = -1;
  for (int i = 0; i < 6; ++i) {
    const int32_t co_min = lowered(base[0], i);
    if (i > 0 && co_min == prev_co_min) return;
    prev_co_min = co_min;
    int32_t prev_cg_min = -1;
    for (int j = 0; j < 6; ++j) {
      const int32_t cg_min = lowered(base[1], j);
      if (j > 0 && cg_min == prev_cg_min) break;
      prev_cg_min = cg_min;
      int32_t prev_co_max = -1;
      for (int l = 0; l < 6; ++l) {
        const int32_t co_max = raised_co(base[2], l);
        if (l > 0 && co_max == prev_co_max) break;
        prev_co_max = co_max;
        // Built afresh for each visit, so a change the visitor makes to it cannot leak into the
        // next grid point. Cg max always starts from its base value.
        int32_t candidate[4] = {co_min, cg_min, co_max, base[3]};
        visit(candidate);
      }
    }
  }
}

// The passes of the Normal level: both min ends lowered by k = 0..5 until both stop at 0.
template <typename Visit>
void normal_passes(const int32_t* base, Visit visit) {
  int32_t prev[2] = {-1, -1};
  for (int k = 0; k < 6; ++k) {
    const int32_t co_min = lowered(base[0], k), cg_min = lowered(base[1], k);
    // One end may reach 0 before the other, so both must have stopped. From 1 and 3 the pairs are
    // (1,3), (0,2), (0,1), (0,0), and the fifth pass returns here.
    if (k > 0 && co_min == prev[0] && cg_min == prev[1]) return;
    prev[0] = co_min;
    prev[1] = cg_min;
    int32_t candidate[4] = {co_min, cg_min, base[2], base[3]};
    visit(candidate);
  }
}

// The comparison is exact: Co min equals Co max and Cg min equals Cg max, with no tolerance.
bool uniform_chroma(const float* ends) { return ends[0] == ends[2] && ends[1] == ends[3]; }

}  // namespace

namespace {

YCOCG_INLINE void comp_cocg_norm_impl(const DxtEncDsp* dsp, uint8_t* out, float* cocg) {
  float* ends = cocg + YCOCG_ENDS;
  SearchState st;
  int32_t base[4];
  // A uniform block has no diagonal to choose and needs one code, so it takes its own start and
  // pass kernels and leaves before the per-pixel search.
  if (uniform_chroma(ends)) {
    const int scale = ycocg::chroma_scale(ends);
    const int s = ycocg::scale_index(scale);
    dsp->cocg_unif_start[s](ends, base);
    normal_passes(base, [&](int32_t* candidate) {
      dsp->cocg_unif_pass[s](cocg, &st.best_error, candidate, st.distances, st.best_ends);
    });
    write_uniform(out, st, scale);
    return;
  }
  // This comes before the scale and the start ends, since both are derived from the ends it leaves
  // behind.
  select_diagonal(cocg, cocg + YCOCG_CG, ends);
  const int scale = ycocg::chroma_scale(ends);
  const int s = ycocg::scale_index(scale);
  dsp->cocg_start[s](ends, base);
  normal_passes(base, [&](int32_t* candidate) {
    dsp->cocg_search_step1[s](cocg, &st.best_error, candidate, st.distances, st.best_ends, st.scratch);
    // Each pass makes at most three kernel calls, 18 for a block. The candidate is read again
    // before each repeat, and the repeats stop once Co max is at 31 and Cg max at 63, where
    // neither can rise further.
    for (int again = 0; again < 2 && (candidate[2] < 31 || candidate[3] < 63); ++again) {
      dsp->cocg_search_step2[s](cocg, &st.best_error, candidate, st.distances, st.best_ends, st.scratch);
    }
  });
  write_searched(dsp, out, st, scale);
}

YCOCG_INLINE void comp_cocg_high_impl(const DxtEncDsp* dsp, uint8_t* out, float* cocg) {
  float* ends = cocg + YCOCG_ENDS;
  SearchState st;
  int32_t base[4];
  const bool uniform = uniform_chroma(ends);
  if (!uniform) select_diagonal(cocg, cocg + YCOCG_CG, ends);
  const int scale = ycocg::chroma_scale(ends);
  const int s = ycocg::scale_index(scale);
  // Unlike the Normal level, uniform and other blocks share this start kernel here; only the
  // passes after it differ.
  dsp->cocg_start[s](ends, base);
  if (uniform) {
    slow_grid(base, [&](int32_t* candidate) {
      dsp->cocg_unif_pass[s](cocg, &st.best_error, candidate, st.distances, st.best_ends);
    });
    write_uniform(out, st, scale);
    return;
  }
  slow_grid(base, [&](int32_t* candidate) {
    dsp->cocg_search_step1[s](cocg, &st.best_error, candidate, st.distances, st.best_ends, st.scratch);
    // Only Cg max is tested, because the grid already moves Co max. A full grid can therefore
    // reach 216 times 3, or 648, kernel calls.
    for (int again = 0; again < 2 && candidate[3] <= 62; ++again) {
      dsp->cocg_search_step2[s](cocg, &st.best_error, candidate, st.distances, st.best_ends, st.scratch);
    }
  });
  write_searched(dsp, out, st, scale);
}

}  // namespace

// The search drivers in the kernels' builds too: their bookkeeping is scalar, their state set-up
// and writing are not.
YCOCG_FMA_KERNEL(comp_cocg_norm_c, comp_cocg_norm_impl, (const DxtEncDsp* dsp, uint8_t* out, float* cocg),
                 (dsp, out, cocg))
YCOCG_FMA_KERNEL(comp_cocg_high_c, comp_cocg_high_impl, (const DxtEncDsp* dsp, uint8_t* out, float* cocg),
                 (dsp, out, cocg))

namespace {

// Bytes of a block whose R, G and B are all zero: colour0 Co 1, Cg 1, colour1 Co 23, Cg 47, scale
// 4, every code 3, which the four-colour palette decodes to neutral chroma.
constexpr uint8_t kBlackSearched[16] = {0, 0, 0, 0, 0, 0, 0, 0,
                                        0x23, 0x08, 0xE3, 0xBD, 0xFF, 0xFF, 0xFF, 0xFF};

// Writes the whole 16-byte block, luma in bytes 0-7 and chroma in bytes 8-15. The record must
// already be filled by one of the conversion kernels, which also sets black.
template <bool kSlow>
YCOCG_INLINE void encode_searched(const DxtEncDsp& dsp, uint8_t* out, YCoCgBlock& rec, int64_t black) {
  if (black != 0) {
    std::memcpy(out, kBlackSearched, 16);
    return;
  }
  // Both luma ends are rounded to bytes by adding a half and truncating: 0.500 and 0.501 both give
  // 128, so such a block counts as flat.
  const int32_t lo = static_cast<int32_t>(std::fma(rec.y_min, 255.0f, 0.5f));
  const int32_t hi = static_cast<int32_t>(std::fma(rec.y_max, 255.0f, 0.5f));
  if (lo == hi) {
    // Byte 0 gets the luma and the other seven bytes are zero, so every pixel has code 0, which
    // selects the first end.
    ycocg::store_le64(out, static_cast<uint64_t>(lo));
  } else {
    // The pointer stands for the whole record: the Y encoders cast it back to YCoCgBlock to reach
    // the luma ends, so y has to stay its first member.
    dsp.ycocg_comp_y(out, rec.y);
  }
  if (kSlow) {
    // Likewise rec.co is the base for Cg and the chroma ends, found at the offsets YCOCG_CG and
    // YCOCG_ENDS.
    comp_cocg_high_c(&dsp, out + 8, rec.co);
  } else {
    comp_cocg_norm_c(&dsp, out + 8, rec.co);
  }
}

template <bool kSlow>
YCOCG_INLINE void encode_packed(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                   const int64_t* strides) {
  YCoCgBlock rec;
  int64_t black = 0;
  dsp.ycocg_from_packed(rec.y, planes[0], strides[0], &black);
  encode_searched<kSlow>(dsp, out, rec, black);
}

template <bool kSlow>
YCOCG_INLINE void encode_planar(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                   const int64_t* strides) {
  YCoCgBlock rec;
  int64_t black = 0;
  dsp.ycocg_from_planar(rec.y, planes[0], planes[1], planes[2], strides[0], strides[1], strides[2],
                        &black);
  encode_searched<kSlow>(dsp, out, rec, black);
}

// Gives the template instance a plain function name for the kernel macro below.
YCOCG_INLINE void packed_norm(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                              const int64_t* strides) {
  encode_packed<false>(dsp, out, planes, strides);
}
YCOCG_INLINE void packed_slow(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                              const int64_t* strides) {
  encode_packed<true>(dsp, out, planes, strides);
}

}  // namespace

// The installed block encoders in the kernels' builds, where the Y-end test's fma is the
// instruction.
#define ENCODER_PARAMS (const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes, const int64_t* strides)
YCOCG_FMA_KERNEL(compress_packed_dxt5_ycocg_norm, packed_norm, ENCODER_PARAMS, (dsp, out, planes, strides))
YCOCG_FMA_KERNEL(compress_packed_dxt5_ycocg_slow, packed_slow, ENCODER_PARAMS, (dsp, out, planes, strides))
#undef ENCODER_PARAMS

void compress_planar_dxt5_ycocg_norm(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                                     const int64_t* strides) {
  // std::fma rounds once whether or not it is an instruction, so the flat-luma test decides the
  // same way here; the chroma search still goes through the kernel builds.
  encode_planar<false>(dsp, out, planes, strides);
}
void compress_planar_dxt5_ycocg_slow(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                                     const int64_t* strides) {
  encode_planar<true>(dsp, out, planes, strides);
}
