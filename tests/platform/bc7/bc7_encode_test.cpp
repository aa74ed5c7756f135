// The kit's block encoder through its public calls: every block valid and decodable, opaque
// blocks opaque, blocks BC7 holds exactly held exactly, effort and weights doing what they say,
// and the same bytes from many threads at once.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "platform/bc7/bc7_encode.h"
#include "platform/bc7/bc7enc.h"
#include "tests/bc7_decoder/bc7_decoder.h"
#include "tests/platform/bc7/sample_blocks.h"

namespace {

bc7enc_compress_block_params params(uint32_t effort, uint32_t partitions) {
  bc7enc_compress_block_params p;
  p.max_partitions = partitions;
  p.weights[0] = p.weights[1] = p.weights[2] = p.weights[3] = 1;
  p.effort_level = effort;
  p.perceptual = false;
  p.least_squares = true;
  p.partition_filter = true;
  p.alpha_mode5 = true;
  p.alpha_mode7 = true;
  return p;
}

const bc7enc_compress_block_params kLevels[] = {params(0, 4), params(1, 16), params(4, 64),
                                                params(2, 8), params(5, 64)};

struct Result {
  int mode;
  uint8_t px[64];
  uint64_t error;  // summed squared error over the four channels
};

Result encode(const uint8_t* rgba, const bc7enc_compress_block_params& p) {
  uint8_t block[16];
  bool alpha_path = bc7enc_compress_block(block, rgba, &p);
  Result r;
  r.mode = bc7test::decode_bc7_block(block, r.px);
  r.error = 0;
  bool opaque = true;
  for (int i = 0; i < 64; ++i) {
    const int d = r.px[i] - rgba[i];
    r.error += d * d;
    if (i % 4 == 3) opaque = opaque && rgba[i] == 255;
  }
  EXPECT_EQ(alpha_path, !opaque);
  return r;
}

using bc7test::sample_blocks;

TEST(Bc7Encode, EveryBlockDecodesAndOpaqueStaysOpaque) {
  const auto blocks = sample_blocks(1, 600);
  for (const auto& p : kLevels) {
    for (const auto& b : blocks) {
      const Result r = encode(b.data(), p);
      ASSERT_GE(r.mode, 0);
      if (b[3] == 255 && b[63] == 255 && b[31] == 255) {
        for (int i = 0; i < 16; ++i) ASSERT_EQ(r.px[4 * i + 3], 255) << "effort " << p.effort_level;
      }
      // Never worse than the block's own spread: one flat colour at its mean would leave that.
      uint64_t spread = 0;
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int i = 0; i < 16; ++i) sum += b[4 * i + c];
        for (int i = 0; i < 16; ++i) spread += (16 * b[4 * i + c] - sum) * (16 * b[4 * i + c] - sum);
      }
      EXPECT_LE(r.error * 256, spread + 256 * 64) << "effort " << p.effort_level;
    }
  }
}

// Two colours at the ends of one line with every channel odd (opaque) or, with alpha, with the
// four channels of each colour of one parity: mode 6 holds them exactly.
TEST(Bc7Encode, TwoColourBlocksBc7HoldsComeBackExactly) {
  std::mt19937 rng(3);
  for (const auto& p : kLevels) {
    for (int trial = 0; trial < 200; ++trial) {
      const bool alpha = trial % 2 == 1;
      uint8_t c[2][4];
      for (int k = 0; k < 2; ++k) {
        const int parity = alpha ? static_cast<int>(rng() & 1) : 1;
        for (int ch = 0; ch < 4; ++ch) c[k][ch] = static_cast<uint8_t>((rng() & 0xFE) | parity);
        if (!alpha) c[k][3] = 255;
      }
      uint8_t b[64];
      for (int i = 0; i < 16; ++i) {
        const int k = static_cast<int>((rng() >> 5) & 1);
        for (int ch = 0; ch < 4; ++ch) b[4 * i + ch] = c[k][ch];
      }
      const Result r = encode(b, p);
      EXPECT_EQ(r.error, 0u) << "effort " << p.effort_level << " trial " << trial << " mode " << r.mode;
    }
  }
}

