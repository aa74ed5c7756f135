// Texture analysis and rewriting on whole textures: border detection on drawn block grids, the
// alpha predicates against decoded values, crops and conversions with their refusals, and the
// canonical rewrite checked by decoding every block before and after.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/common/thrown_text.h"
#include "utils/HAP/dxt_crop_detect.h"
#include "utils/HAP/dxt_decoders.h"
#include "utils/HAP/dxt_predicates.h"
#include "utils/HAP/dxt_rewrite.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testutil::thrown_text;

// Exercises the block-level texture utilities: crop detection, alpha predicates, cropping, codec
// conversion and the canonical index rewrite. Textures are drawn from rows of characters or filled
// with numbered or random bytes, and a DXT_Frame describes them by pixel size, data pointer,
// length and codec. The frame points into the byte vector beside it, so the bytes may be edited in
// place but must not be reallocated while the frame is in use. Expected values are compared with
// the blocks themselves or, for the rewrite, with decoded pixels. Refusals are checked by their
// exact text, which also fixes the order of the checks.
struct Texture {
  Bytes bytes;
  DXT_Frame frame;
};

// A texture drawn as rows of '.' (black, or transparent) and '#' (picture) blocks.
void draw(Texture* t, const std::vector<std::string>& rows, DXT_Codec codec) {
  // The first row sets the width for all, so the rows must be non-empty and equally long.
  const uint32_t bx = static_cast<uint32_t>(rows[0].size()), by = static_cast<uint32_t>(rows.size());
  const uint32_t size = get_length_one_bloc_dxt(codec);
  // Zero bytes are the '.' block for each codec drawn here: colour 0 black with index 0
  // everywhere, or alpha 0 with index 0. The loop therefore touches just the '#' blocks.
  t->bytes.assign(bx * by * size, 0);
  for (uint32_t y = 0; y < by; ++y)
    for (uint32_t x = 0; x < bx; ++x) {
      uint8_t* b = t->bytes.data() + (y * bx + x) * size;
      if (rows[y][x] != '#') continue;
      if (codec == DXT1) {
        // The low five bits of the little-endian RGB565 value are blue, so 0x1F is full blue.
        b[0] = 0x1F;  // blue colour 0, index 0 everywhere
      } else {
        // The first alpha endpoint is 255 and all indices are 0, so the sixteen pixels take 255.
        b[0] = 255;  // opaque alpha half; DXT5 colour halves stay black, which alpha mode ignores
      }
    }
  // Pixel sizes that are not multiples of 4 still count whole blocks.
  t->frame = {bx * 4 - 1, by * 4 - 2, t->bytes.data(), t->bytes.size(), codec};
}

// Border widths counted in blocks, not in pixels, in the order in which the detectors take their
// outputs.
struct Crop {
  uint16_t top, bottom, left, right;
  bool operator==(const Crop& o) const {
    return top == o.top && bottom == o.bottom && left == o.left && right == o.right;
  }
};
// Lets gtest print a failed comparison as four numbers.
std::ostream& operator<<(std::ostream& os, const Crop& c) {
  return os << c.top << " " << c.bottom << " " << c.left << " " << c.right;
}

