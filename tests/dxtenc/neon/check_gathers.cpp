// Harness entries of the gathers: planar R, G, B with the all-equal flag (slot 26) or the
// largest range (slot 27), alpha (slot 1) and luma (slot 2), every member of each family. A
// member with a portable twin is compared with it over the format's range; every member is
// compared with the scalar model of the conversion table, over all 16-bit samples.
#include <cstring>

#include "checkvec_source.h"
#include "dxtenc/gather.h"
#include "dxtenc/neon/alpha_neon.h"
#include "dxtenc/neon/colour_gather_neon.h"

namespace checkvec {
namespace {

using PlanarFn = void (*)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int64_t,
                          int64_t, int64_t, int64_t*);
using AlphaFn = void (*)(uint8_t*, const uint8_t*, const uint8_t*, int64_t, int64_t, uint64_t*,
                         uint64_t*);
using LumaFn = void (*)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int64_t, int64_t,
                        int64_t, uint64_t*, uint64_t*);

// Outputs start as a pattern, with room after them, so that a byte written too many shows.
constexpr uint8_t kFill = 0xC3;
// Start value of the 64-bit results. A kernel that stored only the low half of a 5 would leave
// 0x7E7E7E7E00000005 on a little-endian machine, which differs from the reference's full word.
constexpr uint64_t kWordFill = 0x7E7E7E7E7E7E7E7Eull;

// Picks what model_planar() puts in the summary word: a 0 or 1 flag, or a spread from 0 to 255.
enum class Summary { Solid, Range };

// Three planes of 16 bytes at offsets 0, 16 and 32, then 16 bytes that a gather must leave alone.
struct PlanarOut {
  uint8_t block[64];
  int64_t summary;
};
// Reference and kernel both go through here, so they start from identical bytes and any difference
// afterwards comes from what they wrote.
PlanarOut run_planar(const std::function<void(uint8_t*, const SourceBlock&, int64_t*)>& fn,
                     const SourceBlock& src) {
  PlanarOut o;
  std::memset(o.block, kFill, sizeof o.block);
  o.summary = static_cast<int64_t>(kWordFill);
  fn(o.block, src, &o.summary);
  return o;
}
Fields planar_fields(const PlanarOut& o) {
  return {field("planar r g b (+16 untouched)", o.block, 64), field_of("summary", o.summary)};
}

// Scalar reference for both summaries. Channel c of pixel k goes to 16 * c + k, so channel 1 of
// pixel 5 lands at 21; bytes 48 to 63 keep their fill.
void model_planar(uint8_t* block, const SourceBlock& src, int64_t* summary, Summary what) {
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 3; ++c) block[16 * c + k] = model_channel(src, k, static_cast<Channel>(c));
  // Each pixel is compared with pixel 0 of its own plane, so a block of sixteen (10, 20, 30)
  // pixels counts as solid. The test reads the converted bytes: samples that differ only before
  // conversion still give 1.
  if (what == Summary::Solid) {
    bool same = true;
    for (int k = 1; k < 16; ++k)
      for (int c = 0; c < 3; ++c) same = same && block[16 * c + k] == block[16 * c];
    *summary = same ? 1 : 0;
  } else {
    // The result is the widest spread of a single channel, not a spread across channels: with
    // planes covering 10 to 50, 0 to 200 and 7 to 7, the spreads are 40, 200 and 0, and the
    // summary is 200.
    int range = 0;
    for (int c = 0; c < 3; ++c) {
      int lo = 255, hi = 0;
      for (int k = 0; k < 16; ++k) {
        lo = block[16 * c + k] < lo ? block[16 * c + k] : lo;
        hi = block[16 * c + k] > hi ? block[16 * c + k] : hi;
      }
      range = hi - lo > range ? hi - lo : range;
    }
    *summary = range;
  }
}

