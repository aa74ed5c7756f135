/*
 * Sets up, copies and names the values of the 48-byte options record. A destination has to go
 * through InitOptions before CopyOptions, because the copy tests only the source's magic and gives
 * the destination none. InflateOptions and FlattenOptions change one marker byte and convert
 * nothing else, so flat and live records share one layout.
 */
#include "VelmoVodOdEncoder/VelmoVodOdEncoder_options.h"

#include <cstdio>
#include <cstring>

namespace {
const char k_magic[4] = {'V', 'E', 'L', '!'};
}

bool has_options_magic(const VHE_FlatFileOutputOptions* options) {
  return std::memcmp(options->magic, k_magic, 4) == 0;
}

void InitOptions(VHE_FlatFileOutputOptions* options) {
  // Clearing the whole record first also zeroes the fillers and the reserved fields, so no
  // leftover memory gets into the stored bytes.
  std::memset(options, 0, sizeof(*options));
  std::memcpy(options->magic, k_magic, 4);
  options->is_flat = 0;
  options->codec = DialogCodec_HAP;
  options->reserved_flag_12 = 1;
  options->reserved_flag_13 = 1;
  options->use_snappy = 1;
  options->chunks_count = 8;
  options->lossy_quality = 2;
  options->frame_threading_mode = VHE_FrameThreading_AUTO;
}

void InflateOptions(VHE_FlatFileOutputOptions* options) { options->is_flat = 0; }

void FlattenOptions(VHE_FlatFileOutputOptions* options) { options->is_flat = 1; }

void CopyOptions(VHE_FlatFileOutputOptions* dst, const VHE_FlatFileOutputOptions* src) {
  if (!has_options_magic(src)) {
    std::printf("ERR Not VHE Options\n");
    return;
  }
  // Masking keeps bit 0, so a stored 3 becomes 1 but a stored 2 becomes 0. The numeric fields pass
  // through without a range check.
  dst->is_flat = src->is_flat & 1;
  dst->codec = src->codec;
  dst->reserved_flag_12 = src->reserved_flag_12 & 1;
  dst->reserved_flag_13 = src->reserved_flag_13 & 1;
  dst->use_snappy = src->use_snappy & 1;
  dst->chunks_count = src->chunks_count;
  dst->lossy_quality = src->lossy_quality;
  dst->frame_threading_mode = src->frame_threading_mode;
  dst->reserved_28 = src->reserved_28;
  dst->reserved_flag_32 = src->reserved_flag_32 & 1;
  dst->reserved_36 = src->reserved_36;
  dst->reserved_40 = src->reserved_40;
  dst->output_flags = src->output_flags;
}

const char* lossy_qual_to_str_ui(int quality) {
  switch (quality) {
    case 1: return "Fast";
    case 2: return "Normal";
    case 3: return "Slow";
    default: return "";
  }
}

const char* codec_enum_to_str_ui(DialogCodec codec) {
  switch (codec) {
    case DialogCodec_HAP: return "Mov HAP";
    case DialogCodec_HAPA: return "Mov HAPA";
    case DialogCodec_HAPQ: return "Mov HAPQ";
    case DialogCodec_HAPQA: return "Mov HAPQA";
    case DialogCodec_HAP_ALPHA_ONLY: return "Mov HAPAlpha Only";
    case DialogCodec_HAP_R: return "Mov HAP R";
    default: return "Invalid codec";
  }
}
