// The list kernels and the whole search of 2 to 16 colours: bit for bit against a float model
// that evaluates each split from the points alone, near the best of a double-precision brute
// force over every split, the strict-less tie rule, and the same bytes on every target.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cluster_test_util.h"
#include "dxtenc/partition_rules.h"

namespace {

using cftest::Block;
using cftest::LIST_EQ;
using cftest::SearchState;
using cftest::Split;
using cftest::Style;

// Draws seeded random blocks, builds their range sums through the portable kernel table, runs
// search kernels on a small state of endpoints, error and split, and checks what that state holds
// afterwards. A kernel only improves on the state it is handed, so independent runs need a fresh
// state while a chain of lists must pass the same one along. The reference is the float model for
// exact bits, the double-precision brute force for quality, or a recorded digest. Smaller tests
// call the pair, triple and group evaluators directly, with offsets and triples taken from the
// partition tables or made up for the case.
constexpr Style kStyles[4] = {Style::Uniform, Style::Close, Style::FewLevels, Style::Grey};
// The order matters: on equal errors the earlier candidate stays, so running the lists in another
// order could leave a different split.
constexpr int kDriverOrder[5] = {LIST_EQ, CF_LIST_2Z, CF_LIST_1Z, CF_LIST_0Z, CF_LIST_R};

using WholeSearch = void (*)(DxtEncDsp, float*, float*, uint8_t*);
// Indexed by colour count; the tests begin at 2, so the null entries are not called.
constexpr WholeSearch kWholeSearch[17] = {nullptr, nullptr, gcf_2, gcf_3, gcf_4, gcf_5, gcf_6, gcf_7, gcf_8,
                                          gcf_9, gcf_10, gcf_11, gcf_12, gcf_13, gcf_14, gcf_15, gcf_16};

std::string describe(const SearchState& s) {
  char text[200];
  // %a prints the exact bits of a float, so states that differ only in the last place still read
  // differently.
  std::snprintf(text, sizeof text, "start %a %a %a %a end %a %a %a %a error %a split %d %d %d", s.v[0], s.v[1],
                s.v[2], s.v[3], s.v[4], s.v[5], s.v[6], s.v[7], s.v[8], s.ijk[0], s.ijk[1], s.ijk[2]);
  return text;
}

// Each list alone, from the initial state and from the state the earlier lists left.
TEST(PartitionSearch, ListKernelsMatchTheModelBitForBit) {
  const DxtEncDsp dsp = cftest::portable_dsp();
  cftest::Rng rng{2024};
  for (int n = 2; n <= 16; ++n) {
    SCOPED_TRACE(n);
    for (int trial = 0; trial < 48; ++trial) {
      // The trials share one generator, so an extra draw anywhere changes all later blocks. The 48
      // trials give each of the four styles 12 blocks.
      Block b = cftest::make_block(rng, n, kStyles[trial % 4]);
      ClusterFitRangeSums sums;
      cftest::fill_range_sums(dsp, b, sums);
      // The model sums the points itself and does not see the range sums, so a wrong range sum
      // also shows up as a mismatch.
      const cftest::Model model(b);
      // chained is carried from list to list, while got and want below start afresh for each list.
      SearchState chained = cftest::initial_state(), chained_model = chained;
      for (int kind : kDriverOrder) {
        // Two colours have no i = j = k list, and a partition table may be empty for a small n.
        if (!cftest::list_exists(n, kind)) continue;
        SearchState got = cftest::initial_state(), want = got;
        cftest::run_list(dsp, n, kind, got, cftest::bytes_of(sums));
        cftest::model_list(model, kind, want);
        ASSERT_TRUE(cftest::same_state(got, want)) << "kind " << kind << "\n got  " << describe(got)
                                                   << "\n want " << describe(want);
        cftest::run_list(dsp, n, kind, chained, cftest::bytes_of(sums));
        cftest::model_list(model, kind, chained_model);
        ASSERT_TRUE(cftest::same_state(chained, chained_model)) << "after kind " << kind;
      }
      SearchState whole = cftest::initial_state();
      // The whole search takes the weighted points rather than the sums, so its own range-sum step
      // is covered as well.
      kWholeSearch[n](dsp, &b.q[0][0], whole.v, whole.ijk);
      ASSERT_TRUE(cftest::same_state(whole, chained)) << "gcf runs the lists in the driver's order";
    }
  }
}

// The split a kernel keeps is the best one in double precision, or one of equal error within a
// tolerance, and its error is the weighted squared error of its endpoints less sum w x^2.
void expect_near_best(const Block& b, const SearchState& s, const std::vector<Split>& splits, const char* what) {
  const Split kept{s.ijk[0], s.ijk[1], s.ijk[2]};
  double best = 1e300;
  Split best_split{};
  for (const Split& sp : splits) {
    const double e = cftest::split_fit_error(b, sp);
    // Strict less keeps the first of several splits with equal error.
    if (e < best) best = e, best_split = sp;
  }
  const double endpoints[2][3] = {{s.v[0], s.v[1], s.v[2]}, {s.v[4], s.v[5], s.v[6]}};
  // Recomputed in double from the kept endpoints, so that the rounding of the kernel's own error
  // plays no part in judging the split.
  const double kept_error = cftest::split_error(b, kept, endpoints[0], endpoints[1]);
  // The added 1 keeps the tolerance above zero for an all-black block, whose square sum is 0. With
  // a square sum of 9 the scale is 10 and the tolerance 2e-5.
  const double scale = 1.0 + cftest::weighted_square_sum(b);
  const bool same_split = kept.i == best_split.i && kept.j == best_split.j && kept.k == best_split.k;
  // Finding the same split is enough. A different one passes only if its error is within the
  // tolerance of the best, since single precision may rank near-equal splits the other way round.
  EXPECT_TRUE(same_split || kept_error <= best + 2e-6 * scale)
      << what << ": kept " << kept.i << " " << kept.j << " " << kept.k << " error " << kept_error << ", best "
      << best_split.i << " " << best_split.j << " " << best_split.k << " error " << best;
  // The search leaves out sum w x^2, which is the same for every split, so its error is normally
  // negative: a true error of 0.5 with a square sum of 9 is held as -8.5.
  EXPECT_NEAR(s.v[8], kept_error - cftest::weighted_square_sum(b), 2e-6 * scale) << what;
}

TEST(PartitionSearch, EachListAndTheWholeSearchFindTheBruteForceBest) {
  const DxtEncDsp dsp = cftest::portable_dsp();
  cftest::Rng rng{99};
  for (int n = 2; n <= 16; ++n) {
    SCOPED_TRACE(n);
    // This list is built without the partition tables, so a split they lack can make the search
    // miss the best and fail. For n = 2 there are 10 ordered triples, less the four with a single
    // cluster, which leaves 6.
    const std::vector<Split> all = cftest::every_split(n);
    for (int trial = 0; trial < 40; ++trial) {
      Block b = cftest::make_block(rng, n, kStyles[trial % 4]);
      ClusterFitRangeSums sums;
      cftest::fill_range_sums(dsp, b, sums);
      for (int kind : kDriverOrder) {
        if (!cftest::list_exists(n, kind)) continue;
        SearchState s = cftest::initial_state();
        cftest::run_list(dsp, n, kind, s, cftest::bytes_of(sums));
        // One list is judged only against its own splits; the whole search below has to stand
        // against all of them.
        expect_near_best(b, s, cftest::list_splits(n, kind), "one list");
      }
      SearchState whole = cftest::initial_state();
      kWholeSearch[n](dsp, &b.q[0][0], whole.v, whole.ijk);
      expect_near_best(b, whole, all, "every split");
    }
  }
}

// A candidate replaces the state only with a strictly smaller error: a state holding exactly the
// best error stays as it is, and one just above it takes the first candidate of that error.
TEST(PartitionSearch, EqualErrorKeepsTheEarlierCandidate) {
  const DxtEncDsp dsp = cftest::portable_dsp();
  cftest::Rng rng{5};
  for (int n = 2; n <= 16; ++n) {
    SCOPED_TRACE(n);
    for (int trial = 0; trial < 8; ++trial) {
      Block b = cftest::make_block(rng, n, kStyles[trial % 4]);
      SearchState first = cftest::initial_state();
      kWholeSearch[n](dsp, &b.q[0][0], first.v, first.ijk);

      SearchState held = first;
      // No split of 16 colours or fewer contains 99, and 0.25 is not a multiple of 1/31, so any
      // write to the state becomes visible. The error stays at the best value.
      held.ijk[0] = held.ijk[1] = held.ijk[2] = 99;
      held.v[0] = 0.25f;
      const SearchState before = held;
      kWholeSearch[n](dsp, &b.q[0][0], held.v, held.ijk);
      EXPECT_TRUE(cftest::same_state(held, before)) << describe(held);

      SearchState above = held;
      // One float step above the best error, only candidates with exactly that best error are
      // strictly smaller. The first of them must win and overwrite the marks set in held.
      above.v[8] = std::nextafter(first.v[8], FLT_MAX);
      kWholeSearch[n](dsp, &b.q[0][0], above.v, above.ijk);
      EXPECT_TRUE(cftest::same_state(above, first)) << describe(above) << "\n" << describe(first);
    }
  }
}

// Two records naming the same clusters: the first triple wins, in every evaluator of a pair.
TEST(PartitionSearch, FirstOfAnEqualPairWins) {
  cftest::Rng rng{3};
  Block b7 = cftest::make_block(rng, 7, Style::Uniform), b16 = cftest::make_block(rng, 16, Style::Uniform);
  const DxtEncDsp dsp = cftest::portable_dsp();
  ClusterFitRangeSums s7, s16;
  cftest::fill_range_sums(dsp, b7, s7);
  cftest::fill_range_sums(dsp, b16, s16);
  // The two records get different triples but, below, the same offsets, so their errors are equal
  // and ijk[0] tells which one was taken: 1 for the first, 4 for the second.
  const uint8_t triples[6] = {1, 2, 3, 4, 5, 6};
  // With 16 colours all weights are 1, so the factor depends on the cluster sizes alone. The model
  // computes it as 9/D: sizes 4, 4, 4, 4 give D = 144 + 80 + 80 + 16 = 320.
  const uint8_t* factors = reinterpret_cast<const uint8_t*>(factor_ab16.data());

  const PartitionTable z0 = partition_table(7, CF_LIST_0Z);
  int64_t twice[10];
  // A record has five offsets here, so e % 5 writes the first record twice.
  for (int e = 0; e < 10; ++e) twice[e] = z0.offsets[e % 5];
  SearchState s = cftest::initial_state();
  process_2it(s.v, s.ijk, cftest::bytes_of(s7), twice, triples);
  EXPECT_EQ(s.ijk[0], 1);

  const PartitionTable z2 = partition_table(7, CF_LIST_2Z);  // 00xx first: cluster 2, 3, ab
  int64_t twice_2z[6];
  for (int e = 0; e < 6; ++e) twice_2z[e] = z2.offsets[e % 3];
  s = cftest::initial_state();
  // The four flags say which clusters hold colours, here 2 and 3. Then come the record length of 3
  // and the places of clusters 0 to 3 and ab within a record; the zeros for the two empty clusters
  // are fillers.
  intern_process_2it_general(s.v, s.ijk, cftest::bytes_of(s7), twice_2z, triples, false, false, true, true, 3, 0, 0,
                             0, 1, 2);
  EXPECT_EQ(s.ijk[0], 1);

  const PartitionTable z0_16 = partition_table(16, CF_LIST_0Z);
  int64_t twice_16[12];
  // For 16 colours a record of this list is six offsets long, one more than for 7 colours.
  for (int e = 0; e < 12; ++e) twice_16[e] = z0_16.offsets[e % 6];
  s = cftest::initial_state();
  process_2it16(s.v, s.ijk, cftest::bytes_of(s16), factors, twice_16, triples);
  EXPECT_EQ(s.ijk[0], 1);

  const PartitionTable z1_16 = partition_table(16, CF_LIST_1Z);  // x0xx first: 0, 2, 3, ab, f
  int64_t twice_1z[10];
  for (int e = 0; e < 10; ++e) twice_1z[e] = z1_16.offsets[e % 5];
  s = cftest::initial_state();
  intern_process_2it16(s.v, s.ijk, cftest::bytes_of(s16), factors, twice_1z, triples, true, false, true, true, 5, 0,
                       1, 2, 3, 4, 0);
  EXPECT_EQ(s.ijk[0], 1);
}

// The general evaluators keep the state's fourth lanes; the i = j = k list of 2 to 15 colours
// sets them to 0 when it takes a candidate, that of 16 colours leaves them.
TEST(PartitionSearch, FourthLanes) {
  const DxtEncDsp dsp = cftest::portable_dsp();
  cftest::Rng rng{8};
  for (int n = 2; n <= 16; ++n) {
    Block b = cftest::make_block(rng, n, Style::Uniform);
    ClusterFitRangeSums sums;
    cftest::fill_range_sums(dsp, b, sums);
    for (int kind : kDriverOrder) {
      if (!cftest::list_exists(n, kind)) continue;
      SearchState s = cftest::initial_state();
      // Endpoints are clamped to the range 0 to 1, so a 5 can only be the value put in here.
      s.v[3] = s.v[7] = 5.0f;
      cftest::run_list(dsp, n, kind, s, cftest::bytes_of(sums));
      // Without a taken candidate the lanes would keep their 5 whatever the kernel does, and the
      // check would prove nothing.
      ASSERT_LT(s.v[8], FLT_MAX) << "a candidate was taken";
      const float lane = kind == LIST_EQ && n < 16 ? 0.0f : 5.0f;
      EXPECT_EQ(s.v[3], lane) << n << " kind " << kind;
      EXPECT_EQ(s.v[7], lane) << n << " kind " << kind;
    }
  }
}

// The i = 1 and i = 15 candidates of 16 colours take the outer colour as it is, snapped.
TEST(PartitionSearch, SixteenColoursOuterSplitsUseTheColourItself) {
  Block b;
  b.n = 16;
  for (int p = 0; p < 16; ++p) {
    // The end colours 40 and 230 stand well apart from the inner ramp of 121 to 134, so mixing an
    // inner colour into an outer cluster would shift the endpoint.
    const float v = p == 0 ? 40.0f / 255.0f : (p == 15 ? 230.0f / 255.0f : (120.0f + p) / 255.0f);
    for (int c = 0; c < 3; ++c) b.q[p][c] = b.x[p][c] = v;
    b.q[p][3] = b.w[p] = 1.0f;
  }
  ClusterFitRangeSums sums;
  const DxtEncDsp dsp = cftest::portable_dsp();
  cftest::fill_range_sums(dsp, b, sums);
  const int64_t* off = indices_part0_3_ijk_equal.data();
  SearchState s = cftest::initial_state();
  // Split i = 1 leaves 15 colours in the other cluster, hence the count 15 and its reciprocal. The
  // offsets come in pairs per split, so the last split, i = 15, uses entries 28 and 29.
  process_1it16_ijke_first(s.v, s.ijk, cftest::bytes_of(sums), 1.0f / 15.0f, 15.0f, off[0], off[1]);
  EXPECT_EQ(s.ijk[0], 1);
  // 40/255 * 31 is about 4.86 and snaps to 5/31; on the finer green grid 40/255 * 63 is about 9.88
  // and snaps to 10/63.
  EXPECT_EQ(s.v[0], std::round(b.x[0][0] * 31.0f) * (1.0f / 31.0f));
  EXPECT_EQ(s.v[1], std::round(b.x[0][1] * 63.0f) * (1.0f / 63.0f));
  s = cftest::initial_state();
  process_1it16_ijke_last(s.v, s.ijk, cftest::bytes_of(sums), 1.0f / 15.0f, 15.0f, off[28], off[29]);
  EXPECT_EQ(s.ijk[0], 15);
  // Elements 4 to 6 hold the end colour: 230/255 * 31 is about 27.96, so red and blue become
  // 28/31.
  EXPECT_EQ(s.v[4], std::round(b.x[15][0] * 31.0f) * (1.0f / 31.0f));
  EXPECT_EQ(s.v[6], std::round(b.x[15][2] * 31.0f) * (1.0f / 31.0f));
}

TEST(PartitionSearch, RefusalsAndEmptyCallsLeaveTheState) {
  cftest::Rng rng{4};
  Block b = cftest::make_block(rng, 9, Style::Uniform);
  ClusterFitRangeSums sums;
  cftest::fill_range_sums(cftest::portable_dsp(), b, sums);
  const SearchState start = cftest::initial_state();
  const PartitionTable z0 = partition_table(9, CF_LIST_0Z);

  SearchState s = start;
  // The evaluator reports a refusal on standard output and returns nothing, so the text has to be
  // captured to be checked.
  testing::internal::CaptureStdout();
  // Both middle clusters are flagged empty, the combination this evaluator turns down.
  intern_process_2it_general(s.v, s.ijk, cftest::bytes_of(sums), z0.offsets, z0.triples, true, false, false, true, 5,
                             0, 1, 2, 3, 4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERREUR : ALPHAX need part 1 et 2\n");
  EXPECT_TRUE(cftest::same_state(s, start));

  testing::internal::CaptureStdout();
  intern_process_2it16(s.v, s.ijk, cftest::bytes_of(sums), reinterpret_cast<const uint8_t*>(factor_ab16.data()),
                       z0.offsets, z0.triples, true, false, false, true, 6, 0, 0, 3, 4, 5, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERREUR : ALPHAX need part 1 et 2\n");
  EXPECT_TRUE(cftest::same_state(s, start));

  const int64_t eq_record[2] = {cf_equal_split_offset(9, 1, 0), cf_equal_split_offset(9, 1, 1)};
  // A last argument of 1 evaluates no split at all, while 2 evaluates i = 1 alone, which is all
  // that eq_record has offsets for.
  template_ijk_equal(s.v, s.ijk, cftest::bytes_of(sums), eq_record, 1);
  EXPECT_TRUE(cftest::same_state(s, start));
  template_ijk_equal(s.v, s.ijk, cftest::bytes_of(sums), eq_record, 2);
  EXPECT_EQ(s.ijk[0], 1);

  // Filled with 7 so that a write by the refused call would show.
  float out[4] = {7, 7, 7, 7};
  const float a[4] = {1, 2, 3, 4}, v[4] = {0.5f, 0.25f, 0.125f, 1e-8f}, c[4] = {1e8f, 1, 1, 1};
  testing::internal::CaptureStdout();
  add_3_vec4x(out, a, v, c, false, false, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : add_3_vec4x : erreur all 3 false\n");
  EXPECT_EQ(out[0], 7.0f);
  add_3_vec4x(out, a, v, c, true, true, true);
  // The grouping (a + v) + c is part of the expectation, because float addition is not
  // associative.
  for (int l = 0; l < 4; ++l) EXPECT_EQ(out[l], (a[l] + v[l]) + c[l]);
  add_3_vec4x(out, a, v, c, false, true, false);
  for (int l = 0; l < 4; ++l) EXPECT_EQ(out[l], v[l]);
  add_3_vec4x(out, a, v, c, true, false, true);
  for (int l = 0; l < 4; ++l) EXPECT_EQ(out[l], a[l] + c[l]);
}

// The group evaluators walk records in order, as the list kernels built from them do.
TEST(PartitionSearch, GroupEvaluatorsWalkInOrder) {
  const DxtEncDsp dsp = cftest::portable_dsp();
  cftest::Rng rng{12};
  for (int trial = 0; trial < 8; ++trial) {
    Block b = cftest::make_block(rng, 11, kStyles[trial % 4]);
    ClusterFitRangeSums sums;
    cftest::fill_range_sums(dsp, b, sums);
    const uint8_t* s = cftest::bytes_of(sums);
    const PartitionTable z0 = partition_table(11, CF_LIST_0Z);

    SearchState by_kernel = cftest::initial_state(), by_groups = by_kernel;
    lkcf11_0z(by_kernel.v, by_kernel.ijk, s, z0.offsets, z0.triples);
    // The last argument counts groups of four records; the division rounds down, so a count that
    // is not a multiple of 4 would leave records out.
    template_lkcf_gen_4it(by_groups.v, by_groups.ijk, s, z0.offsets, z0.triples, z0.count / 4);
    EXPECT_TRUE(cftest::same_state(by_kernel, by_groups));

    SearchState threes = cftest::initial_state(), ones = threes;
    // Record r starts 5 * r offsets and 3 * r triple bytes into its tables, and only whole groups
    // of three are run.
    for (int r = 0; r + 3 <= z0.count; r += 3) process_3it(threes.v, threes.ijk, s, z0.offsets + 5 * r, z0.triples + 3 * r);
    for (int r = 0; r + 3 <= z0.count; ++r) process_1it(ones.v, ones.ijk, s, z0.offsets + 5 * r, z0.triples + 3 * r);
    EXPECT_TRUE(cftest::same_state(threes, ones));

    // The 00xx section of the 2z list through the general evaluator.
    const PartitionTable z2 = partition_table(11, CF_LIST_2Z);
    SearchState by_list = cftest::initial_state(), by_pairs = by_list;
    lkcf11_2z(by_list.v, by_list.ijk, s, z2.offsets, z2.triples);
    for (int r = 0; r < z2.count; r += 2) {
      // Sections are eight records long here, and bit m of the mask is set when cluster m holds
      // colours. A mask of 12 means clusters 2 and 3.
      const unsigned section = cf_two_empty_sections[r / 8];
      const bool c[4] = {(section & 1) != 0, (section & 2) != 0, (section & 4) != 0, (section & 8) != 0};
      // Only clusters in use have a place in the record, in ascending order, and ab follows them.
      // For clusters 2 and 3 that gives field[2] = 0, field[3] = 1 and e = 2.
      uint64_t field[4] = {}, e = 0;
      for (int k = 0; k < 4; ++k)
        if (c[k]) field[k] = e++;
      intern_process_2it_general(by_pairs.v, by_pairs.ijk, s, z2.offsets + 3 * r, z2.triples + 3 * r, c[0], c[1], c[2],
                                 c[3], 3, field[0], field[1], field[2], field[3], e);
    }
    EXPECT_TRUE(cftest::same_state(by_list, by_pairs));
  }
  Block b = cftest::make_block(rng, 16, Style::Uniform);
  ClusterFitRangeSums sums;
  cftest::fill_range_sums(dsp, b, sums);
  const uint8_t* factors = reinterpret_cast<const uint8_t*>(factor_ab16.data());
  SearchState by_kernel = cftest::initial_state(), by_groups = by_kernel;
  lkcf16_0z(by_kernel.v, by_kernel.ijk, cftest::bytes_of(sums), factors, indices_pc_16_0z, val_it_16_0z);
  template_lkcf_gen_4it_16(by_groups.v, by_groups.ijk, cftest::bytes_of(sums), factors, indices_pc_16_0z,
                           val_it_16_0z, partition_table(16, CF_LIST_0Z).count / 4);
  EXPECT_TRUE(cftest::same_state(by_kernel, by_groups));
}

// The search is portable code: the same states on every target, for every colour count.
TEST(PartitionSearch, DigestOfManyBlocks) {
  const DxtEncDsp dsp = cftest::portable_dsp();
  cftest::Rng rng{31337};
  // FNV-1a over 15 colour counts of 400 blocks each, 6000 searches in all.
  uint64_t digest = 0xCBF29CE484222325ull;
  auto fold = [&](const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) digest = (digest ^ p[i]) * 0x100000001B3ull;
  };
  for (int n = 2; n <= 16; ++n)
    for (int trial = 0; trial < 400; ++trial) {
      Block b = cftest::make_block(rng, n, kStyles[trial % 4]);
      SearchState s = cftest::initial_state();
      kWholeSearch[n](dsp, &b.q[0][0], s.v, s.ijk);
      fold(s.v, sizeof s.v);
      fold(s.ijk, 3);
    }
  // The value also depends on the seed, the style cycle, the trial count and the loop order, so
  // changing any of these needs a new digest even if the search itself is unchanged.
  EXPECT_EQ(digest, 0x6756ed3497c597c5ull) << std::hex << digest;
}

}  // namespace
