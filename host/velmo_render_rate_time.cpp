#include "host/velmo_render_rate_time.h"

#include <cstdio>
#include <numeric>

namespace velmo_render {

bool parse_bounded(const std::string& text, uint64_t min, uint64_t max, uint64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v < min || v > max) return false;
  *value = v;
  return true;
}

std::string decimal_text(double value, int places) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, value);
  return buf;
}

namespace {

constexpr uint64_t k_max_term = 0x7FFFFFFF;

// The host's own codes for the NTSC rates are those of 23.976, 29.97 and 59.94, not the nearest
// 16.16 values of the exact fractions. Those decimals are how the rates are written, and are the
// NTSC rates, as the fractions are.
struct NtscRate {
  uint32_t num;  // over 1001
  int32_t fixed;
  uint32_t decimal_num, decimal_den;  // 23.976 as 2997/125
};
constexpr NtscRate k_ntsc_rates[] = {
    {24000, 0x17F9DB, 2997, 125}, {30000, 0x1DF852, 2997, 100}, {60000, 0x3BF0A4, 2997, 50}};

// Whether `rate` is one of the NTSC decimals, 23.976, 29.97 or 59.94, however it was written.
bool is_ntsc_decimal(const FrameRate& rate) {
  for (const NtscRate& ntsc : k_ntsc_rates) {
    if (rate.fixed == ntsc.fixed &&
        static_cast<uint64_t>(rate.num) * ntsc.decimal_den == static_cast<uint64_t>(ntsc.decimal_num) * rate.den) {
      return true;
    }
  }
  return false;
}

// "29.97" as 2997/100; at most nine decimals so that the fraction stays exact.
bool parse_decimal(const std::string& text, uint64_t* num, uint64_t* den, std::string* why) {
  const size_t dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (dot != std::string::npos && frac.empty()) return false;
  if (whole.empty()) whole = "0";
  if (frac.size() > 9) {
    if (frac.find_first_not_of("0123456789") == std::string::npos) {
      *why = "at most nine decimals; write a finer rate as a fraction, such as 30000/1001";
    }
    return false;
  }
  uint64_t w = 0, f = 0;
  if (!parse_bounded(whole, 0, k_max_term, &w)) return false;
  if (!frac.empty() && !parse_bounded(frac, 0, 999999999, &f)) return false;
  uint64_t d = 1;
  for (size_t i = 0; i < frac.size(); ++i) d *= 10;
  *num = w * d + f;
  *den = d;
  return true;
}

// The rate of `text`; false, with *why replaced where a more precise reason than the default is
// known.
bool parse_rate(const std::string& text, FrameRate* rate, std::string* why) {
  uint64_t num = 0, den = 1;
  const size_t slash = text.find('/');
  if (slash != std::string::npos) {
    if (!parse_bounded(text.substr(0, slash), 1, k_max_term, &num)) return false;
    if (!parse_bounded(text.substr(slash + 1), 1, k_max_term, &den)) return false;
  } else if (!parse_decimal(text, &num, &den, why)) {
    return false;
  }
  if (num == 0) return false;
  const uint64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  if (num > k_max_term || den > k_max_term) return false;
  // Round to nearest, in integers: num < 2^31 keeps 2 * num * 65536 well inside 64 bits.
  uint64_t fixed = (2 * num * 65536 + den) / (2 * den);
  for (const NtscRate& ntsc : k_ntsc_rates) {
    if (den == 1001 && num == ntsc.num) fixed = static_cast<uint64_t>(ntsc.fixed);
  }
  if (fixed < 1) {
    *why = "below the host's smallest rate, 1/65536 of a frame a second";
    return false;
  }
  if (fixed > 0x7FFFFFFF) return false;
  rate->num = static_cast<uint32_t>(num);
  rate->den = static_cast<uint32_t>(den);
  rate->fixed = static_cast<int32_t>(fixed);
  return true;
}

// The slowest rate the command line takes whose code the module keeps, as a fraction that
// --fps takes back, and roughly as a decimal: the module's lowest code less half a step, since the
// command line rounds a rate to the nearest code and a half up. Found from the module's own rule,
// not a copy of it.
std::string slowest_rate_the_module_takes() {
  int32_t lowest = 1;
  VRational movie;
  while (!movie_rate_of_fixed_fps(&movie, lowest)) ++lowest;
  uint64_t num = 2 * static_cast<uint64_t>(lowest) - 1, den = 2 * 65536;
  const uint64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  char about[32];
  std::snprintf(about, sizeof about, "%.3g", static_cast<double>(num) / static_cast<double>(den));
  return std::to_string(num) + "/" + std::to_string(den) + ", about " + about;
}

}  // namespace

