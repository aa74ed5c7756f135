/*
 * Stands in for the movie encoder by writing each call to one process-wide recording instead of
 * encoding pictures. Members that take arguments file them first and then pass an operation name
 * to enter(), which logs it and throws if a test chose that operation, so a failing call still
 * leaves its trace. The constructor marks how many frames were already recorded, and close()
 * counts from that mark to build a tiny QuickTime file when a test wants one. Since the recording
 * is shared, a test clears it while no encoder is alive.
 */
#include "tests/VelmoVodOdEncoder/recording_mov_encoder.h"

#include <cstdio>
#include <string>
#include <new>
#include <stdexcept>

// The name is logged before the comparison, so the call that throws is also in the log. A
// throw_kind other than "bad_alloc" and "other" ends in the runtime_error with throw_text.
void MovEncoderRecording::enter(const std::string& op) {
  calls.push_back(op);
  if (op != throw_on) return;
  if (throw_kind == "bad_alloc") throw std::bad_alloc();
  if (throw_kind == "other") throw Oddity{};
  throw std::runtime_error(throw_text);
}

MovEncoderRecording& recording() {
  // Built on first use, so it is ready even for a static initialiser in another source file, as
  // the recording module has.
  static MovEncoderRecording r;
  return r;
}

HAP_Mov_Encoder::HAP_Mov_Encoder(const char* path, uint16_t width, uint16_t height, uint8_t depth,
                                 VRational rate, uint32_t creation_time, uint16_t chunks,
                                 bool timecode_track, uint32_t start_timecode, bool drop_frame,
                                 float pixel_ratio, uint8_t codec, HapThreadingMethod threading,
                                 uint8_t quality, bool without_writer, int32_t feature_flags) {
  MovEncoderRecording& r = recording();
  r.built = MovEncoderRecording::Built{path, width, height, depth, rate, creation_time, chunks,
                                       timecode_track, start_timecode, drop_frame, pixel_ratio,
                                       codec, threading, quality, without_writer, feature_flags};
  r.frames_at_build = r.frames.size();
  // This has to come before the count goes up: when a constructor throws, the destructor does not
  // run, so counting first would leave live at 1 for an encoder that never existed.
  r.enter("ctor");
  ++r.live;
}

HAP_Mov_Encoder::~HAP_Mov_Encoder() {
  // Logged directly and not through enter(), because an exception that leaves a destructor ends
  // the process.
  recording().calls.push_back("dtor");
  --recording().live;
}

void HAP_Mov_Encoder::set_audio_tracks_properties(uint32_t track_count, uint32_t sample_rate,
                                                  uint16_t bits_per_sample, uint32_t channels,
                                                  bool is_float, VAudioMapping mapping) {
  recording().audio.push_back({track_count, sample_rate, bits_per_sample, channels, is_float, mapping});
  recording().enter("audio");
}

void HAP_Mov_Encoder::set_alpha_premult() { recording().enter("premult"); }
void HAP_Mov_Encoder::set_alpha_straight() { recording().enter("straight"); }

void HAP_Mov_Encoder::init_encodeur(DxtEnc_PixFmt pixfmt, uint16_t depth, DxtEncPaddingMode padding,
                                    uint32_t threads) {
  recording().inits.push_back({pixfmt, depth, padding, threads, -1});
  recording().enter("init");
}

void HAP_Mov_Encoder::init_supp_encodeur(DxtEnc_PixFmt pixfmt, uint16_t depth,
                                         DxtEncPaddingMode padding, uint32_t threads,
                                         uint8_t index) {
  recording().inits.push_back({pixfmt, depth, padding, threads, index});
  // The index is part of the name, so a test can make one context fail and not the other: index 1
  // logs "supp1".
  recording().enter("supp" + std::to_string(index));
}

void HAP_Mov_Encoder::add_packed_buffer(uint8_t* data, int64_t stride, uint8_t index) {
  // Keeps the address and not the pixels, so tests can compare the pointer but must not read
  // through it once the caller's buffer is gone.
  recording().frames.push_back({data, stride, index});
  recording().enter("frame");
}

