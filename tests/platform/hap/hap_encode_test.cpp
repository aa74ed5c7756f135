// Byte structure of packed frames, at the level of the packer itself.
#include "platform/hap/hap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/common/hap_parse.h"

namespace {

// Packs textures with HapEncode and checks the bytes that come out: header forms, type bytes,
// chunk tables, and the texture recovered from them. The pack helper sizes its buffer with
// HapMaxEncodedLength, encodes, and trims the result to the length used, so the tests can treat
// the vector as the whole frame. Constant textures stand for data that Snappy shrinks, and noise
// for data that it does not. The last test calls the encoder directly, because it needs arguments
// that pack would not pass on.
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// On success bytes is the frame and nothing more. After a refusal it still has its worst-case
// length and its 0xEE fill, so the result has to be checked first.
struct Packed {
  HapResult result;
  std::vector<uint8_t> bytes;
};

Packed pack(std::vector<const std::vector<uint8_t>*> textures, std::vector<uint32_t> formats, uint32_t compressor,
            uint32_t chunks) {
  std::vector<const void*> buffers;
  std::vector<uint64_t> lengths;
  for (auto* t : textures) {
    buffers.push_back(t->data());
    lengths.push_back(t->size());
  }
  const uint32_t count = static_cast<uint32_t>(textures.size());
  // Both textures get the same compressor and chunk count. The arrays have two entries, so pack
  // must not be given more than two textures.
  const uint32_t compressors[2] = {compressor, compressor};
  const uint32_t chunk_counts[2] = {chunks, chunks};
  // Asked with the same counts, lengths and formats as the encoding below, since the bound holds
  // for just those. For arguments it refuses the bound is 0, and the buffer is then empty.
  const uint64_t worst = HapMaxEncodedLength(count, lengths.data(), formats.data(), chunk_counts);
  Packed p;
  p.bytes.assign(worst, 0xEE);
  uint64_t used = 0xDEAD;
  p.result = HapEncode(count, buffers.data(), lengths.data(), formats.data(), compressors, chunk_counts,
                       p.bytes.data(), p.bytes.size(), &used);
  if (p.result == HapResult_No_Error) {
    // The promise that callers rely on when they allocate: the frame never outgrows the bound.
    EXPECT_LE(used, worst);
    p.bytes.resize(used);
  } else {
    // A refused encode leaves the used length alone.
    EXPECT_EQ(used, 0xDEADu);
  }
  return p;
}

TEST(HapEncode, UncompressedSectionIsTheTextureBehindAFourByteHeader) {
  const auto tex = noise(800, 3);
  // Seven chunks are asked for, but without a compressor the texture is stored as one piece and
  // the count has no effect on the bytes.
  const Packed p = pack({&tex}, {HapTextureFormat_RGB_DXT1}, HapCompressorNone, 7);
  ASSERT_EQ(p.result, HapResult_No_Error);
  ASSERT_EQ(p.bytes.size(), tex.size() + 4);
  // The 24-bit length counts the 800 bytes of content and leaves out the 4 bytes of the header
  // itself.
  EXPECT_EQ(haptest::le(p.bytes.data(), 3), 800u);
  EXPECT_EQ(p.bytes[3], 0xAB);
  EXPECT_TRUE(std::equal(tex.begin(), tex.end(), p.bytes.begin() + 4));
}

TEST(HapEncode, ConstantTextureInOneSnappyChunk) {
  const std::vector<uint8_t> tex(4096, 0x11);
  const Packed p = pack({&tex}, {HapTextureFormat_RGB_DXT1}, HapCompressorSnappy, 1);
  ASSERT_EQ(p.result, HapResult_No_Error);
  // A single Snappy chunk is still written in the chunked form (C), with its tables, and not as a
  // bare Snappy stream (B).
  EXPECT_EQ(p.bytes[3], 0xCB);
  const auto t = haptest::read_frame(p.bytes.data(), p.bytes.size());
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].chunk_compressors, std::vector<uint8_t>{0x0B});
  EXPECT_EQ(t[0].bytes, tex);
  // Decode instructions: 4-byte header, then compressor table (4 + 1) and size table (4 + 4).
  EXPECT_EQ(haptest::le(p.bytes.data() + 4, 3), 5u * 1 + 8);
  // Bytes 0 to 3 are the texture's header and 4 to 6 the length 13 checked above, so byte 7 is the
  // type of the decode instructions.
  EXPECT_EQ(p.bytes[7], 0x01);
}