// Builds one entry for a planar gather. A null twin selects the scalar model as the reference;
// otherwise the portable function is called with the same planes and strides as the vector one.
SlotCheck planar_check(int slot, const char* kernel, PlanarFn vec, const Format& fmt,
                       const char* twin_name, PlanarFn twin, Summary what) {
  const bool model = twin == nullptr;
  // Turns a PlanarFn into the (block, source, summary) shape that run_planar() takes, so the twin
  // and the vector kernel are called through the same argument order.
  auto call = [](PlanarFn fn) {
    return [fn](uint8_t* block, const SourceBlock& s, int64_t* summary) {
      fn(block, s.plane[0], s.plane[1], s.plane[2], s.stride[0], s.stride[1], s.stride[2], summary);
    };
  };
  // The check runs after this function has returned, so everything is copied into it except fmt,
  // which is held by reference and must outlive the registration.
  return {slot, kernel, model ? "model" : twin_name, [=, &fmt](Checker& c) {
            // The slot is part of the seed, so the solid and range gathers of one format see
            // different blocks.
            Rng rng{static_cast<uint64_t>(slot) * 7919 + fmt.id};
            // Both branches are wrapped in the same std::function type because the two lambdas
            // have unrelated types, which the conditional operator could not combine.
            const auto reference = model
                ? std::function<void(uint8_t*, const SourceBlock&, int64_t*)>(
                      [what](uint8_t* b, const SourceBlock& s, int64_t* r) { model_planar(b, s, r, what); })
                : std::function<void(uint8_t*, const SourceBlock&, int64_t*)>(call(twin));
            for (Kind kind : kKinds)
              for (int n = 0; n < cases_of(kind); ++n) {
                // The two flags are always opposites, so a model entry and a twin entry of the
                // same kernel ask for different kinds of source even though their seeds are equal.
                const SourceBlock src = make_source(fmt, kind, n, rng, model, !model);
                c.same(kind, n, src.describe(), planar_fields(run_planar(reference, src)),
                       planar_fields(run_planar(call(vec), src)));
              }
          }};
}

// Shared by the alpha and luma checks: 16 results, 16 bytes that must stay untouched, and the two
// 64-bit extremes.
struct ValuesOut {
  uint8_t values[32];
  uint64_t min, max;
};
Fields values_fields(const ValuesOut& o) {
  return {field("values (+16 untouched)", o.values, 32), field_of("min", o.min), field_of("max", o.max)};
}
// Called for both the expected and the actual side, so a tail byte or extreme that only one of
// them writes shows as a difference.
ValuesOut fresh_values() {
  ValuesOut o;
  std::memset(o.values, kFill, sizeof o.values);
  o.min = o.max = kWordFill;
  return o;
}
// Looks at the first 16 bytes only, never the fill behind them. Assigning the bytes to 64-bit
// words clears the upper fill bytes as well, so a kernel must store full words to match.
void min_max(const uint8_t* v, uint64_t* min, uint64_t* max) {
  uint8_t lo = 255, hi = 0;
  for (int k = 0; k < 16; ++k) {
    lo = v[k] < lo ? v[k] : lo;
    hi = v[k] > hi ? v[k] : hi;
  }
  *min = lo;
  *max = hi;
}

// Builds one alpha entry, always in slot 1. The kernels take the first and the fourth plane with
// their strides, so a single signature serves packed and planar formats.
SlotCheck alpha_check(const char* kernel, AlphaFn vec, const Format& fmt, const char* twin_name,
                      AlphaFn twin) {
  const bool model = twin == nullptr;
  return {1, kernel, model ? "model" : twin_name, [=, &fmt](Checker& c) {
            Rng rng{101 + fmt.id};
            for (Kind kind : kKinds)
              for (int n = 0; n < cases_of(kind); ++n) {
                const SourceBlock s = make_source(fmt, kind, n, rng, model, !model);
                ValuesOut want = fresh_values(), got = fresh_values();
                // The model has no function of its own to call, so the values are filled in first
                // and the extremes then taken from them.
                if (model) {
                  for (int k = 0; k < 16; ++k) want.values[k] = model_channel(s, k, kA);
                  min_max(want.values, &want.min, &want.max);
                } else {
                  twin(want.values, s.plane[0], s.plane[3], s.stride[0], s.stride[3], &want.min, &want.max);
                }
                vec(got.values, s.plane[0], s.plane[3], s.stride[0], s.stride[3], &got.min, &got.max);
                c.same(kind, n, s.describe(), values_fields(want), values_fields(got));
              }
          }};
}

