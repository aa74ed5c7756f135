// Big- and little-endian encoders of integers and IEEE 754 values into caller buffers, used by
// the atom writers and by the movie file writer when it patches sizes in place.
#pragma once
#include <cstdint>

// Each writes exactly its width at `out`; the caller provides the room.
void write_uint16_be_in_buffer(uint16_t value, uint8_t* out);
void write_uint16_le_in_buffer(uint16_t value, uint8_t* out);
void write_uint32_be_in_buffer(uint32_t value, uint8_t* out);
void write_uint32_le_in_buffer(uint32_t value, uint8_t* out);
void write_uint64_be_in_buffer(uint64_t value, uint8_t* out);
void write_uint64_le_in_buffer(uint64_t value, uint8_t* out);
void write_float_be_in_buffer(float value, uint8_t* out);
void write_float_le_in_buffer(float value, uint8_t* out);
void write_double_be_in_buffer(double value, uint8_t* out);
void write_double_le_in_buffer(double value, uint8_t* out);
