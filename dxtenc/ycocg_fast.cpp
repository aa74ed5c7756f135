// Fast (quality 1) scaled YCoCg-DXT5 encoder: the Co/Cg half from the inset bounding box of the
// chroma on the diagonal that fits the block, and the block drivers of that level.
#include "dxtenc/ycocg.h"
#include "dxtenc/ycocg_math.h"

namespace {

using ycocg::kHalfRange;

struct Chroma {
  float co, cg;
};

YCOCG_INLINE float distance(float co, float cg, Chroma p) {
  const float dco = co - p.co, dcg = cg - p.cg;
  return std::fma(dco, dco, dcg * dcg);
}

// Scales, insets and quantises the four ends (Co min, Cg min, Co max, Cg max) in place of the
// record's ends, writes both colours and returns the four palette entries p0..p3. The four ends
// go through each step side by side, as four lanes.
YCOCG_INLINE void quantise_ends(uint8_t* out, float* ends, Chroma* palette) {
  const int scale = ycocg::chroma_scale(ends);
  const float s = static_cast<float>(scale);
  float e[4];
  for (int i = 0; i < 4; ++i) e[i] = std::fma(s, ends[i] - kHalfRange, kHalfRange);
  // Per channel (Co, then Cg) the inset moves min up and max down; after a diagonal exchange
  // max may be the smaller.
  const float inset[2] = {(e[2] - e[0]) * 0.0625f - ycocg::kInv510, (e[3] - e[1]) * 0.0625f - ycocg::kInv510};
  const float moved[4] = {e[0] + inset[0], e[1] + inset[1], e[2] - inset[0], e[3] - inset[1]};
  // Clamped to [0, 1], times 31 or 63, rounded: the same as rounding the product and clamping
  // the integer to [0, 31] or [0, 63] (the product is monotonic and keeps 0, 31 and 63), which
  // stays free of branches.
  constexpr float kRange[4] = {31.0f, 63.0f, 31.0f, 63.0f};
  constexpr int32_t kTop[4] = {31, 63, 31, 63};
  int32_t q[4];
  for (int i = 0; i < 4; ++i) {
    const int32_t r = ycocg::round_half_away(moved[i] * kRange[i]);
    q[i] = r < 0 ? 0 : (r > kTop[i] ? kTop[i] : r);
  }
  ycocg::store_chroma_colours(out, q, scale);

  // Each quantised end back in the record's space through its 8-bit expansion: Co << 3 | Co >> 2,
  // Cg << 2 | Cg >> 4, then (E / 255 - h) / scale + h with a true division.
  constexpr int32_t kUp[4] = {3, 2, 3, 2}, kDown[4] = {2, 4, 2, 4};
  float back[4];
  for (int i = 0; i < 4; ++i) {
    const int32_t e8 = q[i] << kUp[i] | q[i] >> kDown[i];
    back[i] = (static_cast<float>(e8) * ycocg::kInv255 - kHalfRange) / s + kHalfRange;
  }
  const Chroma p0{back[2], back[3]};
  const Chroma p1{back[0], back[1]};
  const float dco = p1.co - p0.co, dcg = p1.cg - p0.cg;
  palette[0] = p0;
  palette[1] = p1;
  palette[2] = {std::fma(ycocg::kOneThird, dco, p0.co), std::fma(ycocg::kOneThird, dcg, p0.cg)};
  palette[3] = {std::fma(ycocg::kTwoThirds, dco, p0.co), std::fma(ycocg::kTwoThirds, dcg, p0.cg)};
  for (int i = 0; i < 4; ++i) ends[i] = back[i];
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
  // The four distances and the code of every pixel in one straight loop, which the compiler
  // runs on vectors (each lane rounds as the scalar code would).
  const Chroma p0 = palette[0], p1 = palette[1], p2 = palette[2], p3 = palette[3];
  uint32_t codes[16];
  for (int i = 0; i < 16; ++i) {
    const float co = cocg[i], cg = cocg[YCOCG_CG + i];
    codes[i] = ycocg::chroma_code(distance(co, cg, p0), distance(co, cg, p1), distance(co, cg, p2),
                                  distance(co, cg, p3));
  }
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

YCOCG_INLINE void encode_fast(const DxtEncDsp& dsp, uint8_t* out, YCoCgBlock& rec, int64_t black) {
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

namespace {

YCOCG_INLINE void packed_fast(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                              const int64_t* strides) {
  YCoCgBlock rec;
  int64_t black = 0;
  dsp.ycocg_from_packed(rec.y, planes[0], strides[0], &black);
  encode_fast(dsp, out, rec, black);
}

}  // namespace

// The installed block encoder in the kernels' builds.
YCOCG_FMA_KERNEL(compress_packed_dxt5_ycocg, packed_fast,
                 (const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes, const int64_t* strides),
                 (dsp, out, planes, strides))

void compress_planar_dxt5_ycocg(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                                const int64_t* strides) {
  YCoCgBlock rec;
  int64_t black = 0;
  dsp.ycocg_from_planar(rec.y, planes[0], planes[1], planes[2], strides[0], strides[1], strides[2],
                        &black);
  encode_fast(dsp, out, rec, black);
}