// Same scheme as alpha_check(), but in slot 2 and with the three colour planes instead of the
// alpha plane.
SlotCheck luma_check(const char* kernel, LumaFn vec, const Format& fmt, const char* twin_name,
                     LumaFn twin) {
  const bool model = twin == nullptr;
  return {2, kernel, model ? "model" : twin_name, [=, &fmt](Checker& c) {
            Rng rng{202 + fmt.id};
            for (Kind kind : kKinds)
              for (int n = 0; n < cases_of(kind); ++n) {
                const SourceBlock s = make_source(fmt, kind, n, rng, model, !model);
                ValuesOut want = fresh_values(), got = fresh_values();
                if (model) {
                  // Luma here is the plain mean of the three converted channels, rounded down: 10,
                  // 20 and 25 add up to 55 and give 18. The sum is formed in int, so it can pass
                  // 255 before the division. Averaging the raw samples and converting afterwards
                  // could round differently.
                  for (int k = 0; k < 16; ++k)
                    want.values[k] = static_cast<uint8_t>(
                        (model_channel(s, k, kR) + model_channel(s, k, kG) + model_channel(s, k, kB)) / 3);
                  min_max(want.values, &want.min, &want.max);
                } else {
                  twin(want.values, s.plane[0], s.plane[1], s.plane[2], s.stride[0], s.stride[1],
                       s.stride[2], &want.min, &want.max);
                }
                vec(got.values, s.plane[0], s.plane[1], s.plane[2], s.stride[0], s.stride[1],
                    s.stride[2], &got.min, &got.max);
                c.same(kind, n, s.describe(), values_fields(want), values_fields(got));
              }
          }};
}

// Returns a reference rather than a copy, since the checks keep it in their closures.
const Format& F(DxtEnc_PixFmt id) { return format(id); }

