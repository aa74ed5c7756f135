// The render callbacks against the host suites and a recording movie encoder: what reaches the
// encoder, every refusal code and message, and that nothing is left locked, acquired or open.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoVodOdEncoder/VelmoVodOdEncoder_options.h"
#include "VelmoVodOdEncoder/VelmoVodOdEncoder_render.h"
#include "host/host_suites.h"
#include "tests/VelmoVodOdEncoder/recording_mov_encoder.h"
#include "tests/common/temp_folder.h"

namespace {

using velmo_host::Host;

// Each test gets its own host and one output with default options. The recording and g_outfiles
// are shared by the whole process, so SetUp clears the first and TearDown empties the second. A
// test may leave outputs open, but locks, suites and handles are checked before TearDown ends
// them, so an output in progress must not hold on to these either.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recording().clear();
    out = add_output();
  }

  void TearDown() override {
    // Nothing a callback did may outlive it: suites released, locks undone, paths freed.
    EXPECT_EQ(host.outstanding_suites(), 0);
    EXPECT_EQ(host.total_locks(), 0);
    // The options records belong to the outputs and stay alive, so just their number is allowed;
    // one handle more would be, for example, a path that was not freed.
    EXPECT_EQ(host.live_handles(), options_handles);
    EXPECT_EQ(host.bad_frees, 0);
    // The keys are copied out first because My_EndAdding removes the entry it ends, which would
    // invalidate an iterator walking g_outfiles.
    std::vector<AEIO_OutSpecH> open;
    for (const auto& kv : g_outfiles) open.push_back(kv.first);
    for (AEIO_OutSpecH h : open) My_EndAdding(host.in_data(), h, 0);
    EXPECT_EQ(recording().live, 0);
  }

  // The edit runs on a record that InitOptions has already filled, so a test changes only the
  // fields it is about and the magic stays valid.
  AEIO_OutSpecH add_output(const std::function<void(VHE_FlatFileOutputOptions&)>& edit = nullptr) {
    AEIO_OutSpecH h = host.add_output();
    VHE_FlatFileOutputOptions o;
    InitOptions(&o);
    if (edit) edit(o);
    host.output(h).options = host.new_handle(&o, sizeof(o), "Output Options");
    // A test that makes an options handle by itself has to raise this count too, or TearDown takes
    // the handle for a leak.
    ++options_handles;
    return h;
  }

  A_Err start(AEIO_OutSpecH h) { return My_StartAdding(host.in_data(), h, 0); }
  A_Err start() { return start(out); }
  A_Err frame(AEIO_OutSpecH h, const PF_EffectWorld& w) {
    return My_AddFrame(host.in_data(), h, 0, 1, &w, nullptr, 0, nullptr);
  }
  // The placeholder avoids calling back() on an empty list and makes a missing report readable in
  // a failed comparison.
  std::string last_report() const { return host.reports.empty() ? "<none>" : host.reports.back(); }
  bool called(const std::string& op) const {
    for (const auto& c : recording().calls) if (c == op) return true;
    return false;
  }

  Host host;
  AEIO_OutSpecH out = nullptr;
  size_t options_handles = 0;
};

TEST_F(RenderTest, StartBuildsTheEncoderFromTheOutputAndItsDefaultOptions) {
  // The host hands out UTF-16 and the encoder takes UTF-8, so U+00E9 becomes the two bytes C3 A9.
  // The cleared recording writes no files, so nothing appears at this path.
  host.output(out).path = u"/tmp/r\u00e9ndu.mov";
  ASSERT_EQ(start(), A_Err_NONE);
  const auto& b = recording().built;
  EXPECT_EQ(b.path, "/tmp/r\xC3\xA9ndu.mov");
  EXPECT_EQ(b.width, 64);
  EXPECT_EQ(b.height, 32);
  EXPECT_EQ(b.depth, 32);
  EXPECT_EQ(b.rate.num, 25u);
  EXPECT_EQ(b.rate.den, 1u);
  EXPECT_EQ(b.creation_time, 0u);
  EXPECT_EQ(b.chunks, 8);
  EXPECT_FALSE(b.timecode_track);
  EXPECT_EQ(b.start_timecode, 0u);
  EXPECT_FALSE(b.drop_frame);
  EXPECT_EQ(b.pixel_ratio, 1.0f);
  // The encoder numbers codecs differently from the dialog: the default record stores 0 for HAP
  // and the encoder receives 1.
  EXPECT_EQ(b.codec, 1);
  EXPECT_EQ(b.threading, HAP_THREADING_AUTO);
  EXPECT_EQ(b.quality, 2);
  EXPECT_FALSE(b.without_writer);
  EXPECT_EQ(b.feature_flags, 0xF8);
  EXPECT_EQ(b.feature_flags & DXTENC_FEATURE_VECTOR, 0u);
  ASSERT_EQ(recording().inits.size(), 3u);
  // The main context takes 8-bit pixels, and the two supplementary ones are set up for ARGB15_1_LE
  // at every start, even though the host has not yet sent a frame that would show which is needed.
  const struct {
    DxtEnc_PixFmt pix_fmt;
    int index;
  } expected_inits[3] = {{DXTENC_PIXFMT_ARGB8, -1}, {DXTENC_PIXFMT_ARGB15_1_LE, 1},
                         {DXTENC_PIXFMT_ARGB15_1_LE, 2}};
  for (int i = 0; i < 3; ++i) {
    const auto& in = recording().inits[i];
    EXPECT_EQ(in.pix_fmt, expected_inits[i].pix_fmt);
    EXPECT_EQ(in.depth, 32);
    EXPECT_EQ(in.padding, DXTENC_PAD_REPEAT);
    EXPECT_EQ(in.threads, 0u);
    EXPECT_EQ(in.index, expected_inits[i].index);
  }
  // The file is created only once every encoder context is set up.
  EXPECT_EQ(recording().calls, (std::vector<std::string>{"ctor", "straight", "init", "supp1", "supp2", "open"}));
  // The entry stays in g_outfiles from a successful start to the end call; the frame and sound
  // calls find their encoder through it.
  EXPECT_EQ(g_outfiles.count(out), 1u);
  EXPECT_TRUE(host.reports.empty());
  EXPECT_EQ(My_EndAdding(host.in_data(), out, 0), A_Err_NONE);
  EXPECT_EQ(g_outfiles.count(out), 0u);
  const std::vector<std::string> tail = {"flush", "close", "dtor"};
  // Pending frames have to be flushed before the movie is closed, and the encoder is destroyed
  // last.
  EXPECT_EQ(std::vector<std::string>(recording().calls.end() - 3, recording().calls.end()), tail);
}

