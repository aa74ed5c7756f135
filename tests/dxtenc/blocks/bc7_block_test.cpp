// The BC7 front: the single-colour blocks byte for byte, every value of every channel back
// exactly, blocks that differ anywhere handed to the kit, and each level decoding close.
#include <gtest/gtest.h>

#include "dxtenc/bc7_block.h"
#include "dxtenc/gather.h"
#include "platform/bc7/bc7enc.h"
#include "tests/bc7_decoder/bc7_decoder.h"
#include "tests/dxtenc/blocks/block_test_util.h"

namespace {

using blocktest::Argb8Block;
using blocktest::BlockEncoder;
using blocktest::bytes;

DxtEncDsp bc7_dsp(bool opaque) {
  DxtEncDsp dsp = blocktest::portable_dsp();
  dsp.gather_rgba = opaque ? to_rgba_argb8_opaque : to_rgba_argb8;
  return dsp;
}

Argb8Block flat_argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  Argb8Block block;
  for (int p = 0; p < 16; ++p) block.set(p, a, r, g, b);
  return block;
}

TEST(Bc7Front, GoldenSingleColourBlocks) {
  const struct {
    Argb8Block block;
    std::array<uint8_t, 16> want;
  } table[] = {
      {flat_argb(255, 255, 255, 255), bytes<16>({0x20, 0x7F, 0xC0, 0x1F, 0xF0, 0x07, 0xFC, 0x03})},
      {flat_argb(255, 0, 0, 0), bytes<16>({0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFC, 0x03})},
      {flat_argb(255, 128, 128, 128), bytes<16>({0x20, 0x3F, 0xE1, 0x4F, 0xF8, 0x13, 0xFE, 0x03, 0xAC,
                                        0xAA, 0xAA, 0xAA})},
      {flat_argb(0, 255, 0, 0), bytes<16>({0x20, 0x7F})},
  };
  for (const auto& t : table) {
    for (BlockEncoder enc : {compress_bc7_low, compress_bc7_medium, compress_bc7_high}) {
      EXPECT_EQ((blocktest::encode<16>(enc, bc7_dsp(false), t.block)), t.want);
    }
  }
}

// Every value of each channel on its own, the others at another value, decodes exactly.
TEST(Bc7Front, EverySingleColourValueRoundTrips) {
  for (int c = 0; c < 4; ++c) {
    for (int v = 0; v < 256; ++v) {
      uint8_t argb[4] = {200, 17, 128, 99};
      argb[c] = static_cast<uint8_t>(v);
      const Argb8Block block = flat_argb(argb[0], argb[1], argb[2], argb[3]);
      const auto out = blocktest::encode<16>(compress_bc7_low, bc7_dsp(false), block);
      EXPECT_EQ(out[0], 0x20) << "mode 5";
      uint8_t px[64];
      ASSERT_EQ(bc7test::decode_bc7_block(out.data(), px), 5);
      for (int p = 0; p < 16; ++p) {
        ASSERT_EQ(px[4 * p + 0], argb[1]) << c << "/" << v;
        ASSERT_EQ(px[4 * p + 1], argb[2]) << c << "/" << v;
        ASSERT_EQ(px[4 * p + 2], argb[3]) << c << "/" << v;
        ASSERT_EQ(px[4 * p + 3], argb[0]) << c << "/" << v;
      }
    }
  }
}

// One pixel that differs only in alpha takes the block to the kit, whose block keeps that
// pixel apart; the opaque gatherer turns the same block into a single-colour one.
TEST(Bc7Front, ADifferenceInAlphaAloneGoesToTheKit) {
  Argb8Block block = flat_argb(255, 40, 90, 200);
  block.set(9, 0, 40, 90, 200);
  for (BlockEncoder enc : {compress_bc7_low, compress_bc7_medium, compress_bc7_high}) {
    const auto out = blocktest::encode<16>(enc, bc7_dsp(false), block);
    uint8_t px[64];
    ASSERT_GE(bc7test::decode_bc7_block(out.data(), px), 4);  // a mode with alpha
    for (int p = 0; p < 16; ++p) EXPECT_NEAR(px[4 * p + 3], p == 9 ? 0 : 255, 4) << p;
    const auto opaque = blocktest::encode<16>(enc, bc7_dsp(true), block);
    EXPECT_EQ(opaque, blocktest::encode<16>(enc, bc7_dsp(true), flat_argb(255, 40, 90, 200)));
  }
}

// What the front hands the kit: the gathered pixels and the record of the level.
TEST(Bc7Front, KitGetsTheLevelsSettings) {
  blocktest::SplitMix64 rng{77};
  for (int n = 0; n < 50; ++n) {
    Argb8Block block;
    for (int p = 0; p < 16; ++p) block.set(p, rng.byte(), rng.byte(), rng.byte(), rng.byte());
    uint8_t rgba[64];
    for (int p = 0; p < 16; ++p) {
      rgba[4 * p] = block.px[4 * p + 1];
      rgba[4 * p + 1] = block.px[4 * p + 2];
      rgba[4 * p + 2] = block.px[4 * p + 3];
      rgba[4 * p + 3] = block.px[4 * p];
    }
    const struct {
      BlockEncoder enc;
      uint32_t effort, partitions;
    } levels[] = {{compress_bc7_low, 0, 4}, {compress_bc7_medium, 1, 16}, {compress_bc7_high, 4, 64}};
    for (const auto& l : levels) {
      const bc7enc_compress_block_params p{l.partitions, {1, 1, 1, 1}, l.effort, false, true, true, true, true};
      std::array<uint8_t, 16> want;
      bc7enc_compress_block(want.data(), rgba, &p);
      EXPECT_EQ(blocktest::encode<16>(l.enc, bc7_dsp(false), block), want);
    }
  }
}

}  // namespace