// The # operator takes the argument as spelled, so with MODEL_ONLY the twin's name becomes the
// text "MODEL_ONLY" while the pointer becomes nullptr. planar_check() ignores that text and labels
// the entry "model".
#define PLANAR(slot, kernel, fmt, twin, what) \
  planar_check(slot, #kernel, kernel, F(fmt), #twin, twin, what)
#define MODEL_ONLY nullptr

// Slot 26 and 27: twins for argb8 and argb15_1_le, the model for every member.
const Register kPlanarGathers{{
    PLANAR(26, to_p_rgb_argb8_neonr, DXTENC_PIXFMT_ARGB8, to_p_rgb_argb8, Summary::Solid),
    PLANAR(26, to_p_rgb_argb15_1_le_neonr, DXTENC_PIXFMT_ARGB15_1_LE, to_p_rgb_argb15_1_le, Summary::Solid),
    PLANAR(27, to_p_rgb_2_argb8_neonr, DXTENC_PIXFMT_ARGB8, to_p_rgb_2_argb8, Summary::Range),
    PLANAR(27, to_p_rgb_2_argb15_1_le_neonr, DXTENC_PIXFMT_ARGB15_1_LE, to_p_rgb_2_argb15_1_le, Summary::Range),
#define BOTH(fmt_name, fmt)                                                                \
  PLANAR(26, to_p_rgb_##fmt_name##_neonr, fmt, MODEL_ONLY, Summary::Solid),                \
      PLANAR(27, to_p_rgb_2_##fmt_name##_neonr, fmt, MODEL_ONLY, Summary::Range)
    BOTH(argb8, DXTENC_PIXFMT_ARGB8),
    BOTH(bgra8, DXTENC_PIXFMT_BGRA8),
    BOTH(rgba8, DXTENC_PIXFMT_RGBA8),
    BOTH(rgb8, DXTENC_PIXFMT_RGB8),
    BOTH(bgr8, DXTENC_PIXFMT_BGR8),
    BOTH(argb16_le, DXTENC_PIXFMT_ARGB16_LE),
    BOTH(rgba16_le, DXTENC_PIXFMT_RGBA16_LE),
    BOTH(argb15_1_le, DXTENC_PIXFMT_ARGB15_1_LE),
    BOTH(rgb8_p, DXTENC_PIXFMT_RGB8_P),
    BOTH(rgb10_le_p, DXTENC_PIXFMT_RGB10_LE_P),
    BOTH(rgb12_le_p, DXTENC_PIXFMT_RGB12_LE_P),
    BOTH(rgb16_le_p, DXTENC_PIXFMT_RGB16_LE_P),
#undef BOTH
}};

#define ALPHA(kernel, fmt, twin) alpha_check(#kernel, kernel, F(fmt), #twin, twin)
// argb8 and argb15_1_le are listed twice on purpose, once against the twin and once against the
// model. Each pair shares a slot and a kernel name, and only the reference label tells them apart.
const Register kAlphaGathers{{
    ALPHA(to_a_argb8_neonr, DXTENC_PIXFMT_ARGB8, to_alpha_argb8),
    ALPHA(to_a_argb15_1_le_neonr, DXTENC_PIXFMT_ARGB15_1_LE, to_alpha_argb15_1_le),
    ALPHA(to_a_argb8_neonr, DXTENC_PIXFMT_ARGB8, MODEL_ONLY),
    ALPHA(to_a_bgra8_neonr, DXTENC_PIXFMT_BGRA8, MODEL_ONLY),
    ALPHA(to_a_rgba8_neonr, DXTENC_PIXFMT_RGBA8, MODEL_ONLY),
    ALPHA(to_a_argb16_le_neonr, DXTENC_PIXFMT_ARGB16_LE, MODEL_ONLY),
    ALPHA(to_a_rgba16_le_neonr, DXTENC_PIXFMT_RGBA16_LE, MODEL_ONLY),
    ALPHA(to_a_argb15_1_le_neonr, DXTENC_PIXFMT_ARGB15_1_LE, MODEL_ONLY),
    ALPHA(to_a_rgba8_p_neonr, DXTENC_PIXFMT_RGBA8_P, MODEL_ONLY),
    ALPHA(to_a_rgba16_le_p_neonr, DXTENC_PIXFMT_RGBA16_LE_P, MODEL_ONLY),
}};

#define LUMA(kernel, fmt, twin) luma_check(#kernel, kernel, F(fmt), #twin, twin)
// The four formats with a twin come first, and each of them appears again among the eleven model
// entries below. A new luma gather needs a model line even when it has a twin, to keep every
// member covered by the model.
const Register kLumaGathers{{
    LUMA(to_a_from_l_argb8_neonr, DXTENC_PIXFMT_ARGB8, to_alpha_argb8_luma),
    LUMA(to_a_from_l_argb15_1_le_neonr, DXTENC_PIXFMT_ARGB15_1_LE, to_alpha_argb15_1_le_luma),
    LUMA(to_a_from_l_rgb8_p_neonr, DXTENC_PIXFMT_RGB8_P, to_alpha_rgb8_p_luma),
    LUMA(to_a_from_l_rgb16_le_p_neonr, DXTENC_PIXFMT_RGB16_LE_P, to_alpha_rgb16_le_p_luma),
    LUMA(to_a_from_l_argb8_neonr, DXTENC_PIXFMT_ARGB8, MODEL_ONLY),
    LUMA(to_a_from_l_bgra8_neonr, DXTENC_PIXFMT_BGRA8, MODEL_ONLY),
    LUMA(to_a_from_l_rgba8_neonr, DXTENC_PIXFMT_RGBA8, MODEL_ONLY),
    LUMA(to_a_from_l_rgb8_neonr, DXTENC_PIXFMT_RGB8, MODEL_ONLY),
    LUMA(to_a_from_l_argb16_le_neonr, DXTENC_PIXFMT_ARGB16_LE, MODEL_ONLY),
    LUMA(to_a_from_l_rgba16_le_neonr, DXTENC_PIXFMT_RGBA16_LE, MODEL_ONLY),
    LUMA(to_a_from_l_argb15_1_le_neonr, DXTENC_PIXFMT_ARGB15_1_LE, MODEL_ONLY),
    LUMA(to_a_from_l_rgb8_p_neonr, DXTENC_PIXFMT_RGB8_P, MODEL_ONLY),
    LUMA(to_a_from_l_rgb10_le_p_neonr, DXTENC_PIXFMT_RGB10_LE_P, MODEL_ONLY),
    LUMA(to_a_from_l_rgb12_le_p_neonr, DXTENC_PIXFMT_RGB12_LE_P, MODEL_ONLY),
    LUMA(to_a_from_l_rgb16_le_p_neonr, DXTENC_PIXFMT_RGB16_LE_P, MODEL_ONLY),
}};

}  // namespace
}  // namespace checkvec