TEST(HapEncode, ChunksStoredRawAndCompressed) {
  // Four chunks: constant, noise, constant, noise. Noise does not shrink and is stored raw.
  std::vector<uint8_t> tex(4 * 1024, 0x22);
  const auto n = noise(1024, 9);
  // Chunks are 1024 bytes long, so offsets 1024 and 3072 are the starts of chunks 1 and 3, and the
  // noise fills each of them exactly. Shifted noise would touch its neighbours and change which
  // chunks shrink.
  std::copy(n.begin(), n.end(), tex.begin() + 1024);
  std::copy(n.begin(), n.end(), tex.begin() + 3072);
  const Packed p = pack({&tex}, {HapTextureFormat_RGBA_DXT5}, HapCompressorSnappy, 4);
  ASSERT_EQ(p.result, HapResult_No_Error);
  EXPECT_EQ(p.bytes[3], 0xCE);
  const auto t = haptest::read_frame(p.bytes.data(), p.bytes.size());
  EXPECT_EQ(t[0].chunk_compressors, (std::vector<uint8_t>{0x0B, 0x0A, 0x0B, 0x0A}));
  // A raw chunk is stored at its full size; the compressor byte beside it is what tells the reader
  // not to unpack it.
  EXPECT_EQ(t[0].chunk_sizes[1], 1024u);
  EXPECT_LT(t[0].chunk_sizes[0], 1024u);
  EXPECT_EQ(t[0].bytes, tex);
}

TEST(HapEncode, IncompressibleTextureFallsBackToRaw) {
  const auto tex = noise(4096, 5);
  const Packed p = pack({&tex}, {HapTextureFormat_A_RGTC1}, HapCompressorSnappy, 2);
  ASSERT_EQ(p.result, HapResult_No_Error);
  // When compression gains nothing, the chunk tables would be pure cost. The encoder drops them
  // and writes the plain raw section (A) with 4 bytes of overhead, although Snappy and two chunks
  // were asked for.
  EXPECT_EQ(p.bytes[3], 0xA1);
  EXPECT_EQ(p.bytes.size(), tex.size() + 4);
}

TEST(HapEncode, ChunkCountIsReducedToADivisorOfTheBlockCount) {
  struct Case { size_t blocks; uint32_t requested; size_t chunks; };
  // 62,500 blocks (1000 × 1000 DXT1): 64 → 50, 8 → 5; a prime block count (4099) leaves one chunk.
  const Case cases[] = {{62500, 64, 50}, {62500, 8, 5}, {3000, 64, 60}, {4099, 12, 1}, {4096, 64, 64}};
  for (const Case& c : cases) {
    // Zeros compress well. Noise would fall back to the raw form, which has no chunk table to
    // count.
    const std::vector<uint8_t> tex(c.blocks * 8, 0);
    const Packed p = pack({&tex}, {HapTextureFormat_RGB_DXT1}, HapCompressorSnappy, c.requested);
    ASSERT_EQ(p.result, HapResult_No_Error);
    const auto t = haptest::read_frame(p.bytes.data(), p.bytes.size());
    EXPECT_EQ(t[0].chunk_sizes.size(), c.chunks) << c.blocks << " blocks, " << c.requested << " asked";
    EXPECT_EQ(t[0].bytes, tex);
  }
}

TEST(HapEncode, HeaderFormsAtTheTwentyFourBitBoundary) {
  struct Case { size_t length; uint32_t compressor; bool long_form; };
  // Each pair is one DXT1 block (8 bytes) apart, on either side of the limit of 16777215. In the
  // Snappy pair the zeros shrink to far less than that, yet the long header is still expected: its
  // form follows from the uncompressed size plus tables, not from what compression achieves.
  const Case cases[] = {
      {16777208, HapCompressorNone, false},  // largest DXT1 length that fits 24 bits
      {16777216, HapCompressorNone, true},
      {16777192, HapCompressorSnappy, false},  // length + 5 + 12 = 0xFFFFFD
      {16777200, HapCompressorSnappy, true},   // length + 5 + 12 = 0x1000005
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> tex(c.length, 0);
    const Packed p = pack({&tex}, {HapTextureFormat_RGB_DXT1}, c.compressor, 1);
    ASSERT_EQ(p.result, HapResult_No_Error);
    haptest::Section top;
    const auto t = haptest::read_frame(p.bytes.data(), p.bytes.size(), &top);
    EXPECT_EQ(top.long_form, c.long_form) << c.length;
    EXPECT_EQ(t[0].bytes.size(), c.length);
  }
}

