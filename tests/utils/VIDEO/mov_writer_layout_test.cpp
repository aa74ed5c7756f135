// The movie file writer's layout: header, media data, where frames and one-second sound blocks
// land, and what the index says about them, read back with the atom walker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/utils/VIDEO/movie_tables.h"
#include "tests/utils/VIDEO/writer_test_util.h"
#include "utils/VIDEO/mov_writer_hl.h"

namespace {

// A range past the end records a failure and gives an empty vector, so the caller's comparison
// fails too instead of reading outside the file.
std::vector<uint8_t> slice(const std::vector<uint8_t>& b, uint64_t at, uint64_t n) {
  EXPECT_LE(at + n, b.size());
  if (at + n > b.size()) return {};
  return std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(at),
                              b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// The content depends only on the index, so a test can rebuild a frame instead of keeping it.
// Sizes cycle through 100, 137, 174, 211 and 248 bytes, which makes a wrong offset or a swapped
// size show up.
std::vector<uint8_t> frame_bytes(uint32_t index) {
  return pattern_bytes(100 + 37 * (index % 5), 1000 + index);
}

// Each chunk of a track holds the next second of what was handed in, then silence.
void expect_track_chunks(const MovieFile& m, const TrackTables& t, const std::vector<uint8_t>& sent,
                         uint32_t second_bytes, uint8_t silence) {
  // The full reserved second is compared, even where the index describes fewer samples of the last
  // chunk. With 288000 bytes sent and 192000 per second, chunk 0 is all sound, and chunk 1 is
  // 96000 bytes of sound followed by 96000 of silence.
  for (size_t k = 0; k < t.chunk_offsets.size(); ++k) {
    const std::vector<uint8_t> chunk = slice(m.bytes, t.chunk_offsets[k], second_bytes);
    const uint64_t start = k * static_cast<uint64_t>(second_bytes);
    const uint64_t have =
        sent.size() > start ? std::min<uint64_t>(second_bytes, sent.size() - start) : 0;
    std::vector<uint8_t> expected(second_bytes, silence);
    std::copy(sent.begin() + static_cast<std::ptrdiff_t>(start),
              sent.begin() + static_cast<std::ptrdiff_t>(start + have), expected.begin());
    EXPECT_TRUE(chunk == expected) << "chunk " << k << " of track " << t.track_id;
  }
}

// Without sound nothing is reserved between the frames, so they follow one another from byte 48
// and the index starts right after the last one.
TEST(MovWriterLayout, VideoOnlyMovie) {
  TempMovie file("v");
  std::unique_ptr<Mov_Writer_Video> w(new_writer(file, VRational{25, 1}));
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t i = 0; i < 7; ++i) {
    frames.push_back(frame_bytes(i));
    w->add_video_chunk(frames.back().data(), static_cast<uint32_t>(frames.back().size()));
  }
  EXPECT_FALSE(w->have_audio_tracks());
  EXPECT_EQ(w->get_duration_f(), 7u);
  w->close();

  const MovieFile m = read_movie(file.str());
  // A 32-byte ftyp atom, then the first 8 bytes of mdat. Its 32-bit size of 1 means that the real
  // size is the 64-bit number that follows, at bytes 40 to 47.
  static const uint8_t kHeader[40] = {0,   0,   0,    0x20, 'f',  't',  'y', 'p', 'q', 't',
                                      ' ', ' ', 0x20, 0x05, 0x03, 0x00, 'q', 't', ' ', ' ',
                                      0,   0,   0,    0,    0,    0,    0,   0,   0,   0,
                                      0,   0,   0,    0,    0,    1,    'm', 'd', 'a', 't'};
  ASSERT_GE(m.bytes.size(), 48u);
  EXPECT_EQ(0, memcmp(m.bytes.data(), kHeader, sizeof kHeader));
  ASSERT_EQ(m.top.size(), 3u);
  EXPECT_EQ(m.top[0].type, "ftyp");
  EXPECT_EQ(m.top[1].type, "mdat");
  EXPECT_EQ(m.top[1].header_size, 16u);
  EXPECT_EQ(m.top[2].type, "moov");

  // Frame data starts after the 32 bytes of ftyp and the 16-byte mdat header. The mdat size counts
  // from the atom's own start at 32: the seven frames hold 1107 bytes, so end is 1155 and the size
  // 1123.
  uint64_t end = 48;
  for (const auto& f : frames) end += f.size();
  EXPECT_EQ(be64(m.bytes, 40), end - 32);
  EXPECT_EQ(m.top[2].offset, end);

  ASSERT_EQ(m.tracks.size(), 1u);
  const TrackTables& v = m.tracks[0];
  EXPECT_EQ(v.handler, "vide");
  EXPECT_EQ(v.track_id, 1u);
  EXPECT_EQ(v.entry_type, "Hap1");
  // Each frame is a chunk of its own, so chunk offsets and sample sizes can be matched by the same
  // index.
  ASSERT_EQ(v.chunk_offsets.size(), frames.size());
  ASSERT_EQ(v.sample_sizes.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(v.sample_sizes[i], frames[i].size());
    EXPECT_TRUE(slice(m.bytes, v.chunk_offsets[i], frames[i].size()) == frames[i]) << i;
  }
  // Default picture description: gamma 2.2, no field atom, no colour atom; no user data.
  ASSERT_NE(v.stsd, nullptr);
  // The length is given because the text contains a zero byte, where a plain C string would end.
  // 0x00023333 is 2.2 in 16.16 fixed point.
  EXPECT_TRUE(m.payload_contains(*v.stsd, std::string("gama\x00\x02\x33\x33", 8)));
  EXPECT_FALSE(m.payload_contains(*v.stsd, "fiel"));
  EXPECT_FALSE(m.payload_contains(*v.stsd, "colr"));
  EXPECT_EQ(m.moov->find("udta"), nullptr);
}

TEST(MovWriterLayout, InterlaceAndColourspaceExtensions) {
  // Texts that must and must not occur in the sample description. Where only one absence is
  // checked, absent2 is a code that no atom here uses.
  struct Case {
    VMovInterlaceMode interlace;
    VMovColorspace colour;
    std::string present, absent1, absent2;
  };
  const Case cases[] = {
      {MOV_INTERLACE_TOP_STORED_FIRST, MOV_COLORSPACE_BT709, std::string("fiel\x02\x09", 6), "gama",
       "zzzz"},
      {MOV_INTERLACE_PROGRESSIVE, MOV_COLORSPACE_BT601_625, std::string("fiel\x01\x00", 6), "gama",
       "zzzz"},
      {MOV_INTERLACE_UNSPECIFIED, MOV_COLORSPACE_BT709,
       std::string("colr"
                   "nclc"
                   "\x00\x01\x00\x01\x00\x01",
                   14),
       "fiel", "gama"},
      {MOV_INTERLACE_BOTTOM_STORED_FIRST, MOV_COLORSPACE_GAMMA_2_2, std::string("fiel\x02\x0e", 6),
       "colr", "zzzz"},
  };
  for (const Case& c : cases) {
    // Both enum values go into the name, so each case writes its own file.
    TempMovie file("x" + std::to_string(c.interlace) + std::to_string(c.colour));
    char codec[] = "Hap5";
    {
      Mov_Writer_Video w(file.c_str(), 64, 32, 32, VRational{25, 1}, codec, 0, 1.0f, false, 0,
                         false, c.interlace, c.colour);
      // A single byte is enough of a frame, since only the description is examined; with no frame
      // at all close would throw.
      uint8_t byte = 1;
      w.add_video_chunk(&byte, 1);
      w.close();
    }
    const MovieFile m = read_movie(file.str());
    ASSERT_EQ(m.tracks.size(), 1u);
    const WalkedAtom& stsd = *m.tracks[0].stsd;
    EXPECT_TRUE(m.payload_contains(stsd, c.present)) << c.interlace << "/" << c.colour;
    EXPECT_FALSE(m.payload_contains(stsd, c.absent1)) << c.interlace << "/" << c.colour;
    EXPECT_FALSE(m.payload_contains(stsd, c.absent2)) << c.interlace << "/" << c.colour;
  }
}

// Two stereo 16-bit tracks fed in uneven pieces between the frames of a 2-second movie: each
// second lands in its reserved block at the track's place, and silence fills what was not sent.
TEST(MovWriterLayout, StereoSecondsLandAtTheirChunkOffsets) {
  TempMovie file("s");
  // One second of one track: 48000 samples of 4 bytes, or 192000 bytes. A block holds that much
  // for every track, so 384000 here, with track 0 first.
  const uint32_t rate = 48000, second_bytes = rate * 4;
  std::unique_ptr<Mov_Writer_Video> w(new_writer(file, VRational{25, 1}));
  w->set_audio_tracks_properties(2, rate, 16, 2, false, 0);
  // Track 0: 1.5 seconds; track 1: 2 full seconds plus a little that no chunk may describe.
  const std::vector<uint8_t> sent0 = pattern_bytes(72000 * 4, 1);
  // 96500 samples are 500 more than two seconds. At 2003 samples a frame this track runs ahead of
  // the picture: after frame 23 it has sent 48072, past the first second, though block 1 is only
  // due before frame 24.
  const std::vector<uint8_t> sent1 = pattern_bytes(96500 * 4, 2);
  uint64_t pos0 = 0, pos1 = 0;
  std::vector<uint64_t> expected_frame_offsets, blocks;
  uint64_t offset = 48;
  for (uint32_t i = 0; i < 50; ++i) {
    // A block before frames 0, 24 and 49, whose end times reach 0, 1 and 2 seconds.
    if (i == 0 || i == 24 || i == 49) {
      blocks.push_back(offset);
      offset += 2ull * second_bytes;
    }
    const std::vector<uint8_t> f = frame_bytes(i);
    expected_frame_offsets.push_back(offset);
    w->add_video_chunk(const_cast<uint8_t*>(f.data()), static_cast<uint32_t>(f.size()));
    offset += f.size();
    // Track 0 runs out first: 40 calls of 1777 and one of 920 make 72000 samples. The later calls
    // pass a count of zero, which must change nothing.
    const uint64_t n0 = std::min<uint64_t>(1777, sent0.size() / 4 - pos0);
    w->add_audio_interleaved_for_track(const_cast<uint8_t*>(sent0.data()) + pos0 * 4, n0, 0);
    pos0 += n0;
    const uint64_t n1 = std::min<uint64_t>(2003, sent1.size() / 4 - pos1);
    w->add_audio_interleaved_for_track(const_cast<uint8_t*>(sent1.data()) + pos1 * 4, n1, 1);
    pos1 += n1;
  }
  // Hands in whatever the loop left of track 1. With the present numbers the loop has already sent
  // it all, so this is one more call with zero samples.
  w->add_audio_interleaved_for_track(const_cast<uint8_t*>(sent1.data()) + pos1 * 4,
                                     sent1.size() / 4 - pos1, 1);
  ASSERT_EQ(pos0 * 4, sent0.size());
  // The expected count comes from the frames alone, 50 / 25 x 48000, and not from the 72000 or
  // 96500 samples that were sent.
  EXPECT_EQ(w->get_nb_expected_sample(), 96000u);
  w->close();

  const MovieFile m = read_movie(file.str());
  const TrackTables* v = m.track("vide");
  const TrackTables* s0 = m.track("soun", 0);
  const TrackTables* s1 = m.track("soun", 1);
  ASSERT_TRUE(v && s0 && s1);
  EXPECT_EQ(v->chunk_offsets, expected_frame_offsets);
  EXPECT_EQ(s0->track_id, 2u);
  EXPECT_EQ(s1->track_id, 3u);
  EXPECT_EQ(s0->entry_type, "sowt");
  EXPECT_EQ(s0->sample_count, 96000u);
  EXPECT_EQ(s0->sample_size, 4u);
  // Two seconds of movie make two chunks, although three blocks were reserved. Track 1 has the
  // same blocks, shifted by the second of track 0 that precedes it.
  EXPECT_EQ(s0->chunk_offsets, (std::vector<uint64_t>{blocks[0], blocks[1]}));
  EXPECT_EQ(s1->chunk_offsets,
            (std::vector<uint64_t>{blocks[0] + second_bytes, blocks[1] + second_bytes}));
  expect_track_chunks(m, *s0, sent0, second_bytes, 0);
  expect_track_chunks(m, *s1, sent1, second_bytes, 0);
  // The sound of track 1 beyond the movie's two seconds went to block 2, which no chunk names.
  EXPECT_EQ(be64(m.bytes, 40), offset - 32);
  // The last 500 samples of track 1 open its part of block 2. Track 0 ended at 1.5 seconds, so its
  // part of that block is still the silence written when it was reserved.
  EXPECT_TRUE(slice(m.bytes, blocks[2] + second_bytes, 500 * 4) ==
              std::vector<uint8_t>(sent1.end() - 500 * 4, sent1.end()));
  EXPECT_TRUE(slice(m.bytes, blocks[2], second_bytes) == std::vector<uint8_t>(second_bytes, 0));
}

// At 30000/1001 a block is due before the first frame whose end time reaches each second:
// frames 0, 29 and 59 (60 x 1001 / 30000 = 2.002).
TEST(MovWriterLayout, BlockPositionsAtNtscRate) {
  TempMovie file("n");
  // The low rate keeps a block at 2000 bytes; where the blocks fall depends on the frame rate
  // only.
  const uint32_t rate = 1000, second_bytes = rate * 2;
  std::unique_ptr<Mov_Writer_Video> w(new_writer(file, VRational{30000, 1001}));
  w->set_audio_tracks_properties(1, rate, 16, 1, false, 0);
  std::vector<uint64_t> frame_offsets;
  uint64_t offset = 48;
  std::vector<uint64_t> blocks;
  for (uint32_t i = 0; i < 61; ++i) {
    // Frame 28 ends at 29 x 1001 / 30000 = 0.968 seconds and frame 29 at 1.001, so the second
    // block comes one frame later than whole 30 fps would suggest by index 28, and the third
    // before frame 59.
    if (i == 0 || i == 29 || i == 59) {
      blocks.push_back(offset);
      offset += second_bytes;
    }
    frame_offsets.push_back(offset);
    const std::vector<uint8_t> f = frame_bytes(i);
    w->add_video_chunk(const_cast<uint8_t*>(f.data()), static_cast<uint32_t>(f.size()));
    offset += f.size();
  }
  // 61 x 1001 / 30000 x 1000 = 2035.37 samples, rounded.
  EXPECT_EQ(w->get_nb_expected_sample(), 2035u);
  w->close();
  const MovieFile m = read_movie(file.str());
  EXPECT_EQ(m.track("vide")->chunk_offsets, frame_offsets);
  const TrackTables* s = m.track("soun");
  ASSERT_NE(s, nullptr);
  // The third chunk describes only 35 samples, but its block is a full second and is all compared.
  EXPECT_EQ(s->chunk_offsets, blocks);
  EXPECT_EQ(s->sample_count, 2035u);
  EXPECT_EQ(s->media_time_scale, rate);
  // No sound was handed in, so every chunk must hold the silence written at reservation.
  expect_track_chunks(m, *s, {}, second_bytes, 0);
}

// Sound ahead of the first frame: the first second waits in its buffer, and gets block 0 at the
// start of the data when more sound arrives; the first frame then reserves nothing.
TEST(MovWriterLayout, SoundBeforeTheFirstFrame) {
  TempMovie file("b");
  const uint32_t rate = 1000, second_bytes = rate * 2;
  std::unique_ptr<Mov_Writer_Video> w(new_writer(file, VRational{25, 1}));
  w->set_audio_tracks_properties(1, rate, 16, 1, false, 0);
  const std::vector<uint8_t> sent = pattern_bytes(1500 * 2, 9);
  // Exactly one second: the buffer is full but nothing has forced it out. The 500 samples of the
  // next call do, which puts block 0 at byte 48, before all frames.
  w->add_audio_interleaved_for_track(const_cast<uint8_t*>(sent.data()), 1000, 0);
  w->add_audio_interleaved_for_track(const_cast<uint8_t*>(sent.data()) + 2000, 500, 0);
  std::vector<uint64_t> frame_offsets;
  // The first frame follows block 0, at 48 + 2000, because that block already covers the second it
  // would have reserved.
  uint64_t offset = 48 + second_bytes;
  uint64_t block1 = 0;
  for (uint32_t i = 0; i < 30; ++i) {
    if (i == 24) {
      block1 = offset;
      offset += second_bytes;
    }
    frame_offsets.push_back(offset);
    const std::vector<uint8_t> f = frame_bytes(i);
    w->add_video_chunk(const_cast<uint8_t*>(f.data()), static_cast<uint32_t>(f.size()));
    offset += f.size();
  }
  w->close();
  const MovieFile m = read_movie(file.str());
  EXPECT_EQ(m.track("vide")->chunk_offsets, frame_offsets);
  const TrackTables* s = m.track("soun");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->chunk_offsets, (std::vector<uint64_t>{48, block1}));
  // 30 frames at 25 fps last 1.2 seconds, so the track is cut to 1200 of the 1500 samples sent.
  // The other 300 remain in block 1 and are still compared below.
  EXPECT_EQ(s->sample_count, 1200u);
  expect_track_chunks(m, *s, sent, second_bytes, 0);
}

