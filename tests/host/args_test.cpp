#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/velmo_render_args.h"

namespace velmo_render {
namespace {

bool parse(std::vector<const char*> words, RenderArgs* args, std::string* error) {
  words.insert(words.begin(), "velmo-render");
  return parse_render_args(static_cast<int>(words.size()), words.data(), args, error);
}

TEST(Size, Bounds) {
  uint32_t w = 0, h = 0;
  EXPECT_TRUE(parse_size("64x36", &w, &h));
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 36u);
  EXPECT_TRUE(parse_size("65535x1", &w, &h));
  for (const char* text : {"0x10", "10x0", "65536x1", "64X36", "64x", "x36", "64x36x2", "-1x5",
                           "64*36", ""}) {
    EXPECT_FALSE(parse_size(text, &w, &h)) << text;
  }
}

TEST(Arguments, DefaultsLeaveTheWindowAlone) {
  RenderArgs a;
  std::string error;
  ASSERT_TRUE(parse({"out.mov"}, &a, &error)) << error;
  EXPECT_EQ(a.output, "out.mov");
  EXPECT_FALSE(a.codec || a.quality || a.chunks || a.threading || a.no_snappy);
  EXPECT_EQ(a.width, 1920u);
  EXPECT_EQ(a.height, 1080u);
  EXPECT_EQ(a.fps.fixed, 0x1DF852);
  EXPECT_FALSE(a.frames.has_value());
  EXPECT_FALSE(a.depth.has_value());
  EXPECT_EQ(a.sound, SoundLayout::Stereo);
  EXPECT_EQ(a.sound_format, SoundFormat::S16);
  EXPECT_EQ(a.sound_rate, 48000u);
}

TEST(Arguments, EveryOptionReachesItsField) {
  RenderArgs a;
  std::string error;
  ASSERT_TRUE(parse({"--codec", "hap-alpha-only", "--quality=slow", "--chunks", "64",
                     "--no-snappy", "--threading", "off", "--size", "62x34", "--fps", "25",
                     "--frames", "7", "--depth", "48", "--sound", "mono", "--sound-format", "s24",
                     "--sound-rate", "44100", "--input", "f/%03d.png", "--module", "m.so",
                     "--dump-source", "d.rgba", "--quiet", "x.mov"},
                    &a, &error))
      << error;
  EXPECT_EQ(*a.codec, 4);
  EXPECT_EQ(k_codec_menu_titles[*a.codec], "HAP Alpha Only");
  EXPECT_EQ(*a.quality, 3);
  EXPECT_EQ(*a.chunks, 64);
  EXPECT_TRUE(a.no_snappy);
  EXPECT_EQ(*a.threading, Threading::Off);
  EXPECT_EQ(a.width, 62u);
  EXPECT_EQ(a.height, 34u);
  EXPECT_TRUE(a.size_given);
  EXPECT_EQ(a.fps.num, 25u);
  EXPECT_EQ(*a.frames, 7u);
  EXPECT_EQ(*a.depth, 48);
  EXPECT_EQ(a.sound, SoundLayout::Mono);
  EXPECT_EQ(a.sound_format, SoundFormat::S24);
  EXPECT_EQ(a.sound_rate, 44100u);
  EXPECT_EQ(a.input, "f/%03d.png");
  EXPECT_EQ(a.module, "m.so");
  EXPECT_EQ(a.dump_source, "d.rgba");
  EXPECT_TRUE(a.quiet);
  EXPECT_EQ(a.output, "x.mov");
}

TEST(Arguments, CodecNamesFollowTheMenu) {
  for (size_t i = 0; i < k_codec_names.size(); ++i) {
    RenderArgs a;
    std::string error;
    ASSERT_TRUE(parse({"--codec", k_codec_names[i].c_str(), "o.mov"}, &a, &error));
    EXPECT_EQ(*a.codec, static_cast<int>(i));
  }
}

struct BadLine {
  std::vector<const char*> words;
  const char* reason;  // part of the error line
};

TEST(Arguments, RefusedCommandLines) {
  const BadLine cases[] = {
      {{}, "no output file"},
      {{"a.mov", "b.mov"}, "more than one output"},
      {{""}, "the output path is empty"},
      {{"--bogus", "o.mov"}, "unknown option --bogus"},
      {{"o.mov", "--codec"}, "--codec needs a value"},
      {{"--codec", "hap-z", "o.mov"}, "invalid value 'hap-z' for --codec"},
      {{"--quality", "best", "o.mov"}, "--quality"},
      {{"--chunks", "0", "o.mov"}, "--chunks"},
      {{"--chunks", "65", "o.mov"}, "--chunks"},
      {{"--chunks", "8x", "o.mov"}, "--chunks"},
      {{"--threading", "maybe", "o.mov"}, "--threading"},
      {{"--size", "0x0", "o.mov"}, "--size"},
      {{"--fps", "0", "o.mov"}, "--fps"},
      {{"--frames", "0", "o.mov"}, "--frames"},
      {{"--frames", "1000001", "o.mov"}, "--frames"},
      {{"--frames", "18446744073709551617", "o.mov"}, "--frames"},
      {{"--depth", "16", "o.mov"}, "--depth"},
      {{"--sound", "5.1", "o.mov"}, "--sound"},
      {{"--sound-format", "u8", "o.mov"}, "--sound-format"},
      {{"--sound-rate", "0", "o.mov"}, "--sound-rate"},
      {{"--sound-rate", "768001", "o.mov"}, "--sound-rate"},
      {{"--quiet=yes", "o.mov"}, "takes no value"},
      {{"--input", "", "o.mov"}, "--input"},
      {{"o\xff.mov"}, "not valid UTF-8"},
      {{"o\xed\xa0\x80.mov"}, "not valid UTF-8"},  // a lone surrogate written as UTF-8
      // 1000000 frames at 1 / 65536 fps last longer than the host's 32-bit time value holds.
      {{"--fps", "1/3000", "--frames", "1000000", "o.mov"}, "duration"},
      // One frame at 1 fps holds 768000 samples; at 1/10 fps 7.68 million, too many for a chunk.
      {{"--fps", "1/10", "--sound-rate", "768000", "o.mov"}, "samples per video frame"},
      // Without --sound-rate the reason is the built-in tone's, and --sound none the way out.
      {{"--fps", "1/1000", "o.mov"}, "--fps: at this rate the built-in tone (48000 Hz) makes 48000000 sound samples"},
      {{"--fps", "1/1000", "o.mov"}, "or --sound none"},
      // The module takes such rates in thousandths: 0.0004 (26 in 16.16) is none of them.
      {{"--fps", "0.0004", "--sound", "none", "o.mov"}, "--fps: the module takes this rate in thousandths"},
      {{"--fps", "1/3000", "--sound", "none", "o.mov"}, "the slowest it takes is 65/131072"},
      // Ten decimals are refused for their number, not as a rate out of range.
      {{"--fps", "0.0000000001", "o.mov"}, "for --fps: at most nine decimals"},
      {{"--fps", "0.000001", "o.mov"}, "below the host's smallest rate"},
      {{"--start-number", "1001", "o.mov"}, "--start-number: it names the first image of --input"},
      {{"--input", "f%d.png", "--start-number", "-1", "o.mov"}, "invalid value '-1' for --start-number"},
      {{"--input", "f%d.png", "--start-number", "4294967296", "o.mov"},
       "invalid value '4294967296' for --start-number: expected the index of the sequence's first image, from 0 to "
       "4294967295"},
      // What starts with - and is no option is refused, wherever it stands; "--" ends the options.
      {{"-x", "o.mov"}, "unknown option -x"},
      {{"o.mov", "-q"}, "unknown option -q"},
      {{"-"}, "unknown option -"},
      {{"-h=1"}, "unknown option -h=1"},
      {{"---quiet", "o.mov"}, "unknown option ---quiet"},
      {{"--", "a.mov", "b.mov"}, "more than one output"},
      {{"--"}, "no output file"},
  };
  for (const auto& c : cases) {
    RenderArgs a;
    std::string error;
    EXPECT_FALSE(parse(c.words, &a, &error)) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// -h is --help; after "--" every word is the output, even one that looks like an option.
TEST(Arguments, ShortHelpAndTheEndOfOptions) {
  const struct {
    std::vector<const char*> words;
    bool help;
    const char* output;
  } cases[] = {
      {{"-h"}, true, ""},
      {{"--size", "8x8", "-h", "--quiet"}, true, ""},
      {{"--", "-h"}, false, "-h"},
      {{"--quiet", "--", "--help"}, false, "--help"},
      {{"--", "--"}, false, "--"},
      {{"--frames", "2", "--", "-x.mov"}, false, "-x.mov"},
      {{"o.mov", "--"}, false, "o.mov"},
      // A value may start with a dash: it is the option's, not an option.
      {{"--dump-source", "-d.rgba", "o.mov"}, false, "o.mov"},
  };
  for (const auto& c : cases) {
    RenderArgs a;
    std::string error;
    ASSERT_TRUE(parse(c.words, &a, &error)) << c.words.front() << ": " << error;
    EXPECT_EQ(a.help, c.help) << c.words.front();
    EXPECT_EQ(a.output, c.output) << c.words.front();
  }
}

// The tone belongs to the built-in composition: a PNG sequence has sound only when asked for.
TEST(Arguments, SoundOfASequenceOnlyWhenAskedFor) {
  const struct {
    std::vector<const char*> words;
    SoundLayout sound;
  } cases[] = {
      {{"o.mov"}, SoundLayout::Stereo},
      {{"--input", "f%d.png", "o.mov"}, SoundLayout::None},
      {{"--input", "f%d.png", "--sound", "stereo", "o.mov"}, SoundLayout::Stereo},
      {{"--sound", "mono", "--input", "f%d.png", "o.mov"}, SoundLayout::Mono},
      // No sound, so no sound rate to check against the frame rate.
      {{"--input", "f%d.png", "--fps", "1/10", "--sound-rate", "768000", "o.mov"}, SoundLayout::None},
  };
  for (const auto& c : cases) {
    RenderArgs a;
    std::string error;
    ASSERT_TRUE(parse(c.words, &a, &error)) << error;
    EXPECT_EQ(a.sound, c.sound) << c.words.size() << " words";
  }
}

// Rates the module takes pass: 0.000496 and 0.0005 round to a thousandth in the movie, the whole
// and NTSC rates are its own whatever their 16.16 value; a sequence may start at any index.
TEST(Arguments, RatesTheModuleTakesAndStartNumbers) {
  for (std::vector<const char*> words : {
           std::vector<const char*>{"--fps", "0.0005", "--sound", "none", "o.mov"},
           std::vector<const char*>{"--fps", "0.000496", "--sound", "none", "o.mov"},
           std::vector<const char*>{"--fps", "1/1000", "--sound", "none", "o.mov"},
           std::vector<const char*>{"--fps", "24000/1001", "o.mov"},
           std::vector<const char*>{"--input", "f%d.png", "--start-number", "0", "o.mov"},
           std::vector<const char*>{"--input", "f%d.png", "--start-number", "4294967294", "o.mov"},
           std::vector<const char*>{"--input", "f%d.png", "--start-number", "4294967295", "o.mov"},
       }) {
    RenderArgs a;
    std::string error;
    EXPECT_TRUE(parse(words, &a, &error)) << words[1] << ": " << error;
  }
  RenderArgs a;
  std::string error;
  ASSERT_TRUE(parse({"--input", "f%d.png", "--start-number", "1001", "o.mov"}, &a, &error)) << error;
  EXPECT_EQ(a.start_number, 1001u);
}

TEST(Arguments, NonAsciiOutputPathIsText) {
  RenderArgs a;
  std::string error;
  ASSERT_TRUE(parse({"d\xc3\xa9mo \xf0\x9f\x8e\xac.mov"}, &a, &error)) << error;
  RenderArgs b;
  EXPECT_TRUE(parse({"--help"}, &b, &error));
  EXPECT_TRUE(b.help);
}

}  // namespace
}  // namespace velmo_render
