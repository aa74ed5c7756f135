// A recording stand-in for the movie encoder, so that the render callbacks' calls, arguments and
// failure handling can be checked without encoding: every operation is logged, any one can be
// made to throw, and live instances are counted.
#pragma once
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/v_rational.h"

enum HapThreadingMethod : uint32_t { HAP_THREADING_AUTO = 0, HAP_THREADING_SLICES = 1, HAP_THREADING_FRAMES = 2 };
enum DxtEnc_PixFmt : int { DxtEnc_PixFmt_argb8 = 0, DxtEnc_PixFmt_argb15_1_le = 5 };
enum DxtEncPaddingMode : int { DxtEncPaddingMode_Repeat = 0 };
typedef int VAudioMapping;

struct StubEncoderLog {
  struct Oddity {};  // an exception of no standard type
  // The constructor fills this by position with a brace list, so the fields must stay in the order
  // of its parameters.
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
    int threading = -1;
    uint8_t quality = 0;
    bool without_writer = true;
    int32_t feature_flags = 0;
  };
  struct Audio {
    uint32_t tracks, rate;
    uint16_t bits;
    uint32_t channels;
    bool is_float;
    int mapping;
  };
  struct Init {
    int pixfmt;
    uint16_t depth;
    int padding;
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
  // One entry per set_audio_tracks_properties call, added before any throw, so the arguments of a
  // failing call can still be checked. inits and frames work the same way.
  std::vector<Audio> audio;
  std::vector<Init> inits;
  std::vector<Frame> frames;
  std::vector<uint64_t> sound_chunks;
  // Compared whole with the name each operation passes to maybe_throw, such as "ctor", "flush" or
  // "supp1".
  std::string throw_on;       // operation that throws
  std::string throw_kind = "runtime";  // "runtime", "bad_alloc" or "other"
  std::string throw_text = "stub failure";
  // Raised as the constructor's last step and lowered by the destructor, so it returns to its
  // starting value once every encoder built has been destroyed.
  int live = 0;
  // Resets the throw settings and the live count as well as the records. Call it while no encoder
  // exists, or that encoder's destructor takes the count to -1.
  void clear() { *this = StubEncoderLog(); }
  // Logs the operation before deciding whether to throw, so a failed call still shows up in calls,
  // at its place in the sequence.
  void maybe_throw(const std::string& op) {
    calls.push_back(op);
    if (op != throw_on) return;
    if (throw_kind == "bad_alloc") throw std::bad_alloc();
    // Oddity does not derive from std::exception, so a caller that catches only std::exception
    // lets it through.
    if (throw_kind == "other") throw Oddity{};
    throw std::runtime_error(throw_text);
  }
};

// An inline function's static is a single object across the whole program, so the code under test
// and the test that includes this header see the same log.
inline StubEncoderLog& stub_log() {
  static StubEncoderLog log;
  return log;
}

class HAP_Mov_Encoder {
 public:
  HAP_Mov_Encoder(const char* path, uint16_t width, uint16_t height, uint8_t depth, VRational rate,
                  uint32_t creation_time, uint16_t chunks, bool timecode_track, uint32_t start_timecode,
                  bool drop_frame, float pixel_ratio, uint8_t codec, HapThreadingMethod threading,
                  uint8_t quality, bool without_writer, int32_t feature_flags) {
    StubEncoderLog& log = stub_log();
    // Stored before the possible throw, so the arguments can be read even when construction fails.
    // The path is copied into a std::string and must not be null.
    log.built = StubEncoderLog::Built{path, width, height, depth, rate, creation_time, chunks, timecode_track,
                                      start_timecode, drop_frame, pixel_ratio, codec, static_cast<int>(threading),
                                      quality, without_writer, feature_flags};
    log.maybe_throw("ctor");
    // Counted only after maybe_throw returns: a constructor that throws gets no destructor call,
    // and counting earlier would leave live one too high.
    ++log.live;
  }
  ~HAP_Mov_Encoder() {
    // Logged directly rather than through maybe_throw, because an exception leaving a destructor,
    // which is noexcept by default, would end the program.
    stub_log().calls.push_back("dtor");
    --stub_log().live;
  }
  void set_audio_tracks_properties(uint32_t tracks, uint32_t rate, uint16_t bits, uint32_t channels, bool is_float,
                                   VAudioMapping mapping) {
    stub_log().audio.push_back({tracks, rate, bits, channels, is_float, static_cast<int>(mapping)});
    stub_log().maybe_throw("audio");
  }
  void set_alpha_premult() { stub_log().maybe_throw("premult"); }
  void set_alpha_straight() { stub_log().maybe_throw("straight"); }
  void init_encodeur(DxtEnc_PixFmt pixfmt, uint16_t depth, DxtEncPaddingMode padding, uint32_t threads) {
    stub_log().inits.push_back({static_cast<int>(pixfmt), depth, static_cast<int>(padding), threads, -1});
    stub_log().maybe_throw("init");
  }
  void init_supp_encodeur(DxtEnc_PixFmt pixfmt, uint16_t depth, DxtEncPaddingMode padding, uint32_t threads,
                          uint8_t index) {
    stub_log().inits.push_back({static_cast<int>(pixfmt), depth, static_cast<int>(padding), threads, index});
    // The index is part of the name, so a test can fail one chosen context: index 2 logs "supp2".
    stub_log().maybe_throw("supp" + std::to_string(index));
  }
  void add_packed_buffer(uint8_t* data, int64_t stride, uint8_t index) {
    // Keeps the pointer, not the pixels; the address can be compared later, but read through it
    // only while the caller's buffer lives.
    stub_log().frames.push_back({data, stride, index});
    stub_log().maybe_throw("frame");
  }
  void add_audio_interleaved_for_track(uint8_t*, uint64_t sample_frames, uint32_t track) {
    // Recorded for track 0 only, so a chunk sent to several tracks counts once here, while calls
    // gets a "sound" entry for each track.
    if (track == 0) stub_log().sound_chunks.push_back(sample_frames);
    stub_log().maybe_throw("sound");
  }
  void flush_frames() { stub_log().maybe_throw("flush"); }
  void close() { stub_log().maybe_throw("close"); }
};
