// Compile-time generation of the DXT1 constant tables from their rules.
#include "dxtenc/tables.h"

namespace {

constexpr int expand_code(int code, int bits) {
  return bits == 5 ? (code << 3 | code >> 2) : (code << 2 | code >> 4);
}

constexpr std::array<uint8_t, 96> make_expand_5_6() {
  std::array<uint8_t, 96> t{};
  for (int c = 0; c < 32; ++c) t[c] = static_cast<uint8_t>(expand_code(c, 5));
  for (int c = 0; c < 64; ++c) t[32 + c] = static_cast<uint8_t>(expand_code(c, 6));
  return t;
}

constexpr int abs_int(int v) { return v < 0 ? -v : v; }

// The spread term penalises distant pairs so that equal reach prefers the tighter pair.
// Ties keep the first pair with lo in the outer loop and hi in the inner one. Pairs are visited
// in that order and each updates only the values within kMatchWindow of what it reaches: a pair
// further away has a larger error than the best of every value (checked below), so it could
// never be kept, and the result is that of the full search.
constexpr int kMatchWindow = 16;

struct MatchSearch {
  MatchTable table{};
  int worst_error = 0;
};

constexpr MatchSearch make_match(int bits) {
  MatchSearch m{};
  int best[256] = {};
  for (int& b : best) b = 256;
  const int codes = 1 << bits;
  for (int lo = 0; lo < codes; ++lo) {
    for (int hi = 0; hi < codes; ++hi) {
      const int eh = expand_code(hi, bits), el = expand_code(lo, bits);
      const int reach = (2 * eh + el) / 3, spread = (3 * abs_int(eh - el)) / 100;
      const int v_lo = reach - kMatchWindow < 0 ? 0 : reach - kMatchWindow;
      const int v_hi = reach + kMatchWindow > 255 ? 255 : reach + kMatchWindow;
      for (int v = v_lo; v <= v_hi; ++v) {
        const int err = abs_int(reach - v) + spread;
        if (err < best[v]) {
          best[v] = err;
          m.table[v][0] = static_cast<uint8_t>(hi);
          m.table[v][1] = static_cast<uint8_t>(lo);
        }
      }
    }
  }
  for (int b : best) m.worst_error = b > m.worst_error ? b : m.worst_error;
  return m;
}

constexpr MatchSearch kMatch5 = make_match(5);
constexpr MatchSearch kMatch6 = make_match(6);
static_assert(kMatch5.worst_error < kMatchWindow && kMatch6.worst_error < kMatchWindow,
              "every value has a pair within the search window");

// Exact hits first (first pair in loop order), then the misses are filled from their
// neighbours, one unit of error per step, until nothing changes.
constexpr SingleColourLookup make_lookup(int bits) {
  SingleColourLookup t{};
  for (auto& e : t) {
    e[2] = 255;
    e[5] = 255;
  }
  const int codes = 1 << bits;
  for (int start = 0; start < codes; ++start) {
    for (int end = 0; end < codes; ++end) {
      const int a = expand_code(start, bits), b = expand_code(end, bits);
      const int target[2] = {a, (2 * a + b) / 3};
      for (int s = 0; s < 2; ++s) {
        auto& e = t[target[s]];
        if (e[3 * s + 2] != 0) {
          e[3 * s] = static_cast<uint8_t>(start);
          e[3 * s + 1] = static_cast<uint8_t>(end);
          e[3 * s + 2] = 0;
        }
      }
    }
  }
  bool changed = true;
  while (changed) {
    changed = false;
    for (int s = 0; s < 2; ++s) {
      for (int v = 0; v < 256; ++v) {
        auto take_from = [&](int n) {
          if (t[v][3 * s + 2] > t[n][3 * s + 2] + 1) {
            t[v][3 * s] = t[n][3 * s];
            t[v][3 * s + 1] = t[n][3 * s + 1];
            t[v][3 * s + 2] = static_cast<uint8_t>(t[n][3 * s + 2] + 1);
            changed = true;
          }
        };
        if (v != 255) take_from(v + 1);
        if (v != 0) take_from(v - 1);
      }
    }
  }
  return t;
}

constexpr std::array<uint32_t, 4> make_prods(const std::array<uint32_t, 4>& w) {
  std::array<uint32_t, 4> p{};
  for (int i = 0; i < 4; ++i) p[i] = (w[i] * w[i]) << 16 | ((3 - w[i]) * (3 - w[i])) << 8 | w[i] * (3 - w[i]);
  return p;
}

// Per byte of an index word (four pixels, the lowest bits first): the four weights, and the sum of
// the four packed products.
constexpr std::array<std::array<uint8_t, 4>, 256> make_w1tab_by_byte(const std::array<uint32_t, 4>& w) {
  std::array<std::array<uint8_t, 4>, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 4; ++k) t[b][k] = static_cast<uint8_t>(w[(b >> (2 * k)) & 3]);
  return t;
}

constexpr std::array<uint32_t, 256> make_prods_by_byte(const std::array<uint32_t, 4>& p) {
  std::array<uint32_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 4; ++k) t[b] += p[(b >> (2 * k)) & 3];
  return t;
}

}  // namespace

constexpr std::array<uint8_t, 96> expand_5_6 = make_expand_5_6();
constexpr MatchTable match5 = kMatch5.table;
constexpr MatchTable match6 = kMatch6.table;
constexpr SingleColourLookup lookup_5_4 = make_lookup(5);
constexpr SingleColourLookup lookup_6_4 = make_lookup(6);
constexpr std::array<uint32_t, 4> w1tab = {3, 0, 2, 1};
constexpr std::array<uint32_t, 4> prods = make_prods(w1tab);
constexpr std::array<std::array<uint8_t, 4>, 256> w1tab_by_byte = make_w1tab_by_byte(w1tab);
constexpr std::array<uint32_t, 256> prods_by_byte = make_prods_by_byte(prods);
