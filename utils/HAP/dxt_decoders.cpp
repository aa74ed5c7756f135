// Software decoders for single DXT1, DXT5, RGTC1 and scaled YCoCg DXT5 blocks.
#include "utils/HAP/dxt_decoders.h"

#include <cstdio>
#include <cstring>

// memcpy rather than a pointer cast, because a block may start at an address not aligned for the
// wider type. On a little-endian machine the bytes 0x34, 0x12 give 0x1234.
uint16_t bytes_to_uint16_without_swap(const uint8_t* bytes) {
  uint16_t v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

uint32_t bytes_to_uint32_without_swap(const uint8_t* bytes) {
  uint32_t v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

namespace {

struct Rgb {
  int r, g, b;
};

// Widens 5 and 6 bits to 8 by repeating the top bits at the bottom, so that the full range is
// reached: 31 gives 248 | 7 = 255, where a plain shift would stop at 248. A middle value of 16
// gives 128 | 4 = 132.
Rgb expand_565(uint16_t c) {
  const int r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
  return {r5 << 3 | r5 >> 2, g6 << 2 | g6 >> 4, b5 << 3 | b5 >> 2};
}

// four_colour forces the interpolated palette whatever the order of the words (DXT5 colour half).
void colour_palette(const uint8_t* block, bool four_colour, Rgb pal[4]) {
  const uint16_t w0 = bytes_to_uint16_without_swap(block);
  const uint16_t w1 = bytes_to_uint16_without_swap(block + 2);
  const Rgb c0 = expand_565(w0), c1 = expand_565(w1);
  pal[0] = c0;
  pal[1] = c1;
  // The raw 16-bit words are compared, not the expanded colours, and equal words fall into the
  // three-colour branch unless four_colour is set.
  if (four_colour || w0 > w1) {
    // Integer division drops the fraction: channels 255 and 0 give 170 and 85 here, and 127 in the
    // three-colour branch.
    pal[2] = {(2 * c0.r + c1.r) / 3, (2 * c0.g + c1.g) / 3, (2 * c0.b + c1.b) / 3};
    pal[3] = {(c0.r + 2 * c1.r) / 3, (c0.g + 2 * c1.g) / 3, (c0.b + 2 * c1.b) / 3};
  } else {
    pal[2] = {(c0.r + c1.r) / 2, (c0.g + c1.g) / 2, (c0.b + c1.b) / 2};
    pal[3] = {0, 0, 0};
  }
}

// pixel_bytes is the distance between pixels and first the offset of red within one, which lets
// the same loop fill packed RGB (3, 0) and the last three bytes of ARGB (4, 1). In the latter,
// pixel 2 lands in bytes 9 to 11.
void decode_colour(const uint8_t* block, bool four_colour, uint8_t* out, int pixel_bytes, int first) {
  Rgb pal[4];
  colour_palette(block, four_colour, pal);
  const uint32_t word = bytes_to_uint32_without_swap(block + 4);
  for (int i = 0; i < 16; ++i) {
    // Pixel 0 sits in the lowest two bits of the index word, pixel 5 in bits 10 and 11.
    const Rgb& c = pal[(word >> (2 * i)) & 3];
    uint8_t* p = out + i * pixel_bytes + first;
    p[0] = static_cast<uint8_t>(c.r);
    p[1] = static_cast<uint8_t>(c.g);
    p[2] = static_cast<uint8_t>(c.b);
  }
}

uint8_t clamp_255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The index word is printed as a signed number, so one with its top bit set shows as negative:
// 0xFFFFFFFF prints -1. The bit dump after it shows the same word unambiguously.
void print_colour_line(const uint8_t* colour_block) {
  std::printf("Color 0 : %d Color 1 :%d Index : %d\n",
              static_cast<int>(bytes_to_uint16_without_swap(colour_block)),
              static_cast<int>(bytes_to_uint16_without_swap(colour_block + 2)),
              static_cast<int32_t>(bytes_to_uint32_without_swap(colour_block + 4)));
  std::printf("Indexs Bits : ");
  print_uint32_as_bits(bytes_to_uint32_without_swap(colour_block + 4));
  std::printf("\n");
}

void print_alpha_lines(const uint8_t* alpha_half) {
  std::printf("Alpha 0 : %d Alpha 1 :%d\n", alpha_half[0], alpha_half[1]);
  std::printf("Indexs uint8 : ");
  for (int i = 2; i < 8; ++i) std::printf("%d ", alpha_half[i]);
  std::printf("\nIndexs Bits : ");
  for (int i = 2; i < 8; ++i) {
    printf_uin8_as_bits(alpha_half[i]);
    std::printf(" ");
  }
  std::printf("\n");
}

}  // namespace

void decode_dxt1_block(const uint8_t* block, uint8_t* rgb) { decode_colour(block, false, rgb, 3, 0); }

// Alpha goes to byte 0 of each pixel and the colour decoder fills bytes 1 to 3, so neither step
// overwrites the other. The four-colour palette is forced because the order of the colour words
// has no meaning in a DXT5 block.
void decode_dxt5_block(const uint8_t* block, uint8_t* argb) {
  uint8_t alpha[16];
  uncompress_dxt5_alpha_bloc(block, alpha);
  for (int i = 0; i < 16; ++i) argb[4 * i] = alpha[i];
  decode_colour(block + 8, true, argb, 4, 1);
}

// Luma travels in the alpha channel, Co in red, Cg in green and the scale in blue. The divisor s
// runs from 1 to 32, so it is never 0. For A = 100, R = 160, G = 112, B = 8: s = 2, co = 16, cg =
// -8, and the pixel becomes 124, 92, 92.
void decode_dxt5_ycocg_scaled_block(const uint8_t* block, uint8_t* rgb) {
  uint8_t argb[64];
  decode_dxt5_block(block, argb);
  for (int i = 0; i < 16; ++i) {
    const int y = argb[4 * i], co8 = argb[4 * i + 1], cg8 = argb[4 * i + 2], b8 = argb[4 * i + 3];
    const int s = (b8 >> 3) + 1;
    const int co = (co8 - 128) / s, cg = (cg8 - 128) / s;  // C++ division truncates toward zero
    // The sums can leave 0 to 255, and a bare cast would wrap them, turning -3 into a bright 253.
    rgb[3 * i] = clamp_255(y + co - cg);
    rgb[3 * i + 1] = clamp_255(y + cg);
    rgb[3 * i + 2] = clamp_255(y - co - cg);
  }
}

void get_dxt5_alpha_lut(const uint8_t* alpha_half, uint8_t* lut) {
  const int a0 = alpha_half[0], a1 = alpha_half[1];
  lut[0] = static_cast<uint8_t>(a0);
  lut[1] = static_cast<uint8_t>(a1);
  // The order of the two end values selects the palette. 255 and 0 give six steps between them,
  // from 218 down to 36; 0 and 100 give four, 20, 40, 60 and 80, followed by the fixed 0 and 255.
  // Equal values take the second form.
  if (a0 > a1) {
    for (int k = 2; k < 8; ++k) lut[k] = static_cast<uint8_t>(((8 - k) * a0 + (k - 1) * a1) / 7);
  } else {
    for (int k = 2; k < 6; ++k) lut[k] = static_cast<uint8_t>(((6 - k) * a0 + (k - 1) * a1) / 5);
    lut[6] = 0;
    lut[7] = 255;
  }
}

void uncompress_dxt5_alpha_indices(const uint8_t* alpha_half, uint8_t* indices) {
  uint64_t bits = 0;
  // The 3-bit indices cross byte borders (pixel 2 uses bits 6 to 8), so the six bytes are first
  // joined into one 48-bit value, lowest byte first. The cast must precede the shift, which
  // reaches 40 bits.
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(alpha_half[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) indices[i] = static_cast<uint8_t>((bits >> (3 * i)) & 7);
}

void uncompress_dxt5_alpha_bloc(const uint8_t* alpha_half, uint8_t* alpha) {
  uint8_t lut[8], indices[16];
  get_dxt5_alpha_lut(alpha_half, lut);
  uncompress_dxt5_alpha_indices(alpha_half, indices);
  for (int i = 0; i < 16; ++i) alpha[i] = lut[indices[i]];
}

// Decoded values are compared, not indices: with a0 = a1 = 90, a mix of indices 0 and 1 still
// counts as uniform.
bool is_dxt5_alpha_bloc_uniform(const uint8_t* alpha_half, uint8_t* value) {
  *value = 0;
  uint8_t alpha[16];
  uncompress_dxt5_alpha_bloc(alpha_half, alpha);
  for (int i = 1; i < 16; ++i)
    if (alpha[i] != alpha[0]) return false;
  *value = alpha[0];
  return true;
}

uint32_t get_dxt1_indices(const uint8_t* block, uint8_t* indices) {
  const uint32_t word = bytes_to_uint32_without_swap(block + 4);
  for (int i = 0; i < 16; ++i) indices[i] = static_cast<uint8_t>((word >> (2 * i)) & 3);
  return word;
}

void print_uint32_as_bits(uint32_t value) {
  for (int i = 31; i >= 0; --i) std::putchar((value >> i) & 1 ? '1' : '0');
}

void printf_uin8_as_bits(uint8_t value) {
  for (int i = 7; i >= 0; --i) std::putchar((value >> i) & 1 ? '1' : '0');
}

void print_dxt1_first_block(const uint8_t* block) {
  std::printf("DXT1 :");
  print_colour_line(block);
}

void print_dxt5_first_block(const uint8_t* block) {
  std::printf("DXT5 : Partie 1 (Alpha) : \n");
  print_alpha_lines(block);
  std::printf("DXT5 : Partie 2 (RGB) : ");
  print_colour_line(block + 8);
}

void print_rgtc1_first_block(const uint8_t* block) {
  std::printf("RGTC1 : ");
  print_alpha_lines(block);
}

void print_bc7_first_block() { std::printf("BC7 : NOT IMP"); }

void print_unknown_first_block() { std::printf("Codec Inconnu pour le print du premier bloc\n"); }

void uncompress_dxt1_bloc(const DXT_Frame* frame, uint32_t offset, uint8_t* rgb) {
  decode_dxt1_block(frame->data + offset, rgb);
}

void uncompress_dxt5_bloc(const DXT_Frame* frame, uint32_t offset, uint8_t* argb) {
  decode_dxt5_block(frame->data + offset, argb);
}

void uncompress_dxt5_bloc_yCoCgScale(const DXT_Frame* frame, uint32_t offset, uint8_t* rgb) {
  decode_dxt5_ycocg_scaled_block(frame->data + offset, rgb);
}

// The DXT1 and RGTC1 dumps read 8 bytes at frame->data and the DXT5 dump 16, so the texture must
// hold at least one block; the other two cases do not touch the data.
void print_first_dxt_bloc(const DXT_Frame* frame) {
  switch (frame->codec) {
    case DXT1: print_dxt1_first_block(frame->data); break;
    case DXT5: print_dxt5_first_block(frame->data); break;
    case RGTC1: print_rgtc1_first_block(frame->data); break;
    case BC7: print_bc7_first_block(); break;
    default: print_unknown_first_block(); break;
  }
}
