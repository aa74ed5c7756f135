// Harness entries of the range fit: index match (slot 28) and refit (slot 30) bit for bit
// against their portable twins, and the endpoint estimate (slot 29) against the scalar model of
// its own rounding, with the portable kernel's endpoints allowed to differ only where the two
// roundings of the power steps give other weights.
#include <cstring>

#include "checkvec.h"
#include "dxtenc/block_encoders.h"
#include "dxtenc/neon/range_fit_neon.h"
#include "dxtenc/tables.h"
#include "oc_model.h"

namespace checkvec {
namespace {

// 64 extreme cases are enough to run through every value of the six-bit masks that planar_block
// takes from n, and through all 36 ordered pairs that colour_pair builds from its six extreme
// colours. The 0 after the switch covers a value outside the four kinds.
int count(Kind kind) {
  switch (kind) {
    case Kind::Random: return 4000;
    case Kind::Edge: return 3000;
    case Kind::Flat: return 300;
    case Kind::Extreme: return 64;
  }
  return 0;
}

// Widens one channel of a 5:6:5 colour to 8 bits: c is 0 for red, 1 for green, 2 for blue. The
// table holds the 32 five-bit entries first and the six-bit ones from index 32, so the green of
// 0xFFFF (63) is read at index 95.
int expand(uint64_t colour, int c) {
  const int v = c == 0 ? (colour >> 11) & 31 : c == 1 ? (colour >> 5) & 63 : colour & 31;
  return expand_5_6[(c == 1 ? 32 : 0) + v];
}
uint8_t clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Planar blocks: random; points on the line between two colours (so that projections fall on
// the thresholds); flat; or only 0 and 255.
void planar_block(uint8_t* b, Kind kind, int n, Rng& rng, uint64_t c0, uint64_t c1) {
  switch (kind) {
    case Kind::Random:
      for (int i = 0; i < 48; ++i) b[i] = rng.byte();
      break;
    case Kind::Edge:
      for (int i = 0; i < 16; ++i) {
        // Even t land on the four evenly spaced points 0, 1/3, 2/3 and 1; odd t land on 1/6, 1/2
        // and 5/6, halfway between neighbours, where the nearest one changes.
        const int t = static_cast<int>(rng.below(7));  // sixths of the way from c1 to c0
        // In every third case a pixel moves by -1, 0 or 1, the same in all its channels, to fall
        // just beside a threshold; at 0 or 255 this leaves the byte range, hence the clamp.
        const int jitter = n % 3 == 0 ? static_cast<int>(rng.below(3)) - 1 : 0;
        // The division truncates towards c1 whichever colour is larger: from 0 to 255, t = 1 gives
        // 42 and t = 2 gives 85.
        for (int c = 0; c < 3; ++c)
          b[16 * c + i] = clamp8(expand(c1, c) + (t * (expand(c0, c) - expand(c1, c))) / 6 + jitter);
      }
      break;
    case Kind::Flat: {
      const uint8_t v[3] = {rng.byte(), rng.byte(), rng.byte()};
      for (int c = 0; c < 3; ++c) std::memset(b + 16 * c, v[c], 16);
      break;
    }
    case Kind::Extreme:
      // The low six bits of n repeat along the 48 bytes. As 16 is no multiple of 6, the green
      // plane starts at bit 4 and the blue one at bit 2, so the planes differ for most n; n = 0
      // gives all 0 and n = 63 all 255.
      for (int i = 0; i < 48; ++i) b[i] = ((n >> (i % 6)) & 1) ? 255 : 0;
      break;
  }
}

uint64_t random_colour(Rng& rng) { return rng.next() & 0xFFFF; }

void colour_pair(Kind kind, int n, Rng& rng, uint64_t* c0, uint64_t* c1) {
  static const uint64_t kExtremes[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0821};
  *c0 = random_colour(rng);
  *c1 = random_colour(rng);
  // Red and blue are copied from c0, so the two colours can differ in green alone.
  if (kind == Kind::Edge && n % 5 == 1) *c1 = (*c0 & ~uint64_t{0x07E0}) | (random_colour(rng) & 0x07E0);
  if (kind == Kind::Edge && n % 5 == 2) {
    *c0 = 0xFFFF;
    *c1 = 0x0000;
  }
  // Equal endpoints: the line between the colours has no length.
  if (kind == Kind::Flat && n % 4 == 0) *c1 = *c0;
  // n counts in base 6, the low digit choosing c0 and the next c1, so the first 36 cases meet each
  // ordered pair once, equal colours included.
  if (kind == Kind::Extreme) {
    *c0 = kExtremes[n % 6];
    *c1 = kExtremes[(n / 6) % 6];
  }
}

Fields planar_field(const uint8_t* b) { return {field("planar r g b", b, 48)}; }

const Register kMatch{{SlotCheck{28, "mc_neonr", "mc_dxt1", [](Checker& c) {
  Rng rng{28};
  for (Kind kind : kKinds)
    for (int n = 0; n < count(kind); ++n) {
      uint64_t c0, c1;
      colour_pair(kind, n, rng, &c0, &c1);
      uint8_t b[48];
      planar_block(b, kind, n, rng, c0, c1);
      // Both words start from the same pattern in all 64 bits, so bits that only one kernel writes
      // can show up as a difference.
      uint64_t want = 0x7E7E7E7E7E7E7E7Eull, got = want;
      mc_dxt1(b, c0, c1, &want, expand_5_6.data());
      mc_neonr(b, c0, c1, &got, expand_5_6.data());
      Fields in = planar_field(b);
      in.push_back(field_of("colour0", c0));
      in.push_back(field_of("colour1", c1));
      c.same(kind, n, in, {field_of("index word", want)}, {field_of("index word", got)});
    }
}}}};

// Compares each 2-bit index with the one below it. The lowest is compared with 0 and leaves its
// own value, so a result under 4 means that the other fifteen match: 0x55555555 gives 1 (equal),
// 0x00000001 gives 5 (not). The mask drops what the shift pushes past bit 31.
bool all_indices_equal(uint64_t word) { return ((word ^ (word << 2)) & 0xFFFFFFFFu) < 4; }

// Index words as the encoders produce them (the match of the block's own estimate) and others;
// never one whose 16 indices are all equal.
uint64_t index_word(const uint8_t* b, Kind kind, int n, Rng& rng) {
  uint64_t word = 0;
  do {
    if (kind == Kind::Edge && n % 2 == 0) {
      uint64_t hi = 0, lo = 0;
      int32_t stats[8] = {};
      oc_dxt1(b, &hi, &lo, stats);
      // With equal endpoints no match is made; word is then still 0 or an earlier rejected word,
      // and the next line replaces it with noise.
      if (hi != lo) mc_dxt1(b, hi, lo, &word, expand_5_6.data());
      if (all_indices_equal(word)) word = rng.next() & 0xFFFFFFFFu;
    } else if (kind == Kind::Edge) {
      // The two indices may come out the same, or only one may be drawn for all pixels; the loop
      // then draws again.
      const uint64_t pair[2] = {rng.below(4), rng.below(4)};  // two indices only
      word = 0;
      for (int i = 0; i < 16; ++i) word |= pair[rng.below(2)] << (2 * i);
    } else if (kind == Kind::Extreme) {
      // No word here may have all its indices equal: for n below 8 the word is used without any
      // random change, so the loop would never end.
      static const uint64_t kWords[] = {0x0000FFFFu, 0x5555AAAAu, 0xFFFF0000u, 0xAAAA5555u,
                                        0x00000001u, 0x40000000u, 0xE4E4E4E4u, 0x1B1B1B1Bu};
      // From n = 8 on, one randomly placed index is XORed with 0 to 3. This can make 0x00000001
      // uniform, but a retry draws new numbers.
      word = kWords[n % 8] ^ (n >= 8 ? (rng.next() & 0x3) << (2 * rng.below(16)) : 0);
    } else {
      word = rng.next() & 0xFFFFFFFFu;
    }
  } while (all_indices_equal(word));
  return word;
}

const Register kRefit{{SlotCheck{30, "rc_neonr", "rc_dxt1", [](Checker& c) {
  Rng rng{30};
  for (Kind kind : kKinds)
    for (int n = 0; n < count(kind); ++n) {
      uint64_t c0, c1;
      colour_pair(kind, n, rng, &c0, &c1);
      uint8_t b[48];
      planar_block(b, kind, n, rng, c0, c1);
      const uint64_t word = index_word(b, kind, n, rng);
      // Only the channel sums are read: the other entries hold noise.
      int32_t stats[8];
      for (int k = 0; k < 8; ++k) stats[k] = static_cast<int32_t>(rng.next());
      // The sums must be the block's own, as the estimate would hand them on: red, green and blue
      // in entries 0 to 2, each at most 16 * 255 = 4080.
      for (int ch = 0; ch < 3; ++ch) {
        stats[ch] = 0;
        for (int i = 0; i < 16; ++i) stats[ch] += b[16 * ch + i];
      }
      uint64_t w0 = 0x7E7E, w1 = 0x7E7E, g0 = 0x7E7E, g1 = 0x7E7E;
      rc_dxt1(b, &w0, &w1, word, stats);
      rc_neonr(b, &g0, &g1, word, stats);
      Fields in = planar_field(b);
      in.push_back(field_of("index word", word));
      in.push_back(field("stats", stats, sizeof stats));
      c.same(kind, n, in, {field_of("colour0", w0), field_of("colour1", w1)},
             {field_of("colour0", g0), field_of("colour1", g1)});
    }
}}}};

// Blocks for the estimate: the edge class holds low-contrast blocks (magnitudes near 4.0),
// blocks of two or three saturated colours (power steps that cancel) and colour ramps.
void estimate_block(uint8_t* b, Kind kind, int n, Rng& rng) {
  if (kind != Kind::Edge) {
    // The colours matter only to the edge class of planar_block, which never gets here, but
    // drawing them still advances the generator.
    planar_block(b, kind, n, rng, random_colour(rng), random_colour(rng));
    return;
  }
  switch (n % 3) {
    case 0: {
      const int spread = 1 + static_cast<int>(rng.below(4));
      for (int c = 0; c < 3; ++c) {
        const int base = rng.byte();
        for (int i = 0; i < 16; ++i) b[16 * c + i] = clamp8(base + static_cast<int>(rng.below(spread + 1)));
      }
      break;
    }
    case 1: {
      static const uint8_t kSaturated[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                               {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
      const int colours = 2 + static_cast<int>(rng.below(2));
      int pick[3] = {static_cast<int>(rng.below(6)), static_cast<int>(rng.below(6)), static_cast<int>(rng.below(6))};
      // From 1 to 15, so with two colours both picks get at least one pixel. The picks themselves
      // may coincide, which gives a flat block.
      const int split = 1 + static_cast<int>(rng.below(15));
      for (int i = 0; i < 16; ++i) {
        const int which = colours == 2 ? (i < split ? 0 : 1) : static_cast<int>(rng.below(3));
        for (int c = 0; c < 3; ++c) b[16 * c + i] = kSaturated[pick[which]][c];
      }
      break;
    }
    default: {
      const int base[3] = {rng.byte(), rng.byte(), rng.byte()};
      const int step[3] = {static_cast<int>(rng.below(9)) - 4, static_cast<int>(rng.below(9)) - 4,
                           static_cast<int>(rng.below(9)) - 4};
      // The ramp runs along the diagonal: i % 4 + i / 4 goes from 0 to 6, so a channel moves by at
      // most 24 from its base before clamping.
      for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) b[16 * c + i] = clamp8(base[c] + step[c] * (i % 4 + i / 4));
      break;
    }
  }
}

Fields estimate_fields(uint64_t hi, uint64_t lo, const int32_t* stats) {
  return {field_of("high endpoint", hi), field_of("low endpoint", lo), field("stats", stats, 32)};
}

const Register kEstimate{{
    SlotCheck{29, "oc_neonr", "model of its rounding", [](Checker& c) {
      Rng rng{29};
      for (Kind kind : kKinds)
        for (int n = 0; n < count(kind); ++n) {
          uint8_t b[48];
          estimate_block(b, kind, n, rng);
          const OcResult model = oc_model(b, false);
          uint64_t hi = 0x7E7E, lo = 0x7E7E;
          // Nonzero on purpose: an entry that the kernel leaves unwritten stays -1 and is compared
          // with the model's value.
          int32_t stats[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
          oc_neonr(b, &hi, &lo, stats);
          int32_t want_stats[8];
          std::memcpy(want_stats, model.stats, sizeof want_stats);
          c.same(kind, n, planar_field(b), estimate_fields(model.high, model.low, want_stats),
                 estimate_fields(hi, lo, stats));
        }
    }},
    SlotCheck{29, "oc_neonr", "oc_dxt1 where the weights agree", [](Checker& c) {
      Rng rng{29};
      int differing = 0, exchanged = 0, weights_differ = 0, total = 0;
      for (Kind kind : kKinds)
        for (int n = 0; n < count(kind); ++n) {
          uint8_t b[48];
          estimate_block(b, kind, n, rng);
          uint64_t hi = 0, lo = 0, phi = 0, plo = 0;
          int32_t stats[8] = {}, pstats[8] = {};  // the callers clear the statistics
          oc_neonr(b, &hi, &lo, stats);
          oc_dxt1(b, &phi, &plo, pstats);
          const OcResult fused = oc_model(b, true), plain = oc_model(b, false);
          // Decides how strict the comparison below is: equal weights demand equal endpoints and
          // statistics, other weights only equal statistics.
          const bool same_weights = std::memcmp(fused.weights, plain.weights, sizeof fused.weights) == 0;
          ++total;
          weights_differ += same_weights ? 0 : 1;
          differing += (hi != phi || lo != plo) ? 1 : 0;
          // The first test keeps out blocks whose endpoints are all the same, so this counts a
          // subset of the differing ones.
          exchanged += (hi != phi && hi == plo && lo == phi) ? 1 : 0;
          // The fused model must be the portable kernel, or it proves nothing about it.
          if (fused.high != phi || fused.low != plo) {
            c.fail(kind, n, planar_field(b), "the fused model is not oc_dxt1",
                   {field_of("high", phi), field_of("low", plo)},
                   {field_of("high", fused.high), field_of("low", fused.low)});
            continue;
          }
          if (same_weights) {
            c.same(kind, n, planar_field(b), estimate_fields(phi, plo, pstats), estimate_fields(hi, lo, stats));
          } else {
            c.same(kind, n, planar_field(b), {field("stats", pstats, 32)}, {field("stats", stats, 32)});
          }
        }
      c.note(std::to_string(differing) + " of " + std::to_string(total) + " blocks with other endpoints than oc_dxt1 (" +
             std::to_string(exchanged) + " only exchanged), " +
             std::to_string(weights_differ) + " with other weights");
    }},
}};

}  // namespace
}  // namespace checkvec
