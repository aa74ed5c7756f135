// Writing a BC7 block: the anchor rule, then the fields in the order of the format, from the
// lowest bit of byte 0 on.
#include "platform/bc7/bc7_pack.h"

#include <cstring>

#include "platform/bc7/bc7_tables.h"

namespace BC7_BUILD {

namespace {

struct BitWriter {
  unsigned __int128 block = 0;
  int pos = 0;
  // v holds no bits above `bits` (at most 64).
  void put(uint64_t v, int bits) {
    block |= static_cast<unsigned __int128>(v) << pos;
    pos += bits;
  }
};

// Swaps the endpoints of `subset` in channels [c0, c1) and mirrors `indices` of its pixels.
void mirror_subset(Bc7Block* b, int subset, int c0, int c1, bool swap_pbits, uint8_t* indices,
                   int index_bits, const uint8_t* subset_of) {
  for (int c = c0; c < c1; ++c) {
    const uint8_t t = b->endpoints[subset][0][c];
    b->endpoints[subset][0][c] = b->endpoints[subset][1][c];
    b->endpoints[subset][1][c] = t;
  }
  if (swap_pbits) {
    const uint8_t t = b->pbits[subset][0];
    b->pbits[subset][0] = b->pbits[subset][1];
    b->pbits[subset][1] = t;
  }
  const uint8_t top = static_cast<uint8_t>((1 << index_bits) - 1);
  for (int i = 0; i < 16; ++i) {
    if (subset_of[i] == subset) indices[i] = static_cast<uint8_t>(top - indices[i]);
  }
}

void write_out(unsigned __int128 block, uint8_t out[16]) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(out, &block, 16);  // the block's bytes, lowest first, as they are in memory
#else
  const uint64_t lo = static_cast<uint64_t>(block), hi = static_cast<uint64_t>(block >> 64);
  for (int i = 0; i < 8; ++i) {
    out[i] = static_cast<uint8_t>(lo >> (8 * i));
    out[8 + i] = static_cast<uint8_t>(hi >> (8 * i));
  }
#endif
}

// Mode 6, the mode of most blocks, field by field at fixed places: mode bit 6, then seven bits
// of each endpoint channel (R0 R1 G0 G1 B0 B1 A0 A1) from bit 7, the p-bits at 63 and 64, and
// the indices from 65, pixel 0's in three bits.
void pack_mode6(const Bc7Block& b, uint8_t out[16]) {
  // The anchor rule: pixel 0's index below 8, else the endpoints swapped and the indices mirrored.
  const int flip = b.indices[0] >> 3;
  const int e0 = flip, e1 = 1 - flip;
  uint64_t lo = 1u << 6;
  int pos = 7;
  for (int c = 0; c < 4; ++c) {
    lo |= static_cast<uint64_t>(b.endpoints[0][e0][c]) << pos;
    lo |= static_cast<uint64_t>(b.endpoints[0][e1][c]) << (pos + 7);
    pos += 14;
  }
  lo |= static_cast<uint64_t>(b.pbits[0][e0]) << 63;
  const uint8_t mirror = static_cast<uint8_t>(flip ? 15 : 0);
  // Two indices a byte, then pixel 0's moved up one bit past the second p-bit.
  uint64_t nibbles = 0;
  for (int j = 0; j < 8; ++j) {
    const uint64_t pair = static_cast<uint8_t>((b.indices[2 * j] ^ mirror) | (b.indices[2 * j + 1] ^ mirror) << 4);
    nibbles |= pair << (8 * j);
  }
  const uint64_t hi = b.pbits[0][e1] | (nibbles & 0xF) << 1 | (nibbles & ~uint64_t{0xF});
  write_out(static_cast<unsigned __int128>(hi) << 64 | lo, out);
}

}  // namespace