TEST_F(RenderTest, OptionsReachTheEncoderThroughTheMappings) {
  // Values out of range are replaced rather than refused. Quality is held to 1 to 3, so -5 gives 1
  // and 7 gives 3. Chunk counts of 0 and 65536 give 1, while 100 passes through, and with Snappy
  // off the encoder gets 0 whatever the record says. Threading 3 falls back to automatic, and
  // codec 9 to the encoder's 1, the same as the default HAP.
  const struct {
    int32_t codec;
    uint8_t snappy;
    int32_t chunks, threading, quality;
    uint8_t want_codec;
    uint16_t want_chunks;
    HapThreadingMethod want_threading;
    uint8_t want_quality;
  } cases[] = {
      {4, 1, 0, 1, -5, 0, 1, HAP_THREADING_FRAMES, 1},
      {3, 0, 8, 2, 7, 4, 0, HAP_THREADING_SLICES, 3},
      {5, 1, 65536, 0, 3, 5, 1, HAP_THREADING_AUTO, 3},
      {9, 1, 100, 3, 1, 1, 100, HAP_THREADING_AUTO, 1},
  };
  for (const auto& c : cases) {
    recording().clear();
    AEIO_OutSpecH h = add_output([&](VHE_FlatFileOutputOptions& o) {
      o.codec = static_cast<DialogCodec>(c.codec);
      o.use_snappy = c.snappy;
      o.chunks_count = c.chunks;
      o.frame_threading_mode = c.threading;
      o.lossy_quality = c.quality;
    });
    ASSERT_EQ(start(h), A_Err_NONE);
    EXPECT_EQ(recording().built.codec, c.want_codec) << c.codec;
    EXPECT_EQ(recording().built.chunks, c.want_chunks) << c.chunks;
    EXPECT_EQ(recording().built.threading, c.want_threading) << c.threading;
    EXPECT_EQ(recording().built.quality, c.want_quality) << c.quality;
    // Ending the output before the next round matters because clear() sets live to 0: an encoder
    // still alive then would take the count to -1 when destroyed.
    EXPECT_EQ(My_EndAdding(host.in_data(), h, 0), A_Err_NONE);
  }
}