void HAP_Mov_Encoder::add_audio_interleaved_for_track(uint8_t*, uint64_t sample_frames,
                                                      uint32_t track) {
  // Lengths are kept for track 0 only, so a block handed to several tracks counts once, while the
  // log has an entry for each call.
  if (track == 0) recording().sound_chunks.push_back(sample_frames);
  recording().enter("sound");
}

void HAP_Mov_Encoder::open_movie() {
  // Comes before the file is created, so a throw chosen for "open" leaves the path as it was.
  recording().enter("open");
  if (!recording().open_writes_file) return;
  FILE* f = std::fopen(recording().built.path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("Can't open file : " + recording().built.path);
  std::fputs("recorded movie", f);
  std::fclose(f);
}
void HAP_Mov_Encoder::flush_frames() { recording().enter("flush"); }
namespace {

void put32(std::string* out, uint32_t v) {
  // QuickTime stores numbers high byte first, so 1 becomes 0, 0, 0, 1.
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(v >> shift));
}

// An atom of `type` around `payload`.
std::string atom(const char* type, const std::string& payload) {
  std::string out;
  // The size of an atom includes its own 8 bytes of size and type: "ftyp" with the 4 bytes "qt  "
  // is 12.
  put32(&out, static_cast<uint32_t>(8 + payload.size()));
  out += type;
  return out + payload;
}

// The least of a QuickTime movie of `frames` video frames: their bytes (one each) in an mdat, and
// a video track whose sample table places them there, one chunk for all; `in_file` false leaves
// out the mdat and the chunk offsets, as an index of frames that were never written.
std::string movie_of(uint32_t frames, bool in_file) {
  std::string hdlr, stsc, stsz, stco;
  put32(&hdlr, 0);  // version and flags
  hdlr += "mhlrvide";
  put32(&stsc, 0);
  put32(&stsc, 1);  // one run: from chunk 1, every sample, description 1
  put32(&stsc, 1);
  put32(&stsc, frames);
  put32(&stsc, 1);
  put32(&stsz, 0);
  put32(&stsz, 0);  // no one size for every sample
  put32(&stsz, frames);
  for (uint32_t i = 0; i < frames; ++i) put32(&stsz, 1);
  const std::string ftyp = atom("ftyp", "qt  ");
  // The ftyp atom is 12 bytes and the mdat header 8, so the one chunk starts at byte 20. That
  // holds only while the mdat directly follows the ftyp in the returned bytes.
  put32(&stco, 0);
  put32(&stco, 1);
  put32(&stco, static_cast<uint32_t>(ftyp.size() + 8));  // the mdat's payload
  const std::string stbl = atom("stbl", atom("stsc", stsc) + atom("stsz", stsz) + (in_file ? atom("stco", stco) : ""));
  const std::string mdat = in_file ? atom("mdat", std::string(frames, '\x5a')) : "";
  return ftyp + mdat + atom("moov", atom("trak", atom("mdia", atom("hdlr", hdlr) + atom("minf", stbl))));
}

}  // namespace

void HAP_Mov_Encoder::close() {
  MovEncoderRecording& r = recording();
  r.enter("close");
  if (r.closes == MovEncoderRecording::Closes::Nothing) return;
  // One picture a frame, whichever context of the encoder takes it; no frame, no movie.
  uint32_t frames = static_cast<uint32_t>(r.frames.size() - r.frames_at_build);
  if (frames == 0) return;
  // Taken off after the test for no frames, so a single frame still gives a file, with an index of
  // 0 samples.
  if (r.closes == MovEncoderRecording::Closes::ShortMovie) --frames;
  // A new file that takes the output's place, as the real writer's does.
  const std::string temp = r.built.path + ".recording.tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("Can't open file : " + temp);
  const std::string bytes = movie_of(frames, r.closes != MovEncoderRecording::Closes::IndexOnly);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed whatever fwrite did, and so that bytes still
  // buffered are written, or their loss noticed, before the rename puts the file in place.
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), r.built.path.c_str()) != 0) {
    std::remove(temp.c_str());
    throw std::runtime_error("Can't write file : " + r.built.path);
  }
}
