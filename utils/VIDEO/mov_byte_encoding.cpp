/*
 * Encodes integers and floating-point values into byte buffers in either byte order. The public
 * functions choose between two shift-based templates, and floats and doubles are first turned into
 * an integer of the same width with the same bits. Shifts act on the value and not on its storage,
 * so the output does not depend on the host's byte order.
 */
#include "utils/VIDEO/mov_byte_encoding.h"

#include <cstring>

namespace {

template <typename T>
void write_be(T value, uint8_t* out) {
  for (unsigned i = 0; i < sizeof(T); ++i) {
    // The highest byte comes first: the 16-bit value 0x0102 is shifted by 8, then by 0, and stored
    // as 01 02.
    out[i] = static_cast<uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
  }
}

template <typename T>
void write_le(T value, uint8_t* out) {
  for (unsigned i = 0; i < sizeof(T); ++i) {
    out[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint32_t float_bits(float value) {
  uint32_t bits;
  // Copying the bytes keeps the bit pattern without breaking the aliasing rules: 1.0f becomes
  // 0x3F800000, where a numeric cast would give 1.
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

uint64_t double_bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

void write_uint16_be_in_buffer(uint16_t value, uint8_t* out) { write_be(value, out); }
void write_uint16_le_in_buffer(uint16_t value, uint8_t* out) { write_le(value, out); }
void write_uint32_be_in_buffer(uint32_t value, uint8_t* out) { write_be(value, out); }
void write_uint32_le_in_buffer(uint32_t value, uint8_t* out) { write_le(value, out); }
void write_uint64_be_in_buffer(uint64_t value, uint8_t* out) { write_be(value, out); }
void write_uint64_le_in_buffer(uint64_t value, uint8_t* out) { write_le(value, out); }
void write_float_be_in_buffer(float value, uint8_t* out) { write_be(float_bits(value), out); }
void write_float_le_in_buffer(float value, uint8_t* out) { write_le(float_bits(value), out); }
void write_double_be_in_buffer(double value, uint8_t* out) { write_be(double_bits(value), out); }
void write_double_le_in_buffer(double value, uint8_t* out) { write_le(double_bits(value), out); }
