// The constant tables against their listed rows and the properties their rules promise.
#include "dxtenc/tables.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int expand(int code, int bits) { return bits == 5 ? (code << 3 | code >> 2) : (code << 2 | code >> 4); }

TEST(Expand56, Rows) {
  const int rows5[][2] = {{0, 0}, {1, 8}, {2, 16}, {3, 24}, {4, 33}, {30, 247}, {31, 255}};
  for (const auto& r : rows5) EXPECT_EQ(expand_5_6[r[0]], r[1]) << r[0];
  const int rows6[][2] = {{0, 0}, {1, 4}, {2, 8}, {62, 251}, {63, 255}};
  for (const auto& r : rows6) EXPECT_EQ(expand_5_6[32 + r[0]], r[1]) << r[0];
}

TEST(MatchTables, ListedRows) {
  struct Row {
    int v, hi5, lo5, gives5, hi6, lo6, gives6;
  } rows[] = {
      {0, 0, 0, 0, 0, 0, 0},          {1, 0, 0, 0, 0, 1, 1},
      {4, 1, 0, 5, 1, 1, 4},          {11, 0, 4, 11, 4, 0, 10},
      {100, 13, 11, 101, 30, 15, 100}, {128, 15, 17, 128, 34, 27, 128},
      {254, 31, 31, 255, 63, 62, 253}, {255, 31, 31, 255, 63, 63, 255},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(match5[r.v][0], r.hi5) << r.v;
    EXPECT_EQ(match5[r.v][1], r.lo5) << r.v;
    EXPECT_EQ((2 * expand(r.hi5, 5) + expand(r.lo5, 5)) / 3, r.gives5) << r.v;
    EXPECT_EQ(match6[r.v][0], r.hi6) << r.v;
    EXPECT_EQ(match6[r.v][1], r.lo6) << r.v;
    EXPECT_EQ((2 * expand(r.hi6, 6) + expand(r.lo6, 6)) / 3, r.gives6) << r.v;
  }
}

// Every entry is a pair of least error over the full search (the tables are built with a
// pruned search; this is the unpruned one, on error values only).
TEST(MatchTables, EveryEntryIsOptimal) {
  for (int bits : {5, 6}) {
    const MatchTable& t = bits == 5 ? match5 : match6;
    const int codes = 1 << bits;
    for (int v = 0; v < 256; ++v) {
      auto err = [&](int hi, int lo) {
        const int eh = expand(hi, bits), el = expand(lo, bits);
        return std::abs((2 * eh + el) / 3 - v) + 3 * std::abs(eh - el) / 100;
      };
      int best = 256;
      for (int lo = 0; lo < codes; ++lo)
        for (int hi = 0; hi < codes; ++hi) best = std::min(best, err(hi, lo));
      ASSERT_LT(t[v][0], codes);
      ASSERT_LT(t[v][1], codes);
      EXPECT_EQ(err(t[v][0], t[v][1]), best) << "bits " << bits << " v " << v;
    }
  }
}

TEST(SingleColourLookup, ListedRows) {
  struct Row {
    int bits, v;
    uint8_t e[6];
  } rows[] = {
      {5, 1, {0, 0, 1, 0, 1, 1}},     {5, 5, {1, 0, 3, 0, 2, 0}},   {5, 128, {16, 0, 4, 10, 27, 0}},
      {5, 255, {31, 0, 0, 31, 31, 0}}, {6, 1, {0, 0, 1, 0, 1, 0}},  {6, 128, {32, 0, 2, 16, 63, 0}},
      {6, 255, {63, 0, 0, 63, 63, 0}},
  };
  for (const auto& r : rows) {
    const auto& e = (r.bits == 5 ? lookup_5_4 : lookup_6_4)[r.v];
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e[i], r.e[i]) << "bits " << r.bits << " v " << r.v << " byte " << i;
  }
}

// Stored errors are the true distances, source 0 never uses its end, and the largest errors
// are those the rule bounds.
TEST(SingleColourLookup, ErrorsAreDistances) {
  for (int bits : {5, 6}) {
    const SingleColourLookup& t = bits == 5 ? lookup_5_4 : lookup_6_4;
    int worst0 = 0, worst1 = 0;
    for (int v = 0; v < 256; ++v) {
      const auto& e = t[v];
      ASSERT_LT(e[0], 1 << bits);
      ASSERT_LT(e[3], 1 << bits);
      ASSERT_LT(e[4], 1 << bits);
      EXPECT_EQ(e[1], 0) << v;
      EXPECT_EQ(e[2], std::abs(expand(e[0], bits) - v)) << "bits " << bits << " v " << v;
      EXPECT_EQ(e[5], std::abs((2 * expand(e[3], bits) + expand(e[4], bits)) / 3 - v)) << "bits " << bits << " v " << v;
      worst0 = std::max<int>(worst0, e[2]);
      worst1 = std::max<int>(worst1, e[5]);
    }
    EXPECT_EQ(worst0, bits == 5 ? 4 : 2);
    EXPECT_EQ(worst1, 1);
  }
}

TEST(RefitTables, Values) {
  const uint32_t w[4] = {3, 0, 2, 1};
  const uint32_t p[4] = {0x090000, 0x000900, 0x040102, 0x010402};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w1tab[i], w[i]);
    EXPECT_EQ(prods[i], p[i]);
  }
}

// Every byte of an index word: its four pixels' weights and the sum of their packed products.
TEST(RefitTables, ByIndexByte) {
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t acc = 0;
    for (int j = 0; j < 4; ++j) {
      const uint32_t x = (b >> (2 * j)) & 3;
      EXPECT_EQ(w1tab_by_byte[b][j], w1tab[x]) << "byte " << b << " pixel " << j;
      acc += prods[x];
    }
    EXPECT_EQ(prods_by_byte[b], acc) << "byte " << b;
  }
}

}  // namespace
