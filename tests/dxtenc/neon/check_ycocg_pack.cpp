// Harness entries of the YCoCg packing kernels (slots 5 and 6): argb8 and argb15_1_le against
// their portable converters, every member against a scalar model of the conversion on the raw
// samples. A black block is compared by its flag only, and its record must stay untouched.
#include <cstring>

#include "checkvec_source.h"
#include "dxtenc/neon/ycocg_neon.h"
#include "dxtenc/ycocg.h"

namespace checkvec {
namespace {

using PackedFn = void (*)(float*, const uint8_t*, int64_t, int64_t*);
using PlanarFn = void (*)(float*, const uint8_t*, const uint8_t*, const uint8_t*, int64_t, int64_t,
                          int64_t, int64_t*);
using Kernel = std::function<void(float*, const SourceBlock&, int64_t*)>;

constexpr uint8_t kFill = 0xC3;
constexpr int64_t kFlagFill = 0x7E7E7E7E7E7E7E7Ell;

struct Out {
  float record[64];  // four floats past the record show a write too many
  int64_t flag;
};
Out run(const Kernel& fn, const SourceBlock& s) {
  Out o;
  std::memset(o.record, kFill, sizeof o.record);
  o.flag = kFlagFill;
  fn(o.record, s, &o.flag);
  return o;
}
Fields fields(const Out& o, bool with_record) {
  Fields f{field_of("black flag", o.flag)};
  if (with_record) f.push_back(field("record (+4 untouched)", o.record, sizeof o.record));
  return f;
}

// The raw sample of pixel k, channel c, as placed in memory.
uint32_t raw(const SourceBlock& s, int k, Channel c) {
  const Format& f = *s.fmt;
  const int plane = f.planar ? f.where[c] : 0;
  const int column = f.planar ? k % 4 : (k % 4) * f.samples + f.where[c];
  int64_t row = s.stride[plane];
  if (f.sample_bytes == 2) row = row / 2 * 2;  // 16-bit rows step in whole samples
  const uint8_t* at = s.plane[plane] + (k / 4) * row + column * f.sample_bytes;
  return f.sample_bytes == 1 ? at[0] : static_cast<uint32_t>(at[0] | at[1] << 8);
}

// The conversion in its defined order, one pixel at a time (this file builds without
// contraction, so every operation below rounds once).
float scaled(const Format& f, uint32_t v) {
  switch (f.id) {
    case DXTENC_PIXFMT_ARGB15_1_LE: return static_cast<float>(v) * (255.0f / 32768.0f);
    case DXTENC_PIXFMT_ARGB16_LE:
    case DXTENC_PIXFMT_RGBA16_LE:
    case DXTENC_PIXFMT_RGB16_LE_P: return static_cast<float>(v) / 255.0f;
    case DXTENC_PIXFMT_RGB10_LE_P:
    case DXTENC_PIXFMT_RGB12_LE_P: return static_cast<float>(f.to_8(v));
    default: return static_cast<float>(v);
  }
}
float unit(float v) {
  v = v > 255.0f ? 255.0f : v;
  v = v < 0.0f ? 0.0f : v;
  return v / 255.0f;
}
void model(float* rec, const SourceBlock& s, int64_t* flag) {
  const Format& f = *s.fmt;
  const bool reduced = f.id == DXTENC_PIXFMT_RGB10_LE_P || f.id == DXTENC_PIXFMT_RGB12_LE_P;
  bool black = true;
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = raw(s, k, static_cast<Channel>(c));
      black = black && (reduced ? f.to_8(v) : v) == 0;
    }
  *flag = black ? 1 : 0;
  if (black) return;
  for (int k = 0; k < 16; ++k) {
    // 16-bit samples are doubled before the scaling, reduced ones after the reduction.
    const uint32_t g = raw(s, k, kG);
    const float r = scaled(f, raw(s, k, kR)), b = scaled(f, raw(s, k, kB)),
                g2 = f.sample_bytes == 2 && !reduced ? scaled(f, 2 * g) : 2.0f * scaled(f, g);
    rec[k] = unit((((g2 + r) + b) + 2.0f) * 0.25f);
    rec[24 + k] = unit((((r + r) - (b + b)) + 2.0f) * 0.25f + 128.0f);
    rec[40 + k] = unit((((g2 - r) - b) + 2.0f) * 0.25f + 128.0f);
  }
  const int at[3] = {0, 24, 40};
  float* lo[3] = {rec + 16, rec + 56, rec + 57};
  float* hi[3] = {rec + 17, rec + 58, rec + 59};
  for (int c = 0; c < 3; ++c) {
    float a = rec[at[c]], b = rec[at[c]];
    for (int k = 1; k < 16; ++k) {
      a = rec[at[c] + k] < a ? rec[at[c] + k] : a;
      b = rec[at[c] + k] > b ? rec[at[c] + k] : b;
    }
    *lo[c] = a;
    *hi[c] = b;
  }
}

SlotCheck check(int slot, const char* kernel, Kernel vec, const Format& fmt, const char* ref_name,
                Kernel ref) {
  const bool is_model = ref == nullptr;
  if (is_model) ref = model;
  return {slot, kernel, ref_name, [=, &fmt](Checker& c) {
            Rng rng{static_cast<uint64_t>(slot) * 104729 + fmt.id * 31 + (is_model ? 7 : 0)};
            for (Kind kind : kKinds)
              for (int n = 0; n < cases_of(kind); ++n) {
                // Samples over the whole 16-bit range: the converters must agree beyond the
                // formats' own range too.
                const SourceBlock src = make_source(fmt, kind, n, rng, true, true);
                const Out want = run(ref, src), got = run(vec, src);
                if (want.flag == 1 && got.flag == 1) {
                  // The portable converter fills the record of a black block; the kernel must not.
                  Out untouched = run([](float*, const SourceBlock&, int64_t* f) { *f = 1; }, src);
                  c.same(kind, n, src.describe(), fields(untouched, true), fields(got, true));
                } else {
                  c.same(kind, n, src.describe(), fields(want, true), fields(got, true));
                }
              }
          }};
}

Kernel packed(PackedFn fn) {
  return [fn](float* r, const SourceBlock& s, int64_t* f) { fn(r, s.plane[0], s.stride[0], f); };
}
Kernel planar(PlanarFn fn) {
  return [fn](float* r, const SourceBlock& s, int64_t* f) {
    fn(r, s.plane[0], s.plane[1], s.plane[2], s.stride[0], s.stride[1], s.stride[2], f);
  };
}

#define PACKED(fmt_name, fmt) \
  check(5, "pack_to_ycocg_" #fmt_name "_neonr", packed(pack_to_ycocg_##fmt_name##_neonr), format(fmt), "model", nullptr)
#define PLANAR(fmt_name, fmt) \
  check(6, "plan_to_ycocg_" #fmt_name "_neonr", planar(plan_to_ycocg_##fmt_name##_neonr), format(fmt), "model", nullptr)

const Register kYcocgPacking{{
    check(5, "pack_to_ycocg_argb8_neonr", packed(pack_to_ycocg_argb8_neonr), format(DXTENC_PIXFMT_ARGB8),
          "argb8_to_ycocg_4x4_c", packed(argb8_to_ycocg_4x4_c)),
    check(5, "pack_to_ycocg_argb15_1_le_neonr", packed(pack_to_ycocg_argb15_1_le_neonr),
          format(DXTENC_PIXFMT_ARGB15_1_LE), "argb15_1_le_to_ycocg_4x4_c", packed(argb15_1_le_to_ycocg_4x4_c)),
    PACKED(argb8, DXTENC_PIXFMT_ARGB8),
    PACKED(bgra8, DXTENC_PIXFMT_BGRA8),
    PACKED(rgba8, DXTENC_PIXFMT_RGBA8),
    PACKED(rgb8, DXTENC_PIXFMT_RGB8),
    PACKED(bgr8, DXTENC_PIXFMT_BGR8),
    PACKED(argb16_le, DXTENC_PIXFMT_ARGB16_LE),
    PACKED(rgba16_le, DXTENC_PIXFMT_RGBA16_LE),
    PACKED(argb15_1_le, DXTENC_PIXFMT_ARGB15_1_LE),
    PLANAR(rgb8_p, DXTENC_PIXFMT_RGB8_P),
    PLANAR(rgb10_le_p, DXTENC_PIXFMT_RGB10_LE_P),
    PLANAR(rgb12_le_p, DXTENC_PIXFMT_RGB12_LE_P),
    PLANAR(rgb16_le_p, DXTENC_PIXFMT_RGB16_LE_P),
}};

}  // namespace
}  // namespace checkvec
