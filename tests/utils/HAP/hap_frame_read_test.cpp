// Reading Hap frames back into the records: pack, load, recognise and decode every variant, the
// recognition and decoding refusals, and who owns a loaded frame's bytes.
#include "utils/HAP/hap_frame_read.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/common/thrown_text.h"
#include "tests/common/hap_build.h"
#include "utils/file_utils.h"

namespace {

using Bytes = std::vector<uint8_t>;
using haptest::section;
using testutil::thrown_text;

// Six bytes in every eight stay constant over runs of 512, so Snappy has something to compress,
// and the other two are random. The seed shifts both parts, so the two textures of one frame
// differ and a mix-up is noticed.
Bytes texture_bytes(uint64_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (uint64_t i = 0; i < n; ++i) v[i] = (i % 8 < 6) ? static_cast<uint8_t>(i / 512 + seed) : static_cast<uint8_t>(rng());
  return v;
}

// Keeps the source textures beside the packed frame for comparison after decoding. The frame owns
// its array, and each test must release it with delete_hap_frame.
struct Packed {
  HAP_Frame frame;
  Bytes t1, t2;
  DXT_Codec b1 = DXT1, b2 = DXT1;
};

constexpr uint32_t kW = 128, kH = 64;  // 512 blocks: 1, 8 and 64 chunks all divide it

void pack(Packed* p, HAPCodec codec, HapCompressor compressor, uint32_t chunks) {
  init_hap_frame(&p->frame, kW, kH, codec, chunks);
  get_dxt_codec_from_hap_codec(codec, &p->b1, &p->b2);
  p->t1 = texture_bytes(get_dxt_data_length(kW, kH, p->b1), 1);
  p->t2 = texture_bytes(get_dxt_data_length(kW, kH, p->b2), 2);
  DXT_Frame d1{kW, kH, p->t1.data(), p->t1.size(), p->b1};
  DXT_Frame d2{kW, kH, p->t2.data(), p->t2.size(), p->b2};
  // The second texture is handed over only for HAPQA; for the other codecs t2 is filled but not
  // used.
  encode_hap_frame_mono_thread(&p->frame, &d1, codec == HAPQA ? &d2 : nullptr, chunks, compressor);
}

// A file holding junk, the frame at `offset`, then more junk.
FILE* file_with_frame(const uint8_t* bytes, uint64_t size, long offset) {
  FILE* f = tmpfile();
  // One byte more than needed keeps the vector non-empty when offset is 0; only offset bytes are
  // written on each side of the frame. The caller closes the file.
  const Bytes junk(offset + 1, 0x77);
  std::fwrite(junk.data(), 1, offset, f);
  std::fwrite(bytes, 1, size, f);
  std::fwrite(junk.data(), 1, offset, f);
  return f;
}

// Decodes into a fresh zeroed texture sized from the frame's own dimensions, so bytes left by an
// earlier decode cannot hide a missing write.
Bytes decoded(const HAP_Frame* frame, uint8_t index, DXT_Codec codec, bool parallel) {
  Bytes out(get_dxt_data_length(frame->width, frame->height, codec), 0);
  DXT_Frame t{frame->width, frame->height, out.data(), out.size(), codec};
  if (parallel)
    decode_hap_frame_multi_thread_for_texture(frame, &t, index);
  else
    decode_hap_frame_mono_thread_for_texture(frame, &t, index);
  return out;
}

TEST(HapFrameRead, PackLoadRecogniseDecodeEveryVariant) {
  const HAPCodec codecs[] = {HAP, HAPA, HAPQ, HAPQA, HAPAlphaOnly, HAPBC7};
  const struct { HapCompressor compressor; uint32_t chunks; } settings[] = {
      {HapCompressorNone, 1}, {HapCompressorSnappy, 1}, {HapCompressorSnappy, 8}, {HapCompressorSnappy, 64}};
  for (HAPCodec codec : codecs) {
    for (const auto& s : settings) {
      SCOPED_TRACE(hap_codec_to_string(codec) + " chunks " + std::to_string(s.chunks) +
                   (s.compressor == HapCompressorNone ? " raw" : " snappy"));
      Packed p;
      pack(&p, codec, s.compressor, s.chunks);
      const uint32_t chunks = s.compressor == HapCompressorNone ? 1 : s.chunks;

      // From a file at an offset, and from memory with the whole worst-case buffer: the frame's
      // own first section says where it ends.
      FILE* file = file_with_frame(p.frame.data, p.frame.length_used, 1000);
      HAP_Frame from_file{};
      // The junk on both sides makes a wrong offset or an over-long read visible.
      load_hap_frame_from_file_obj(&from_file, kW, kH, file, 1000, static_cast<uint32_t>(p.frame.length_used));
      std::fclose(file);
      HAP_Frame from_memory{};
      load_hap_frame_from_buffer(&from_memory, kW, kH, p.frame.data, static_cast<uint32_t>(p.frame.data_size));

      for (HAP_Frame* f : {&from_file, &from_memory}) {
        EXPECT_EQ(f->codec, codec);
        EXPECT_EQ(f->texture_count, codec == HAPQA ? 2 : 1);
        EXPECT_EQ(f->chunk_counts[0], chunks);
        if (codec == HAPQA) {
          EXPECT_EQ(f->chunk_counts[1], chunks);
        }
        EXPECT_EQ(f->width, kW);
        // The load from memory was given the full capacity of the packed array, yet data_size must
        // come out cut down to the bytes the frame really uses.
        EXPECT_EQ(f->data_size, f->length_used);
        // The single-threaded and multi-threaded paths must both give back the source texture byte
        // for byte.
        for (bool parallel : {false, true}) {
          EXPECT_EQ(decoded(f, 0, p.b1, parallel), p.t1);
          if (codec == HAPQA) {
            EXPECT_EQ(decoded(f, 1, p.b2, parallel), p.t2);
          }
        }
      }
      delete_hap_frame(&from_file);
      delete_hap_frame(&from_memory);
      // The packed frame goes last, because from_memory borrows its array until then.
      delete_hap_frame(&p.frame);
    }
  }
}

TEST(HapFrameRead, LoadFromBufferObject) {
  Packed p;
  pack(&p, HAPA, HapCompressorSnappy, 8);
  Buffer b;
  alloc_buffer_for_size(&b, static_cast<uint32_t>(p.frame.length_used));
  std::copy(p.frame.data, p.frame.data + p.frame.length_used, b.data);
  // The loader takes the frame's size from the buffer's length, so it must be set after the copy.
  b.length = static_cast<uint32_t>(p.frame.length_used);
  HAP_Frame f{};
  load_hap_frame_from_buffer_obj(&f, kW, kH, &b);
  EXPECT_EQ(f.data, b.data);
  EXPECT_EQ(f.codec, HAPA);
  EXPECT_EQ(f.chunk_counts[0], 8u);
  // A length one past the allocation would let the loader read beyond the array, so it is refused
  // before the bytes are used.
  b.length = b.allocated + 1;
  EXPECT_EQ(thrown_text([&] { load_hap_frame_from_buffer_obj(&f, kW, kH, &b); }),
            "load_hap_frame_from_buffer_obj, la longueur du buffer depasse sa taille allouee");
  EXPECT_EQ(thrown_text([&] { load_hap_frame_from_buffer_obj(&f, kW, kH, nullptr); }), "buf obj est null");
  delete_buffer(&b);
  delete_hap_frame(&p.frame);
}

// Each case gets as far as one particular check. A two-texture frame must hold its colour section
// first and its alpha section second, so the same pair that loads at the end of the test is
// refused when swapped.
TEST(HapFrameRead, RecognitionRefusals) {
  const Bytes colour(64, 1), alpha(32, 2);
  const struct { const char* name; Bytes frame; const char* text; } cases[] = {
      {"alpha first", section(0x0D, haptest::cat({section(0xA1, alpha), section(0xAF, colour)})),
       "First tex (of two) not YcoCg DXT5"},
      {"two colour textures", section(0x0D, haptest::cat({section(0xAF, colour), section(0xAE, colour)})),
       "Second tex (of two) not RGTC1"},
      {"three textures",
       section(0x0D, haptest::cat({section(0xAF, colour), section(0xA1, alpha), section(0xA1, alpha)})),
       "Invalid texture count"},
      {"no texture at all", section(0x0D, {}), "HapResult_Bad_Frame"},
      {"not a frame", Bytes{1, 2, 3, 4, 5, 6}, "HapResult_Bad_Frame"},
  };
  for (const auto& c : cases) {
    // The loader takes a pointer to mutable bytes, hence the copy of the const case.
    Bytes bytes = c.frame;
    HAP_Frame f{};
    EXPECT_EQ(thrown_text([&] { load_hap_frame_from_buffer(&f, 4, 4, bytes.data(), static_cast<uint32_t>(bytes.size())); }),
              c.text)
        << c.name;
  }
  Bytes qa = section(0x0D, haptest::cat({section(0xAF, colour), section(0xA1, alpha)}));
  HAP_Frame f{};
  // The colour section holds 64 bytes although a 4 x 4 DXT5 texture needs 16, and the load still
  // succeeds: loading recognises the layout, and sizes are compared when decoding.
  load_hap_frame_from_buffer(&f, 4, 4, qa.data(), static_cast<uint32_t>(qa.size()));
  EXPECT_EQ(f.codec, HAPQA);
  EXPECT_EQ(f.texture_count, 2);
}

TEST(HapFrameRead, DecodingRefusals) {
  Packed p;
  pack(&p, HAP, HapCompressorSnappy, 8);
  HAP_Frame f{};
  load_hap_frame_from_buffer(&f, kW, kH, p.frame.data, static_cast<uint32_t>(p.frame.length_used));
  // The extra byte backs the length raised by one below, so the frame never claims more room than
  // the array has.
  Bytes out(p.t1.size() + 1);
  DXT_Frame t{kW, kH, out.data(), p.t1.size(), DXT1};

  testing::internal::CaptureStdout();
  // Texture indices count from 0, so index 1 is already past the end of a one-texture frame. The
  // counts go to standard output before the throw.
  EXPECT_EQ(thrown_text([&] { decode_hap_frame_mono_thread_for_texture(&f, &t, 1); }), "Invalid texture count");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Texture count : 1. NumTexture : 1\n");

  // The texture length must match the decoded size exactly. One byte too many is found after
  // decoding, by comparing the sizes, and the two paths word that error differently; one byte too
  // few is refused by the decoder itself.
  t.length = p.t1.size() + 1;
  EXPECT_EQ(thrown_text([&] { decode_hap_frame_mono_thread_for_texture(&f, &t, 0); }),
            "Nb bytes decode != nb bytes dxt");
  EXPECT_EQ(thrown_text([&] { decode_hap_frame_multi_thread_for_texture(&f, &t, 0); }),
            "Nb byte decode != nb bytes dxt");
  t.length = p.t1.size() - 1;
  EXPECT_EQ(thrown_text([&] { decode_hap_frame_multi_thread_for_texture(&f, &t, 0); }),
            "HapResult_Buffer_Too_Small");
  delete_hap_frame(&p.frame);
}

// Under the address sanitizer these also prove what is freed: a borrowed array freed would be a
// bad free, an owned one left behind a leak.
TEST(HapFrameRead, OwnershipOfLoadedBytes) {
  Packed p;
  pack(&p, HAPAlphaOnly, HapCompressorNone, 1);
  Bytes copy(p.frame.data, p.frame.data + p.frame.length_used);

  HAP_Frame f;
  init_hap_frame(&f, kW, kH, HAP, 1);  // owns an array, freed by the next load
  load_hap_frame_from_buffer(&f, kW, kH, copy.data(), static_cast<uint32_t>(copy.size()));
  EXPECT_EQ(f.data, copy.data());
  // owns_data decides what delete_hap_frame and the next load do with the array: 0 for bytes
  // borrowed from the caller, 1 for an array the record must free.
  EXPECT_EQ(f.owns_data, 0);
  delete_hap_frame(&f);  // lets go of the borrowed bytes without freeing them
  EXPECT_EQ(f.data, nullptr);
  // Reading the copy after the delete would be a use after free if the borrowed bytes had been
  // released.
  EXPECT_EQ(copy[3], p.frame.data[3]);

  Buffer b;
  alloc_buffer_for_size(&b, 4096);
  b.length = 4096;
  set_hap_frame_from_buffer(&f, &b, kW, kH, HAP, 1);
  delete_hap_frame(&f);  // the buffer keeps its array
  EXPECT_NE(b.data, nullptr);
  delete_buffer(&b);

  FILE* file = file_with_frame(copy.data(), copy.size(), 10);
  // Starts zeroed because a load first releases what the record owns, so a stray pointer with
  // owns_data set would be freed.
  HAP_Frame owned{};
  load_hap_frame_from_file_obj(&owned, kW, kH, file, 10, static_cast<uint32_t>(copy.size()));
  EXPECT_EQ(owned.owns_data, 1);
  load_hap_frame_from_file_obj(&owned, kW, kH, file, 10, static_cast<uint32_t>(copy.size()));  // frees the first
  std::fclose(file);
  delete_hap_frame(&owned);
  delete_hap_frame(&p.frame);
}

TEST(HapFrameRead, FileFailuresLeaveTheFrameEmpty) {
  Packed p;
  pack(&p, HAP, HapCompressorNone, 1);
  // With offset 0 there is no junk, so the file ends exactly with the frame. Reading size bytes
  // from position 10 then comes up 10 short, as the printed counts show.
  FILE* file = file_with_frame(p.frame.data, p.frame.length_used, 0);
  const uint32_t size = static_cast<uint32_t>(p.frame.length_used);

  HAP_Frame f{};
  testing::internal::CaptureStdout();
  EXPECT_EQ(thrown_text([&] { load_hap_frame_from_file_obj(&f, kW, kH, file, 10, size); }), "File read error");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Nb bytes read request : " + std::to_string(size) + ". Nb bytes read : " + std::to_string(size - 10) + "\n");
  // A failed read must not leave a half-filled array or a stale size behind; the frame is empty
  // and can be loaded again without a delete.
  EXPECT_EQ(f.data, nullptr);
  EXPECT_EQ(f.data_size, 0u);
  EXPECT_EQ(f.length_used, 0u);

  // 2^63 is one more than a 64-bit long can hold. It must be refused by comparison, since
  // converting it to the seek's signed offset would turn it negative.
  EXPECT_EQ(thrown_text([&] { load_hap_frame_from_file_obj(&f, kW, kH, file, 1ull << 63, size); }),
            "Seek from start error (offset > LONG_MAX) : 9223372036854775808. LONG_MAX : 9223372036854775807. ");
  EXPECT_EQ(f.data, nullptr);
  // The largest offset is handed to the seek itself, whatever the file makes of it.
  testing::internal::CaptureStdout();
  // Only the absence of the range error is checked, because seeking that far may fail at the seek
  // or at the read. Output is captured in case a short read prints its counts.
  EXPECT_EQ(thrown_text([&] { load_hap_frame_from_file_obj(&f, kW, kH, file, 9223372036854775807ull, size); }).find(
                "LONG_MAX"),
            std::string::npos);
  EXPECT_EQ(f.data, nullptr);
  testing::internal::GetCapturedStdout();
  std::fclose(file);
  delete_hap_frame(&p.frame);
}

TEST(HapFrameRead, SizesBeyondAnyFrameAreRefusedBeforeAllocating) {
  HAP_Frame f{};
  // 1 x 1 pixel: the largest frame is two one-block textures with their tables.
  const uint32_t largest = 8 + (32 + 16 + 16 / 6 + 5 + 20) + (32 + 8 + 8 / 6 + 5 + 20);
  FILE* file = tmpfile();
  // The file really holds largest + 1 bytes, so the refusal below comes from the bound and not
  // from a short read.
  const Bytes zeros(largest + 1, 0);
  std::fwrite(zeros.data(), 1, zeros.size(), file);
  EXPECT_EQ(thrown_text([&] { load_hap_frame_from_file_obj(&f, 1, 1, file, 0, largest + 1); }),
            "Taille hap frame invalide : " + std::to_string(largest + 1) + " ; maximum pour 1 x 1 : " +
                std::to_string(largest));
  EXPECT_EQ(f.data, nullptr);
  // A size within the bound is read; these zeros are then no frame.
  EXPECT_EQ(thrown_text([&] { load_hap_frame_from_file_obj(&f, 1, 1, file, 0, largest); }), "HapResult_Bad_Frame");
  // Unlike a failed read, a failed recognition leaves the bytes with the frame, so the caller
  // still has to delete it.
  EXPECT_EQ(f.owns_data, 1);
  delete_hap_frame(&f);
  EXPECT_EQ(thrown_text([&] { load_hap_frame_from_file_obj(&f, 1, 1, file, 0, 0); }),
            "Taille hap frame invalide : 0 ; maximum pour 1 x 1 : " + std::to_string(largest));
  // A zero dimension makes the maximum 0, so no size at all is accepted.
  EXPECT_EQ(thrown_text([&] { load_hap_frame_from_file_obj(&f, 0, 1080, file, 0, 100); }),
            "Taille hap frame invalide : 100 ; maximum pour 0 x 1080 : 0");
  // Compares only the 28 characters before the numbers, leaving the exact maximum for 64 x 64 out
  // of the test.
  EXPECT_EQ(thrown_text([&] { load_hap_frame_from_file_obj(&f, 64, 64, file, 0, 0xFFFFFFFFu); }).substr(0, 28),
            "Taille hap frame invalide : ");
  std::fclose(file);
}

TEST(HapFrameRead, FileReadsAndSeeks) {
  FILE* file = tmpfile();
  std::fputs("0123456789", file);
  uint8_t got[4] = {};
  // The arguments are the offset, then the count. The stream stands at its end after the write, so
  // the function has to seek by itself to return the bytes from position 3.
  EXPECT_EQ(read_buffer_from_file_obj(file, got, 3, 4), 4u);
  EXPECT_EQ(std::string(got, got + 4), "3456");
  EXPECT_EQ(seek_in_file_from_start(file, 9), 0);
  std::fclose(file);
}

}  // namespace