TEST(DxtCropDetect, BordersOfDrawnTextures) {
  // The borders stop at the first row or column that holds a picture block; empty ones further in
  // do not count. In "picture inside" the picture lies in columns 1 to 3 of six, which gives left
  // 1 and right 2. If nothing is drawn, the full height goes to the top and the rest stays 0, as
  // in {2, 0, 0, 0} for two rows.
  const struct { const char* name; std::vector<std::string> rows; Crop crop; } cases[] = {
      {"all black", {"...", "..."}, {2, 0, 0, 0}},
      {"rows above and below, picture touching both sides",
       {"....", "....", "####", "#..#", "####", "....", "...."}, {2, 2, 0, 0}},
      {"no black corner pair", {"#..#", "....", "#..#"}, {0, 0, 0, 0}},
      {"picture at both ends of one diagonal", {"#...", ".##.", "...#"}, {0, 0, 0, 0}},
      {"picture inside", {"......", "..##..", ".###..", "......"}, {1, 1, 1, 2}},
      {"top corners only", {"....", ".##.", "####"}, {1, 0, 0, 0}},
      {"a black row between pictures", {".....", ".#...", ".....", "...#.", "....."}, {1, 1, 1, 1}},
      {"one column", {".", "#", "."}, {1, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    // Picture blocks drawn for DXT5 differ from empty ones in the alpha half alone, and both
    // detectors must still find the same borders in them.
    for (DXT_Codec codec : {DXT1, DXT5, RGTC1}) {
      SCOPED_TRACE(std::string(c.name) + " codec " + std::to_string(codec));
      Texture t;
      draw(&t, c.rows, codec);
      // No expected crop contains a 9, so an output that was never written fails the comparison.
      Crop got{9, 9, 9, 9};
      if (codec == RGTC1)
        detect_dxt_alpha_crop(&t.frame, &got.top, &got.bottom, &got.left, &got.right);
      else
        detect_dxt_black_crop(&t.frame, &got.top, &got.bottom, &got.left, &got.right);
      EXPECT_EQ(got, c.crop);
      if (codec == DXT5) {
        Crop alpha{9, 9, 9, 9};
        detect_dxt_alpha_crop(&t.frame, &alpha.top, &alpha.bottom, &alpha.left, &alpha.right);
        EXPECT_EQ(alpha, c.crop);
      }
    }
  }
}

TEST(DxtCropDetect, WhatCountsAsBlackAndRefusals) {
  // Black by its pixels but not by its bytes: colour 1 black, every index 1.
  const uint8_t other_black[8] = {0x1F, 0, 0, 0, 0x55, 0x55, 0x55, 0x55};
  // The test looks at the encoding, colour 0 and the indices, and does not decode. A block that is
  // black by another route is not recognised until it has been rewritten.
  EXPECT_FALSE(is_dxt1_block_black(other_black));
  // Colour 1 is white here, but no pixel uses it while all indices are 0.
  const uint8_t zero_c0_and_indices[8] = {0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_TRUE(is_dxt1_block_black(zero_c0_and_indices));
  // The three-colour black (every index 3, colour 0 < colour 1) becomes black once rewritten.
  uint8_t three_colour_black[8] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(is_dxt1_block_black(three_colour_black));
  // Colour 0 is 0x0100, below colour 1 at 0xFFFF, so index 3 means black. The rewrite puts that
  // into the plain form with colour 0 and the indices at zero.
  optimize_dxt1_indices(three_colour_black);
  EXPECT_TRUE(is_dxt1_block_black(three_colour_black));
  // The last six bytes hold index 6 sixteen times. With 10 <= 20 the palette has six values, and
  // index 6 stands for 0.
  const uint8_t alpha_zero_by_index_6[8] = {10, 20, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB};
  EXPECT_TRUE(is_alpha_block_black(alpha_zero_by_index_6));

  Texture t;
  draw(&t, {"..", ".."}, DXT1);
  uint16_t a = 9, b = 9, c = 9, d = 9;
  EXPECT_EQ(thrown_text([&] { detect_dxt_alpha_crop(&t.frame, &a, &b, &c, &d); }),
            "Crop detect alpha DXT non supporte pour detection sur crop (DXT5(alpha) ou RGTC1 supporte)");
  EXPECT_EQ(thrown_text([&] { detect_need_alpha_dxt_text(&t.frame); }),
            "Detect need alpha codec non supporte (DXT5(alpha) ou RGTC1 supporte)");
  // The black detector does not throw for these codecs but reports no border. The 32 bytes would
  // be too short for four BC7 blocks of 16, so that answer must come before any length check.
  for (DXT_Codec codec : {RGTC1, BC7}) {
    t.frame.codec = codec;
    // Set again on each pass, so that the zeros are known to be written by this call.
    a = b = c = d = 9;
    detect_dxt_black_crop(&t.frame, &a, &b, &c, &d);
    EXPECT_EQ(Crop({a, b, c, d}), Crop({0, 0, 0, 0}));
  }
}

// Builds an 8-byte alpha block whose sixteen pixels share one index. The 3-bit indices are packed
// from the lowest bit up into 48 bits and stored low byte first: index 1 gives 49 92 24 49 92 24
// in hexadecimal.
Bytes alpha_half(uint8_t a0, uint8_t a1, uint8_t index) {
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(index) << (3 * i);
  Bytes h{a0, a1};
  for (int i = 0; i < 6; ++i) h.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  return h;
}

TEST(DxtAlpha, OpaqueEncodingsAndTheTextureTest) {
  // The order of the endpoints picks the palette. 10, 20 and 20, 20 use the six-value one, where
  // index 7 is 255; 30, 20 uses the eight-value one, where index 7 lies between the two endpoints.
  const struct { Bytes half; bool opaque; } cases[] = {
      {alpha_half(255, 0, 0), true},    {alpha_half(255, 17, 0), true},   {alpha_half(10, 20, 7), true},
      {alpha_half(20, 20, 7), true},    {alpha_half(10, 255, 1), true},   {alpha_half(30, 20, 7), false},
      {alpha_half(255, 255, 1), false},  // decodes to 255 everywhere, but in no listed encoding
      {alpha_half(254, 0, 0), false},   {alpha_half(255, 0, 1), false},   {alpha_half(0, 255, 7), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_alpha_opaque(c.half.data()), c.opaque) << int(c.half[0]) << " " << int(c.half[1]);
    // The check runs one way. A yes must mean 255 everywhere, but a no does not prove the
    // opposite: 0, 255 with index 7 also decodes to 255 and is still answered with no.
    if (c.opaque) {
      uint8_t values[16];
      uncompress_dxt5_alpha_bloc(c.half.data(), values);
      for (uint8_t v : values) EXPECT_EQ(v, 255);
    }
  }

  for (DXT_Codec codec : {DXT5, RGTC1}) {
    Texture t;
    draw(&t, {"###", "###"}, codec);
    EXPECT_FALSE(detect_need_alpha_dxt_text(&t.frame));
    // Six blocks are drawn, so block 5 is the last one, and its first byte is the alpha endpoint
    // used by all its pixels. One value of 254 at the very end must be enough, so the scan may not
    // stop early.
    t.bytes[get_length_one_bloc_dxt(codec) * 5] = 254;  // the last block
    EXPECT_TRUE(detect_need_alpha_dxt_text(&t.frame));
  }
}

Bytes numbered_blocks(uint32_t count, uint32_t size) {
  Bytes b(count * size);
  // The first byte of a block is 7 times its number, so blocks are told apart by content. With 20
  // blocks of 16 bytes the largest value is 19 * 7 + 15 = 148, and nothing wraps.
  for (uint32_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i / size * 7 + i % size);
  return b;
}

TEST(DxtCrop, CopiesTheRectangleAndRefusesWhatDoesNotFit) {
  Bytes src = numbered_blocks(5 * 4, 16);
  // A height of 13 pixels still needs a fourth row of blocks, and the length covers it.
  const DXT_Frame source{20, 13, src.data(), src.size(), DXT5};  // 5 x 4 blocks
  Bytes dst(3 * 2 * 16, 0);
  DXT_Frame destination{9, 8, dst.data(), dst.size(), DXT5};  // 3 x 2 blocks
  // The arguments are left, top, width and height in blocks. The rectangle covers columns 1 to 3
  // and rows 2 to 3, ending exactly at the source's last row.
  crop_dxt(&source, &destination, 1, 2, 3, 2);
  // Target block 0 must equal source block 2 * 5 + 1 = 11, and target block 5 source block 3 * 5 +
  // 3 = 18.
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x)
      EXPECT_TRUE(std::equal(dst.begin() + (y * 3 + x) * 16, dst.begin() + (y * 3 + x + 1) * 16,
                             src.begin() + ((y + 2) * 5 + x + 1) * 16));

  EXPECT_EQ(thrown_text([&] { crop_dxt(&source, &destination, 0, 0, 2, 2); }),
            "crop dxt : l'image cible n'a pas le bon nombre de bloc DXT en largeur");
  EXPECT_EQ(thrown_text([&] { crop_dxt(&source, &destination, 0, 0, 3, 3); }),
            "crop dxt : l'image cible n'a pas le bon nombre de bloc DXT en hauteur");
  // Columns 3 + 3 = 6 go past the five there are; in the next case rows 3 + 2 = 5 go past four.
  EXPECT_EQ(thrown_text([&] { crop_dxt(&source, &destination, 3, 0, 3, 2); }),
            "crop dxt : le rectangle depasse l'image source");
  EXPECT_EQ(thrown_text([&] { crop_dxt(&source, &destination, 0, 3, 3, 2); }),
            "crop dxt : le rectangle depasse l'image source");
  // In 16 bits 65535 + 3 would wrap to 2 and seem to fit, so the sum has to be made in a wider
  // type.
  EXPECT_EQ(thrown_text([&] { crop_dxt(&source, &destination, 65535, 0, 3, 2); }),
            "crop dxt : le rectangle depasse l'image source");
  destination.length -= 1;
  EXPECT_EQ(thrown_text([&] { crop_dxt(&source, &destination, 0, 0, 3, 2); }),
            "crop dxt : l'image cible est trop petite");
  // Put back so that the next refusal comes from the source alone.
  destination.length += 1;
  DXT_Frame short_source = source;
  // The rectangle at 0, 0 does not reach the missing last block, but the source must hold all the
  // blocks its size calls for.
  short_source.length -= 16;
  EXPECT_EQ(thrown_text([&] { crop_dxt(&short_source, &destination, 0, 0, 3, 2); }),
            "crop dxt : l'image source est plus courte que ses blocs");
  // The whole texture is a crop too.
  Bytes all(src.size());
  // 17 x 16 pixels make 5 x 4 blocks just as 20 x 13 do; the crop compares block counts and not
  // pixel sizes.
  DXT_Frame whole{17, 16, all.data(), all.size(), DXT5};
  crop_dxt(&source, &whole, 0, 0, 5, 4);
  EXPECT_EQ(all, src);
}

TEST(DxtConvert, HalvesTakenAndAddedAndTheRoundTrip) {
  std::mt19937 rng(3);
  Bytes dxt1(6 * 8);
  for (auto& b : dxt1) b = static_cast<uint8_t>(rng());
  const DXT_Frame d1{12, 8, dxt1.data(), dxt1.size(), DXT1};  // 3 x 2 blocks
  Bytes dxt5(6 * 16), back(6 * 8), alpha(6 * 8);
  DXT_Frame d5{12, 8, dxt5.data(), dxt5.size(), DXT5};
  DXT_Frame b1{12, 8, back.data(), back.size(), DXT1};
  DXT_Frame a1{12, 8, alpha.data(), alpha.size(), RGTC1};
  // Going to DXT5 puts an opaque alpha half before each colour half, and going back drops it. The
  // round trip is compared as bytes, since the same colour half can decode differently in DXT5,
  // which has no three-colour mode.
  convert_dxt_frame(&d1, &d5);
  convert_dxt_frame(&d5, &b1);
  EXPECT_EQ(back, dxt1);
  // Taking the other half of the same DXT5 blocks gives an RGTC1 texture.
  convert_dxt_frame(&d5, &a1);
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(is_alpha_opaque(&dxt5[16 * i]));
    EXPECT_TRUE(std::equal(alpha.begin() + 8 * i, alpha.begin() + 8 * i + 8, dxt5.begin() + 16 * i));
  }

  // The wider frame differs in height as well, and the message about the width shows that width is
  // checked first. The taller one would need 9 * 16 = 144 bytes and has 96, so the height check
  // comes before the length check.
  DXT_Frame wider = d5, taller = d5;
  wider.width = 16;
  wider.height = 4;
  taller.height = 12;
  EXPECT_EQ(thrown_text([&] { convert_dxt_frame(&d1, &wider); }),
            "conversion dxt : largeur non identique entre source et cible");
  EXPECT_EQ(thrown_text([&] { convert_dxt_frame(&d1, &taller); }),
            "conversion dxt : hauteur non identique entre source et cible");
  const std::pair<DXT_Codec, DXT_Codec> refused[] = {{DXT1, DXT1}, {RGTC1, DXT1}, {DXT1, RGTC1}, {BC7, DXT5},
                                                     {DXT5, BC7},  {DXT5, DXT5}};
  for (const auto& pair : refused) {
    // The sizes agree, so the codec pair is the fault. The target has 48 bytes, too few for a DXT5
    // or BC7 result, and the codec message is still the one expected.
    DXT_Frame from = d5, to = b1;
    from.codec = pair.first;
    to.codec = pair.second;
    // The refusal prints a line as well as throwing. gtest allows one capture at a time, so it has
    // to be ended on each pass before the next begins.
    testing::internal::CaptureStdout();
    EXPECT_EQ(thrown_text([&] { convert_dxt_frame(&from, &to); }),
              "conversion dxt invalide (src / cible codec non supporte");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERR : Codec DXT source et cible non coherent\n");
  }
  DXT_Frame short_destination = d5;
  short_destination.length -= 1;
  EXPECT_EQ(thrown_text([&] { convert_dxt_frame(&d1, &short_destination); }),
            "conversion dxt : l'image cible est trop petite");
  DXT_Frame short_source = d5;
  short_source.length -= 16;
  EXPECT_EQ(thrown_text([&] { convert_dxt_frame(&short_source, &b1); }),
            "conversion dxt : l'image source est plus courte que ses blocs");
}

// The utilities that walk every block by the texture's width and height refuse a record whose
// length is shorter than those blocks before reading any (the bytes here end with the length,
// so an over-read would leave them); a record of the exact length is walked.
TEST(DxtAnalysis, ShortTexturesAreRefusedBeforeAnyBlockIsRead) {
  // One utility wrapped as a call on a frame, with the text it must throw when the frame is a
  // block short.
  struct Case {
    const char* name;
    DXT_Codec codec;
    std::function<void(DXT_Frame*)> walk;
    const char* thrown;
  };
  // Shared targets for the crop results, which this test does not look at.
  uint16_t t, b, l, r;
  const Case cases[] = {
      {"alpha crop", DXT5, [&](DXT_Frame* f) { detect_dxt_alpha_crop(f, &t, &b, &l, &r); },
       "Crop detect : la texture est plus courte que ses blocs"},
      {"black crop DXT1", DXT1, [&](DXT_Frame* f) { detect_dxt_black_crop(f, &t, &b, &l, &r); },
       "Crop detect : la texture est plus courte que ses blocs"},
      {"black crop DXT5", DXT5, [&](DXT_Frame* f) { detect_dxt_black_crop(f, &t, &b, &l, &r); },
       "Crop detect : la texture est plus courte que ses blocs"},
      {"need alpha", RGTC1, [](DXT_Frame* f) { detect_need_alpha_dxt_text(f); },
       "Detect need alpha : la texture est plus courte que ses blocs"},
      {"optimize", DXT5, [](DXT_Frame* f) { optimize_blocs(f); },
       "optimize blocs : la texture est plus courte que ses blocs"},
  };
  for (const Case& c : cases) {
    const uint32_t block = get_length_one_bloc_dxt(c.codec);
    // A height of 7 rounds up to two rows, hence six blocks. Five is one too few, and six must
    // pass, which appears as an empty text.
    for (const uint32_t blocks : {5u, 6u}) {  // 3 x 2 blocks need 6
      Bytes bytes(blocks * block, 0);
      DXT_Frame frame{12, 7, bytes.data(), bytes.size(), c.codec};
      EXPECT_EQ(thrown_text([&] { c.walk(&frame); }), blocks == 6 ? "" : c.thrown) << c.name;
    }
  }
}

// Writes a colour block in its stored order, both colours and then the indices, low byte first:
// 0x1234 and 0x5678 become 34 12 78 56.
Bytes colour_block_bytes(uint16_t c0, uint16_t c1, uint32_t indices) {
  return {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8), static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8), static_cast<uint8_t>(indices), static_cast<uint8_t>(indices >> 8),
          static_cast<uint8_t>(indices >> 16), static_cast<uint8_t>(indices >> 24)};
}