TEST_F(RenderTest, ShortOrForeignOptionsRecordLeavesTheDefaults) {
  // Round 0 cuts a valid record to 20 of its 48 bytes, round 1 keeps the length but breaks the
  // magic.
  for (int variant = 0; variant < 2; ++variant) {
    recording().clear();
    AEIO_OutSpecH h = host.add_output();
    VHE_FlatFileOutputOptions o;
    InitOptions(&o);
    // A codec that differs from the default, so that using the bad record shows: HAP R would reach
    // the encoder as 5 and not as 1.
    o.codec = DialogCodec_HAP_R;
    if (variant == 1) o.magic[0] = 'X';
    host.output(h).options = host.new_handle(&o, variant == 0 ? 20 : 48);
    ++options_handles;
    testing::internal::CaptureStdout();
    // A record that cannot be used is no reason to refuse the render: the start succeeds and only
    // prints a line.
    ASSERT_EQ(start(h), A_Err_NONE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERR Not VHE Options\n");
    EXPECT_EQ(recording().built.codec, 1);
    EXPECT_EQ(recording().built.chunks, 8);
    My_EndAdding(host.in_data(), h, 0);
  }
}

TEST_F(RenderTest, HostDepthGivesMovieDepthAndAlphaMetadata) {
  // The movie depth tells whether there is alpha and not how deep a channel is: 24 and 48 give 24,
  // 32 and 64 give 32. Alpha metadata is written only for the depths with alpha, and there only
  // for labels 0 and 1; others, such as 2, 3 or 7, leave it out without failing the start.
  const struct {
    A_short depth;
    uint8_t alpha;
    uint8_t movie_depth;
    const char* alpha_call;  // null: no alpha metadata
  } cases[] = {
      {24, 0, 24, nullptr}, {24, 1, 24, nullptr},      {48, 1, 24, nullptr},
      {32, 0, 32, "straight"}, {32, 1, 32, "premult"}, {32, 2, 32, nullptr}, {32, 3, 32, nullptr},
      {64, 0, 32, "straight"}, {64, 1, 32, "premult"}, {64, 7, 32, nullptr},
  };
  for (const auto& c : cases) {
    recording().clear();
    host.output(out).depth = c.depth;
    host.output(out).alpha.alpha = c.alpha;
    ASSERT_EQ(start(), A_Err_NONE);
    EXPECT_EQ(recording().built.depth, c.movie_depth) << c.depth;
    // The encoder context still gets the depth the host announced, so an output of depth 64 has 64
    // here and 32 in the movie.
    EXPECT_EQ(recording().inits[0].depth, c.depth);
    // Comparing the two truth values catches a call too many as well as a missing one.
    EXPECT_EQ(called("straight"), c.alpha_call && std::string(c.alpha_call) == "straight") << c.depth << "/" << int(c.alpha);
    EXPECT_EQ(called("premult"), c.alpha_call && std::string(c.alpha_call) == "premult") << c.depth << "/" << int(c.alpha);
    My_EndAdding(host.in_data(), out, 0);
  }
}

TEST_F(RenderTest, SoundTrackOnlyForMonoAndStereo) {
  // The sample size is in bytes, so 2 gives 16 bits and 3 gives 24; 4 bytes are taken as float.
  // The rate loses its fraction instead of being rounded: 44100.9 becomes 44100. With 0 or 6
  // channels the movie gets no sound track, yet the start succeeds.
  const struct {
    A_short channels, sample_size;
    A_FpLong rate;
    bool track;
    uint16_t bits;
    bool is_float;
    uint32_t want_rate;
  } cases[] = {
      {0, 2, 48000, false, 0, false, 0},
      {1, 2, 48000, true, 16, false, 48000},
      {2, 4, 44100.9, true, 32, true, 44100},
      {2, 3, 96000, true, 24, false, 96000},
      {6, 2, 48000, false, 0, false, 0},
  };
  for (const auto& c : cases) {
    recording().clear();
    host.output(out).channels = c.channels;
    host.output(out).sample_size = c.sample_size;
    host.output(out).sound_rate = c.rate;
    ASSERT_EQ(start(), A_Err_NONE);
    // Asserted and not just expected, because the entry is indexed below.
    ASSERT_EQ(recording().audio.size(), c.track ? 1u : 0u) << c.channels;
    if (c.track) {
      const auto& a = recording().audio[0];
      EXPECT_EQ(a.tracks, 1u);
      EXPECT_EQ(a.rate, c.want_rate);
      EXPECT_EQ(a.bits, c.bits);
      EXPECT_EQ(a.channels, static_cast<uint32_t>(c.channels));
      EXPECT_EQ(a.is_float, c.is_float);
      EXPECT_EQ(a.mapping, 0);
    }
    My_EndAdding(host.in_data(), out, 0);
  }
}

TEST_F(RenderTest, PixelAspectRatios) {
  // Both parts must be above zero. The message prints them as the host gave them, so a numerator
  // of -2 has to keep its sign.
  const struct {
    A_long num;
    A_u_long den;
    A_Err result;
    const char* report;
    float ratio;
  } cases[] = {
      {0, 1, 9995, "Unsupported aspect ratio : 0 ; 1.", 0},
      {4, 0, 9995, "Unsupported aspect ratio : 4 ; 0.", 0},
      {-2, 1, 9995, "Unsupported aspect ratio : -2 ; 1.", 0},
      {2, 1, 0, nullptr, 2.0f},
      {10, 11, 0, nullptr, 10.0f / 11.0f},
  };
  for (const auto& c : cases) {
    recording().clear();
    host.reports.clear();
    host.output(out).pixel_aspect = {c.num, c.den};
    EXPECT_EQ(start(), c.result) << c.num << "/" << c.den;
    if (c.report) {
      EXPECT_EQ(last_report(), c.report);
      EXPECT_EQ(host.report_ids.back(), 42);
      EXPECT_EQ(g_outfiles.count(out), 0u);
      // The ratio is checked before the encoder is built, so a refusal has nothing to undo.
      EXPECT_FALSE(called("ctor"));
    } else {
      EXPECT_EQ(recording().built.pixel_ratio, c.ratio);
      My_EndAdding(host.in_data(), out, 0);
    }
  }
}

TEST_F(RenderTest, FrameRateReachesTheEncoderAndZeroIsReported) {
  // 0x1DF852 is 1964114, which divided by 65536 is about 29.97. The rate has to come out as the
  // exact NTSC fraction 30000/1001 and not as 2997/100.
  host.output(out).fps = 0x1DF852;
  ASSERT_EQ(start(), A_Err_NONE);
  EXPECT_EQ(recording().built.rate.num, 30000u);
  EXPECT_EQ(recording().built.rate.den, 1001u);
  // The first render has to end before the next start, which would otherwise be refused because
  // the output is already in the table.
  My_EndAdding(host.in_data(), out, 0);
  host.output(out).fps = 0;
  EXPECT_EQ(start(), 9995);
  EXPECT_EQ(last_report(), "Invalid fps value : 0");
  EXPECT_EQ(g_outfiles.count(out), 0u);
}

// The start call counts the sound as the writer will at close (the movie's own rate, the
// track's whole sound rate) and refuses a length the movie index cannot hold before the movie
// file is created. At a whole rate or an NTSC code the frames are those of the duration at that
// exact rate, so the start refuses exactly what close would; at a rate rounded to thousandths
// the host's 16.16 value may be up to half a 65536th off, and the start refuses only what passes
// the limit even a frame short (the frame call ends the rest at the frame that passes it).
TEST_F(RenderTest, StartRefusesSoundTheMovieIndexCannotCount) {
  const TempFolder dir("velmo_sound_count_");
  // Durations are written as frames divided by rate: 167606 frames at 30000/1001 last 167606 x
  // 1001 / 30000 seconds.
  const A_Time repro_29_97 = {167606 * 1001, 30000};  // velmo-render --fps 30000/1001 --frames 167606
  // At exactly 0.1804 fps this would be about 4,291,574,279 samples at 700000 Hz and would fit.
  // The movie's rate is rounded to 180/1000, which makes each frame longer, and that takes the
  // sound past the limit.
  const A_Time repro_0_1804 = {1106 * 10000, 1804};   // --fps 0.1804 --frames 1106
  // The largest count allowed is 4,294,967,295, the top of 32 bits. It counts sample frames, so
  // stereo is judged like mono, and an output that gets no track, with 0 or 6 channels, starts
  // however long it is. The last three durations give no frames to count and must start as well,
  // the one with scale 0 without dividing by it.
  const struct {
    const char* name;
    A_Time duration;
    A_Fixed fps;
    A_FpLong sound_rate;
    A_short channels;
    bool started;
  } cases[] = {
      // 167606 frames at 30000/1001: 4,294,965,166 samples, which fit.
      {"29.97 fps mono", repro_29_97, 0x1DF852, 767993, 1, true},
      // 1106 frames at 180/1000 (the rate the movie gets): 4,301,111,111 samples.
      {"0.1804 fps mono", repro_0_1804, 11823, 700000, 1, false},
      {"0.1804 fps stereo", repro_0_1804, 11823, 700000, 2, false},
      {"0.1804 fps without sound", repro_0_1804, 11823, 700000, 0, true},
      {"0.1804 fps in 5.1, no track", repro_0_1804, 11823, 700000, 6, true},
      // At 1 fps the frame count is the duration to the nearest second: 1 frame is the largest
      // count the index holds, 2 frames one frame's worth beyond it.
      {"1.49 s at 1 fps", {149, 100}, 65536, 4294967295.0, 1, true},
      {"1.5 s at 1 fps", {3, 2}, 65536, 4294967295.0, 1, false},
      // 2000 samples a frame: 2,147,483 frames hold 4,294,966,000 samples, one more 4,294,968,000.
      {"2147483 frames at 24 fps", {2147483, 24}, 24 * 65536, 48000, 1, true},
      {"2147484 frames at 24 fps", {2147484, 24}, 24 * 65536, 48000, 1, false},
      // 670,418 frames at 30000/1001 and 192 kHz: 4,294,965,875 samples; 670,419 frames (which
      // the 16.16 rate puts at 670,418) 4,294,972,282.
      {"670418 frames at 29.97 fps", {670418 * 1001, 30000}, 0x1DF852, 192000, 1, true},
      {"670419 frames at 29.97 fps", {670419 * 1001, 30000}, 0x1DF852, 192000, 1, false},
      // 2/7 fps is 18725 in 16.16 and 286/1000 in the movie, 48 kHz: 25,590 frames hold
      // 4,294,825,175 samples (the 16.16 rate puts them at 25,591, which would not fit), 25,591
      // frames fit one frame short and are ended by the frame call, 25,592 do not fit even so.
      {"25590 frames at 2/7 fps", {25590 * 7, 2}, 18725, 48000, 1, true},
      {"25591 frames at 2/7 fps", {25591 * 7, 2}, 18725, 48000, 1, true},
      {"25592 frames at 2/7 fps", {25592 * 7, 2}, 18725, 48000, 1, false},
      // 0.1 fps is 6554 in 16.16, 0.4 of a 65536th high: over 40,001 frames the 16.16 rate gives
      // 40,003. At 10737 Hz 40,001 frames hold 4,294,907,370 samples, 40,002 do not fit; a
      // duration of 40,003 frames holds at least 40,002 at any rate that rounds to 6554.
      {"40001 frames at 0.1 fps", {400010, 1}, 6554, 10737, 1, true},
      {"40003 frames at 0.1 fps", {400030, 1}, 6554, 10737, 1, false},
      // The track gets 2147483647 Hz: 4294967294 samples; the rate rounded would not fit.
      {"the fraction of the sound rate dropped", {2, 1}, 65536, 2147483647.5, 1, true},
      {"empty duration", {0, 1}, 65536, 4294967295.0, 1, true},
      {"negative duration", {-3, 1}, 65536, 4294967295.0, 1, true},
      {"scale 0", {3, 0}, 65536, 4294967295.0, 1, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = dir + "/" + std::to_string(n++) + ".mov";
    velmo_host::Output& o = host.output(out);
    // Widens one char at a time, which is right only while the folder's path is plain ASCII.
    o.path = std::u16string(path.begin(), path.end());
    o.duration = c.duration;
    o.fps = c.fps;
    o.sound_rate = c.sound_rate;
    o.channels = c.channels;
    // Without a file at the path, then over one that must stay as it was.
    for (const bool existing : {false, true}) {
      recording().clear();
      // clear() switches this off, so it has to be set again after it in each round.
      recording().open_writes_file = true;
      host.reports.clear();
      host.report_ids.clear();
      const std::string kept = "an earlier movie";
      if (existing) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fputs(kept.c_str(), f);
        std::fclose(f);
      }
      // Unlike the refusals with an "Unknown Error" text, this one prints nothing to the console;
      // the user learns of it only through the report.
      testing::internal::CaptureStdout();
      const A_Err result = start();
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
      FILE* f = std::fopen(path.c_str(), "rb");
      std::string on_disk;
      if (f != nullptr) {
        // 64 bytes hold either text whole: "recorded movie" has 14 and "an earlier movie" 16.
        char buf[64];
        const size_t got = std::fread(buf, 1, sizeof(buf), f);
        on_disk.assign(buf, got);
        std::fclose(f);
      }
      if (c.started) {
        EXPECT_EQ(result, A_Err_NONE) << c.name;
        EXPECT_TRUE(host.reports.empty()) << c.name << ": " << last_report();
        // Also expected over an existing file, so a start that is accepted replaces the earlier
        // movie from its first byte.
        EXPECT_EQ(on_disk, "recorded movie") << c.name;
        EXPECT_EQ(My_EndAdding(host.in_data(), out, 0), A_Err_NONE) << c.name;
      } else {
        EXPECT_EQ(result, 9995) << c.name;
        // If a case starts against expectation, its output is ended here, so that the next round
        // does not fail as a duplicate start.
        if (result == A_Err_NONE) My_EndAdding(host.in_data(), out, 0);
        EXPECT_EQ(last_report(), "Audio sample count too large for the movie index") << c.name;
        // Comparing the whole list also shows that the refusal was reported once and not again on
        // the way out.
        EXPECT_EQ(host.report_ids, std::vector<AEGP_PluginID>{42}) << c.name;
        EXPECT_EQ(g_outfiles.count(out), 0u) << c.name;
        EXPECT_TRUE(recording().calls.empty()) << c.name << ": refused before anything is built";
        EXPECT_EQ(f != nullptr, existing) << c.name;
        if (existing) {
          EXPECT_EQ(on_disk, kept) << c.name;
        }
      }
      std::remove(path.c_str());
    }
  }
}

// The error number given by the host is not passed on. Trouble with the path ends in 9996 without
// a report, and everything later in 9995. The digits in the "Unknown Error" text narrow down the
// step: 1_3 for fetching the options handle, 1_2 for locking it and for the output's properties,
// 1_1 for frame rate and pixel aspect.
TEST(RenderRefusalTest, EveryHostRefusalOfTheStartCall) {
  using Setup = std::function<void(Host&, velmo_host::Output&)>;
  // The third argument of refuse picks the lock: 1 hits the path, 2 the options. The height 65568
  // is chosen because in 16 bits, as the encoder takes it, it would be 32 and look valid, so the
  // size has to be checked before it is narrowed. A missing utility suite loses the report but not
  // the console line.
  const struct {
    const char* name;
    Setup setup;
    A_Err result;
    const char* report;  // null: nothing reported
    const char* diagnostic;
  } cases[] = {
      {"path query refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_GetOutSpecFilePath", 3); }, 9996, nullptr, "ERR path\n"},
      {"no path handle", [](Host&, velmo_host::Output& o) { o.has_path = false; }, 9996, nullptr, "ERR path\n"},
      {"empty path", [](Host&, velmo_host::Output& o) { o.path = u""; }, 9996, nullptr, ""},
      {"path lock refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_LockMemHandle", 5, 1); }, 9996, nullptr, ""},
      {"path size refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_GetMemHandleSize", 5, 1); }, 9996, nullptr, ""},
      {"options query refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_GetOutSpecOptionsHandle", 6); }, 9995, "Unknown Error 1_3", "ERROR : Unknown Error 1_3\n"},
      {"no options handle", [](Host&, velmo_host::Output& o) { o.options = nullptr; }, 9995, "Unknown Error 1_3", "ERROR : Unknown Error 1_3\n"},
      {"options lock refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_LockMemHandle", 5, 2); }, 9995, "Unknown Error 1_2", "ERROR : Unknown Error 1_2\n"},
      {"duration refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_GetOutSpecDuration", 8); }, 9995, "Unknown Error 1_2", "ERROR : Unknown Error 1_2\n"},
      {"dimensions refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_GetOutSpecDimensions", 8); }, 9995, "Unknown Error 1_2", "ERROR : Unknown Error 1_2\n"},
      {"depth refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_GetOutSpecDepth", 8); }, 9995, "Unknown Error 1_2", "ERROR : Unknown Error 1_2\n"},
      {"alpha refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_GetOutSpecAlphaLabel", 8); }, 9995, "Unknown Error 1_2", "ERROR : Unknown Error 1_2\n"},
      {"sound rate refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_GetOutSpecSoundRate", 8); }, 9995, "Unknown Error 1_2", "ERROR : Unknown Error 1_2\n"},
      {"encoding refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_GetOutSpecSoundEncoding", 8); }, 9995, "Unknown Error 1_2", "ERROR : Unknown Error 1_2\n"},
      {"sample size refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_GetOutSpecSoundSampleSize", 8); }, 9995, "Unknown Error 1_2", "ERROR : Unknown Error 1_2\n"},
      {"channels refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_GetOutSpecSoundChannels", 8); }, 9995, "Unknown Error 1_2", "ERROR : Unknown Error 1_2\n"},
      {"width 0", [](Host&, velmo_host::Output& o) { o.width = 0; }, 9995, "Unknown Error 1_2", "ERROR : Unknown Error 1_2\n"},
      {"height 0", [](Host&, velmo_host::Output& o) { o.height = 0; }, 9995, "Unknown Error 1_2", "ERROR : Unknown Error 1_2\n"},
      {"negative width", [](Host&, velmo_host::Output& o) { o.width = -64; }, 9995, "Unknown Error 1_2", "ERROR : Unknown Error 1_2\n"},
      {"too wide", [](Host&, velmo_host::Output& o) { o.width = 30001; }, 9995, "Unsupported size : 30001 x 32 (at most 30000 x 30000).", ""},
      {"too high", [](Host&, velmo_host::Output& o) { o.height = 65536 + 32; }, 9995, "Unsupported size : 64 x 65568 (at most 30000 x 30000).", ""},
      {"frame rate refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_GetOutSpecFPS", 9); }, 9995, "Unknown Error 1_1", "ERROR : Unknown Error 1_1\n"},
      {"aspect refused", [](Host& h, velmo_host::Output&) { h.refuse("AEGP_GetOutSpecPixelAspectRatio", 9); }, 9995, "Unknown Error 1_1", "ERROR : Unknown Error 1_1\n"},
      {"IO suite missing", [](Host& h, velmo_host::Output&) { h.withhold_suite(kAEGPIOOutSuite); }, 9995, nullptr, ""},
      {"memory suite missing", [](Host& h, velmo_host::Output&) { h.withhold_suite(kAEGPMemorySuite); }, 9995, nullptr, ""},
      {"utility suite missing when reporting", [](Host& h, velmo_host::Output& o) { h.withhold_suite(kAEGPUtilitySuite); o.width = 0; }, 9995, nullptr, "ERROR : Unknown Error 1_2\n"},
  };
  for (const auto& c : cases) {
    // A fresh host and output per case, so refusals and withheld suites do not carry over.
    recording().clear();
    Host host;
    AEIO_OutSpecH out = host.add_output();
    VHE_FlatFileOutputOptions o;
    InitOptions(&o);
    host.output(out).options = host.new_handle(&o, sizeof(o), "Output Options");
    // The setup runs once the output is complete, so it can take something away again. A case that
    // removes the options from the output does not free their handle, which is why one live handle
    // is right there too.
    c.setup(host, host.output(out));
    testing::internal::CaptureStdout();
    EXPECT_EQ(My_StartAdding(host.in_data(), out, 0), c.result) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.diagnostic) << c.name;
    EXPECT_EQ(host.reports.empty() ? "<none>" : host.reports.back(), c.report ? c.report : "<none>") << c.name;
    EXPECT_EQ(g_outfiles.count(out), 0u) << c.name;
    EXPECT_EQ(recording().live, 0) << c.name;
    // Every case is refused before the encoder's constructor is reached, so no file can have been
    // opened.
    EXPECT_TRUE(recording().calls.empty()) << c.name;
    EXPECT_EQ(host.live_handles(), 1u) << c.name << ": only the options handle, the path handle is freed";
    EXPECT_EQ(host.total_locks(), 0) << c.name;
    EXPECT_EQ(host.outstanding_suites(), 0) << c.name;
  }
}