// 8-bit sound is unsigned: reserved blocks and the rest of a partial second hold 0x80. At half a
// frame per second the schedule falls behind and the missing seconds are appended at close.
TEST(MovWriterLayout, EightBitSilenceAndSlowRates) {
  struct Case {
    VRational rate;
    uint32_t frames;
    uint64_t expected_samples;
  };
  // At one frame a second, three frames need three blocks. At one frame every two seconds they
  // last six seconds, more blocks than there are frames.
  const Case cases[] = {{{1, 1}, 3, 3000}, {{1, 2}, 3, 6000}};
  for (const Case& c : cases) {
    TempMovie file("e" + std::to_string(c.rate.den));
    const uint32_t rate = 1000;
    std::unique_ptr<Mov_Writer_Video> w(new_writer(file, c.rate));
    w->set_audio_tracks_properties(1, rate, 8, 1, false, 0);
    const std::vector<uint8_t> sent = pattern_bytes(1500, 4);
    for (uint32_t i = 0; i < c.frames; ++i) {
      const std::vector<uint8_t> f = frame_bytes(i);
      w->add_video_chunk(const_cast<uint8_t*>(f.data()), static_cast<uint32_t>(f.size()));
    }
    // All the sound comes after the last frame, so it has to go back into blocks that lie before
    // frames already written. The first is filled, the second holds 500 bytes of sound and 500 of
    // 0x80.
    w->add_audio_interleaved_for_track(const_cast<uint8_t*>(sent.data()), 1500, 0);
    EXPECT_EQ(w->get_nb_expected_sample(), c.expected_samples);
    w->close();
    const MovieFile m = read_movie(file.str());
    const TrackTables* s = m.track("soun");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->entry_type, "raw ");
    // Both movies last a whole number of seconds, so the division is exact: 3 and 6 chunks.
    EXPECT_EQ(s->chunk_offsets.size(), c.expected_samples / rate);
    EXPECT_EQ(s->sample_count, c.expected_samples);
    expect_track_chunks(m, *s, sent, rate, 0x80);
    // Every chunk lies inside the media data.
    for (uint64_t o : s->chunk_offsets) EXPECT_LE(o + rate, 32 + be64(m.bytes, 40));
  }
}

