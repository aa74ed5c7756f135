/*
 * Exercises the sizing, set-up, printing and packing of HAP frames through the public functions. A
 * frame is first given a buffer, either its own from init_hap_frame or a borrowed one from
 * set_hap_frame_from_buffer, and the packers then write DXT textures into it and record the result
 * in length_used. The round-trip test parses packed frames back with haptest::read_frame and
 * compares the bytes. The refusal tests check the exact thrown text and, where the packer also
 * prints, capture stdout around the call. Buffer sizes come from the worst case, so many
 * expectations hang on that formula.
 */
#include "utils/HAP/hap_frame.h"

#include <gtest/gtest.h>

#include "tests/common/thrown_text.h"

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/hap_parse.h"

namespace {

using testutil::thrown_text;

TEST(HapFrameSize, WorstCases) {
  // The expected values follow one sum: texture bytes plus a sixth, rounded down per chunk, 37 per
  // chunk, 20 per texture and 8 per frame. A 1×1 HAP picture is one 8-byte block, so 8 + 1 + 37 +
  // 20 + 8 = 74. The chunk count is first lowered until it divides the blocks evenly: 1000×1000
  // HAP has 62500 blocks, so 64 becomes 50, giving 50 × (10000 + 1666 + 37) + 28 = 585178. Zero
  // chunks give a length of 0.
  struct Case { uint32_t w, h; HAPCodec codec; uint32_t chunks; uint32_t worst; };
  const Case cases[] = {
      {1, 1, HAP, 1, 74},           {1, 1, HAP, 64, 74},          {1, 1, HAPA, 5, 83},
      {1, 1, HAPQA, 1, 149},        {1920, 1080, HAP, 1, 1209665}, {1920, 1080, HAP, 8, 1209924},
      {1920, 1080, HAP, 64, 1211996}, {1920, 1080, HAPA, 1, 2419265}, {1920, 1080, HAPA, 8, 2419524},
      {1920, 1080, HAPA, 64, 2421596}, {1920, 1080, HAPQA, 1, 3628922}, {1920, 1080, HAPQA, 8, 3629440},
      {1920, 1080, HAPQA, 64, 3633584}, {1000, 1000, HAP, 64, 585178}, {1000, 1000, HAP, 8, 583543},
      {1920, 1080, HAP, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(get_max_hap_frame_length(c.w, c.h, c.codec, c.chunks), c.worst)
        << c.w << "x" << c.h << " codec " << c.codec << " chunks " << c.chunks;
  EXPECT_EQ(thrown_text([] { get_max_hap_frame_length(4, 4, static_cast<HAPCodec>(6), 1); }), "Unknown codec");
  // The texture alone, 65536 × 65532 = 4294705152 bytes, still fits in 32 bits; it is the added
  // sixth that passes the limit, so the check must cover the whole sum.
  EXPECT_EQ(thrown_text([] { get_max_hap_frame_length(65536, 65532, HAPA, 1); }),
            "Data size hap frame > UINT32_MAX");
  // The largest sizes, whose texture byte counts reach 2^63 and 2^64, never wrap to a small frame.
  for (HAPCodec codec : {HAP, HAPA, HAPQA, HAPBC7})
    EXPECT_EQ(thrown_text([&] { get_max_hap_frame_length(0xFFFFFFFFu, 0xFFFFFFFFu, codec, 1); }),
              "Data size hap frame > UINT32_MAX")
        << codec;
}

TEST(HapFrame, InitSetAndNames) {
  HAP_Frame f;
  init_hap_frame(&f, 1920, 1080, HAPQA, 8);
  EXPECT_EQ(f.texture_count, 2);
  EXPECT_EQ(f.data_size, 3629440u);
  EXPECT_EQ(f.length_used, 0u);
  EXPECT_EQ(f.chunk_counts[1], 8u);
  delete_hap_frame(&f);
  EXPECT_EQ(f.data, nullptr);
  // The first delete nulls the data pointer, which is what makes a second delete of the same frame
  // harmless.
  delete_hap_frame(&f);
  delete_hap_frame(nullptr);

  // The frame borrows the buffer's memory here: it shares the pointer and takes b.length, not the
  // allocated size, as its own data_size.
  Buffer b;
  alloc_buffer_for_size(&b, 100);
  b.length = 100;
  set_hap_frame_from_buffer(&f, &b, 4, 4, HAP, 1);
  EXPECT_EQ(f.data, b.data);
  EXPECT_EQ(f.data_size, 100u);
  b.length = 101;  // claims more than it holds
  EXPECT_THROW(set_hap_frame_from_buffer(&f, &b, 4, 4, HAP, 1), std::runtime_error);
  delete_buffer(&b);

  // The buffer's memory is already released, so clearing must only forget the pointer. A clear
  // that freed it would release the same block twice.
  clear_hap_frame(&f);
  EXPECT_EQ(f.data, nullptr);
  EXPECT_EQ(f.data_size, 0u);

  EXPECT_EQ(hap_error_to_string(2), "HapResult_Buffer_Too_Small");
  EXPECT_EQ(hap_error_to_string(7), "HapResult : Error unknown");
  // Indexed by codec value, with 6 as the first value past the enum. The spelling "HAPAlpha Only"
  // has a space here, while print_hap_frame_data writes "HAPAlphaOnly"; both strings are pinned as
  // they are.
  const char* names[] = {"HAP", "HAPA", "HAPQ", "HAPQA", "HAPAlpha Only", "HAPBC7", "Unknown"};
  for (uint32_t c = 0; c < 7; ++c) EXPECT_EQ(hap_codec_to_string(static_cast<HAPCodec>(c)), names[c]);

  // Both start as BC7, a value neither HAPQ nor HAPQA produces, so an output that was not written
  // can be told from one that was.
  DXT_Codec first = BC7, second = BC7;
  get_dxt_codec_from_hap_codec(HAPQ, &first, &second);
  EXPECT_EQ(first, DXT5);
  EXPECT_EQ(second, BC7);  // untouched for a one-texture variant
  get_dxt_codec_from_hap_codec(HAPQA, &first, &second);
  EXPECT_EQ(second, RGTC1);
  EXPECT_EQ(thrown_text([&] { get_dxt_codec_from_hap_codec(HAPQA, &first, nullptr); }), "Hapqa : sec text == NULL");
  EXPECT_EQ(thrown_text([&] { get_dxt_codec_from_hap_codec(static_cast<HAPCodec>(6), &first, &second); }),
            "Invalid codec");
}

TEST(HapFrame, Dump) {
  HAP_Frame f{};
  f.width = 8;
  f.height = 4;
  f.codec = HAPQA;
  f.texture_count = 2;
  // Both counts stay at 3 for the two dumps. The second dump prints only one of them because the
  // number shown follows texture_count, not the array's contents.
  f.chunk_counts[0] = f.chunk_counts[1] = 3;
  f.data_size = 100;
  f.length_used = 50;
  testing::internal::CaptureStdout();
  print_hap_frame_data(&f);
  f.codec = HAPAlphaOnly;
  f.texture_count = 1;
  print_hap_frame_data(&f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Hap Frame. Resolution : 8 x 4 ; Codec : HAPQA ; Chunk count : 3 ; 3 ; Data size : 100 ; Length used data : 50\n"
            "Hap Frame. Resolution : 8 x 4 ; Codec : HAPAlphaOnly ; Chunk count : 3 ; Data size : 100 ; Length used data : 50\n");
}

// The fixed seed gives the same bytes on each run, and random bytes leave Snappy nothing to
// shorten.
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

TEST(HapFramePack, RoundTripsEveryCodec) {
  // type0 and type1 are the low four bits of the texture's section type, which name the texture
  // format; the high four bits name the compressor and are checked separately below.
  struct Case { HAPCodec codec; uint8_t type0; uint8_t type1; };
  const Case cases[] = {{HAP, 0xB, 0}, {HAPA, 0xE, 0}, {HAPQ, 0xF, 0}, {HAPQA, 0xF, 0x1},
                        {HAPAlphaOnly, 0x1, 0}, {HAPBC7, 0xC, 0}};
  for (const Case& c : cases) {
    for (HapCompressor comp : {HapCompressorNone, HapCompressorSnappy}) {
      HAP_Frame f;
      init_hap_frame(&f, 64, 36, c.codec, 4);
      // A one-texture codec leaves b2 untouched, so it needs a valid start value: the length of t2
      // is computed from it for each codec, even when t2 is not packed.
      DXT_Codec b1 = DXT1, b2 = DXT1;
      get_dxt_codec_from_hap_codec(c.codec, &b1, &b2);
      // Half repetitive, half noise: some chunks compress and some do not.
      std::vector<uint8_t> t1(get_dxt_data_length(64, 36, b1), 0x5A);
      // With 64×36 DXT1 there are 144 blocks, or 1152 bytes, in 4 chunks of 288. The first two
      // chunks are constant and the last two are noise.
      const auto n = noise(t1.size() / 2, 1);
      std::copy(n.begin(), n.end(), t1.begin() + t1.size() / 2);
      std::vector<uint8_t> t2 = noise(get_dxt_data_length(64, 36, b2), 2);
      DXT_Frame d1{64, 36, t1.data(), t1.size(), b1};
      DXT_Frame d2{64, 36, t2.data(), t2.size(), b2};
      encode_hap_frame_mono_thread(&f, &d1, c.codec == HAPQA ? &d2 : nullptr, 4, comp);
      ASSERT_GT(f.length_used, 0u);
      ASSERT_LE(f.length_used, f.data_size);
      haptest::Section top;
      const auto tex = haptest::read_frame(f.data, f.length_used, &top);
      ASSERT_EQ(tex.size(), c.codec == HAPQA ? 2u : 1u);
      EXPECT_EQ(tex[0].section.type & 0xF, c.type0);
      EXPECT_EQ(tex[0].bytes, t1);
      if (c.codec == HAPQA) {
        // Two textures are wrapped in an outer section of type 0x0D, with one inner section per
        // texture.
        EXPECT_EQ(top.type, 0x0D);
        EXPECT_EQ(tex[1].section.type & 0xF, c.type1);
        EXPECT_EQ(tex[1].bytes, t2);
      }
      // Without compression the texture is one plain section, 0xA, although 4 chunks were asked
      // for. With Snappy and several chunks it is 0xC, which means a chunk table precedes the
      // data.
      EXPECT_EQ(tex[0].section.type >> 4, comp == HapCompressorNone ? 0xA : 0xC);
      delete_hap_frame(&f);
    }
  }
}

TEST(HapFramePack, Refusals) {
  HAP_Frame f;
  // One chunk gives 1209665 bytes, whereas 64 chunks need a worst case of 1211996.
  init_hap_frame(&f, 1920, 1080, HAP, 1);
  std::vector<uint8_t> tex(get_dxt_data_length(1920, 1080, DXT1), 0);
  DXT_Frame d{1920, 1080, tex.data(), tex.size(), DXT1};

  // Set up for one chunk, packed with 64: the worst case of 64 chunks does not fit.
  testing::internal::CaptureStdout();
  EXPECT_EQ(thrown_text([&] { encode_hap_frame_mono_thread(&f, &d, nullptr, 64, HapCompressorSnappy); }),
            "HapResult_Buffer_Too_Small");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : HapResult_Buffer_Too_Small\n");
  EXPECT_EQ(f.length_used, 0u);

  // A good packing, then a failing one: length_used never keeps the old frame's size.
  encode_hap_frame_mono_thread(&f, &d, nullptr, 1, HapCompressorSnappy);
  EXPECT_GT(f.length_used, 0u);
  testing::internal::CaptureStdout();
  EXPECT_EQ(thrown_text([&] { encode_hap_frame_mono_thread(&f, &d, nullptr, 0, HapCompressorSnappy); }),
            "HapResult_Bad_Arguments");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(f.length_used, 0u);

  // Only the claimed size is wrong, one more than UINT32_MAX. The memory behind it is far smaller,
  // so the size has to be refused before any byte is read.
  DXT_Frame huge{0, 0, tex.data(), 1ull << 32, DXT1};
  EXPECT_EQ(thrown_text([&] { encode_hap_frame_mono_thread(&f, &huge, nullptr, 1, HapCompressorNone); }),
            "Taille dxt frame > UINT32_MAX");
  // A second texture given to a one-texture frame is not read, whatever it holds.
  encode_hap_frame_mono_thread(&f, &d, &huge, 1, HapCompressorNone);
  // An uncompressed frame is the texture as it stands behind a 4-byte header, here 1036800 + 4
  // bytes.
  EXPECT_EQ(f.length_used, tex.size() + 4);
  delete_hap_frame(&f);

  HAP_Frame qa;
  init_hap_frame(&qa, 4, 4, HAPQA, 1);
  EXPECT_EQ(thrown_text([&] { encode_hap_frame_mono_thread_from_raw_buf(&qa, tex.data(), nullptr, 16, 8, 1,
                                                                         HapCompressorNone); }),
            "HAPQA : Dxt Buffer 2 == NULL");
  // The packer goes by the codec stored in the frame at the time of the call, so changing it after
  // a valid init reaches the check for unknown codecs.
  qa.codec = static_cast<HAPCodec>(6);
  EXPECT_EQ(thrown_text([&] { encode_hap_frame_mono_thread_from_raw_buf(&qa, tex.data(), tex.data(), 16, 8, 1,
                                                                         HapCompressorNone); }),
            "Unknown codec");
  delete_hap_frame(&qa);

  HAP_Frame zero;
  // Zero chunks are accepted at init and leave a frame with no room; the failure only shows when
  // something is packed into it.
  init_hap_frame(&zero, 4, 4, HAP, 0);
  EXPECT_EQ(zero.data_size, 0u);
  testing::internal::CaptureStdout();
  EXPECT_EQ(thrown_text([&] { encode_hap_frame_mono_thread_from_raw_buf(&zero, tex.data(), nullptr, 8, 0, 1,
                                                                         HapCompressorNone); }),
            "HapResult_Bad_Arguments");
  testing::internal::GetCapturedStdout();
  delete_hap_frame(&zero);
}

TEST(HapFramePack, SmallBufferFailsWhateverTheContent) {
  // A constant texture would compress to a few bytes, but the room is checked against the worst
  // case before anything is written.
  const uint32_t w = 64, h = 64;
  std::vector<uint8_t> tex(get_dxt_data_length(w, h, DXT1), 0);
  DXT_Frame d{w, h, tex.data(), tex.size(), DXT1};
  for (HapCompressor comp : {HapCompressorNone, HapCompressorSnappy}) {
    // For the 2048-byte texture this gives 2073 bytes uncompressed and 32 + 2048 + 341 + 25 = 2446
    // with Snappy. The uncompressed frame really takes 2052, yet 2072 bytes are still refused.
    const uint64_t worst = comp == HapCompressorNone ? tex.size() + 5 + 20 : 32 + tex.size() + tex.size() / 6 + 25;
    Buffer b;
    alloc_buffer_for_size(&b, static_cast<uint32_t>(worst));
    HAP_Frame f;
    b.length = static_cast<uint32_t>(worst - 1);
    set_hap_frame_from_buffer(&f, &b, w, h, HAP, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(thrown_text([&] { encode_hap_frame_mono_thread(&f, &d, nullptr, 1, comp); }),
              "HapResult_Buffer_Too_Small");
    testing::internal::GetCapturedStdout();
    b.length = static_cast<uint32_t>(worst);
    // The frame holds its own data_size, so the new b.length counts only after the buffer is set
    // again.
    set_hap_frame_from_buffer(&f, &b, w, h, HAP, 1);
    encode_hap_frame_mono_thread(&f, &d, nullptr, 1, comp);
    EXPECT_GT(f.length_used, 0u);
    delete_buffer(&b);
  }
}

}  // namespace