TEST_F(RenderTest, UnterminatedPathEndsAtTheHandle) {
  host.output(out).path = u"/tmp/abc";
  // Without a terminator the length has to come from the size of the handle; looking for a zero
  // would read past its end.
  host.output(out).path_terminated = false;
  ASSERT_EQ(start(), A_Err_NONE);
  EXPECT_EQ(recording().built.path, "/tmp/abc");
}

TEST_F(RenderTest, PathWithSurrogatesAndNonAsciiText) {
  // U+1F3AC is a surrogate pair in UTF-16 and has to become one sequence of four bytes, F0 9F 8E
  // AC. The lone 0xD800 has no partner and becomes a question mark, while the text after it is
  // kept.
  host.output(out).path = std::u16string(u"/m\u00f6vie/\u65e5\U0001F3AC") + char16_t(0xD800) + u".mov";
  ASSERT_EQ(start(), A_Err_NONE);
  EXPECT_EQ(recording().built.path, "/m\xC3\xB6vie/\xE6\x97\xA5\xF0\x9F\x8E\xAC?.mov");
}

TEST_F(RenderTest, EncoderFailuresAreReportedAsDataAndLeaveNothingBehind) {
  const std::string long_text(300, 'x');
  // The text of an exception must be treated as data: "%s%s%n%n" has to arrive unchanged, which it
  // would not if it were used as a format. A text of 300 characters is cut to 255. An exception of
  // no standard type has no text, so a fixed one takes its place.
  const struct {
    const char* op;
    const char* kind;
    std::string text;
    std::string report;
  } cases[] = {
      {"ctor", "runtime", "Unsupported HAP Codec", "Unsupported HAP Codec"},
      {"ctor", "bad_alloc", "", "std::bad_alloc"},
      {"audio", "runtime", "bad sound", "bad sound"},
      {"premult", "runtime", "no metadata", "no metadata"},
      {"init", "runtime", "%s%s%n%n", "%s%s%n%n"},
      {"supp1", "bad_alloc", "", "std::bad_alloc"},
      {"supp2", "other", "", "Unknown Error"},
      {"open", "runtime", "Can't open file", "Can't open file"},
      {"init", "runtime", long_text, long_text.substr(0, 255)},
  };
  // Two channels and premultiplied alpha are needed for the encoder calls named "audio" and
  // "premult" to happen at all; otherwise those cases would not throw and the start would succeed.
  host.output(out).channels = 2;
  host.output(out).alpha.alpha = AEIO_Alpha_PREMUL;
  for (const auto& c : cases) {
    recording().clear();
    recording().throw_on = c.op;
    recording().throw_kind = c.kind;
    recording().throw_text = c.text;
    // The same output is started again in each round, which works only because a failed start
    // leaves no entry that would make the next one a duplicate.
    EXPECT_EQ(start(), 9995) << c.op;
    EXPECT_EQ(last_report(), c.report) << c.op;
    EXPECT_EQ(g_outfiles.count(out), 0u);
    EXPECT_EQ(recording().live, 0) << c.op << ": the encoder must be destroyed";
  }
}

