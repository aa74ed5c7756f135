/*
 * Turns the arguments of a render command into one RenderArgs, or into a single line saying why
 * they cannot be used. parse_render_args walks argv and looks each option up in a table, whose
 * handler converts the value and stores it in a local RenderArgs. Once the whole line is read, it
 * settles the output path and the default of the sound, then check_together judges the values that
 * depend on one another. The caller's record is written only on success or for help, so a failed
 * parse leaves it as it was. The usage text at the end is kept by hand beside the table.
 */
#include "host/velmo_render_args.h"

#include <cstring>
#include <functional>

namespace velmo_render {

// The position of a name is the number --codec stores, so "hap-q" gives 2; reordering the list
// changes what the option selects.
const std::vector<std::string> k_codec_names = {"hap",         "hap-alpha",      "hap-q",
                                                "hap-q-alpha", "hap-alpha-only", "hap-r"};
// Runs parallel to k_codec_names: "hap-q" and "HAPQ" both stand at index 2, so an entry added to
// one list needs its partner at the same place in the other.
const std::vector<std::string> k_codec_menu_titles = {"HAP",   "HAPA",           "HAPQ",
                                                      "HAPQA", "HAP Alpha Only", "HAP R"};

// Splits at the first 'x', so "1920x1080" gives 1920 and 1080, while the text after a second 'x'
// stays in the height's part for parse_bounded to judge. Both sides are parsed before either
// result is written: on failure width and height keep their values.
bool parse_size(const std::string& text, uint32_t* width, uint32_t* height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  uint64_t w = 0, h = 0;
  if (!parse_bounded(text.substr(0, x), 1, k_max_side, &w)) return false;
  if (!parse_bounded(text.substr(x + 1), 1, k_max_side, &h)) return false;
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

// Strict decoding: the first malformed sequence ends it with false, and `out` is replaced only
// when the whole text was valid. Empty text succeeds with no units.
bool utf8_to_utf16(const std::string& text, std::u16string* out) {
  std::u16string units;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t cp = c;
    if (c >= 0x80) {
      if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
      } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
      } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
      } else {
        return false;
      }
      // The last byte of the sequence is at i + extra and must lie inside the text; a sequence cut
      // off by the end is refused before any byte past it is read.
      if (i + extra >= text.size()) return false;
      for (size_t k = 1; k <= extra; ++k) {
        const unsigned char cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82, then
        // 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
      }
      // The smallest code point that needs each length, indexed by the number of continuation
      // bytes. It refuses overlong forms, such as C0 AF for 0x2F, so a character has one accepted
      // spelling; surrogates and values above 0x10FFFF are refused with them.
      static const uint32_t min_for[4] = {0, 0x80, 0x800, 0x10000};
      if (cp < min_for[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    }
    i += extra + 1;
    if (cp >= 0x10000) {
      // Beyond 16 bits a code point becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
      // whose upper ten bits give D83D and lower ten DE00.
      cp -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
  }
  *out = std::move(units);
  return true;
}

namespace {

// One option of the command line: its name, whether it takes a value, and what the value does.
// The handler returns false for a value it does not accept, and may say why (else the error line
// says what is expected).
struct OptionSpec {
  const char* name;
  bool takes_value;
  std::function<bool(RenderArgs&, const std::string&, std::string* why)> apply;
  const char* expected;  // what a valid value looks like, for the error line
};

// Matches the whole word, case included; `out` is left alone when no choice fits.
template <class T>
bool pick(const std::string& v, const std::vector<std::pair<const char*, T>>& choices, T* out) {
  for (const auto& c : choices) {
    if (v == c.first) {
      *out = c.second;
      return true;
    }
  }
  return false;
}

// The choices of the options window.
std::vector<OptionSpec> window_options() {
  return {
      {"--codec", true,
       [](RenderArgs& a, const std::string& v, std::string*) {
         for (size_t i = 0; i < k_codec_names.size(); ++i) {
           if (v == k_codec_names[i]) {
             a.codec = static_cast<int>(i);
             return true;
           }
         }
         return false;
       },
       "hap|hap-alpha|hap-q|hap-q-alpha|hap-alpha-only|hap-r"},
      {"--quality", true,
       [](RenderArgs& a, const std::string& v, std::string*) {
         int q = 0;
         // The choice goes to a local first, so a.quality is assigned only after a match.
         if (!pick<int>(v, {{"fast", 1}, {"normal", 2}, {"slow", 3}}, &q)) return false;
         a.quality = q;
         return true;
       },
       "fast|normal|slow"},
      {"--chunks", true,
       [](RenderArgs& a, const std::string& v, std::string*) {
         uint64_t n = 0;
         if (!parse_bounded(v, 1, 64, &n)) return false;
         a.chunks = static_cast<int>(n);
         return true;
       },
       "an integer from 1 to 64"},
      {"--no-snappy", false, [](RenderArgs& a, const std::string&, std::string*) { return a.no_snappy = true; },
       ""},
      {"--threading", true,
       [](RenderArgs& a, const std::string& v, std::string*) {
         Threading t = Threading::Auto;
         if (!pick<Threading>(v, {{"auto", Threading::Auto}, {"on", Threading::On},
                                  {"off", Threading::Off}}, &t)) {
           return false;
         }
         a.threading = t;
         return true;
       },
       "auto|on|off"},
  };
}

// The host's settings of the output.
std::vector<OptionSpec> output_options() {
  return {
      {"--size", true,
       [](RenderArgs& a, const std::string& v, std::string*) {
         // The assignment is also the handler's result: size_given becomes true exactly when the
         // size was accepted, and a false one ends the parse.
         return a.size_given = parse_size(v, &a.width, &a.height);
       },
       "WxH, each from 1 to 65535"},
      {"--fps", true,
       [](RenderArgs& a, const std::string& v, std::string* why) { return parse_frame_rate(v, &a.fps, why); },
       k_rate_expected},
      {"--frames", true,
       [](RenderArgs& a, const std::string& v, std::string*) {
         uint64_t n = 0;
         if (!parse_bounded(v, 1, k_max_frames, &n)) return false;
         a.frames = static_cast<uint32_t>(n);
         return true;
       },
       "an integer from 1 to 1000000"},
      {"--depth", true,
       [](RenderArgs& a, const std::string& v, std::string*) {
         int d = 0;
         if (!pick<int>(v, {{"24", 24}, {"32", 32}, {"48", 48}, {"64", 64}}, &d)) return false;
         a.depth = d;
         return true;
       },
       "24|32|48|64"},
      {"--sound", true,
       [](RenderArgs& a, const std::string& v, std::string*) {
         // sound_given records that the user chose, even when the choice is "none";
         // parse_render_args needs it to tell an explicit "stereo" from the default when --input
         // is present.
         return a.sound_given = pick<SoundLayout>(v, {{"none", SoundLayout::None}, {"mono", SoundLayout::Mono},
                                                      {"stereo", SoundLayout::Stereo}}, &a.sound);
       },
       "none|mono|stereo"},
      {"--sound-format", true,
       [](RenderArgs& a, const std::string& v, std::string*) {
         return pick<SoundFormat>(v, {{"s16", SoundFormat::S16}, {"s24", SoundFormat::S24},
                                      {"f32", SoundFormat::F32}}, &a.sound_format);
       },
       "s16|s24|f32"},
      {"--sound-rate", true,
       [](RenderArgs& a, const std::string& v, std::string*) {
         uint64_t n = 0;
         if (!parse_bounded(v, 1, k_max_sound_rate, &n)) return false;
         a.sound_rate = static_cast<uint32_t>(n);
         // Decides only which option check_together blames when a frame would hold too many
         // samples.
         a.sound_rate_given = true;
         return true;
       },
       "an integer from 1 to 768000"},
  };
}

// The source and the host simulator itself.
std::vector<OptionSpec> source_and_host_options() {
  return {
      {"--input", true,
       [](RenderArgs& a, const std::string& v, std::string*) {
         a.input = v;
         // An empty value, as in "--input=", is stored and then refused; that does no harm because
         // the record being filled is dropped on an error.
         return !v.empty();
       },
       "a PNG sequence pattern such as frames/%04d.png"},
      {"--start-number", true,
       [](RenderArgs& a, const std::string& v, std::string*) {
         uint64_t n = 0;
         if (!parse_bounded(v, 0, UINT32_MAX, &n)) return false;
         a.start_number = static_cast<uint32_t>(n);
         return true;
       },
       "the index of the sequence's first image, from 0 to 4294967295"},
      {"--module", true,
       [](RenderArgs& a, const std::string& v, std::string*) {
         a.module = v;
         return !v.empty();
       },
       "the path of the module's shared library"},
      {"--dump-source", true,
       [](RenderArgs& a, const std::string& v, std::string*) {
         a.dump_source = v;
         return !v.empty();
       },
       "a file path"},
      {"--quiet", false, [](RenderArgs& a, const std::string&, std::string*) { return a.quiet = true; }, ""},
      {"--help", false, [](RenderArgs& a, const std::string&, std::string*) { return a.help = true; }, ""},
  };
}

// Built once, on the first call, and kept for the life of the program, so the pointer
// parse_render_args takes into it stays valid. The order of the groups has no effect on lookup as
// long as names are unique.
const std::vector<OptionSpec>& option_table() {
  static const std::vector<OptionSpec> table = [] {
    std::vector<OptionSpec> all;
    for (auto&& group : {window_options(), output_options(), source_and_host_options()}) {
      all.insert(all.end(), group.begin(), group.end());
    }
    return all;
  }();
  return table;
}

// The values that must agree with each other; false with the reason.
bool check_together(const RenderArgs& a, std::string* error) {
  if (a.start_number && a.input.empty()) {
    *error = "--start-number: it names the first image of --input, which is not given";
    return false;
  }
  int32_t duration = 0;
  // Only whether the conversion fits matters here; the duration itself is not used. Without
  // --frames there is no count to check yet.
  if (a.frames && !host_time_of_frames(*a.frames, a.fps, &duration)) {
    *error = "--frames: the duration does not fit the host's time record at this rate: at most " +
             std::to_string(most_frames_in_host_time(a.fps)) + " frames fit";
    return false;
  }
  // An empty reason means the rate is acceptable.
  if (const std::string why = rate_the_module_refuses(a.fps); !why.empty()) {
    *error = "--fps: " + why;
    return false;
  }
  // One video frame's sound is handed over in one chunk: keep it to a sane size.
  const uint64_t per_frame = sound_samples_per_frame(a.fps, a.sound_rate);
  // A render without sound skips this limit, which is why both messages offer --sound none as a
  // way out.
  if (a.sound != SoundLayout::None && per_frame > k_max_samples_per_frame) {
    const std::string many = std::to_string(per_frame) + " sound samples per video frame, more than the " +
                             std::to_string(k_max_samples_per_frame) + " one chunk of sound may hold";
    *error = a.sound_rate_given ? "--sound-rate: too many sound samples per video frame at this frame rate (" +
                                      many + "); choose a lower rate or --sound none"
                                : "--fps: at this rate the built-in tone (" + std::to_string(a.sound_rate) +
                                      " Hz) makes " + many + "; choose a higher rate, or --sound none";
    return false;
  }
  return true;
}
}  // namespace

// Options and the output path may come in any order, and an option given twice keeps its last
// value. On false, `error` holds the reason.
bool parse_render_args(int argc, const char* const* argv, RenderArgs* args, std::string* error) {
  RenderArgs a;
  std::vector<std::string> positional;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    // After "--" each argument is taken as it stands, even "-h" or another "--".
    if (options_ended) {
      positional.push_back(argv[i]);
      continue;
    }
    // The one short option is rewritten before the single-dash check below, which would refuse it.
    const std::string arg = argv[i] == std::string("-h") ? "--help" : argv[i];
    // An empty argument counts as an output path, so it is reported below as an empty path and not
    // as an unknown option; testing it first also guards arg[0].
    if (arg.empty() || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg.size() < 2 || arg[1] != '-') {
      *error = "unknown option " + arg + " (an output whose name starts with - goes after --)";
      return false;
    }
    std::string name = arg, value;
    bool inline_value = false;
    const size_t eq = arg.find('=');
    // Only the first '=' separates: "--input=a=b.png" has the value "a=b.png".
    if (eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      // Kept apart from the value's text, since a value may be empty: "--quiet=" is still refused
      // for carrying one, and "--input=" does not take the next argument instead.
      inline_value = true;
    }
    const OptionSpec* option = nullptr;
    // Names must match in full; abbreviations are not recognised.
    for (const auto& o : option_table()) {
      if (name == o.name) option = &o;
    }
    if (option == nullptr) {
      *error = "unknown option " + name + " (an output whose name starts with - goes after --)";
      return false;
    }
    if (option->takes_value && !inline_value) {
      if (i + 1 >= argc) {
        *error = name + " needs a value: " + option->expected;
        return false;
      }
      // The next argument is consumed whatever it looks like: in "--input --quiet" the pattern is
      // "--quiet", and the flag is not set.
      value = argv[++i];
    } else if (!option->takes_value && inline_value) {
      *error = name + " takes no value";
      return false;
    }
    // The default reason, which stands unless the handler replaces it, as the one for --fps may.
    std::string why = std::string("expected ") + option->expected;
    if (!option->apply(a, value, &why)) {
      *error = "invalid value '" + value + "' for " + name + ": " + why;
      return false;
    }
  }
  // Help needs no output file and skips the checks that follow, but it is reached only after the
  // whole line was read, so an invalid option beside --help is still an error.
  if (a.help) {
    *args = a;
    return true;
  }
  if (positional.size() != 1) {
    *error = positional.empty() ? "no output file given" : "more than one output file given";
    return false;
  }
  a.output = positional[0];
  if (a.output.empty()) {
    *error = "the output path is empty";
    return false;
  }
  // The host hands the path to the module as UTF-16: it must be text to begin with.
  std::u16string utf16;
  if (!utf8_to_utf16(a.output, &utf16)) {
    *error = "the output path is not valid UTF-8";
    return false;
  }
  // The tone belongs to the built-in composition.
  if (!a.input.empty() && !a.sound_given) a.sound = SoundLayout::None;
  // Has to follow the line that silences the tone for --input, or the sample limit would be
  // applied to sound that will not be made.
  if (!check_together(a, error)) return false;
  *args = a;
  return true;
}


