// Harness entries of the vector range sums (slots 79 to 93): every cell against the scalar model
// of the vector splits, bit for bit and nothing written beyond the table; and against the
// portable table, equal for ranges of up to three points and within a few units in the last
// place elsewhere.
#include <cmath>
#include <cstring>

#include "checkvec_lists.h"
#include "cluster_model.h"
#include "dxtenc/neon/cluster_lists_neon.h"
#include "dxtenc/range_sums.h"

namespace checkvec {
namespace {

using SumsFn = void (*)(float*, float*);
constexpr SumsFn kVector[17] = {nullptr, nullptr, pc_cf_2_neonr, pc_cf_3_neonr, pc_cf_4_neonr,
                                pc_cf_5_neonr, pc_cf_6_neonr, pc_cf_7_neonr, pc_cf_8_neonr,
                                pc_cf_9_neonr, pc_cf_10_neonr, pc_cf_11_neonr, pc_cf_12_neonr,
                                pc_cf_13_neonr, pc_cf_14_neonr, pc_cf_15_neonr, pc_cf_16_neonr};
constexpr SumsFn kPortable[17] = {nullptr, nullptr, pc_cfv2, pc_cfv3, pc_cfv4, pc_cfv5, pc_cfv6,
                                  pc_cfv7, pc_cfv8, pc_cfv9, pc_cfv10, pc_cfv11, pc_cfv12,
                                  pc_cfv13, pc_cfv14, pc_cfv15, pc_cfv16};
// Units in the last place a longer range may stray from the left-to-right sums.
constexpr int kUlps = 8;

int64_t ulps_apart(float x, float y) {
  int32_t a, b;
  std::memcpy(&a, &x, 4);
  std::memcpy(&b, &y, 4);
  if (a < 0) a = INT32_MIN - a;
  if (b < 0) b = INT32_MIN - b;
  return std::llabs(static_cast<int64_t>(a) - b);
}

// Points of the cases: ordered weighted colours of a block, or (for the Extreme kind) any
// non-negative floats, the fourth lane of 16 colours included.
void draw_points(int n, Kind kind, int i, Rng& rng, float* points) {
  if (kind != Kind::Extreme) {
    const ClusterCase k = make_cluster_case(n, kind, i, rng, nullptr);
    std::memcpy(points, k.points, sizeof(float) * 4 * n);
    return;
  }
  for (int f = 0; f < 4 * n; ++f) points[f] = static_cast<float>(rng.next() >> 40) / static_cast<float>(1 << 20);
}

SlotCheck sums_check(int n) {
  const std::string name = "pc_cf_" + std::to_string(n) + "_neonr";
  return {77 + n, name, "model and pc_cfv" + std::to_string(n), [n](Checker& c) {
            Rng rng{7900 + static_cast<uint64_t>(n)};
            const int bytes = cf_range_sums_bytes(n), floats = bytes / 4;
            int64_t worst = 0;
            for (Kind kind : kKinds)
              for (int i = 0; i < list_cases(kind); ++i) {
                float points[16][4] = {};
                draw_points(n, kind, i, rng, &points[0][0]);
                float kept[16][4];
                std::memcpy(kept, points, sizeof kept);
                std::vector<float> want(floats + 8, -3.0f), got(floats + 8, -3.0f), portable(floats, 0.0f);
                cfmodel::range_sums(n, &points[0][0], want.data());
                kVector[n](&points[0][0], got.data());
                kPortable[n](&points[0][0], portable.data());
                const Fields in = {field("points", kept, sizeof(float) * 4 * n)};
                if (!c.same(kind, i, in, {field("table (+ 32 bytes untouched)", want.data(), bytes + 32)},
                            {field("table (+ 32 bytes untouched)", got.data(), bytes + 32)}))
                  continue;
                if (std::memcmp(kept, points, sizeof kept) != 0)
                  c.fail(kind, i, in, "the points were written", {}, {field("points", points, sizeof(float) * 4 * n)});
                // Cells of ranges of up to three points are the portable ones exactly (the 2/9
                // scalars are formed otherwise and may differ by one unit).
                for (int a = 0; a < n; ++a)
                  for (int b = a + 1; b <= n; ++b) {
                    const bool group = !(a == 0 && b == n);
                    for (int f = 0; group && f < 12; ++f) {
                      const int at = 12 * cf_range_group(n, a, b) + f;
                      const int64_t d = ulps_apart(got[at], portable[at]);
                      worst = d > worst ? d : worst;
                      if ((b - a <= 3 && d != 0) || d > kUlps)
                        c.fail(kind, i, in, "group [" + std::to_string(a) + ", " + std::to_string(b) + ") float " +
                               std::to_string(f) + " too far from the portable table",
                               {field_of("portable", portable[at])}, {field_of("vector", got[at])});
                    }
                    if (n == 16) continue;
                    const int at = static_cast<int>(cf_cross_offset(n, a, b) / 4);
                    const int64_t d = ulps_apart(got[at], portable[at]);
                    if ((b - a == 1 && d > 1) || d > kUlps)
                      c.fail(kind, i, in, "scalar too far from the portable table", {field_of("portable", portable[at])},
                             {field_of("vector", got[at])});
                  }
              }
            c.note("largest distance from the portable groups: " + std::to_string(worst) + " units in the last place");
          }};
}

std::vector<SlotCheck> all_sums() {
  std::vector<SlotCheck> out;
  for (int n = 2; n <= 16; ++n) out.push_back(sums_check(n));
  return out;
}
const Register kSums{all_sums()};

}  // namespace
}  // namespace checkvec