// Two frames at 25 fps hold no whole sample at 1 Hz: the movie is written without its sound
// track, the frames where they were, after the block reserved for the first second.
TEST(MovWriterLayout, SoundTrackWithoutSamplesIsLeftOut) {
  TempMovie file("no_samples");
  std::unique_ptr<Mov_Writer_Video> w(new_writer(file, VRational{25, 1}));
  w->set_audio_tracks_properties(1, 1, 16, 2, false, 0);
  uint8_t one_sample[4] = {1, 2, 3, 4};
  // At 1 Hz this one stereo sample of 4 bytes is a full second of sound.
  w->add_audio_interleaved_for_track(one_sample, 1, 0);
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t i = 0; i < 2; ++i) {
    frames.push_back(frame_bytes(i));
    w->add_video_chunk(frames.back().data(), static_cast<uint32_t>(frames.back().size()));
  }
  // Two frames last 0.08 seconds, and 0.08 of a sample rounds to 0.
  EXPECT_EQ(w->get_nb_expected_sample(), 0u);
  w->close();
  const MovieFile m = read_movie(file.str());
  ASSERT_EQ(m.tracks.size(), 1u);
  const TrackTables& v = m.tracks[0];
  EXPECT_EQ(v.handler, "vide");
  // The 4-byte block stays in the media data although no track refers to it, so the frames start
  // at 52 and 152. Leaving the track out of the index must not shift them.
  EXPECT_EQ(v.chunk_offsets, (std::vector<uint64_t>{48 + 4, 48 + 4 + frames[0].size()}));
  EXPECT_TRUE(slice(m.bytes, 48, 4) == std::vector<uint8_t>(one_sample, one_sample + 4));
  EXPECT_EQ(be64(m.bytes, 40), 48 + 4 + frames[0].size() + frames[1].size() - 32);
}