std::string usage_line() { return "usage: velmo-render [options] OUTPUT.mov"; }

// Ranges, choices and defaults are spelled out here by hand: a change to an option, such as the 1
// to 64 of --chunks, must be made in its handler, its `expected` text and here.
std::string usage_text() {
  return usage_line() + "\n"
         "  Renders frames through the Velmo Hap Encoder module as the host does.\n"
         "Options window (unset choices keep the module's own):\n"
         "  --codec hap|hap-alpha|hap-q|hap-q-alpha|hap-alpha-only|hap-r\n"
         "  --quality fast|normal|slow   --chunks N (1-64)   --no-snappy\n"
         "  --threading auto|on|off      (the window shows on or off only: auto keeps the\n"
         "                                module's setting and needs the window left closed)\n"
         "Output settings:\n"
         "  --size WxH (1920x1080)  --fps R (30000/1001; 25, 29.97, 30000/1001 ...)\n"
         "  --frames N (300, or every image of --input)\n"
         "  --depth 24|32|48|64 (the first depth the codec accepts, 8 bits per channel first;\n"
         "                      for --input images with alpha, 32 then 64 first)\n"
         "  --sound none|mono|stereo (stereo; none with --input)  --sound-format s16|s24|f32 (s16)\n"
         "  --sound-rate HZ (48000)\n"
         "Source:\n"
         "  --input PATTERN   PNG sequence such as frames/%04d.png (8 or 16 bits, RGB or RGBA);\n"
         "                    without it, a built-in moving composition and a tone\n"
         "  --start-number N  the index of the sequence's first image, 0 to 4294967295 (the\n"
         "                    lowest the folder holds); the sequence runs from there to its\n"
         "                    first gap\n"
         "  --dump-source FILE  writes every source frame as 8-bit RGBA, one after the other\n"
         "Host:\n"
         "  --module PATH     the module's shared library (default: next to velmo-render)\n"
         "  --quiet           warnings and errors only: no progress bar, summary, sequence,\n"
         "                    depth or closing line\n"
         "  -h, --help        this text\n"
         "  --                ends the options: OUTPUT.mov may then start with -\n"
         "Exit status: 0 done; 1 the module refused a call or the render failed; 2 the command\n"
         "line or the source cannot be used; 128 + N when signal N (SIGINT, SIGTERM, SIGHUP)\n"
         "stopped the render (the frames so far are a complete movie; a second signal ends at\n"
         "once) or its start. The last line on stderr says what became of the output.\n";
}

}  // namespace velmo_render
