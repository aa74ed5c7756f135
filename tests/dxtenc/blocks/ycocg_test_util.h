// Fixtures of the scaled YCoCg-DXT5 tests: kernel tables as the set-up fills them, the record of
// an ARGB8 block, and the scaled YCoCg decoding of a whole block as floats.
#pragma once

#include <array>
#include <cstring>

#include "dxtenc/ycocg.h"
#include "tests/dxtenc/blocks/block_test_util.h"

namespace ycocgtest {

inline DxtEncDsp dsp_for(uint8_t quality, DxtEnc_PixFmt fmt = DXTENC_PIXFMT_ARGB8) {
  DxtEncDsp dsp;
  std::memset(&dsp, 0, sizeof dsp);
  install_ycocg_portable(&dsp, quality, fmt);
  return dsp;
}

inline YCoCgBlock record_of(const blocktest::Argb8Block& block) {
  YCoCgBlock rec;
  std::memset(&rec, 0, sizeof rec);
  int64_t black = -1;
  argb8_to_ycocg_4x4_c(rec.y, block.px.data(), 16, &black);
  return rec;
}

// One block through the packed ARGB8 encoder of a quality (1 to 3), with that quality's kernels.
inline std::array<uint8_t, 16> encode_q(int quality, const blocktest::Argb8Block& block) {
  static const DxtEncBlockEncoder encoders[] = {compress_packed_dxt5_ycocg, compress_packed_dxt5_ycocg_norm,
                                               compress_packed_dxt5_ycocg_slow};
  return blocktest::encode<16>(encoders[quality - 1], dsp_for(uint8_t(quality)), block);
}

inline uint16_t colour0(const uint8_t* half) { return uint16_t(half[0] | half[1] << 8); }
inline uint16_t colour1(const uint8_t* half) { return uint16_t(half[2] | half[3] << 8); }
inline uint32_t code_word(const uint8_t* half) {
  return uint32_t(half[4]) | uint32_t(half[5]) << 8 | uint32_t(half[6]) << 16 | uint32_t(half[7]) << 24;
}

}  // namespace ycocgtest
