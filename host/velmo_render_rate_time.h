// The frame rate and the host's time, in one place: the rate as the command line writes it (a
// decimal or a fraction, with the host's 16.16 code for it), what the module makes of that code
// (the movie's rate, or a refusal) and the warning where the movie's rate is not the one asked,
// and the rate the host's time runs at, with the time and the sound samples of a count of frames
// as the host hands them to the module and as the checks of a render count them. The pictures of
// the built-in composition take their time from the rate as written (seconds_of_frames). The
// rate's text is made of the command line's numbers, which are read and written here too.
#pragma once

#include <cstdint>
#include <string>

#include "platform/aesdk/ae_types.h"
#include "utils/v_rational.h"

namespace velmo_render {

// A decimal integer within [min, max], nothing else.
bool parse_bounded(const std::string& text, uint64_t min, uint64_t max, uint64_t* value);
// `value` with `places` decimals ("%.*f"): 29.97 to 3 places is "29.970".
std::string decimal_text(double value, int places);

// A frame rate as the user wrote it, as an exact fraction and as the host's 16.16 fixed point.
struct FrameRate {
  uint32_t num = 30000;
  uint32_t den = 1001;
  int32_t fixed = 0x1DF852;
};

// What a valid --fps looks like, for the error line.
constexpr const char* k_rate_expected = "a positive rate below 32768 such as 25, 29.97 or 30000/1001";

// "25", "29.97", "30000/1001": a positive rate below 32768 frames per second whose 16.16
// value (rounded to nearest) is at least 1. False with the reason in *why when given.
bool parse_frame_rate(const std::string& text, FrameRate* rate, std::string* why = nullptr);
// Why the module would refuse the rate it is handed, or empty: it takes whole rates and the three
// NTSC rates as they are and any other in thousandths of a frame a second, and refuses what
// rounds to none. The reason names the slowest rate it takes, as --fps takes it back.
std::string rate_the_module_refuses(const FrameRate& rate);
// The rate the module gives the movie for `rate` (one it does not refuse).
VRational movie_rate(const FrameRate& rate);
// "25", "29.97", "0.333": a movie's rate to three decimals at most.
std::string rate_text(const VRational& rate);
// The warning that the movie's rate is not the one asked for (the module keeps rates in
// thousandths, and a whole or an NTSC code as that rate), said before the render starts; empty
// when it is the same, and for 23.976, 29.97 and 59.94, which are the NTSC rates.
std::string rate_note(const FrameRate& asked);

// The length in seconds of `frames` frames at num/den frames a second.
double seconds_of_frames(uint64_t frames, uint32_t num, uint32_t den);

// The rate the host's time runs at for an output of `rate`. Where the host's code is one of its
// NTSC codes, that NTSC rate, whichever spelling gave the code: a compositing host keeps a 29.97
// composition in frames of 1001/30000 s, and the module maps those codes to the NTSC fractions,
// so that the movie's frames and the times the host hands over agree. Where the code is a whole
// rate's (24.0000001 is 24's), that whole rate, as the module takes it. Any other rate as
// written. Every time and sound count below is made at this rate.
VRational host_rate(const FrameRate& rate);
// The time of `frames` frames as the host's time record holds it, frames x den in units of
// 1/num of a second of the host's rate; false when that passes the record's 31-bit value.
bool host_time_of_frames(uint64_t frames, const FrameRate& rate, int32_t* value);
// The most frames whose time the host's time record holds at `rate`.
uint32_t most_frames_in_host_time(const FrameRate& rate);
// The same as the host hands it over (for a count of frames the command line checked).
A_Time host_time(uint64_t frames, const FrameRate& rate);
// Sound samples in one frame's time, rounded down.
uint64_t sound_samples_per_frame(const FrameRate& rate, uint32_t sound_rate);
// The most frames whose sound at `sound_rate` the movie's index counts, counted as the movie
// writer counts it (sound_samples_of_frames at the movie's rate, not the host's): the module
// refuses the frame after them. At most 2^32 - 1.
uint32_t most_frames_whose_sound_fits(const FrameRate& rate, uint32_t sound_rate);
// Sample frames that belong to video frame `index`: those from the frame's start to the next
// frame's start, each start rounded down.
uint32_t samples_for_frame(uint32_t index, const FrameRate& rate, uint32_t sound_rate, uint64_t* first);

}  // namespace velmo_render
