// A recording movie encoder for the tests of the render callbacks: the members of the real
// HAP_Mov_Encoder that the module calls, defined here instead, log every call and its arguments,
// can be made to throw, and count live instances. Linked in place of the real movie encoder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "utils/HAP_ENCODER/Hap_Mov_Encoder2.h"

struct MovEncoderRecording {
  struct Oddity {};  // an exception of no standard type
  struct Built {
    std::string path;
    uint16_t width = 0, height = 0;
    uint8_t depth = 0;
    VRational rate = {0, 0};
    uint32_t creation_time = 0;
    uint16_t chunks = 0;
    bool timecode_track = true;
    uint32_t start_timecode = 1;
    bool drop_frame = true;
    float pixel_ratio = 0;
    uint8_t codec = 99;
    HapThreadingMethod threading = HAP_THREADING_AUTO;
    uint8_t quality = 0;
    bool without_writer = true;
    int32_t feature_flags = 0;
  };
  struct Audio {
    uint32_t tracks, rate;
    uint16_t bits;
    uint32_t channels;
    bool is_float;
    VAudioMapping mapping;
  };
  struct Init {
    DxtEnc_PixFmt pix_fmt;
    uint16_t depth;
    DxtEncPaddingMode padding;
    uint32_t threads;
    int index;  // -1 for the main context
  };
  struct Frame {
    const uint8_t* data;
    int64_t stride;
    uint8_t index;
  };
  std::vector<std::string> calls;
  Built built;
  std::vector<Audio> audio;
  std::vector<Init> inits;
  std::vector<Frame> frames;
  std::vector<uint64_t> sound_chunks;
  std::string throw_on;                // operation that throws
  std::string throw_kind = "runtime";  // "runtime", "bad_alloc" or "other"
  std::string throw_text = "recorded failure";
  int live = 0;
  // Set: opening the movie writes a file at the built path, as the real encoder creates one, so
  // that a test can see whether a refusal came before the file.
  bool open_writes_file = false;
  // What close() leaves at the built path, as a movie encoder that closes a movie does: nothing
  // (the callbacks' own tests), a movie of every video frame taken, or one of a frame fewer (a
  // module that reports a success it did not write), or an index of every frame whose samples are
  // nowhere in the file.
  enum class Closes { Nothing, Movie, ShortMovie, IndexOnly };
  Closes closes = Closes::Nothing;
  size_t frames_at_build = 0;  // of `frames`, those of earlier encoders

  void clear() { *this = MovEncoderRecording(); }
  // Logs the operation, then throws when it is the one chosen.
  void enter(const std::string& op);
};

// The one recording of the process.
MovEncoderRecording& recording();