TEST(DxtOptimize, CanonicalForms) {
  const uint32_t all[4] = {0x00000000, 0x55555555, 0xAAAAAAAA, 0xFFFFFFFF};
  // A uniform block is reduced to colour 0 with zero indices when its colour can be stored that
  // way. Index 2 and the four-colour index 3 are blends of both colours, so those blocks stay.
  // Index 3 is black just when colour 0 is not above colour 1, and never in a DXT5 colour half. In
  // 0x55555554 the first pixel differs, so the block is not uniform.
  const struct { Bytes in; bool dxt5_half; Bytes out; } cases[] = {
      {colour_block_bytes(0x1234, 0x5678, all[0]), false, colour_block_bytes(0x1234, 0, 0)},
      {colour_block_bytes(0x1234, 0x5678, all[1]), false, colour_block_bytes(0x5678, 0, 0)},
      {colour_block_bytes(0x1234, 0x5678, all[2]), false, colour_block_bytes(0x1234, 0x5678, all[2])},
      {colour_block_bytes(0x1234, 0x5678, all[3]), false, colour_block_bytes(0, 0, 0)},  // three-colour black
      {colour_block_bytes(0x1234, 0x1234, all[3]), false, colour_block_bytes(0, 0, 0)},
      {colour_block_bytes(0x5678, 0x1234, all[3]), false, colour_block_bytes(0x5678, 0x1234, all[3])},
      {colour_block_bytes(0x1234, 0x5678, all[3]), true, colour_block_bytes(0x1234, 0x5678, all[3])},
      {colour_block_bytes(0x1234, 0x5678, 0x55555554), false, colour_block_bytes(0x1234, 0x5678, 0x55555554)},
  };
  for (const auto& c : cases) {
    Bytes b = c.in;
    optimize_dxt1_indices(b.data(), c.dxt5_half);
    EXPECT_EQ(b, c.out);
  }
  // This is the block that the opaque predicate did not list; after the rewrite it does recognise
  // it.
  Bytes a = alpha_half(255, 255, 1);
  optimize_rgtc1_indices(a.data());
  EXPECT_EQ(a, alpha_half(255, 0, 0));
  EXPECT_TRUE(is_alpha_opaque(a.data()));
  a = alpha_half(10, 20, 6);  // 0 from the six-value palette
  optimize_rgtc1_indices(a.data());
  EXPECT_EQ(a, alpha_half(0, 0, 0));
  a = alpha_half(10, 20, 3);
  // The top bit of the last byte belongs to the last pixel's index and turns 3 into 7. A check
  // that skipped the final pixel would wrongly treat the block as uniform.
  a[7] ^= 0x80;  // one index differs
  const Bytes before = a;
  optimize_rgtc1_indices(a.data());
  EXPECT_EQ(a, before);
}

