// Writing blocks: random fields of every mode, anchors with their top index bit set included,
// decode to the pixels the fields stand for.
#include <gtest/gtest.h>

#include <random>

#include "platform/bc7/bc7_pack.h"
#include "platform/bc7/bc7_tables.h"
#include "tests/bc7_decoder/bc7_decoder.h"

namespace {

using bc7_baseline::Bc7Block;
using bc7_baseline::bc7_pack_block;

// The pixels of a block record, straight from its fields.
void pixels_of(const Bc7Block& b, uint8_t* rgba) {
  const Bc7ModeInfo& m = kBc7Modes[b.mode];
  const bool separate = m.second_index_bits != 0;
  // The selection bit swaps only the index widths: colour still reads indices and alpha still
  // reads alpha_indices.
  const int colour_bits = separate && b.index_selection ? m.second_index_bits : m.index_bits;
  const int alpha_bits = separate ? (b.index_selection ? m.index_bits : m.second_index_bits)
                                  : m.index_bits;
  for (int i = 0; i < 16; ++i) {
    const int s = bc7test::bc7_subset_of(m.subsets, b.partition, i);
    for (int c = 0; c < 4; ++c) {
      if (c == 3 && m.alpha_bits == 0) {
        rgba[4 * i + 3] = 255;
        continue;
      }
      int e[2];
      for (int k = 0; k < 2; ++k) {
        const int bits = c < 3 ? m.colour_bits : m.alpha_bits;
        int v = b.endpoints[s][k][c];
        int n = bits;
        // A p-bit becomes the lowest bit of the endpoint and widens it by one: 7-bit 100 with
        // p-bit 1 gives 201, already a full 8-bit value that needs no expansion.
        if (m.endpoint_pbits || m.shared_pbits) {
          v = v << 1 | b.pbits[s][k];
          ++n;
        }
        e[k] = n == 8 ? v : bc7_expand(v, n);
      }
      const bool alpha_set = separate && c == 3;
      const int w = alpha_set ? bc7_weights(alpha_bits)[b.alpha_indices[i]]
                              : bc7_weights(colour_bits)[b.indices[i]];
      // Weights run from 0 to 64 and the 32 rounds to nearest. Endpoints 10 and 20 with weight 21
      // give (430 + 420 + 32) >> 6 = 13.
      rgba[4 * i + c] = static_cast<uint8_t>(((64 - w) * e[0] + w * e[1] + 32) >> 6);
    }
    // Rotation 1, 2 or 3 swaps alpha with red, green or blue. It has to follow the interpolation
    // of all four channels, since alpha may use its own indices.
    if (b.rotation) std::swap(rgba[4 * i + b.rotation - 1], rgba[4 * i + 3]);
  }
}

TEST(Bc7Pack, RandomFieldsOfEveryModeDecodeToTheirPixels) {
  std::mt19937 rng(7);
  for (int mode = 0; mode < 8; ++mode) {
    const Bc7ModeInfo& m = kBc7Modes[mode];
    for (int trial = 0; trial < 400; ++trial) {
      Bc7Block b;
      b.mode = static_cast<uint8_t>(mode);
      // A field the mode lacks has zero bits, so the remainder by 1 leaves it 0, the value the
      // reader is expected to give back below.
      b.partition = static_cast<uint8_t>(rng() % (1u << m.partition_bits));
      b.rotation = static_cast<uint8_t>(rng() % (1u << m.rotation_bits));
      b.index_selection = static_cast<uint8_t>(rng() % (1u << m.index_selection_bits));
      for (int s = 0; s < 3; ++s) {
        for (int k = 0; k < 2; ++k) {
          for (int c = 0; c < 4; ++c) {
            const int bits = c < 3 ? m.colour_bits : (m.alpha_bits ? m.alpha_bits : 1);
            b.endpoints[s][k][c] = static_cast<uint8_t>(rng() % (1u << bits));
          }
          b.pbits[s][k] = static_cast<uint8_t>(rng() & 1);
        }
        // A shared p-bit is stored once per subset, while pixels_of reads an entry for each
        // endpoint, so both entries must agree.
        if (m.shared_pbits) b.pbits[s][1] = b.pbits[s][0];
      }
      const bool separate = m.second_index_bits != 0;
      const int colour_bits = separate && b.index_selection ? m.second_index_bits : m.index_bits;
      const int alpha_bits = b.index_selection ? m.index_bits : m.second_index_bits;
      for (int i = 0; i < 16; ++i) {
        // The top bit of an anchor index is not stored. When it is set, the block can only hold
        // the same pixels with that subset's endpoints swapped and its indices inverted, so
        // endpoints and indices are compared through pixels and not field by field.
        b.indices[i] = static_cast<uint8_t>(rng() % (1u << colour_bits));
        if (separate) b.alpha_indices[i] = static_cast<uint8_t>(rng() % (1u << alpha_bits));
      }
      uint8_t want[64], got[64], block[16];
      pixels_of(b, want);
      bc7_pack_block(b, block);
      ASSERT_EQ(bc7test::decode_bc7_block(block, got), mode);
      const bc7test::Bc7Fields f = bc7test::read_bc7_fields(block);
      EXPECT_EQ(f.partition, b.partition);
      EXPECT_EQ(f.rotation, b.rotation);
      EXPECT_EQ(f.index_selection, b.index_selection);
      for (int i = 0; i < 64; ++i) ASSERT_EQ(got[i], want[i]) << "mode " << mode << " byte " << i;
    }
  }
}

}  // namespace