TEST_F(RenderTest, DuplicateStartIsRefusedAndKeepsTheFirst) {
  ASSERT_EQ(start(), A_Err_NONE);
  HAP_Mov_Encoder* first = g_outfiles.at(out).encoder;
  testing::internal::CaptureStdout();
  EXPECT_EQ(start(), 9995);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : File already exist\n");
  EXPECT_EQ(last_report(), "File already exist.");
  // The running render must not be disturbed: the table still points to the first encoder, and the
  // live count of 1 shows that no second one was left over.
  EXPECT_EQ(g_outfiles.at(out).encoder, first);
  EXPECT_EQ(recording().live, 1);
}

TEST_F(RenderTest, TwoOutputsAtOnce) {
  AEIO_OutSpecH second = add_output();
  host.output(second).path = u"second.mov";
  host.output(second).width = 16;
  host.output(second).height = 8;
  ASSERT_EQ(start(), A_Err_NONE);
  ASSERT_EQ(start(second), A_Err_NONE);
  EXPECT_EQ(g_outfiles.size(), 2u);
  EXPECT_EQ(recording().live, 2);
  // One buffer sized for the larger output serves both; the recorder keeps only its address, so
  // the contents do not matter.
  std::vector<uint8_t> pixels(64 * 32 * 4);
  PF_EffectWorld small = {0, pixels.data(), 16 * 4, 16, 8};
  PF_EffectWorld big = {0, pixels.data(), 64 * 4, 64, 32};
  EXPECT_EQ(frame(second, small), A_Err_NONE);
  // The world is valid in itself and was just accepted for the second output. The size is held
  // against the output it is sent to, so the same world is refused here.
  EXPECT_EQ(frame(out, small), 9988);  // the first output announced 64 x 32
  EXPECT_EQ(frame(out, big), A_Err_NONE);
  EXPECT_EQ(My_EndAdding(host.in_data(), out, 0), A_Err_NONE);
  EXPECT_EQ(g_outfiles.size(), 1u);
  EXPECT_EQ(g_outfiles.count(second), 1u);
  // Ending the first output must not touch the second, which still takes frames and is left for
  // TearDown to end.
  EXPECT_EQ(frame(second, small), A_Err_NONE);
  EXPECT_EQ(recording().live, 1);
}