TEST(MovWriterLayout, PlanarSoundIsInterleaved) {
  TempMovie file("p");
  const uint32_t rate = 800;  // below the chunk handed in, so the planes are read in pieces
  std::unique_ptr<Mov_Writer_Video> w(new_writer(file, VRational{1, 1}));
  // Three channels of 24 bits make 9 bytes a sample, so one second is 7200 bytes.
  w->set_audio_tracks_properties(1, rate, 24, 3, false, 0);
  const uint32_t n = 2000;
  std::vector<std::vector<uint8_t>> planes;
  for (uint32_t c = 0; c < 3; ++c) planes.push_back(pattern_bytes(n * 3, 20 + c));
  uint8_t* plane_ptrs[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  for (uint32_t i = 0; i < 3; ++i) {
    const std::vector<uint8_t> f = frame_bytes(i);
    w->add_video_chunk(const_cast<uint8_t*>(f.data()), static_cast<uint32_t>(f.size()));
  }
  // One call brings 2.5 seconds for blocks that the three frames made due: 800, 800 and 400
  // samples, the last followed by 400 of silence.
  w->add_audio_planar_for_track(plane_ptrs, 3, n, 0);
  w->close();
  std::vector<uint8_t> interleaved;
  // The expected order is 3 bytes from each plane in turn for sample 0, then the same for sample
  // 1, and so on.
  for (uint32_t s = 0; s < n; ++s)
    for (uint32_t c = 0; c < 3; ++c)
      interleaved.insert(interleaved.end(), planes[c].begin() + s * 3,
                         planes[c].begin() + s * 3 + 3);
  const MovieFile m = read_movie(file.str());
  const TrackTables* s = m.track("soun");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->chunk_offsets.size(), 3u);
  expect_track_chunks(m, *s, interleaved, rate * 9, 0);
}

