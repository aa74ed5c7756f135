// Harness entries of the alpha fit: the six-value mode's ends (slot 3) and the nearest-code fit
// (slot 4), bit for bit against their portable twins on values and code sets of every kind.
#include <cstring>

#include "checkvec.h"
#include "dxtenc/block_encoders.h"
#include "dxtenc/neon/alpha_neon.h"

namespace checkvec {

// Sixteen alpha values of the given kind: random, near 0 and 255, one value, or only 0 and 255.
void alpha_values(uint8_t* v, Kind kind, int n, Rng& rng) {
  static const uint8_t kEdge[] = {0, 1, 2, 5, 10, 127, 128, 200, 253, 254, 255};
  for (int k = 0; k < 16; ++k) {
    switch (kind) {
      case Kind::Random: v[k] = rng.byte(); break;
      case Kind::Edge: v[k] = kEdge[rng.below(sizeof kEdge)]; break;
      case Kind::Flat: v[k] = static_cast<uint8_t>(n % 2 ? n : rng.byte()); break;
      case Kind::Extreme: v[k] = ((n >> (k % 4)) & 1) ? 255 : ((n & 16) ? 255 - (k & 1) * 255 : 0); break;
    }
  }
  if (kind == Kind::Flat) std::memset(v + 1, v[0], 15);
}

namespace {

int count(Kind kind) {
  switch (kind) {
    case Kind::Random: return 4000;
    case Kind::Edge: return 2000;
    case Kind::Flat: return 256;
    case Kind::Extreme: return 32;
  }
  return 0;
}

Fields ends_fields(uint64_t min, uint64_t max) { return {field_of("min5", min), field_of("max5", max)}; }

SlotCheck ends_check(const char* kernel, DxtEncMinMax5Fn vec, const char* twin_name, DxtEncMinMax5Fn twin) {
  return {3, kernel, twin_name, [=](Checker& c) {
            Rng rng{3};
            for (Kind kind : kKinds)
              for (int n = 0; n < count(kind); ++n) {
                uint8_t v[16];
                alpha_values(v, kind, n, rng);
                uint64_t wmin = 0x7E, wmax = 0x7E, gmin = 0x7E, gmax = 0x7E;
                twin(v, &wmin, &wmax);
                vec(v, &gmin, &gmax);
                c.same(kind, n, {field("values", v, 16)}, ends_fields(wmin, wmax), ends_fields(gmin, gmax));
              }
          }};
}

// Code sets as the alpha fit builds them (five- and seven-step palettes), random ones, and
// sets with repeated codes.
void code_set(uint8_t* codes, const uint8_t* v, Kind kind, int n, Rng& rng) {
  uint8_t lo = 255, hi = 0;
  for (int k = 0; k < 16; ++k) {
    lo = v[k] < lo ? v[k] : lo;
    hi = v[k] > hi ? v[k] : hi;
  }
  switch (n % 4) {
    case 0:
      for (int k = 0; k < 8; ++k) codes[k] = rng.byte();
      break;
    case 1: {
      const uint8_t c5[8] = {lo, hi, uint8_t((4 * lo + hi) / 5), uint8_t((3 * lo + 2 * hi) / 5),
                             uint8_t((2 * lo + 3 * hi) / 5), uint8_t((lo + 4 * hi) / 5), 0, 255};
      std::memcpy(codes, c5, 8);
      break;
    }
    case 2: {
      for (int k = 0; k < 8; ++k) codes[k] = uint8_t(((7 - k) * lo + k * hi) / 7);
      break;
    }
    default:  // repeated codes: the lowest index must win
      for (int k = 0; k < 8; ++k) codes[k] = uint8_t(rng.below(4) * 85);
      for (int k = 1; k < 8; ++k)
        if (rng.below(3) == 0) codes[k] = codes[rng.below(k)];
      break;
  }
  if (kind == Kind::Extreme) {
    static const uint8_t kSets[4][8] = {{0, 0, 0, 0, 0, 0, 0, 0},
                                        {255, 255, 255, 255, 255, 255, 255, 255},
                                        {0, 255, 51, 102, 153, 204, 0, 255},
                                        {0, 10, 20, 30, 40, 50, 60, 70}};
    std::memcpy(codes, kSets[n % 4], 8);
  }
}

SlotCheck fit_check(const char* kernel, DxtEncFitCodesFn vec, const char* twin_name, DxtEncFitCodesFn twin) {
  return {4, kernel, twin_name, [=](Checker& c) {
            Rng rng{4};
            for (Kind kind : kKinds)
              for (int n = 0; n < count(kind); ++n) {
                uint8_t v[16], codes[8];
                alpha_values(v, kind, n, rng);
                code_set(codes, v, kind, n, rng);
                uint8_t want[32], got[32];
                std::memset(want, 0xC3, 32);
                std::memset(got, 0xC3, 32);
                uint64_t werr = 0x7E7E7E7E7E7E7E7Eull, gerr = werr;
                twin(v, codes, want, &werr);
                vec(v, codes, got, &gerr);
                c.same(kind, n, {field("values", v, 16), field("codes", codes, 8)},
                       {field("indices (+16 untouched)", want, 32), field_of("error", werr)},
                       {field("indices (+16 untouched)", got, 32), field_of("error", gerr)});
              }
          }};
}

const Register kAlphaFit{{
    ends_check("get_min_max_5_neonr", get_min_max_5_neonr, "get_min_max_5_c", get_min_max_5_c),
    fit_check("fit_codes_full_block_neonr", fit_codes_full_block_neonr, "fit_codes_full_block_c",
              fit_codes_full_block_c),
}};

}  // namespace

// Exposed for the harness's own test: the same check over any kernel pair.
SlotCheck alpha_ends_check_for_test(DxtEncMinMax5Fn vec, DxtEncMinMax5Fn twin) {
  return ends_check("broken_min_max_5", vec, "get_min_max_5_c", twin);
}

}  // namespace checkvec