TEST_F(RenderTest, FrameCallChecksTheWorldAndTheTable) {
  ASSERT_EQ(start(), A_Err_NONE);
  std::vector<uint8_t> pixels(64 * 32 * 8);
  // A row needs 4 bytes a pixel in 8-bit and 8 in 16-bit, so 64 pixels need 256 or 512; one byte
  // less is refused, more is taken as padding. The world of width 128 has rows of 512 bytes,
  // enough for its own width, so only the mismatch with the output can refuse it. Accepted 8-bit
  // frames go to index 0 and 16-bit ones to index 1.
  const struct {
    const char* name;
    PF_EffectWorld world;
    PF_PixelFormat format;
    A_Err result;
    int index;
  } cases[] = {
      {"8-bit", {0, pixels.data(), 256, 64, 32}, PF_PixelFormat_ARGB32, 0, 0},
      {"8-bit padded rows", {0, pixels.data(), 300, 64, 32}, PF_PixelFormat_ARGB32, 0, 0},
      {"16-bit", {0, pixels.data(), 512, 64, 32}, PF_PixelFormat_ARGB64, 0, 1},
      {"16-bit rows too short", {0, pixels.data(), 511, 64, 32}, PF_PixelFormat_ARGB64, 9988, -1},
      {"8-bit rows too short", {0, pixels.data(), 255, 64, 32}, PF_PixelFormat_ARGB32, 9988, -1},
      {"negative rows", {0, pixels.data(), -256, 64, 32}, PF_PixelFormat_ARGB32, 9988, -1},
      {"no pixels", {0, nullptr, 256, 64, 32}, PF_PixelFormat_ARGB32, 9988, -1},
      {"other width", {0, pixels.data(), 512, 128, 32}, PF_PixelFormat_ARGB32, 9988, -1},
      {"other height", {0, pixels.data(), 256, 64, 16}, PF_PixelFormat_ARGB32, 9988, -1},
      {"float pixels", {0, pixels.data(), 1024, 64, 32}, 0x32336561, 9988, -1},
  };
  for (const auto& c : cases) {
    // Only the frame list is emptied. A full clear() would also reset the live count while the
    // encoder of this test is still open.
    recording().frames.clear();
    // The host looks the format up by the address of the world, so the call below has to pass this
    // very object and not a copy.
    host.world_formats[&c.world] = c.format;
    EXPECT_EQ(frame(out, c.world), c.result) << c.name;
    if (c.index >= 0) {
      ASSERT_EQ(recording().frames.size(), 1u) << c.name;
      EXPECT_EQ(recording().frames[0].index, c.index);
      // The host's row length is handed on as it is, padding included: 300 stays 300 and is not
      // reduced to 256.
      EXPECT_EQ(recording().frames[0].stride, c.world.rowbytes);
      EXPECT_EQ(recording().frames[0].data, pixels.data());
    } else {
      EXPECT_TRUE(recording().frames.empty()) << c.name;
    }
  }
  PF_EffectWorld good = {0, pixels.data(), 256, 64, 32};
  EXPECT_EQ(My_AddFrame(host.in_data(), out, 0, 1, nullptr, nullptr, 0, nullptr), 9988);

  AEIO_OutSpecH unknown = host.add_output();
  testing::internal::CaptureStdout();
  EXPECT_EQ(frame(unknown, good), 9988);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erreur AddFrame 2_1\n");
  EXPECT_EQ(g_outfiles.count(unknown), 0u);  // a look-up never files an entry

  // Refuses a single format query; the next call gets past it and reaches the encoder, where the
  // chosen throw takes over.
  host.refuse("PF_GetPixelFormat", 4, 1);
  EXPECT_EQ(frame(out, good), 9988);
  recording().throw_on = "frame";
  testing::internal::CaptureStdout();
  EXPECT_EQ(frame(out, good), 9988);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Err add : recorded failure\n");
  EXPECT_EQ(last_report(), "recorded failure");  // the user learns why (a lost write, say)
  // An exception of no standard type has no text to print, so the console shows a fixed line, and
  // the result stays 9988.
  recording().throw_kind = "other";
  testing::internal::CaptureStdout();
  EXPECT_EQ(frame(out, good), 9988);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Err inconnu add argb\n");
  // The throw is switched off first, so that the last refusal can only come from the missing
  // suite.
  recording().throw_on.clear();
  host.withhold_suite(kPFWorldSuite);
  EXPECT_EQ(frame(out, good), 9988);
}

