// A rendered frame as the host hands it to an output module, and its pixel-format codes.
// Stands in for the SDK's effect-world record.
#pragma once
#include "platform/aesdk/ae_types.h"

extern "C" {

typedef A_u_char* PF_PixelPtr;

// Layout chosen here: only the members an output module reads (pixels, row stride, size), plus
// the flag word at the head. Rows are rowbytes apart; each pixel is A, R, G, B of 8 or 16 bits.
typedef struct PF_LayerDef {
  A_long world_flags;
  PF_PixelPtr data;
  A_long rowbytes;
  A_long width;
  A_long height;
} PF_LayerDef;
typedef PF_LayerDef PF_EffectWorld;

// Pixel formats are four bytes read as one little-endian 32-bit value.
typedef A_long PF_PixelFormat;
enum {
  PF_PixelFormat_ARGB32 = 0x62677261,  // bytes "argb": 8 bits per channel
  PF_PixelFormat_ARGB64 = 0x36316561   // bytes "ae16": 16 bits per channel, 0 to 32768
};

}  // extern "C"
