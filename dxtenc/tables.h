// Constant tables of the DXT1 colour encoders: 5:6:5 expansion, single-colour match pairs and
// the single-colour lookups. Built at compile time from their rules; read-only, shared by all.
#pragma once

#include <array>
#include <cstdint>

// Entries 0-31: a 5-bit code expanded to 8 bits by bit replication; entries 32-95: a 6-bit code.
extern const std::array<uint8_t, 96> expand_5_6;

// Per 8-bit channel value: the (hi, lo) code pair whose two-thirds point comes closest to it.
using MatchTable = std::array<std::array<uint8_t, 2>, 256>;
extern const MatchTable match5;
extern const MatchTable match6;

// Per 8-bit channel value: start0, end0, error0 (value reached by palette index 0), then
// start1, end1, error1 (value reached by palette index 2, two thirds start + one third end).
using SingleColourLookup = std::array<std::array<uint8_t, 6>, 256>;
extern const SingleColourLookup lookup_5_4;
extern const SingleColourLookup lookup_6_4;

// Least-squares refit weights by palette index: three times the share of colour0, and the
// packed products (w^2) << 16 | ((3 - w)^2) << 8 | w * (3 - w).
extern const std::array<uint32_t, 4> w1tab;
extern const std::array<uint32_t, 4> prods;
// The same for the four pixels of one byte of an index word (pixel 4k + j in bits 2j of byte k):
// their four weights, and the sum of their four packed products.
extern const std::array<std::array<uint8_t, 4>, 256> w1tab_by_byte;
extern const std::array<uint32_t, 256> prods_by_byte;