TEST_F(RenderTest, SoundCallChecksItsArguments) {
  host.output(out).channels = 2;
  ASSERT_EQ(start(), A_Err_NONE);
  // The length passed to the sound call counts sample frames, so 100 of them in stereo take 200
  // values.
  std::vector<int16_t> samples(2 * 100);
  const A_Time t = {0, 1};
  EXPECT_EQ(My_AddSoundChunk(host.in_data(), out, &t, 100, samples.data()), A_Err_NONE);
  // A null buffer, a length of 0 and an output that was not started are all turned away before the
  // encoder is called, as the list of chunks at the end shows.
  EXPECT_EQ(My_AddSoundChunk(host.in_data(), out, &t, 100, nullptr), 9988);
  EXPECT_EQ(My_AddSoundChunk(host.in_data(), out, &t, 0, samples.data()), 9988);
  AEIO_OutSpecH unknown = host.add_output();
  EXPECT_EQ(My_AddSoundChunk(host.in_data(), unknown, &t, 100, samples.data()), 9988);
  EXPECT_EQ(g_outfiles.count(unknown), 0u);
  recording().throw_on = "sound";
  recording().throw_text = "Error file write";
  EXPECT_EQ(My_AddSoundChunk(host.in_data(), out, &t, 50, samples.data()), 9988);
  EXPECT_EQ(last_report(), "Error file write");
  // The failed chunk of 50 is listed because the recorder notes the length before it throws; the
  // three refused calls left nothing.
  EXPECT_EQ(recording().sound_chunks, (std::vector<uint64_t>{100, 50}));
}

