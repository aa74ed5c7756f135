// Command line of the host simulator: what the user asks of the render (output, codec choices
// for the options window, frame size, rate, depth, sound, input) and the checks on each value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/velmo_render_rate_time.h"

namespace velmo_render {

enum class Threading { Auto, On, Off };
enum class SoundLayout { None, Mono, Stereo };
enum class SoundFormat { S16, S24, F32 };

struct RenderArgs {
  std::string output;
  // Choices made in the options window; unset ones are left as the module shows them.
  std::optional<int> codec;    // index of the window's codec menu, 0 to 5
  std::optional<int> quality;  // 1 Fast, 2 Normal, 3 Slow
  std::optional<int> chunks;   // 1 to 64
  bool no_snappy = false;
  std::optional<Threading> threading;
  // The host's settings of the output.
  uint32_t width = 1920;
  uint32_t height = 1080;
  bool size_given = false;
  FrameRate fps;
  std::optional<uint32_t> frames;
  std::optional<int> depth;  // 24, 32, 48 or 64 bits
  // Stereo for the built-in composition, none for a PNG sequence, unless --sound says.
  SoundLayout sound = SoundLayout::Stereo;
  bool sound_given = false;
  SoundFormat sound_format = SoundFormat::S16;
  uint32_t sound_rate = 48000;
  bool sound_rate_given = false;
  std::string input;  // PNG sequence pattern; empty: the built-in composition
  std::optional<uint32_t> start_number;  // the sequence's first index; unset: its lowest
  std::string module;  // empty: the module next to the simulator
  std::string dump_source;
  bool quiet = false;
  bool help = false;
};

constexpr uint32_t k_default_frames = 300;
constexpr uint32_t k_max_frames = 1000000;
constexpr uint32_t k_max_side = 65535;
constexpr uint32_t k_max_sound_rate = 768000;
constexpr uint64_t k_max_samples_per_frame = 1u << 22;

// Fills args from argv[1..argc-1]. False with a one-line reason in *error for anything that is
// not a valid command line (unknown option, missing or malformed value, value out of range).
// "-h" is "--help"; after "--" every word is positional; any other word that starts with "-" and
// is no option (nor an option's value) is refused.
bool parse_render_args(int argc, const char* const* argv, RenderArgs* args, std::string* error);

// The UTF-16 of a UTF-8 text; false for bytes that are no UTF-8 (overlong forms, surrogates and
// values above U+10FFFF included).
bool utf8_to_utf16(const std::string& text, std::u16string* out);
// "WxH" with 1 <= W, H <= 65535.
bool parse_size(const std::string& text, uint32_t* width, uint32_t* height);

// The codec names of the command line, in the order of the window's codec menu.
extern const std::vector<std::string> k_codec_names;
// The window's menu titles, index for index.
extern const std::vector<std::string> k_codec_menu_titles;

// "usage: velmo-render [options] OUTPUT.mov", the first line of usage_text(), without its newline.
std::string usage_line();
std::string usage_text();

}  // namespace velmo_render