TEST(MovWriterLayout, ZeroSizeAndClonedFrames) {
  TempMovie file("z");
  std::unique_ptr<Mov_Writer_Video> w(new_writer(file, VRational{25, 1}));
  {
    StdoutCapture out;
    // With no frame to repeat, the call returns false, prints its message and adds nothing: the
    // count of 3 below does not include it.
    EXPECT_FALSE(w->clone_last_video_frame());
    EXPECT_EQ(out.take(),
              "Impossible de cloner la frame precedente, car aucune frame n'a ete ecrite\n");
  }
  const std::vector<uint8_t> f = frame_bytes(0);
  w->add_video_chunk(const_cast<uint8_t*>(f.data()), static_cast<uint32_t>(f.size()));
  EXPECT_TRUE(w->clone_last_video_frame());
  {
    StdoutCapture out;
    // A size of zero is not refused: after the warning the frame still counts and takes its place
    // in the index.
    w->add_video_chunk(nullptr, 0);
    EXPECT_EQ(out.take(), "WARNING : Invalid video chunk size zero\n");
  }
  EXPECT_EQ(w->get_duration_f(), 3u);
  w->close();
  const MovieFile m = read_movie(file.str());
  const TrackTables* v = m.track("vide");
  // The clone points to the bytes of the first frame again and writes none. The empty frame
  // therefore gets the offset just after that single copy, 48 + 100.
  EXPECT_EQ(v->chunk_offsets, (std::vector<uint64_t>{48, 48, 48 + f.size()}));
  EXPECT_EQ(v->sample_sizes, (std::vector<uint32_t>{static_cast<uint32_t>(f.size()),
                                                    static_cast<uint32_t>(f.size()), 0}));
}

}  // namespace
