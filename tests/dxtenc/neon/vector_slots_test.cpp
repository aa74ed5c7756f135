// Under the vector bit, the kernel of every slot of the alpha and luma gathers and alpha fit
// (1 to 4), the colour gathers and range fit (26 to 30), the colour set (31), the principal axes
// (34 to 48) and the projections (49 to 63), for every codec, quality, pixel format and opaque
// flag: the vector member where it is installed, and elsewhere what the set-up without the bit
// leaves there.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "dxtenc/dxtenc.h"
#include "dxtenc/neon/alpha_neon.h"
#include "dxtenc/neon/cluster_axis_neon.h"
#include "dxtenc/neon/colour_gather_neon.h"
#include "dxtenc/neon/range_fit_neon.h"

namespace {

template <typename Fn>
const void* entry(Fn* fn) {
  return reinterpret_cast<const void*>(fn);
}

struct Setting {
  uint32_t codec;
  uint8_t quality;
  uint32_t fmt;
  uint8_t opaque;
};

// The vector kernel of each slot that one setting installs.
std::map<int, const void*> vector_kernels(const Setting& s) {
  std::map<int, const void*> k;
  const bool argb8 = s.fmt == DXTENC_PIXFMT_ARGB8;
  const bool dxt = s.codec == DXTENC_CODEC_DXT1 || s.codec == DXTENC_CODEC_DXT5;
  const bool alpha = s.codec == DXTENC_CODEC_DXT5 || s.codec == DXTENC_CODEC_RGTC1_ALPHA ||
                     s.codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA;
  if (alpha && s.opaque == 0) k[1] = argb8 ? entry(to_a_argb8_neonr) : entry(to_a_argb15_1_le_neonr);
  if (s.codec == DXTENC_CODEC_RGTC1_LUMA) k[2] = argb8 ? entry(to_a_from_l_argb8_neonr) : entry(to_a_from_l_argb15_1_le_neonr);
  if (alpha || s.codec == DXTENC_CODEC_RGTC1_LUMA) {
    k[3] = entry(get_min_max_5_neonr);
    k[4] = entry(fit_codes_full_block_neonr);
  }
  if (!dxt) return k;
  if (s.quality == 1) k[26] = argb8 ? entry(to_p_rgb_argb8_neonr) : entry(to_p_rgb_argb15_1_le_neonr);
  if (s.quality == 2) k[27] = argb8 ? entry(to_p_rgb_2_argb8_neonr) : entry(to_p_rgb_2_argb15_1_le_neonr);
  if (s.quality <= 2) {
    k[28] = entry(mc_neonr);
    k[29] = entry(oc_neonr);
    k[30] = entry(rc_neonr);
  }
  if (s.quality >= 2) {
    k[31] = argb8 ? entry(cs_init_argb8_neonr) : entry(cs_init_argb15_1_le_neonr);
    for (int n = 2; n <= 16; ++n) {
      k[32 + n] = n == 2    ? entry(princc_2_neonr)
                  : n <= 4  ? entry(princc_4_neonr)
                  : n <= 8  ? entry(princc_8_neonr)
                  : n <= 12 ? entry(princc_12_neonr)
                  : n <= 15 ? entry(princc_15_neonr)
                            : entry(princc_16_neonr);
      k[47 + n] = n == 2    ? entry(cf_dot_2_neonr)
                  : n <= 4  ? entry(cf_dot_4_neonr)
                  : n <= 8  ? entry(cf_dot_8_neonr)
                  : n <= 12 ? entry(cf_dot_12_neonr)
                            : entry(cf_dot_16_neonr);
    }
  }
  return k;
}

bool set_up(DxtEncodeurContext* ctx, const Setting& s, uint32_t features) {
  *ctx = {};
  ctx->opaque_source = s.opaque;
  testing::internal::CaptureStdout();
  const bool ok = dxtenc_init_context(ctx, 64, 36, static_cast<DxtEncCodec>(s.codec), s.quality, 0,
                                      static_cast<DxtEnc_PixFmt>(s.fmt), DXTENC_PAD_REPEAT, 1, features) == 0;
  testing::internal::GetCapturedStdout();
  return ok;
}

std::vector<const void*> slots(const DxtEncDsp& dsp) {
  std::vector<const void*> v(sizeof dsp / sizeof(void*));
  std::memcpy(v.data(), &dsp, sizeof dsp);
  return v;
}

TEST(VectorSlots, EachSettingHoldsItsKernels) {
  std::vector<int> family = {1, 2, 3, 4, 26, 27, 28, 29, 30, 31};
  for (int slot = 34; slot <= 63; ++slot) family.push_back(slot);
  int vector_settings = 0;
  for (uint32_t codec = 0; codec <= 6; ++codec)
    for (uint8_t quality = 1; quality <= 3; ++quality)
      for (uint32_t fmt : {0u, 5u})
        for (uint8_t opaque : {0, 1}) {
          const Setting s{codec, quality, fmt, opaque};
          SCOPED_TRACE(testing::Message() << "codec " << codec << " quality " << int(quality) << " pix_fmt " << fmt
                                          << " opaque " << int(opaque));
          DxtEncodeurContext plain, vec;
          ASSERT_TRUE(set_up(&plain, s, 0xF8));
          ASSERT_TRUE(set_up(&vec, s, 0xF8 | DXTENC_FEATURE_VECTOR));
          const std::vector<const void*> a = slots(plain.dsp), b = slots(vec.dsp);
          const std::map<int, const void*> want = vector_kernels(s);
          vector_settings += want.empty() ? 0 : 1;
          for (int slot : family) {
            const auto v = want.find(slot);
            EXPECT_EQ(b[slot], v != want.end() ? v->second : a[slot]) << "slot " << slot;
          }
        }
  EXPECT_EQ(vector_settings, 60);  // every setting but those of codecs 4 and 6 (Hap Q, BC7)
}

}  // namespace
