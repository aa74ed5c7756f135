// BC7 decoding straight from the layout of the format: fields read in order from bit 0, endpoints
// expanded with their p-bits, palettes interpolated with the 64ths weights, rotation undone last.
#include "tests/bc7_decoder/bc7_decoder.h"

#include <cstring>

namespace bc7test {
namespace {

// Two bits per pixel, pixel 0 in the lowest bits.
const uint32_t kPartition2[64] = {
    0x50505050, 0x40404040, 0x54545454, 0x54505040, 0x50404000, 0x55545450, 0x55545040, 0x54504000,
    0x50400000, 0x55555450, 0x55544000, 0x54400000, 0x55555440, 0x55550000, 0x55555500, 0x55000000,
    0x55150100, 0x00004054, 0x15010000, 0x00405054, 0x00004050, 0x15050100, 0x05010000, 0x40505054,
    0x00404050, 0x05010100, 0x14141414, 0x05141450, 0x01155440, 0x00555500, 0x15014054, 0x05414150,
    0x44444444, 0x55005500, 0x11441144, 0x05055050, 0x05500550, 0x11114444, 0x41144114, 0x44111144,
    0x15055054, 0x01055040, 0x05041050, 0x05455150, 0x14414114, 0x50050550, 0x41411414, 0x00141400,
    0x00041504, 0x00105410, 0x10541000, 0x04150400, 0x50410514, 0x41051450, 0x05415014, 0x14054150,
    0x41050514, 0x41505014, 0x40011554, 0x54150140, 0x50505500, 0x00555050, 0x15151010, 0x54540404,
};
// Packed like kPartition2, and read by the same two-bit shift in bc7_subset_of.
const uint32_t kPartition3[64] = {
    0xaa685050, 0x6a5a5040, 0x5a5a4200, 0x5450a0a8, 0xa5a50000, 0xa0a05050, 0x5555a0a0, 0x5a5a5050,
    0xaa550000, 0xaa555500, 0xaaaa5500, 0x90909090, 0x94949494, 0xa4a4a4a4, 0xa9a59450, 0x2a0a4250,
    0xa5945040, 0x0a425054, 0xa5a5a500, 0x55a0a0a0, 0xa8a85454, 0x6a6a4040, 0xa4a45000, 0x1a1a0500,
    0x0050a4a4, 0xaaa59090, 0x14696914, 0x69691400, 0xa08585a0, 0xaa821414, 0x50a4a450, 0x6a5a0200,
    0xa9a58000, 0x5090a0a8, 0xa8a09050, 0x24242424, 0x00aa5500, 0x24924924, 0x24499224, 0x50a50a50,
    0x500aa550, 0xaaaa4444, 0x66660000, 0xa5a0a5a0, 0x50a050a0, 0x69286928, 0x44aaaa44, 0x66666600,
    0xaa444444, 0x54a854a8, 0x95809580, 0x96969600, 0xa85454a8, 0x80959580, 0xaa141414, 0x96960000,
    0xaaaa1414, 0xa05050a0, 0xa0a5a5a0, 0x96000000, 0x40804080, 0xa9a8a9a8, 0xaaaaaa44, 0x2a4a5254,
};
// Anchor pixels of every subset (pixel 0 included) as a 16-bit mask.
const uint16_t kAnchors2[64] = {
    0x8001, 0x8001, 0x8001, 0x8001, 0x8001, 0x8001, 0x8001, 0x8001,
    0x8001, 0x8001, 0x8001, 0x8001, 0x8001, 0x8001, 0x8001, 0x8001,
    0x8001, 0x0005, 0x0101, 0x0005, 0x0005, 0x0101, 0x0101, 0x8001,
    0x0005, 0x0101, 0x0005, 0x0005, 0x0101, 0x0101, 0x0005, 0x0005,
    0x8001, 0x8001, 0x0041, 0x0101, 0x0005, 0x0101, 0x8001, 0x8001,
    0x0005, 0x0101, 0x0005, 0x0005, 0x0005, 0x8001, 0x8001, 0x0041,
    0x0041, 0x0005, 0x0041, 0x0101, 0x8001, 0x8001, 0x0005, 0x0005,
    0x8001, 0x8001, 0x8001, 0x8001, 0x8001, 0x0005, 0x0005, 0x8001,
};
// Each mask has three bits set, one per subset, and must agree with kPartition3: a misplaced
// anchor changes where every later index starts.
const uint16_t kAnchors3[64] = {
    0x8009, 0x0109, 0x8101, 0x8009, 0x8101, 0x8009, 0x8009, 0x8101,
    0x8101, 0x8101, 0x8041, 0x8041, 0x8041, 0x8021, 0x8009, 0x0109,
    0x8009, 0x0109, 0x8101, 0x8009, 0x8009, 0x0109, 0x8041, 0x0501,
    0x0029, 0x8101, 0x0141, 0x0441, 0x8101, 0x8021, 0x8401, 0x8101,
    0x8101, 0x8009, 0x8009, 0x0421, 0x0441, 0x0501, 0x0301, 0x8401,
    0x8041, 0x8009, 0x8101, 0x8021, 0x8009, 0x8041, 0x8041, 0x8101,
    0x8009, 0x8009, 0x8021, 0x8021, 0x8021, 0x8101, 0x8021, 0x8401,
    0x8021, 0x8401, 0x8101, 0xa001, 0x8009, 0x9001, 0x8009, 0x0109,
};

// Field widths in bits for one mode. The two p-bit members act as flags: one bit per endpoint, or
// one shared by both endpoints of a subset. Zero alpha_bits means opaque, and zero
// second_index_bits means colour and alpha share one index set.
struct Mode {
  int subsets, partition_bits, rotation_bits, selection_bits, colour_bits, alpha_bits;
  int endpoint_pbits, shared_pbits, index_bits, second_index_bits;
};
// Indexed by mode number. Each row, with its mode prefix and shortened anchor indices, adds up to
// 128 bits; mode 6 is 7 + 42 colour + 14 alpha + 2 p-bits + 63 index bits.
const Mode kModes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
    {3, 6, 0, 0, 5, 0, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
    {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Share of the second endpoint in 64ths. The index must be below 2 to the power of bits, and any
// width other than 2 or 3 uses the 4-bit table.
int weight(int bits, int index) {
  static const int w2[4] = {0, 21, 43, 64};
  static const int w3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
  static const int w4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
  return bits == 2 ? w2[index] : bits == 3 ? w3[index] : w4[index];
}

struct Reader {
  const uint8_t* b;
  int pos = 0;
  // Takes n bits, lowest first, across byte borders. A width of 0 returns 0 without moving, so
  // fields a mode lacks need no branch of their own.
  int take(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i, ++pos) v |= ((b[pos >> 3] >> (pos & 7)) & 1) << i;
    return v;
  }
};

// Moves the value to the top of the byte and fills the gap with its own high bits, so that full
// scale reaches 255. With 5 bits, 22 becomes 176, then 176 | 5 = 181; an 8-bit value is unchanged.
int expand(int v, int bits) {
  v <<= 8 - bits;
  return v | (v >> bits);
}

}  // namespace

int bc7_subset_of(int subsets, int pattern, int pixel) {
  if (subsets == 1) return 0;
  const uint32_t word = subsets == 2 ? kPartition2[pattern] : kPartition3[pattern];
  return static_cast<int>((word >> (2 * pixel)) & 3);
}

// An anchor's index is stored without its top bit, so this decides how many bits are read for each
// pixel.
bool bc7_is_anchor(int subsets, int pattern, int pixel) {
  if (subsets == 1) return pixel == 0;
  const uint16_t mask = subsets == 2 ? kAnchors2[pattern] : kAnchors3[pattern];
  return (mask >> pixel) & 1;
}

Bc7Fields read_bc7_fields(const uint8_t block[16]) {
  Bc7Fields f;
  Reader r{block};
  int mode = 0;
  while (mode < 8 && r.take(1) == 0) ++mode;
  // No mode bit was found: f keeps its defaults, with mode -1, and kModes is not indexed past its
  // last row.
  if (mode == 8) return f;
  const Mode& m = kModes[mode];
  f.mode = mode;
  // These three reads must keep the order used in decode_bc7_block, since each one starts where
  // the last ended.
  f.partition = r.take(m.partition_bits);
  f.rotation = r.take(m.rotation_bits);
  f.index_selection = r.take(m.selection_bits);
  return f;
}

int decode_bc7_block(const uint8_t block[16], uint8_t rgba[64]) {
  Reader r{block};
  int mode = 0;
  while (mode < 8 && r.take(1) == 0) ++mode;
  // Reached when the first eight bits are all zero, whatever the remaining bytes hold.
  if (mode == 8) {
    std::memset(rgba, 0, 64);
    return -1;
  }
  const Mode& m = kModes[mode];
  const int partition = r.take(m.partition_bits);
  const int rotation = r.take(m.rotation_bits);
  const int selection = r.take(m.selection_bits);
  int ep[3][2][4] = {};  // [subset][endpoint][channel]
  // Channel is the outer loop because the block stores red for every endpoint of every subset,
  // then green, then blue.
  for (int c = 0; c < 3; ++c) {
    for (int s = 0; s < m.subsets; ++s) {
      for (int e = 0; e < 2; ++e) ep[s][e][c] = r.take(m.colour_bits);
    }
  }
  for (int s = 0; s < m.subsets; ++s) {
    // The constant 255 is already full scale, so the p-bit and expansion steps below both leave it
    // alone.
    for (int e = 0; e < 2; ++e) ep[s][e][3] = m.alpha_bits ? r.take(m.alpha_bits) : 255;
  }
  int colour_bits = m.colour_bits, alpha_bits = m.alpha_bits;
  // P-bits follow all the endpoint values in the block, so they can be joined on only now. Each
  // becomes the new lowest bit: 10 with p-bit 1 gives 21.
  if (m.endpoint_pbits || m.shared_pbits) {
    for (int s = 0; s < m.subsets; ++s) {
      int p[2];
      if (m.endpoint_pbits) {
        p[0] = r.take(1);
        p[1] = r.take(1);
      } else {
        p[0] = p[1] = r.take(1);
      }
      for (int e = 0; e < 2; ++e) {
        for (int c = 0; c < 4; ++c) {
          if (c == 3 && !m.alpha_bits) continue;
          ep[s][e][c] = (ep[s][e][c] << 1) | p[e];
        }
      }
    }
    // The endpoints are now one bit wider, and expand needs the new width: mode 1 goes from 6 bits
    // to 7.
    ++colour_bits;
    if (m.alpha_bits) ++alpha_bits;
  }
  for (int s = 0; s < m.subsets; ++s) {
    for (int e = 0; e < 2; ++e) {
      for (int c = 0; c < 3; ++c) ep[s][e][c] = expand(ep[s][e][c], colour_bits);
      if (m.alpha_bits) ep[s][e][3] = expand(ep[s][e][3], alpha_bits);
    }
  }
  // second is filled, and later read, only in modes that have a second index set.
  int first[16], second[16];
  for (int i = 0; i < 16; ++i) {
    const bool anchor = bc7_is_anchor(m.subsets, partition, i);
    // The bit left out at an anchor counts as zero, so an anchor's index lies in the lower half of
    // the range: at most 7 with 4-bit indices.
    first[i] = r.take(anchor ? m.index_bits - 1 : m.index_bits);
  }
  if (m.second_index_bits) {
    // The modes with a second set, 4 and 5, have one subset, so pixel 0 is the only anchor.
    for (int i = 0; i < 16; ++i) second[i] = r.take(i == 0 ? m.second_index_bits - 1 : m.second_index_bits);
  }
  for (int i = 0; i < 16; ++i) {
    const int s = bc7_subset_of(m.subsets, partition, i);
    int colour_index = first[i], colour_bits_used = m.index_bits;
    int alpha_index = first[i], alpha_bits_used = m.index_bits;
    if (m.second_index_bits) {
      // Selection swaps which set serves which channels. In mode 4, a 1 gives colour the 3-bit set
      // and leaves alpha the 2-bit one. The width moves with the index, because it picks the
      // weight table.
      if (selection) {
        colour_index = second[i];
        colour_bits_used = m.second_index_bits;
      } else {
        alpha_index = second[i];
        alpha_bits_used = m.second_index_bits;
      }
    }
    uint8_t px[4];
    for (int c = 0; c < 4; ++c) {
      const bool alpha = c == 3;
      const int w = alpha ? weight(alpha_bits_used, alpha_index) : weight(colour_bits_used, colour_index);
      // Adding 32 rounds to nearest before the division by 64: endpoints 0 and 255 at weight 21
      // give 5387 >> 6 = 84.
      px[c] = static_cast<uint8_t>(((64 - w) * ep[s][0][c] + w * ep[s][1][c] + 32) >> 6);
    }
    // Rotation 1, 2 or 3 swaps alpha with red, green or blue. It comes after interpolation because
    // the endpoints and index sets apply to the channels as stored.
    if (rotation) {
      const uint8_t t = px[3];
      px[3] = px[rotation - 1];
      px[rotation - 1] = t;
    }
    std::memcpy(rgba + 4 * i, px, 4);
  }
  return mode;
}

}  // namespace bc7test