TEST(HapEncode, TwoTexturesInAMultipleImagesSection) {
  const std::vector<uint8_t> colour(1024, 0x33);
  const std::vector<uint8_t> alpha(512, 0x44);
  const Packed p = pack({&colour, &alpha}, {HapTextureFormat_YCoCg_DXT5, HapTextureFormat_A_RGTC1},
                        HapCompressorSnappy, 2);
  ASSERT_EQ(p.result, HapResult_No_Error);
  haptest::Section top;
  const auto t = haptest::read_frame(p.bytes.data(), p.bytes.size(), &top);
  EXPECT_EQ(top.type, 0x0D);
  EXPECT_FALSE(top.long_form);
  ASSERT_EQ(t.size(), 2u);
  // Inside the container each texture keeps a type byte of its own: C for chunked, then F and 1
  // for the two formats.
  EXPECT_EQ(t[0].section.type, 0xCF);
  EXPECT_EQ(t[1].section.type, 0xC1);
  EXPECT_EQ(t[0].bytes, colour);
  EXPECT_EQ(t[1].bytes, alpha);

  // The outer header goes long when the sum of (length + 5 × chunks + 12) passes 24 bits, even
  // though each texture alone fits.
  const std::vector<uint8_t> big(8388608, 0), big_alpha(8388608 - 16, 0);
  // The lengths alone add up to 8388608 + 8388592 = 16777200, which still fits 24 bits. The tables
  // add 17 for each texture, giving 16777234, and that is past 16777215.
  const Packed q = pack({&big, &big_alpha}, {HapTextureFormat_YCoCg_DXT5, HapTextureFormat_A_RGTC1},
                        HapCompressorSnappy, 1);
  ASSERT_EQ(q.result, HapResult_No_Error);
  // The same Section is filled again, replacing the short header seen in the first half.
  haptest::read_frame(q.bytes.data(), q.bytes.size(), &top);
  EXPECT_TRUE(top.long_form);
}

TEST(HapEncode, BadArguments) {
  const std::vector<uint8_t> tex(64, 0);
  // Two entries are enough for the case of three textures too, because a count above 2 has to be
  // refused before any third entry is read.
  const void* buffers[2] = {tex.data(), tex.data()};
  uint8_t out[512];
  struct Case {
    const char* what;
    uint32_t count;
    uint64_t length;
    uint32_t format0, format1;
    uint32_t compressor;
    uint32_t chunks;
    uint64_t space;
  };
  // Each row spoils one argument. A length of 56 is seven 8-byte blocks but three and a half
  // 16-byte ones, so it is wrong for DXT5 alone. A pair must be colour plus alpha, so two colour
  // textures are refused. An output space of 0 counts as a bad argument here.
  const Case cases[] = {
      {"no texture", 0, 64, HapTextureFormat_RGB_DXT1, 0, 0, 1, 512},
      {"three textures", 3, 64, HapTextureFormat_RGB_DXT1, 0, 0, 1, 512},
      {"length 0", 1, 0, HapTextureFormat_RGB_DXT1, 0, 0, 1, 512},
      {"not whole DXT1 blocks", 1, 60, HapTextureFormat_RGB_DXT1, 0, 0, 1, 512},
      {"not whole DXT5 blocks", 1, 56, HapTextureFormat_RGBA_DXT5, 0, 1, 1, 512},
      {"unknown format", 1, 64, 0x1234, 0, 0, 1, 512},
      {"unknown compressor", 1, 64, HapTextureFormat_RGB_DXT1, 0, 2, 1, 512},
      {"chunk count 0", 1, 64, HapTextureFormat_RGB_DXT1, 0, 0, 0, 512},
      {"no room", 1, 64, HapTextureFormat_RGB_DXT1, 0, 0, 1, 0},
      {"two colour textures", 2, 64, HapTextureFormat_RGB_DXT1, HapTextureFormat_RGBA_DXT5, 0, 1, 512},
  };
  for (const Case& c : cases) {
    const uint64_t lengths[2] = {c.length, c.length};
    const uint32_t formats[2] = {c.format0, c.format1};
    const uint32_t compressors[2] = {c.compressor, c.compressor};
    const uint32_t chunks[2] = {c.chunks, c.chunks};
    uint64_t used = 7;
    EXPECT_EQ(HapEncode(c.count, buffers, lengths, formats, compressors, chunks, out, c.space, &used),
              HapResult_Bad_Arguments)
        << c.what;
    // The caller's length keeps its earlier value, so it may be trusted only after success.
    EXPECT_EQ(used, 7u) << c.what;
  }
  const uint64_t lengths[1] = {64};
  const uint32_t formats[1] = {HapTextureFormat_RGB_DXT1};
  const uint32_t chunks[1] = {0};
  // This function returns a length and no result code, so 0 is its answer to arguments it refuses.
  EXPECT_EQ(HapMaxEncodedLength(1, lengths, formats, chunks), 0u);
  EXPECT_EQ(HapMaxEncodedLength(3, lengths, formats, chunks), 0u);
  EXPECT_EQ(HapMaxEncodedLength(1, nullptr, formats, chunks), 0u);
}

}  // namespace
