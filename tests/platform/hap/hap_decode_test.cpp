// The read side of our Hap layer on frames of every form the published format allows, ours and
// others', and on a table of malformed frames: each gives its result and writes nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "platform/hap/hap.h"
#include "tests/common/hap_build.h"

namespace {

using haptest::Bytes;
using haptest::cat;
using haptest::section;

// Builds Hap frames from helpers and from handwritten bytes, then reads them back through
// HapDecode and the layout queries. The pattern bytes go into sections, and decode makes one
// HapDecode call into a buffer filled with 0xEE, so a test can tell what was written and what was
// left alone. The callbacks play the caller's part of running the chunk work: forwards, backwards,
// counted, or with the last chunk left out. The counted one shares callback_calls with the
// malformed-frame test, which has to zero it before each case.
Bytes pattern(size_t n, uint32_t seed) {
  // Runs of one byte broken by noise: Snappy shrinks it, and every chunk differs.
  std::mt19937 rng(seed);
  Bytes v(n);
  // Twelve bytes of every sixteen hold the number of the 256-byte stretch, the other four are
  // noise. At offset 1024 the run value is 4, at 1280 it is 5, so a chunk unpacked to the wrong
  // place shows up in the comparison.
  for (size_t i = 0; i < n; ++i) v[i] = (i % 16 < 12) ? static_cast<uint8_t>(i / 256) : static_cast<uint8_t>(rng());
  return v;
}

void in_order(HapDecodeWorkFunction f, void* p, uint32_t count, void*) {
  for (uint32_t i = 0; i < count; ++i) f(p, i);
}

// Atomic because a decode callback may in general be run from other threads; here it is raised
// once per callback call, not once per chunk.
std::atomic<int> callback_calls{0};
void counting(HapDecodeWorkFunction f, void* p, uint32_t count, void* info) {
  ++callback_calls;
  in_order(f, p, count, info);
}

void backwards(HapDecodeWorkFunction f, void* p, uint32_t count, void*) {
  // The test comes before the decrement, so the body sees count - 1 down to 0, and a count of 0
  // ends at once although the index is unsigned.
  for (uint32_t i = count; i-- > 0;) f(p, i);
}

void skips_last(HapDecodeWorkFunction f, void* p, uint32_t count, void*) {
  // Written as i + 1 < count so that a count of 0 does not wrap. With two chunks it runs index 0
  // alone.
  for (uint32_t i = 0; i + 1 < count; ++i) f(p, i);
}

// What one HapDecode call left behind. The vector is one byte longer than the capacity that was
// passed, so comparisons run over the texture's length, not over the whole vector.
struct Decoded {
  HapResult result;
  Bytes out;
  uint64_t used = 0;
  uint32_t format = 0;
};

Decoded decode(const Bytes& frame, uint32_t index, uint64_t capacity, HapDecodeCallback cb = in_order) {
  Decoded d;
  d.out.assign(capacity + 1, 0xEE);  // one guard byte past the capacity
  // A mark that no texture size here equals: a refused frame has to leave it as it is, and a stray
  // write of 0 would be noticed too.
  d.used = 0xDEAD;
  static const uint8_t none = 0;
  d.result = HapDecode(frame.empty() ? &none : frame.data(), frame.size(), index, cb, nullptr, d.out.data(), capacity, &d.used, &d.format);
  return d;
}

// One way of storing the same texture, with the chunk count that the query should report. A
// texture stored whole, raw or as one Snappy stream, counts as one chunk.
struct Form {
  const char* name;
  Bytes frame;
  uint32_t chunks;
};

TEST(HapRead, EveryFormOfATexture) {
  const Bytes tex = pattern(4096, 1);
  auto pieces = haptest::chunks_of(tex, 8);
  // The high half of the type byte tells the storage (A raw, B one Snappy stream, C chunks behind
  // decode instructions) and the low half the format, so all of these are 0x?B for RGB DXT1. In
  // the last form the 100 bytes after the top section must be ignored, not refused.
  const Form forms[] = {
      {"raw", section(0xAB, tex), 1},
      {"raw, long header", section(0xAB, tex, true), 1},
      {"one Snappy stream", section(0xBB, haptest::snappy(tex)), 1},
      {"chunks", haptest::chunked_texture(0xB, pieces), 8},
      {"chunks with offsets", haptest::chunked_texture(0xB, pieces, {true, false, false}), 8},
      {"chunks laid out backwards", haptest::chunked_texture(0xB, pieces, {true, true, false}), 8},
      {"chunks, long header", haptest::chunked_texture(0xB, pieces, {false, false, true}), 8},
      {"one raw chunk", haptest::chunked_texture(0xB, {{tex, 0x0A}}), 1},
      {"trailing bytes", cat({section(0xAB, tex), Bytes(100, 0x55)}), 1},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    uint32_t count = 0, format = 0, chunks = 0;
    // The three layout queries work from the frame alone, with no output buffer, and must agree
    // with what the decode below reports.
    ASSERT_EQ(HapGetFrameTextureCount(f.frame.data(), f.frame.size(), &count), HapResult_No_Error);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(HapGetFrameTextureFormat(f.frame.data(), f.frame.size(), 0, &format), HapResult_No_Error);
    EXPECT_EQ(format, HapTextureFormat_RGB_DXT1);
    ASSERT_EQ(HapGetFrameTextureChunkCount(f.frame.data(), f.frame.size(), 0, &chunks), HapResult_No_Error);
    EXPECT_EQ(chunks, f.chunks);
    // Chunks may be run in any order: each has its own place in the output, so going backwards has
    // to give the same bytes.
    for (HapDecodeCallback cb : {in_order, backwards}) {
      const Decoded d = decode(f.frame, 0, tex.size(), cb);
      ASSERT_EQ(d.result, HapResult_No_Error);
      EXPECT_EQ(d.used, tex.size());
      EXPECT_EQ(d.format, HapTextureFormat_RGB_DXT1);
      EXPECT_TRUE(std::equal(tex.begin(), tex.end(), d.out.begin()));
      // The capacity is exactly the texture's size, so this last byte lies just past it and must
      // keep its fill.
      EXPECT_EQ(d.out.back(), 0xEE);
    }
  }
}

TEST(HapRead, FormatsAndTwoTextureFrames) {
  const struct { uint8_t nibble; uint32_t format; } formats[] = {
      {0xB, HapTextureFormat_RGB_DXT1}, {0xE, HapTextureFormat_RGBA_DXT5}, {0xF, HapTextureFormat_YCoCg_DXT5},
      {0x1, HapTextureFormat_A_RGTC1},  {0xC, HapTextureFormat_RGBA_BPTC_UNORM}};
  for (const auto& f : formats) {
    // The nibble is set under 0xA0, as in 0xA0 | 0xE = 0xAE. The 32 bytes behind it are filler,
    // since the format query does not need texture content.
    const Bytes frame = section(static_cast<uint8_t>(0xA0 | f.nibble), Bytes(32, 1));
    uint32_t format = 0;
    EXPECT_EQ(HapGetFrameTextureFormat(frame.data(), frame.size(), 0, &format), HapResult_No_Error);
    EXPECT_EQ(format, f.format);
  }

  // Both come to 128 blocks (2048 / 16 and 1024 / 8), as colour and alpha of one picture would.
  // Different lengths and seeds make a mix-up of the two textures visible.
  const Bytes colour = pattern(2048, 2), alpha = pattern(1024, 3);
  // The outer header is tried in its 4-byte and its 8-byte form, because the place of the first
  // inner section depends on it. The alpha section inside has a long header both times.
  for (bool long_outer : {false, true}) {
    const Bytes frame = section(0x0D,
                                cat({haptest::chunked_texture(0xF, haptest::chunks_of(colour, 4)),
                                     section(0xB1, haptest::snappy(alpha), true)}),
                                long_outer);
    uint32_t count = 0, f0 = 0, f1 = 0, c0 = 0, c1 = 0;
    ASSERT_EQ(HapGetFrameTextureCount(frame.data(), frame.size(), &count), HapResult_No_Error);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(HapGetFrameTextureFormat(frame.data(), frame.size(), 0, &f0), HapResult_No_Error);
    EXPECT_EQ(HapGetFrameTextureFormat(frame.data(), frame.size(), 1, &f1), HapResult_No_Error);
    EXPECT_EQ(f0, HapTextureFormat_YCoCg_DXT5);
    EXPECT_EQ(f1, HapTextureFormat_A_RGTC1);
    EXPECT_EQ(HapGetFrameTextureChunkCount(frame.data(), frame.size(), 0, &c0), HapResult_No_Error);
    EXPECT_EQ(HapGetFrameTextureChunkCount(frame.data(), frame.size(), 1, &c1), HapResult_No_Error);
    EXPECT_EQ(c0, 4u);
    EXPECT_EQ(c1, 1u);
    // The index picks a texture inside the container, and each is decoded by a call of its own
    // with a capacity of just its own size.
    const Decoded d0 = decode(frame, 0, colour.size()), d1 = decode(frame, 1, alpha.size());
    ASSERT_EQ(d0.result, HapResult_No_Error);
    ASSERT_EQ(d1.result, HapResult_No_Error);
    EXPECT_TRUE(std::equal(colour.begin(), colour.end(), d0.out.begin()));
    EXPECT_TRUE(std::equal(alpha.begin(), alpha.end(), d1.out.begin()));
    // Indices 0 and 1 exist, so 2 is out of range. The capacity of 4096 exceeds both textures,
    // which leaves the index as the reason for the refusal.
    EXPECT_EQ(decode(frame, 2, 4096).result, HapResult_Bad_Frame);
  }
}

// One chunk's stored bytes and tables, written by hand.
Bytes chunked(const Bytes& tables, const Bytes& data, uint8_t type = 0xCB) {
  // The tables go into a 0x01 section that comes first, and the chunk data follows it directly
  // inside the texture section. Chunk offsets are counted from the start of that data.
  return section(type, cat({section(0x01, tables), data}));
}
Bytes le32(uint32_t v) {
  Bytes b;
  haptest::put_le(b, v, 4);
  return b;
}

TEST(HapRead, MalformedFramesAreRefusedBeforeAnyWrite) {
  const Bytes tex = pattern(256, 4);
  const Bytes packed = haptest::snappy(tex);
  const Bytes two_raw = cat({tex, tex});
  // Two chunks, both raw (0x0A) and 256 bytes each, which matches two_raw. Cases that add or break
  // one thing start from these tables, so that the one thing causes the refusal.
  const Bytes good_tables = cat({section(0x02, {0x0A, 0x0A}), section(0x03, cat({le32(256), le32(256)}))});
  Bytes corrupt_stream = packed;
  corrupt_stream.resize(packed.size() / 2);
  Bytes bad_header = packed;
  bad_header[0] = 0xFF;  // a length varint that never ends within five bytes
  bad_header[1] = 0xFF;
  bad_header[2] = 0xFF;
  bad_header[3] = 0xFF;
  bad_header[4] = 0xFF;

  // One frame with a single fault, the texture asked for, the output capacity and the result
  // expected.
  struct Case {
    const char* name;
    Bytes frame;
    uint32_t index;
    uint64_t capacity;
    HapResult result;
  };
  // The numbers sit right at the limits. With a payload of 512 bytes, an offset of 513 starts past
  // it, while 257 starts inside but 257 + 256 = 513 ends past it. A size of 0xFFFFFFFF added to
  // 256 gives 255 in 32 bits, which would look as if it fitted. In a header a 24-bit length of 0
  // announces a 32-bit length after the type byte. The too-small cases are well-formed frames
  // whose output is short by as little as one byte.
  const Case cases[] = {
      {"empty", {}, 0, 256, HapResult_Bad_Frame},
      {"three bytes", {1, 0, 0}, 0, 256, HapResult_Bad_Frame},
      {"length past the input", Bytes{0x10, 0, 0, 0xAB, 1, 2}, 0, 256, HapResult_Bad_Frame},
      {"long header cut short", Bytes{0, 0, 0, 0xAB, 4, 0}, 0, 256, HapResult_Bad_Frame},
      {"long length past the input", cat({Bytes{0, 0, 0, 0xAB}, le32(0xFFFFFFFF), tex}), 0, 256,
       HapResult_Bad_Frame},
      {"unknown format", section(0xA7, tex), 0, 256, HapResult_Bad_Frame},
      {"unknown compressor", section(0xDB, tex), 0, 256, HapResult_Bad_Frame},
      {"no second texture", section(0xAB, tex), 1, 256, HapResult_Bad_Frame},
      {"image overruns its container", section(0x0D, cat({section(0xAB, tex), Bytes{0x10, 0, 0, 0xA1}})), 1,
       256, HapResult_Bad_Frame},
      {"image that is no texture", section(0x0D, cat({section(0xAB, tex), section(0x0D, tex)})), 0, 256,
       HapResult_Bad_Frame},
      {"images within images", section(0x0D, section(0x0D, section(0xAB, tex))), 0, 256, HapResult_Bad_Frame},
      {"no decode instructions", section(0xCB, cat({section(0x02, {0x0A}), tex})), 0, 256,
       HapResult_Bad_Frame},
      {"instructions overrun the texture", section(0xCB, Bytes{0x40, 0, 0, 0x01, 1, 2, 3}), 0, 256,
       HapResult_Bad_Frame},
      {"no compressor table", chunked(section(0x03, le32(256)), tex), 0, 256, HapResult_Bad_Frame},
      {"no size table", chunked(section(0x02, {0x0A}), tex), 0, 256, HapResult_Bad_Frame},
      {"no chunks", chunked(cat({section(0x02, {}), section(0x03, {})}), tex), 0, 256, HapResult_Bad_Frame},
      {"size table shorter than compressor table",
       chunked(cat({section(0x02, {0x0A, 0x0A}), section(0x03, le32(256))}), two_raw), 0, 512,
       HapResult_Bad_Frame},
      {"size table not whole entries",
       chunked(cat({section(0x02, {0x0A}), section(0x03, Bytes{0, 1, 0, 0, 0})}), tex), 0, 256,
       HapResult_Bad_Frame},
      {"offset table of another length",
       chunked(cat({good_tables, section(0x04, le32(0))}), two_raw), 0, 512, HapResult_Bad_Frame},
      {"compressor table twice", chunked(cat({section(0x02, {0x0A}), good_tables}), two_raw), 0, 512,
       HapResult_Bad_Frame},
      {"unknown chunk compressor",
       chunked(cat({section(0x02, {0x0A, 0x0C}), section(0x03, cat({le32(256), le32(256)}))}), two_raw), 0,
       512, HapResult_Bad_Frame},
      {"chunk sizes past the payload", chunked(good_tables, cat({tex, Bytes(tex.begin(), tex.end() - 1)})), 0,
       512, HapResult_Bad_Frame},
      {"chunk size that would wrap",
       chunked(cat({section(0x02, {0x0A, 0x0A}), section(0x03, cat({le32(256), le32(0xFFFFFFFF)}))}), two_raw),
       0, 512, HapResult_Bad_Frame},
      {"offset past the payload",
       chunked(cat({good_tables, section(0x04, cat({le32(0), le32(513)}))}), two_raw), 0, 512,
       HapResult_Bad_Frame},
      {"offset plus size past the payload",
       chunked(cat({good_tables, section(0x04, cat({le32(0), le32(257)}))}), two_raw), 0, 512,
       HapResult_Bad_Frame},
      {"unreadable Snappy header in a chunk",
       chunked(cat({section(0x02, {0x0A, 0x0B}), section(0x03, cat({le32(256), le32(bad_header.size())}))}),
               cat({tex, bad_header})),
       0, 512, HapResult_Bad_Frame},
      {"unreadable Snappy header", section(0xBB, bad_header), 0, 256, HapResult_Bad_Frame},
      {"raw texture one byte too large", section(0xAB, tex), 0, 255, HapResult_Buffer_Too_Small},
      {"Snappy texture one byte too large", section(0xBB, packed), 0, 255, HapResult_Buffer_Too_Small},
      {"chunks one byte too large", chunked(good_tables, two_raw), 0, 511, HapResult_Buffer_Too_Small},
      {"no room at all", section(0xAB, tex), 0, 0, HapResult_Buffer_Too_Small},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter outlives a case, so it starts again here; otherwise one early call would fail
    // all the later cases as well.
    callback_calls = 0;
    const Decoded d = decode(c.frame, c.index, c.capacity, counting);
    EXPECT_EQ(d.result, c.result);
    EXPECT_EQ(d.used, 0xDEADu);
    EXPECT_EQ(callback_calls, 0) << "work handed out before the frame was checked";
    // Covers the guard byte too. ASSERT stops at the first changed byte instead of reporting
    // hundreds.
    for (uint8_t b : d.out) ASSERT_EQ(b, 0xEE);
    // The layout queries see the same faults, except the Snappy streams, which they do not read.
    if (c.result == HapResult_Bad_Frame && c.index == 0 && std::string(c.name).find("Snappy") == std::string::npos) {
      // Cases that ask for texture 1 are left out above because the query below asks for texture
      // 0, which may be sound in such a frame.
      uint32_t n = 0;
      const uint8_t byte = 0;
      EXPECT_EQ(HapGetFrameTextureChunkCount(c.frame.empty() ? &byte : c.frame.data(), c.frame.size(), 0, &n), HapResult_Bad_Frame);
    }
  }
}

TEST(HapRead, FailuresFoundWhileUnpacking) {
  const Bytes tex = pattern(256, 5);
  const Bytes packed = haptest::snappy(tex);
  Bytes corrupt = packed;
  corrupt.resize(packed.size() - 3);  // the header promises more than the stream gives
  // Here the fault lies behind a readable header, so it comes to light during unpacking. Just the
  // result is checked, as the output may be partly written by then.
  EXPECT_EQ(decode(section(0xBB, corrupt), 0, 256).result, HapResult_Bad_Frame);
  // The first chunk is good and the second is cut, so a success in one chunk must not hide the
  // failure of another.
  const Bytes frame = haptest::chunked_texture(0xB, {{tex, 0x0A}, {corrupt, 0x0B}});
  EXPECT_EQ(decode(frame, 0, 512).result, HapResult_Bad_Frame);

  // A callback that does not run every chunk is the caller's fault, not the frame's.
  const Bytes good = haptest::chunked_texture(0xB, haptest::chunks_of(cat({tex, tex}), 2));
  // Two chunks are handed out and index 1 is never run. The decoder has to notice the gap, or it
  // would report success over bytes that nobody wrote.
  EXPECT_EQ(decode(good, 0, 512, skips_last).result, HapResult_Internal_Error);

  uint64_t used = 0;
  Bytes out(512);
  // The frame is a good one, so each refusal that follows comes from the single pointer that is
  // null: callback, output, used length, then input.
  EXPECT_EQ(HapDecode(good.data(), good.size(), 0, nullptr, nullptr, out.data(), 512, &used, nullptr),
            HapResult_Bad_Arguments);
  EXPECT_EQ(HapDecode(good.data(), good.size(), 0, in_order, nullptr, nullptr, 512, &used, nullptr),
            HapResult_Bad_Arguments);
  EXPECT_EQ(HapDecode(good.data(), good.size(), 0, in_order, nullptr, out.data(), 512, nullptr, nullptr),
            HapResult_Bad_Arguments);
  EXPECT_EQ(HapDecode(nullptr, 0, 0, in_order, nullptr, out.data(), 512, &used, nullptr), HapResult_Bad_Arguments);
  // The calls above also pass null for the format. This one succeeds, which shows that the format
  // pointer is optional and was not what they were refused for.
  EXPECT_EQ(HapDecode(good.data(), good.size(), 0, in_order, nullptr, out.data(), 512, &used, nullptr),
            HapResult_No_Error);
  uint32_t n = 0;
  // A null input is an argument error even at length 0, unlike a valid pointer with length 0,
  // which is a bad frame.
  EXPECT_EQ(HapGetFrameTextureCount(nullptr, 0, &n), HapResult_Bad_Arguments);
  EXPECT_EQ(HapGetFrameTextureCount(good.data(), good.size(), nullptr), HapResult_Bad_Arguments);
}

}  // namespace
