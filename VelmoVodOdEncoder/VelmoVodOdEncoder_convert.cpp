/*
 * Converts host values and stored options into the forms the movie encoder takes. The functions
 * share no state. The path conversion hands its caller a new buffer or null, the option mappers
 * give a usable value even for numbers they do not know, and the fixed-point frame rate conversion
 * throws when it gets no rational.
 */
#include "VelmoVodOdEncoder/VelmoVodOdEncoder_convert.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/cfstring/cfstring.h"

char* utf16_path_to_c_str(const uint16_t* path, size_t max_units) {
  if (path == nullptr) return nullptr;
  size_t units = 0;
  while (units < max_units && path[units] != 0) ++units;
  // Holds the unit count within the signed 32-bit range before it is doubled into a byte length.
  if (units > static_cast<size_t>(INT32_MAX)) return nullptr;

  CFStringRef str = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path),
                                            static_cast<CFIndex>(units * 2), kCFStringEncodingUTF16LE, 0);
  if (str == nullptr) return nullptr;
  const CFIndex length = CFStringGetLength(str);
  // Counting one character more than the string has leaves room for the terminator, and passing
  // capacity - 1 below keeps out[used] inside the buffer.
  const CFIndex capacity = CFStringGetMaximumSizeForEncoding(length + 1, kCFStringEncodingUTF8);
  char* out = capacity > 0 ? new (std::nothrow) char[static_cast<size_t>(capacity)] : nullptr;
  if (out == nullptr) {
    CFRelease(str);
    return nullptr;
  }
  CFIndex used = 0;
  CFStringGetBytes(str, CFRangeMake(0, length), kCFStringEncodingUTF8, '?', 0,
                   reinterpret_cast<UInt8*>(out), capacity - 1, &used);
  out[used] = '\0';
  CFRelease(str);
  return out;
}

void double_to_v_rational(VRational* out, double fps) { double_to_v_rational_custom_prec(out, fps, 1000); }

void fix_ae_to_v_rational(VRational* out, int fixed) {
  // Rates under half a thousandth would round to 0 frames per second: refused like 0 itself.
  if (!movie_rate_of_fixed_fps(out, fixed)) throw std::runtime_error("Invalid fps value : " + std::to_string(fixed));
}

uint8_t codec_selector_from_dialog_codec(int32_t codec) {
  // Codec 4 maps to 0 and codec 5 to 5, while 0 to 3 move up by one; an unknown number gives 1, as
  // codec 0 does.
  static const uint8_t selector[6] = {1, 2, 3, 4, 0, 5};
  return codec >= 0 && codec < 6 ? selector[codec] : 1;
}

uint8_t movie_depth_from_host_depth(int depth) { return depth == 24 || depth == 48 ? 24 : 32; }

uint16_t chunk_count_from_options(uint8_t use_snappy, int32_t chunks_count) {
  if (!use_snappy) return 0;
  // Only the low 16 bits are kept, so 65536 becomes 0 and is then raised to 1: a result of 0 is
  // left to mean that Snappy is off.
  const uint16_t chunks = static_cast<uint16_t>(static_cast<uint32_t>(chunks_count) & 0xFFFF);
  return chunks == 0 ? 1 : chunks;
}

int threading_method_from_options(int32_t frame_threading_mode) {
  if (frame_threading_mode == 1) return 2;  // several frames at once: one encoder per core
  if (frame_threading_mode == 2) return 1;  // one encoder, its blocks sliced over the cores
  return 0;
}

uint8_t quality_from_options(int32_t lossy_quality) {
  if (lossy_quality > 3) return 3;
  if (lossy_quality < 1) return 1;
  return static_cast<uint8_t>(lossy_quality);
}

bool snappy_from_options(uint8_t use_snappy) { return (use_snappy & 1) != 0; }

bool encoder_index_from_pixel_format(PF_PixelFormat format, uint8_t* index) {
  if (format == PF_PixelFormat_ARGB32) {
    *index = 0;
    return true;
  }
  if (format == PF_PixelFormat_ARGB64) {
    *index = 1;
    return true;
  }
  return false;
}
