// Fast (quality 1) scaled YCoCg-DXT5 encoder: the Co/Cg half from the inset bounding box of the
// chroma on the diagonal that fits the block, and the block drivers of that level.
#include "dxtenc/ycocg.h"
#include "dxtenc/ycocg_math.h"

namespace {

using ycocg::kHalfRange;

struct Chroma {
  float co, cg;
};

// A quantised end back in the record's space, through its 8-bit expansion.
YCOCG_INLINE float expanded_co(int32_t q, int scale) {
  const int32_t e = q << 3 | q >> 2;
  return (static_cast<float>(e) * ycocg::kInv255 - kHalfRange) / static_cast<float>(scale) + kHalfRange;
}
YCOCG_INLINE float expanded_cg(int32_t q, int scale) {
  const int32_t e = q << 2 | q >> 4;
  return (static_cast<float>(e) * ycocg::kInv255 - kHalfRange) / static_cast<float>(scale) + kHalfRange;
}

YCOCG_INLINE float distance(float co, float cg, Chroma p) {
  const float dco = co - p.co, dcg = cg - p.cg;
  return std::fma(dco, dco, dcg * dcg);
}

// Scales, insets and quantises the four ends (Co min, Cg min, Co max, Cg max) in place of the
// record's ends, writes both colours and returns the four palette entries p0..p3.
YCOCG_INLINE void quantise_ends(uint8_t* out, float* ends, Chroma* palette) {
  const int scale = ycocg::chroma_scale(ends);
  const float s = static_cast<float>(scale);
  for (int i = 0; i < 4; ++i) ends[i] = std::fma(s, ends[i] - kHalfRange, kHalfRange);
  for (int c = 0; c < 2; ++c) {  // Co, then Cg; after a diagonal exchange max may be the smaller
    const float inset = (ends[2 + c] - ends[c]) * 0.0625f - ycocg::kInv510;
    ends[c] += inset;
    ends[2 + c] -= inset;
  }
  int32_t q[4];
  for (int i = 0; i < 4; ++i) {
    const float range = (i % 2 == 0) ? 31.0f : 63.0f;
    q[i] = ycocg::round_half_away(ycocg::clamp01(ends[i]) * range);
  }
  ycocg::store_chroma_colours(out, q, scale);

  const Chroma p0{expanded_co(q[2], scale), expanded_cg(q[3], scale)};
  const Chroma p1{expanded_co(q[0], scale), expanded_cg(q[1], scale)};
  const float dco = p1.co - p0.co, dcg = p1.cg - p0.cg;
  palette[0] = p0;
  palette[1] = p1;
  palette[2] = {std::fma(ycocg::kOneThird, dco, p0.co), std::fma(ycocg::kOneThird, dcg, p0.cg)};
  palette[3] = {std::fma(ycocg::kTwoThirds, dco, p0.co), std::fma(ycocg::kTwoThirds, dcg, p0.cg)};
  ends[0] = p1.co;
  ends[1] = p1.cg;
  ends[2] = p0.co;
  ends[3] = p0.cg;
}

YCOCG_INLINE uint32_t pixel_code(float co, float cg, const Chroma* palette) {
  return ycocg::chroma_code(distance(co, cg, palette[0]), distance(co, cg, palette[1]),
                            distance(co, cg, palette[2]), distance(co, cg, palette[3]));
}

YCOCG_INLINE void select_diagonal_impl(const float* co, const float* cg, float* ends) {
  const float mid_co = (ends[0] + ends[2]) * 0.5f;
  const float mid_cg = (ends[1] + ends[3]) * 0.5f;
  // The differences for all pixels at once; only the fused sum runs in pixel order.
  float dco[16], dcg[16];
  for (int i = 0; i < 16; ++i) dco[i] = co[i] - mid_co;
  for (int i = 0; i < 16; ++i) dcg[i] = cg[i] - mid_cg;
  float s = 0.0f;
  for (int i = 0; i < 16; ++i) s = std::fma(dco[i], dcg[i], s);
  if (s < 0.0f) {  // Cg falls as Co rises: pair the smallest Co with the largest Cg
    const float t = ends[1];
    ends[1] = ends[3];
    ends[3] = t;
  }
}

YCOCG_INLINE void comp_cocg_impl(uint8_t* out, float* cocg) {
  float* ends = cocg + YCOCG_ENDS;
  select_diagonal_impl(cocg, cocg + YCOCG_CG, ends);
  Chroma palette[4];
  quantise_ends(out, ends, palette);
  // Distances of all pixels to one entry at a time, then the codes: loops the compiler runs on
  // vectors (each lane rounds as the scalar code would).
  float d[4][16];
  for (int j = 0; j < 4; ++j) {
    const Chroma p = palette[j];
    for (int i = 0; i < 16; ++i) d[j][i] = distance(cocg[i], cocg[YCOCG_CG + i], p);
  }
  uint32_t codes[16];
  for (int i = 0; i < 16; ++i) codes[i] = ycocg::chroma_code(d[0][i], d[1][i], d[2][i], d[3][i]);
  ycocg::store_le32(out + 4, ycocg::pack_codes_2(codes));
}

YCOCG_INLINE void comp_cocg_unif_impl(uint8_t* out, float* cocg) {
  Chroma palette[4];
  quantise_ends(out, cocg + YCOCG_ENDS, palette);
  ycocg::store_le32(out + 4, pixel_code(cocg[0], cocg[YCOCG_CG], palette) * 0x55555555u);
}

}  // namespace

YCOCG_FMA_KERNEL(select_diagonal, select_diagonal_impl, (const float* co, const float* cg, float* ends),
                 (co, cg, ends))
YCOCG_FMA_KERNEL(comp_cocg_c, comp_cocg_impl, (uint8_t* out, float* cocg), (out, cocg))
YCOCG_FMA_KERNEL(comp_cocg_unif_c, comp_cocg_unif_impl, (uint8_t* out, float* cocg), (out, cocg))

namespace {

// Bytes of a block whose R, G and B are all zero: colour0 0x8403 (Co 16, Cg 32, scale 4).
constexpr uint8_t kBlackFast[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x84, 0, 0, 0, 0, 0, 0};

void encode_fast(const DxtEncDsp& dsp, uint8_t* out, YCoCgBlock& rec, int64_t black) {
  if (black != 0) {
    std::memcpy(out, kBlackFast, 16);
    return;
  }
  if (rec.y_min == rec.y_max) {
    ycocg::store_le64(out, static_cast<uint64_t>(ycocg::round_half_away(rec.y_min * 255.0f)));
  } else {
    dsp.ycocg_comp_y(out, rec.y);
  }
  if (rec.co_min == rec.co_max && rec.cg_min == rec.cg_max) {
    dsp.ycocg_comp_cocg_unif(out + 8, rec.co);
  } else {
    dsp.ycocg_comp_cocg(out + 8, rec.co);
  }
}

}  // namespace

void compress_packed_dxt5_ycocg(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                                const int64_t* strides) {
  YCoCgBlock rec;
  int64_t black = 0;
  dsp.ycocg_from_packed(rec.y, planes[0], strides[0], &black);
  encode_fast(dsp, out, rec, black);
}

void compress_planar_dxt5_ycocg(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                                const int64_t* strides) {
  YCoCgBlock rec;
  int64_t black = 0;
  dsp.ycocg_from_planar(rec.y, planes[0], planes[1], planes[2], strides[0], strides[1], strides[2],
                        &black);
  encode_fast(dsp, out, rec, black);
}
