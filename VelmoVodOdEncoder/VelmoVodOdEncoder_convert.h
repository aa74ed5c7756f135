// What the start and frame calls turn host values into: the UTF-8 file path, the frame rate as a
// rational, and the output's options and formats as the movie encoder's arguments; and the
// reading of the Snappy flag that the option callbacks share with the start call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/aesdk/pf_world.h"
#include "utils/v_rational.h"

// A new NUL-terminated UTF-8 string (free with delete[]) from a UTF-16 path of at most
// max_units units; the path ends at its first 0 unit or at the bound, whichever comes first.
// Unpaired surrogates become '?'. Null when the system cannot build the string.
char* utf16_path_to_c_str(const uint16_t* path, size_t max_units);

// 16.16 fixed-point frames per second to a rational; throws std::runtime_error
// "Invalid fps value : N" for a rate below 1 or one that rounds to 0 thousandths.
void fix_ae_to_v_rational(VRational* out, int fixed);
// Thousandths: the rate × 1000 to the nearest integer, over 1000.
void double_to_v_rational(VRational* out, double fps);

// Options and host formats as the movie encoder takes them.
uint8_t codec_selector_from_dialog_codec(int32_t codec);
uint8_t movie_depth_from_host_depth(int depth);
uint16_t chunk_count_from_options(uint8_t use_snappy, int32_t chunks_count);
int threading_method_from_options(int32_t frame_threading_mode);
uint8_t quality_from_options(int32_t lossy_quality);

// The record's Snappy flag is its byte's lowest bit, the one bit every copy of the record keeps:
// the summary, the options window and the start of a render all read it so.
bool snappy_from_options(uint8_t use_snappy);

// Encoder context of a frame's pixel format (0 for 8-bit, 1 for 16-bit ARGB); false for others.
bool encoder_index_from_pixel_format(PF_PixelFormat format, uint8_t* index);
