// The options record every output of the module carries: codec, Snappy chunks, quality,
// threading and output flags. Its 48 bytes are a stored format (host projects keep them).
#pragma once
#include <cstddef>
#include <cstdint>

// Hap variant as the options and the options window number it.
enum DialogCodec : int32_t {
  DialogCodec_HAP = 0,
  DialogCodec_HAPA = 1,
  DialogCodec_HAPQ = 2,
  DialogCodec_HAPQA = 3,
  DialogCodec_HAP_ALPHA_ONLY = 4,
  DialogCodec_HAP_R = 5,
  DialogCodec_FROM_DEPTH = 6  // settled by the output's depth when the summary is made
};

enum : int32_t {
  VHE_FrameThreading_AUTO = 0,
  VHE_FrameThreading_ENABLED = 1,
  VHE_FrameThreading_DISABLED = 2
};

enum : uint32_t {
  VHE_OutputFlag_TIMECODE_TRACK = 2,
  VHE_OutputFlag_NON_DROP_FRAME = 4
};

// Stored exactly as it lies in memory (little-endian). Flags are single bytes that may hold
// anything when read back from a project; code tests them as non-zero, copies keep bit 0 only.
struct VHE_FlatFileOutputOptions {
  char magic[4];  // "VEL!"
  uint8_t is_flat;
  uint8_t filler_5[3];
  DialogCodec codec;
  uint8_t reserved_flag_12;
  uint8_t reserved_flag_13;
  uint8_t use_snappy;
  uint8_t filler_15;
  int32_t chunks_count;
  int32_t lossy_quality;  // 1 Fast, 2 Normal, 3 Slow
  int32_t frame_threading_mode;
  uint32_t reserved_28;
  uint8_t reserved_flag_32;
  uint8_t filler_33[3];
  uint32_t reserved_36;
  uint32_t reserved_40;
  uint32_t output_flags;
};

static_assert(sizeof(VHE_FlatFileOutputOptions) == 48, "options record is 48 bytes");
static_assert(offsetof(VHE_FlatFileOutputOptions, magic) == 0, "");
static_assert(offsetof(VHE_FlatFileOutputOptions, is_flat) == 4, "");
static_assert(offsetof(VHE_FlatFileOutputOptions, codec) == 8, "");
static_assert(offsetof(VHE_FlatFileOutputOptions, reserved_flag_12) == 12, "");
static_assert(offsetof(VHE_FlatFileOutputOptions, reserved_flag_13) == 13, "");
static_assert(offsetof(VHE_FlatFileOutputOptions, use_snappy) == 14, "");
static_assert(offsetof(VHE_FlatFileOutputOptions, chunks_count) == 16, "");
static_assert(offsetof(VHE_FlatFileOutputOptions, lossy_quality) == 20, "");
static_assert(offsetof(VHE_FlatFileOutputOptions, frame_threading_mode) == 24, "");
static_assert(offsetof(VHE_FlatFileOutputOptions, reserved_28) == 28, "");
static_assert(offsetof(VHE_FlatFileOutputOptions, reserved_flag_32) == 32, "");
static_assert(offsetof(VHE_FlatFileOutputOptions, reserved_36) == 36, "");
static_assert(offsetof(VHE_FlatFileOutputOptions, reserved_40) == 40, "");
static_assert(offsetof(VHE_FlatFileOutputOptions, output_flags) == 44, "");
static_assert(sizeof(DialogCodec) == 4, "codec is a 32-bit field");

// Zeroes the record, then writes the magic and the defaults.
void InitOptions(VHE_FlatFileOutputOptions* options);
void InflateOptions(VHE_FlatFileOutputOptions* options);  // is_flat = 0
void FlattenOptions(VHE_FlatFileOutputOptions* options);  // is_flat = 1
// Copies every field after the magic when the source has the magic; else prints
// "ERR Not VHE Options" and leaves the destination as it was. Magic and fillers are not written.
void CopyOptions(VHE_FlatFileOutputOptions* dst, const VHE_FlatFileOutputOptions* src);
// True when the first four bytes are "VEL!".
bool has_options_magic(const VHE_FlatFileOutputOptions* options);

// Constant texts: "Fast", "Normal", "Slow", else "".
const char* lossy_qual_to_str_ui(int quality);
// "Mov HAP" ... "Mov HAP R" for 0 to 5, else "Invalid codec".
const char* codec_enum_to_str_ui(DialogCodec codec);