bool parse_frame_rate(const std::string& text, FrameRate* rate, std::string* why) {
  std::string reason = std::string("expected ") + k_rate_expected;
  const bool ok = parse_rate(text, rate, &reason);
  if (!ok && why != nullptr) *why = reason;
  return ok;
}

std::string rate_the_module_refuses(const FrameRate& rate) {
  VRational movie;
  if (movie_rate_of_fixed_fps(&movie, rate.fixed)) return "";
  return "the module takes this rate in thousandths of a frame a second, where it is 0; the slowest it "
         "takes is " + slowest_rate_the_module_takes();
}

VRational movie_rate(const FrameRate& rate) {
  VRational movie = {rate.num, rate.den};
  movie_rate_of_fixed_fps(&movie, rate.fixed);
  return movie;
}

std::string rate_text(const VRational& rate) {
  if (rate.den == 1) return std::to_string(rate.num);
  std::string s = decimal_text(v_rational_to_double(&rate), 3);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string rate_note(const FrameRate& asked) {
  const VRational movie = movie_rate(asked);
  if (static_cast<uint64_t>(movie.num) * asked.den == static_cast<uint64_t>(asked.num) * movie.den) return "";
  if (is_ntsc_decimal(asked)) return "";
  // As it was written: a decimal where the fraction has one (29.97), else the fraction.
  uint64_t scale = 1;
  while (scale < 1000000000 && scale % asked.den != 0) scale *= 10;
  std::string text = std::to_string(asked.num) + "/" + std::to_string(asked.den);
  if (scale % asked.den == 0) {
    text = std::to_string(asked.num * (scale / asked.den));
    const size_t places = std::to_string(scale).size() - 1;
    if (text.size() <= places) text.insert(0, places + 1 - text.size(), '0');
    text.insert(text.size() - places, ".");
  }
  // The module took the host's code as a whole or an NTSC rate, or kept the rate in thousandths.
  std::string why = "the module keeps a rate that is neither whole nor NTSC in thousandths of a frame a second";
  if (asked.fixed % 65536 == 0) {
    why = "the host's code for it is that of " + std::to_string(asked.fixed / 65536) + " fps";
  } else if (fixed_fps_is_exact(asked.fixed)) {
    why = "the host's code for it is that of the NTSC rate";
  }
  return "warning: --fps " + text + ": the movie's rate is " + rate_text(movie) + " fps (" +
         std::to_string(movie.num) + "/" + std::to_string(movie.den) + "): " + why;
}

double seconds_of_frames(uint64_t frames, uint32_t num, uint32_t den) {
  return static_cast<double>(frames) * den / num;
}

VRational host_rate(const FrameRate& rate) {
  // The codes the module keeps exactly are the rates it gives the movie.
  if (fixed_fps_is_exact(rate.fixed)) return movie_rate(rate);
  return {rate.num, rate.den};
}

bool host_time_of_frames(uint64_t frames, const FrameRate& rate, int32_t* value) {
  const unsigned __int128 v = static_cast<unsigned __int128>(frames) * host_rate(rate).den;
  if (v > 0x7FFFFFFF) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

uint32_t most_frames_in_host_time(const FrameRate& rate) { return 0x7FFFFFFF / host_rate(rate).den; }

A_Time host_time(uint64_t frames, const FrameRate& rate) {
  int32_t value = 0;
  host_time_of_frames(frames, rate, &value);
  return {value, host_rate(rate).num};
}

uint64_t sound_samples_per_frame(const FrameRate& rate, uint32_t sound_rate) {
  const VRational host = host_rate(rate);
  return static_cast<uint64_t>(sound_rate) * host.den / host.num;
}

uint32_t most_frames_whose_sound_fits(const FrameRate& rate, uint32_t sound_rate) {
  const VRational movie = movie_rate(rate);
  // The count only grows with the frames: the largest that fits, by halving.
  uint64_t lo = 0, hi = UINT32_MAX;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo + 1) / 2;
    if (sound_samples_of_frames(mid, movie, sound_rate) <= k_movie_index_max_samples) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return static_cast<uint32_t>(lo);
}

uint32_t samples_for_frame(uint32_t index, const FrameRate& rate, uint32_t sound_rate, uint64_t* first) {
  const VRational host = host_rate(rate);
  auto start = [&](uint64_t i) {
    const unsigned __int128 n = static_cast<unsigned __int128>(i) * sound_rate * host.den;
    return static_cast<uint64_t>(n / host.num);
  };
  *first = start(index);
  return static_cast<uint32_t>(start(static_cast<uint64_t>(index) + 1) - *first);
}

}  // namespace velmo_render