// Two subsets of a pattern, each two colours of the same parity per colour: mode 3 holds the
// block exactly when it tries that pattern.
TEST(Bc7Encode, BlocksOfOnePatternAreFoundByTheEstimateOrByTableOrder) {
  std::mt19937 rng(5);
  const int patterns[] = {0, 13, 17, 34, 63};
  for (int pattern : patterns) {
    for (int trial = 0; trial < 20; ++trial) {
      uint8_t c[4][4];
      for (int k = 0; k < 4; ++k) {
        const int parity = static_cast<int>(rng() & 1);
        for (int ch = 0; ch < 3; ++ch) c[k][ch] = static_cast<uint8_t>((rng() & 0xFE) | parity);
        c[k][3] = 255;
      }
      // Keep the two subsets apart: subset 1 dark, subset 0 bright.
      for (int ch = 0; ch < 3; ++ch) {
        c[0][ch] |= 0x81;
        c[1][ch] |= 0x81;
        c[2][ch] &= 0x3E;
        c[3][ch] &= 0x3E;
      }
      uint8_t b[64];
      for (int i = 0; i < 16; ++i) {
        const int s = bc7test::bc7_subset_of(2, pattern, i);
        const int k = 2 * s + static_cast<int>((rng() >> 7) & 1);
        for (int ch = 0; ch < 4; ++ch) b[4 * i + ch] = c[k][ch];
      }
      bc7enc_compress_block_params p = params(1, 16);
      EXPECT_EQ(encode(b, p).error, 0u) << "estimate, pattern " << pattern;
      p.partition_filter = false;
      p.max_partitions = static_cast<uint32_t>(pattern + 1);
      EXPECT_EQ(encode(b, p).error, 0u) << "table order, pattern " << pattern;
    }
  }
}

TEST(Bc7Encode, HigherEffortIsNotWorseInAggregate) {
  const auto blocks = sample_blocks(11, 900);
  uint64_t total[3] = {0, 0, 0};
  for (const auto& b : blocks) {
    for (int level = 0; level < 3; ++level) total[level] += encode(b.data(), kLevels[level]).error;
  }
  EXPECT_LE(total[1], total[0]);
  EXPECT_LE(total[2], total[1]);
}

// Weighing green heavily moves error out of green.
TEST(Bc7Encode, ChannelWeightsSteerTheError) {
  const auto blocks = sample_blocks(17, 300);
  for (uint32_t effort : {0u, 1u}) {
    bc7enc_compress_block_params even = params(effort, 16), green = even;
    green.weights[1] = 20;
    uint64_t green_even = 0, green_weighted = 0;
    for (const auto& b : blocks) {
      const Result a = encode(b.data(), even), g = encode(b.data(), green);
      for (int i = 0; i < 16; ++i) {
        green_even += (a.px[4 * i + 1] - b[4 * i + 1]) * (a.px[4 * i + 1] - b[4 * i + 1]);
        green_weighted += (g.px[4 * i + 1] - b[4 * i + 1]) * (g.px[4 * i + 1] - b[4 * i + 1]);
      }
    }
    EXPECT_LT(green_weighted * 2, green_even) << "effort " << effort;
  }
}

// The build for the baseline processor gives the bytes of the build the kit runs (x86-64-v3
// where the processor has it, so that both builds are compared there).
TEST(Bc7Encode, EveryBuildGivesTheSameBytes) {
  const auto blocks = sample_blocks(29, 300);
  for (const auto& p : kLevels) {
    for (const auto& b : blocks) {
      uint8_t run[16], baseline[16];
      bc7enc_compress_block(run, b.data(), &p);
      bc7_baseline::bc7_encode_block(baseline, b.data(), &p);
      ASSERT_EQ(std::vector<uint8_t>(run, run + 16), std::vector<uint8_t>(baseline, baseline + 16))
          << "effort " << p.effort_level;
    }
  }
}

// Init and encoding from several threads at once (the thread sanitizer watches the tables).
TEST(Bc7Encode, ThreadsGetTheBytesOfOne) {
  const auto blocks = sample_blocks(23, 240);
  const bc7enc_compress_block_params p = params(1, 16);
  std::vector<uint8_t> one(blocks.size() * 16), many(blocks.size() * 16);
  for (size_t i = 0; i < blocks.size(); ++i) bc7enc_compress_block(&one[16 * i], blocks[i].data(), &p);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      bc7enc_compress_block_init();
      for (size_t i = t; i < blocks.size(); i += 6) bc7enc_compress_block(&many[16 * i], blocks[i].data(), &p);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(one, many);
}

}  // namespace