// Random blocks, a third of them with uniform indices: rewriting a whole texture never changes a
// decoded pixel, whatever the codec.
TEST(DxtOptimize, NoDecodedPixelChanges) {
  // A fixed seed gives the same blocks on every run, so a failing block number can be found again.
  std::mt19937 rng(11);
  const uint32_t blocks = 4000;
  for (DXT_Codec codec : {DXT1, DXT5, RGTC1, BC7}) {
    const uint32_t size = get_length_one_bloc_dxt(codec);
    Bytes bytes(blocks * size);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    for (uint32_t i = 0; i < blocks; ++i) {
      uint8_t* block = &bytes[i * size];
      if (rng() % 3 == 0) {  // uniform colour indices
        // In DXT5 the colour half follows the 8 alpha bytes; in DXT1 it is the whole block.
        uint8_t* colour = codec == DXT5 ? block + 8 : block;
        // Repeats one 2-bit index four times in a byte, as in 2 * 0x55 = 0xAA; four such bytes
        // cover the sixteen pixels.
        const uint8_t k = static_cast<uint8_t>(rng() % 4) * 0x55;
        if (codec != RGTC1) std::fill(colour + 4, colour + 8, k);
      }
      if (rng() % 3 == 0 && codec != DXT1) {  // uniform alpha indices
        // The random endpoints are kept and the indices alone replaced, so both alpha palettes
        // turn up.
        const Bytes h = alpha_half(block[0], block[1], static_cast<uint8_t>(rng() % 8));
        std::copy(h.begin(), h.end(), block);
      }
    }
    const Bytes original = bytes;
    // 4000 / 50 = 80 rows of blocks give a height of 320 pixels, so the size covers the whole
    // buffer.
    DXT_Frame t{200, blocks / 50 * 4, bytes.data(), bytes.size(), codec};  // 50 blocks a row
    optimize_blocs(&t);
    // BC7 blocks have a different layout, so the rewrite must leave them as they are, byte for
    // byte.
    if (codec == BC7) {
      EXPECT_EQ(bytes, original);
      continue;
    }
    uint32_t changed = 0;
    for (uint32_t i = 0; i < blocks; ++i) {
      const uint8_t* was = &original[i * size];
      const uint8_t* now = &bytes[i * size];
      changed += !std::equal(was, was + size, now);
      // Room for the largest decoded form, 16 pixels of 4 bytes. DXT1 fills 48 of them with three
      // bytes a pixel, and an alpha half fills 16, so each branch compares just what was written.
      uint8_t p0[64], p1[64];
      if (codec == DXT1) {
        decode_dxt1_block(was, p0);
        decode_dxt1_block(now, p1);
        ASSERT_TRUE(std::equal(p0, p0 + 48, p1)) << "block " << i;
      } else if (codec == DXT5) {
        decode_dxt5_block(was, p0);
        decode_dxt5_block(now, p1);
        ASSERT_TRUE(std::equal(p0, p0 + 64, p1)) << "block " << i;
      } else {
        uncompress_dxt5_alpha_bloc(was, p0);
        uncompress_dxt5_alpha_bloc(now, p1);
        ASSERT_TRUE(std::equal(p0, p0 + 16, p1)) << "block " << i;
      }
    }
    // Without this, a rewrite that did nothing would pass. For DXT1 about a third of the blocks
    // are uniform and about five in eight of those can be reduced, some 830 of 4000, well above
    // the 400 asked for.
    EXPECT_GT(changed, blocks / 10) << "the rewrite should have met many uniform blocks";
  }
}

}  // namespace
