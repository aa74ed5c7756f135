// Harness entries of the cluster fit's first steps: the colour-set builders (slot 31) against
// the conversion model over every sample and against their portable twins over each format's
// range, or (the formats without a twin) the gathers of their format; the axis (slots 34 to 48)
// and projection (49 to 63) kernels against a scalar model of their sum order, bit for bit, for
// every colour count they serve, and unchanged by what lies beyond N.
#include <cmath>
#include <cstring>

#include "checkvec_source.h"
#include "cluster_model.h"
#include "dxtenc/colour_set.h"
#include "dxtenc/neon/cluster_axis_neon.h"
#include "dxtenc/neon/colour_gather_neon.h"

namespace checkvec {
namespace {

using ColourSetFn = void (*)(float*, uint64_t*, int32_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                             int64_t, int64_t, int64_t);
using PlanarGatherFn = void (*)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int64_t, int64_t, int64_t,
                                int64_t*);

// What a builder writes, over a pattern that shows every float and integer it should not touch.
struct SetOut {
  float points[16][4];
  uint64_t count;
  int32_t remap_and_counts[32];
};
SetOut fresh_set() {
  SetOut o;
  std::memset(&o, 0xC3, sizeof o);
  return o;
}
Fields set_fields(const SetOut& o) {
  return {field("points", o.points, sizeof o.points), field_of("count", o.count),
          field("remap", o.remap_and_counts, 64), field("pixel counts", o.remap_and_counts + 16, 64)};
}
SetOut build(ColourSetFn fn, const SourceBlock& s) {
  SetOut o = fresh_set();
  fn(&o.points[0][0], &o.count, o.remap_and_counts, s.plane[0], s.plane[1], s.plane[2], s.stride[0],
     s.stride[1], s.stride[2]);
  return o;
}

// Blocks of few colours too: every pixel after the first copies an earlier one with some chance,
// alpha kept its own, so that the scan finds repeats in every position.
SourceBlock colour_set_source(const Format& fmt, Kind kind, int n, Rng& rng, bool beyond_range, bool odd_strides = true) {
  SourceBlock s = make_source(fmt, kind, n, rng, beyond_range, odd_strides);
  const uint32_t chance = n % 4;  // in quarters: none, some, most, nearly all repeated
  for (int k = 1; k < 16; ++k)
    if (rng.below(4) < chance) {
      const int from = static_cast<int>(rng.below(k));
      for (int c = 0; c < 3; ++c) s.sample[k][c] = s.sample[from][c];
    }
  place_source(s, rng);
  return s;
}

// The scan's scalar model: the portable argb8 builder on the block's 8-bit R, G and B planes.
SetOut model_set(const uint8_t* planar) {
  uint8_t argb[64];
  for (int k = 0; k < 16; ++k) {
    argb[4 * k] = 0;
    for (int ch = 0; ch < 3; ++ch) argb[4 * k + 1 + ch] = planar[16 * ch + k];
  }
  SetOut want = fresh_set();
  cs_init_argb8(&want.points[0][0], &want.count, want.remap_and_counts, argb, nullptr, nullptr, 16, 0, 0);
  return want;
}

// A builder against the scalar model over every 16-bit sample, and against its portable twin
// over the format's range (argb8, argb15_1_le) or, for the pixel conversion, against the gather
// of its format (the others, odd strides included).
SlotCheck colour_set_check(const char* kernel, ColourSetFn vec, DxtEnc_PixFmt id, const char* twin_name,
                           ColourSetFn twin, PlanarGatherFn gather = nullptr) {
  const std::string reference = twin != nullptr ? std::string(twin_name) + " and model" : "model and " + std::string(twin_name);
  return {31, kernel, reference, [=](Checker& c) {
            const Format& fmt = format(id);
            Rng rng{3100 + id};
            for (Kind kind : kKinds)
              for (int n = 0; n < cases_of(kind); ++n) {
                const SourceBlock s = colour_set_source(fmt, kind, n, rng, twin == nullptr);
                if (twin != nullptr) {
                  c.same(kind, n, s.describe(), set_fields(build(twin, s)), set_fields(build(vec, s)));
                } else {
                  uint8_t planar[48];
                  int64_t summary = 0;
                  gather(planar, s.plane[0], s.plane[1], s.plane[2], s.stride[0], s.stride[1], s.stride[2], &summary);
                  c.same(kind, n, s.describe(), set_fields(model_set(planar)), set_fields(build(vec, s)));
                }
                const SourceBlock w = colour_set_source(fmt, kind, n, rng, true, false);
                uint8_t planar[48];
                for (int k = 0; k < 16; ++k)
                  for (int ch = 0; ch < 3; ++ch) planar[16 * ch + k] = model_channel(w, k, static_cast<Channel>(ch));
                c.same(kind, n, w.describe(), set_fields(model_set(planar)), set_fields(build(vec, w)));
              }
          }};
}

#define OTHER_SET(fmt_name, fmt, gather) \
  colour_set_check("cs_init_" #fmt_name "_neonr", cs_init_##fmt_name##_neonr, fmt, #gather, nullptr, gather)
const Register kColourSets{{
    colour_set_check("cs_init_argb8_neonr", cs_init_argb8_neonr, DXTENC_PIXFMT_ARGB8, "cs_init_argb8", cs_init_argb8),
    colour_set_check("cs_init_argb15_1_le_neonr", cs_init_argb15_1_le_neonr, DXTENC_PIXFMT_ARGB15_1_LE,
                     "cs_init_argb15_1_le", cs_init_argb15_1_le),
    OTHER_SET(bgra8, DXTENC_PIXFMT_BGRA8, to_p_rgb_bgra8_neonr),
    OTHER_SET(rgba8, DXTENC_PIXFMT_RGBA8, to_p_rgb_rgba8_neonr),
    OTHER_SET(rgb8, DXTENC_PIXFMT_RGB8, to_p_rgb_rgb8_neonr),
    OTHER_SET(bgr8, DXTENC_PIXFMT_BGR8, to_p_rgb_bgr8_neonr),
    OTHER_SET(argb16_le, DXTENC_PIXFMT_ARGB16_LE, to_p_rgb_argb16_le_neonr),
    OTHER_SET(rgba16_le, DXTENC_PIXFMT_RGBA16_LE, to_p_rgb_rgba16_le_neonr),
    // The R, G and B planes of rgba8_p are those of rgb8_p.
    OTHER_SET(rgba8_p, DXTENC_PIXFMT_RGBA8_P, to_p_rgb_rgb8_p_neonr),
    OTHER_SET(rgb10_p_le, DXTENC_PIXFMT_RGB10_LE_P, to_p_rgb_rgb10_le_p_neonr),
    OTHER_SET(rgb12_p_le, DXTENC_PIXFMT_RGB12_LE_P, to_p_rgb_rgb12_le_p_neonr),
    OTHER_SET(rgb16_p_le, DXTENC_PIXFMT_RGB16_LE_P, to_p_rgb_rgb16_le_p_neonr),
}};
#undef OTHER_SET

using AxisFn = void (*)(float*, const float*, const float*);
using DotFn = void (*)(float*, const float*, float*);

int cases(Kind kind) {
  switch (kind) {
    case Kind::Random: return 1500;
    case Kind::Edge: return 500;
    case Kind::Flat: return 300;
    case Kind::Extreme: return 100;
  }
  return 0;
}

// A colour set as the block encoders leave it: N points of 8-bit values over 255, weights the
// square roots of pixel counts, and beyond N zero weights and points that are zero, or (with
// `beyond`) any finite values.
struct SetInput {
  alignas(16) float points[16][4];
  alignas(16) float weights[16];
};
SetInput draw_set(int colours, Kind kind, Rng& rng) {
  SetInput s{};
  int counts[16];
  for (int i = 0; i < colours; ++i) counts[i] = 1;
  for (int left = 16 - colours; left > 0; --left) ++counts[rng.below(colours)];
  const uint8_t base[3] = {rng.byte(), rng.byte(), rng.byte()};
  for (int i = 0; i < colours; ++i) {
    for (int ch = 0; ch < 3; ++ch) {
      uint8_t v = rng.byte();
      if (kind == Kind::Flat) v = static_cast<uint8_t>(base[ch] < 250 ? base[ch] + rng.below(6) : base[ch] - rng.below(6));
      if (kind == Kind::Extreme) v = rng.below(2) ? 255 : 0;
      if (kind == Kind::Edge) v = static_cast<uint8_t>(i % 2 ? base[ch] : 255 - base[ch]);  // two clusters
      s.points[i][ch] = static_cast<float>(v) / 255.0f;
    }
    s.points[i][3] = 0.0f;
    s.weights[i] = std::sqrt(static_cast<float>(counts[i]));
  }
  return s;
}
void fill_beyond(SetInput& s, int colours, Rng& rng) {
  for (int i = colours; i < 16; ++i)
    for (int ch = 0; ch < 4; ++ch) s.points[i][ch] = static_cast<float>(static_cast<int>(rng.below(4001)) - 2000) / 500.0f;
}

// Float values equal, a NaN equal to a NaN, +0 to -0: "changes nothing" for an axis.
bool same_values(const float* x, const float* y, int count) {
  for (int i = 0; i < count; ++i)
    if (!(x[i] == y[i] || (std::isnan(x[i]) && std::isnan(y[i])))) return false;
  return true;
}

SlotCheck axis_check(int colours, const char* kernel, AxisFn vec, int width) {
  return {32 + colours, kernel, "model", [=](Checker& c) {
            Rng rng{3400 + static_cast<uint64_t>(colours)};
            for (Kind kind : kKinds)
              for (int n = 0; n < cases(kind); ++n) {
                SetInput s = draw_set(colours, kind, rng);
                if (width == 16 && colours == 16)  // the unit-weight member reads no weight
                  for (float& w : s.weights) w = static_cast<float>(rng.below(1000)) - 500.0f;
                float want[4], got[4] = {-7, -7, -7, -7}, beyond[4] = {-7, -7, -7, -7};
                cfmodel::axis(width, colours == 16, &s.points[0][0], s.weights, want);
                vec(got, &s.points[0][0], s.weights);
                Fields in = {field_of("colours", colours), field("points", s.points, sizeof s.points),
                             field("weights", s.weights, sizeof s.weights)};
                if (!c.same(kind, n, in, {field("axis", want, 16)}, {field("axis", got, 16)})) continue;
                SetInput t = s;
                fill_beyond(t, colours, rng);
                vec(beyond, &t.points[0][0], t.weights);
                if (!same_values(got, beyond, 4))
                  c.fail(kind, n, {field("points", t.points, sizeof t.points)}, "entries beyond N change the axis",
                         {field("axis", got, 16)}, {field("axis", beyond, 16)});
              }
          }};
}

SlotCheck dot_check(int colours, const char* kernel, DotFn vec, int width) {
  return {47 + colours, kernel, "model", [=](Checker& c) {
            Rng rng{4900 + static_cast<uint64_t>(colours)};
            for (Kind kind : kKinds)
              for (int n = 0; n < cases(kind); ++n) {
                SetInput s = draw_set(colours, kind, rng);
                if (n % 2) fill_beyond(s, colours, rng);
                alignas(16) float axis[4];
                cfmodel::axis(width == 2 ? 2 : 16, colours == 16, &s.points[0][0], s.weights, axis);
                if (kind == Kind::Random && n % 3 == 0)
                  for (float& a : axis) a = static_cast<float>(static_cast<int>(rng.below(2001)) - 1000) / 1000.0f;
                axis[3] = std::nanf("");  // never read
                float want[17], got[17];
                for (int i = 0; i < 17; ++i) want[i] = got[i] = -9.0f;
                cfmodel::project(width, &s.points[0][0], axis, want);
                vec(got, &s.points[0][0], axis);
                c.same(kind, n, {field("points", s.points, sizeof s.points), field("axis", axis, 16)},
                       {field("projections (+ one untouched)", want, 4 * (width + 1))},
                       {field("projections (+ one untouched)", got, 4 * (width + 1))});
              }
          }};
}

std::vector<SlotCheck> axis_checks() {
  std::vector<SlotCheck> out;
  for (int n = 2; n <= 16; ++n) {
    const int w = n == 2 ? 2 : n <= 4 ? 4 : n <= 8 ? 8 : n <= 12 ? 12 : 16;
    const AxisFn axis = n == 2    ? princc_2_neonr
                        : n <= 4  ? princc_4_neonr
                        : n <= 8  ? princc_8_neonr
                        : n <= 12 ? princc_12_neonr
                        : n <= 15 ? princc_15_neonr
                                  : princc_16_neonr;
    const char* axis_name = n == 2    ? "princc_2_neonr"
                            : n <= 4  ? "princc_4_neonr"
                            : n <= 8  ? "princc_8_neonr"
                            : n <= 12 ? "princc_12_neonr"
                            : n <= 15 ? "princc_15_neonr"
                                      : "princc_16_neonr";
    const DotFn dot = w == 2 ? cf_dot_2_neonr : w == 4 ? cf_dot_4_neonr : w == 8 ? cf_dot_8_neonr : w == 12 ? cf_dot_12_neonr : cf_dot_16_neonr;
    const char* dot_name = w == 2 ? "cf_dot_2_neonr" : w == 4 ? "cf_dot_4_neonr" : w == 8 ? "cf_dot_8_neonr" : w == 12 ? "cf_dot_12_neonr" : "cf_dot_16_neonr";
    out.push_back(axis_check(n, axis_name, axis, w));
    out.push_back(dot_check(n, dot_name, dot, w));
  }
  return out;
}

const Register kAxes{axis_checks()};

}  // namespace
}  // namespace checkvec