void bc7_pack_block(Bc7Block b, uint8_t out[16]) {
  if (b.mode == 6) {
    pack_mode6(b, out);
    return;
  }
  const Bc7ModeInfo& m = kBc7Modes[b.mode];
  const Bc7Tables& t = bc7_tables();
  static const uint8_t kOneSubset[16] = {};
  const uint8_t* subset_of = m.subsets == 1   ? kOneSubset
                             : m.subsets == 2 ? t.subset2[b.partition]
                                              : t.subset3[b.partition];
  uint8_t anchors[3] = {0, 0, 0};
  if (m.subsets == 2) anchors[1] = kBc7Anchor2[b.partition];
  if (m.subsets == 3) {
    anchors[1] = kBc7Anchor3[b.partition][0];
    anchors[2] = kBc7Anchor3[b.partition][1];
  }

  // Which index set is stored first, and with how many bits each.
  const bool separate_alpha = m.second_index_bits != 0;
  const bool alpha_first = separate_alpha && b.index_selection == 1;
  const int colour_bits = alpha_first ? m.second_index_bits : m.index_bits;
  const int alpha_bits = alpha_first ? m.index_bits : m.second_index_bits;

  const int colour_channels = separate_alpha ? 3 : 4;
  const bool swap_pbits = m.endpoint_pbits != 0;
  for (int s = 0; s < m.subsets; ++s) {
    if (b.indices[anchors[s]] >> (colour_bits - 1)) {
      mirror_subset(&b, s, 0, colour_channels, swap_pbits, b.indices, colour_bits, subset_of);
    }
  }
  if (separate_alpha && (b.alpha_indices[0] >> (alpha_bits - 1))) {
    mirror_subset(&b, 0, 3, 4, false, b.alpha_indices, alpha_bits, subset_of);
  }

  BitWriter w;
  w.put(1u << b.mode, b.mode + 1);
  w.put(b.partition, m.partition_bits);
  w.put(b.rotation, m.rotation_bits);
  w.put(b.index_selection, m.index_selection_bits);
  for (int c = 0; c < 3; ++c) {
    for (int s = 0; s < m.subsets; ++s) {
      w.put(b.endpoints[s][0][c], m.colour_bits);
      w.put(b.endpoints[s][1][c], m.colour_bits);
    }
  }
  if (m.alpha_bits) {
    for (int s = 0; s < m.subsets; ++s) {
      w.put(b.endpoints[s][0][3], m.alpha_bits);
      w.put(b.endpoints[s][1][3], m.alpha_bits);
    }
  }
  for (int s = 0; s < m.subsets; ++s) {
    if (m.endpoint_pbits) {
      w.put(b.pbits[s][0], 1);
      w.put(b.pbits[s][1], 1);
    } else if (m.shared_pbits) {
      w.put(b.pbits[s][0], 1);
    }
  }
  // An anchor's index is stored without its top bit, which the anchor rule keeps 0.
  const uint32_t subset_anchors = 1u | 1u << anchors[1] | 1u << anchors[2];
  // One index set takes at most 63 bits, gathered in one word and written at once.
  auto put_indices = [&](const uint8_t* idx, int bits, bool all_anchors) {
    const uint32_t anchor = all_anchors ? subset_anchors : 1u;
    uint64_t set = 0;
    int n = 0;
    for (int i = 0; i < 16; ++i) {
      set |= static_cast<uint64_t>(idx[i]) << n;
      n += bits - static_cast<int>((anchor >> i) & 1);
    }
    w.put(set, n);
  };
  if (!separate_alpha) {
    put_indices(b.indices, m.index_bits, true);
  } else if (alpha_first) {
    put_indices(b.alpha_indices, m.index_bits, false);
    put_indices(b.indices, m.second_index_bits, false);
  } else {
    put_indices(b.indices, m.index_bits, false);
    put_indices(b.alpha_indices, m.second_index_bits, false);
  }
  write_out(w.block, out);
}

}  // namespace BC7_BUILD
