// Frame rates as two unsigned 32-bit integers: numerator (the movie time scale) over
// denominator (the duration of one frame in that scale). Shared by the movie writer, the movie
// encoder, the output module and the host simulator.
#pragma once
#include <cstdint>

struct VRational {
  uint32_t num;
  uint32_t den;
};

void num_den_to_v_rational(VRational* out, uint32_t num, uint32_t den);
double v_rational_to_double(const VRational* rate);
// num = value × den rounded half away from zero; NaN or a negative product gives 0 and a
// product too large for 32 bits saturates at UINT32_MAX.
void double_to_v_rational_custom_prec(VRational* out, double value, uint32_t den);
// The rate a movie keeps of a host's 16.16 fixed-point frame rate: whole rates as n/1, the host's
// codes of 23.976, 29.97 and 59.94 (0x17F9DB, 0x1DF852, 0x3BF0A4) exactly as 24000/1001,
// 30000/1001 and 60000/1001, and any other rate in thousandths (rate x 1000 to the nearest, over
// 1000). False, *out untouched, for a rate of 0 or below or one under half a thousandth.
bool movie_rate_of_fixed_fps(VRational* out, int32_t fixed);
// Whether the movie keeps `fixed` exactly: a whole rate or one of the three NTSC codes.
bool fixed_fps_is_exact(int32_t fixed);

// The most sound sample frames a movie's index counts: it keeps them in 32 bits.
constexpr uint64_t k_movie_index_max_samples = 0xFFFFFFFF;
// Sound sample frames of a movie of `frames` frames at `rate` (numerator and denominator not 0):
// frames / rate x sample_rate in double precision, to the nearest (halves away from zero); a
// count beyond 64 bits saturates. The movie writer counts the sound a movie will hold with this
// one function, and the host simulator checks a render against it before it starts, so that both
// refuse at the same frame.
uint64_t sound_samples_of_frames(uint64_t frames, VRational rate, uint32_t sample_rate);