TEST_F(RenderTest, EndCallFinishesOrReportsAndAlwaysDestroysTheEncoder) {
  // Only a runtime_error is reported to the user with its text. Anything else, bad_alloc included,
  // gives a console line alone, unlike the start call, which reports "std::bad_alloc". The result
  // is 9997 for every failure.
  const struct {
    const char* op;
    const char* kind;
    A_Err result;
    const char* diagnostic;
    const char* report;
  } cases[] = {
      {"", "runtime", 0, "", nullptr},
      {"close", "runtime", 9997, "Err enAdding runtime : recorded failure\n", "recorded failure"},
      {"flush", "runtime", 9997, "Err enAdding runtime : recorded failure\n", "recorded failure"},
      {"close", "other", 9997, "Erreur EndAdding, exception levee\n", nullptr},
      {"flush", "bad_alloc", 9997, "Erreur EndAdding, exception levee\n", nullptr},
  };
  for (const auto& c : cases) {
    recording().clear();
    host.reports.clear();
    ASSERT_EQ(start(), A_Err_NONE);
    recording().throw_on = c.op;
    recording().throw_kind = c.kind;
    testing::internal::CaptureStdout();
    EXPECT_EQ(My_EndAdding(host.in_data(), out, 0), c.result) << c.op;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.diagnostic) << c.op;
    EXPECT_EQ(last_report(), c.report ? c.report : "<none>") << c.op;
    EXPECT_EQ(g_outfiles.count(out), 0u) << c.op;
    EXPECT_EQ(recording().live, 0) << c.op;
    // The destructor comes last even when flush or close has thrown, so a failed end leaves no
    // encoder behind.
    EXPECT_EQ(recording().calls.back(), "dtor") << c.op;
  }
  testing::internal::CaptureStdout();
  // Ending an output that is no longer in the table counts as success and only prints a line, so a
  // second end call does no harm.
  EXPECT_EQ(My_EndAdding(host.in_data(), out, 0), A_Err_NONE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erreur EndAdding, goutfiles introuvable\n");
  EXPECT_EQ(g_outfiles.count(out), 0u);

  // A report that cannot be made still ends the output.
  recording().clear();
  ASSERT_EQ(start(), A_Err_NONE);
  // With the utility suite gone, the report of the failed close fails as well. That second failure
  // must not change the result or keep the entry and the encoder from being removed.
  host.withhold_suite(kAEGPUtilitySuite);
  recording().throw_on = "close";
  testing::internal::CaptureStdout();
  EXPECT_EQ(My_EndAdding(host.in_data(), out, 0), 9997);
  // The capture has to be stopped before the test ends; its text is not compared here.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(recording().live, 0);
  EXPECT_EQ(g_outfiles.count(out), 0u);
}

}  // namespace
