// Runs every entry of the comparison harness as one test, and shows that the harness itself
// reports a wrong kernel with its slot, its input and both outputs.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "checkvec.h"
#include "dxtenc/block_encoders.h"
#include "dxtenc/neon/ycocg_neon.h"

namespace checkvec {
SlotCheck alpha_ends_check_for_test(DxtEncMinMax5Fn vec, DxtEncMinMax5Fn twin);
SlotCheck cocg_steps_check_for_test(DxtEncCocgStepFn it1, DxtEncCocgStepFn it2);
}

namespace {

using checkvec::SlotCheck;

class VectorSlot : public testing::TestWithParam<SlotCheck> {};

TEST_P(VectorSlot, MatchesItsReference) {
  const checkvec::Checker c = checkvec::run_check(GetParam());
  EXPECT_GT(c.cases(), 0);
  for (const std::string& r : c.reports()) ADD_FAILURE() << r;
  EXPECT_EQ(c.mismatches(), 0) << c.label() << ": " << c.mismatches() << " of " << c.cases() << " cases differ";
  for (const std::string& n : c.notes()) std::printf("%s: %s\n", c.label().c_str(), n.c_str());
}

std::string test_name(const testing::TestParamInfo<SlotCheck>& info) {
  std::string name = "slot" + std::to_string(info.param.slot) + "_" + info.param.kernel + "_vs_" + info.param.reference;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Harness, VectorSlot, testing::ValuesIn(checkvec::registry()), test_name);

// Every vector kernel of these families has an entry, the ones that no context installs too.
TEST(Harness, CoversEveryKernel) {
  std::set<std::string> kernels;
  // An entry over a sequence of kernels names them all, joined by '+'.
  for (const SlotCheck& c : checkvec::registry())
    for (size_t from = 0, to; from <= c.kernel.size(); from = to + 1) {
      to = c.kernel.find('+', from);
      if (to == std::string::npos) to = c.kernel.size();
      kernels.insert(c.kernel.substr(from, to - from));
    }
  std::vector<std::string> want = {"get_min_max_5_neonr", "fit_codes_full_block_neonr", "mc_neonr",
                                   "oc_neonr", "rc_neonr"};
  for (const char* k : {"lkcf15_2z_neonr", "lkcf15_1z_neonr", "lkcf15_0z_neonr", "lkcf15_r_neonr",
                        "lkcfeq_15_neonr", "lkcf16_eq_neonr", "lkcf16_2z_neonr", "lkcf16_1z_neonr",
                        "lkcf16_0z_neonr", "lkcf16_r_neonr"})
    want.push_back(k);
  for (const char* f : {"argb8", "bgra8", "rgba8", "rgb8", "bgr8", "argb16_le", "rgba16_le", "argb15_1_le",
                        "rgb8_p", "rgb10_le_p", "rgb12_le_p", "rgb16_le_p"}) {
    want.push_back(std::string("to_p_rgb_") + f + "_neonr");
    want.push_back(std::string("to_p_rgb_2_") + f + "_neonr");
  }
  for (const char* f : {"argb8", "bgra8", "rgba8", "argb16_le", "rgba16_le", "argb15_1_le", "rgba8_p",
                        "rgba16_le_p"})
    want.push_back(std::string("to_a_") + f + "_neonr");
  for (const char* f : {"argb8", "bgra8", "rgba8", "rgb8", "argb16_le", "rgba16_le", "argb15_1_le",
                        "rgb8_p", "rgb10_le_p", "rgb12_le_p", "rgb16_le_p"})
    want.push_back(std::string("to_a_from_l_") + f + "_neonr");
  EXPECT_EQ(want.size(), 58u);
  // The cluster fit: colour sets, axes, projections, range sums and the lists of two to ten.
  want.push_back("cs_init_argb8_neonr");
  want.push_back("cs_init_argb15_1_le_neonr");
  for (int r : {2, 4, 8, 12, 15, 16}) want.push_back("princc_" + std::to_string(r) + "_neonr");
  for (int r : {2, 4, 8, 12, 16}) want.push_back("cf_dot_" + std::to_string(r) + "_neonr");
  for (int n = 2; n <= 16; ++n) want.push_back("pc_cf_" + std::to_string(n) + "_neonr");
  for (int n = 2; n <= 9; ++n) want.push_back("lkcf" + std::to_string(n) + "_0z_neonr");
  for (int n : {2, 3, 7, 8}) want.push_back("lkcf" + std::to_string(n) + "_r_neonr");
  for (int n = 5; n <= 10; ++n) want.push_back("lkcf" + std::to_string(n) + "_2z_neonr");
  for (int n = 5; n <= 9; ++n) want.push_back("lkcf" + std::to_string(n) + "_1z_neonr");
  for (int n = 3; n <= 10; ++n) want.push_back("lkcfeq_" + std::to_string(n) + "_neonr");
  want.push_back("process_1it_neonr");
  // The Hap Q kernels.
  for (const char* f : {"argb8", "bgra8", "rgba8", "rgb8", "bgr8", "argb16_le", "rgba16_le", "argb15_1_le"})
    want.push_back(std::string("pack_to_ycocg_") + f + "_neonr");
  for (const char* f : {"rgb8_p", "rgb10_le_p", "rgb12_le_p", "rgb16_le_p"})
    want.push_back(std::string("plan_to_ycocg_") + f + "_neonr");
  for (const char* k : {"comp_y_neonr", "comp_y_hp_neon", "comp_cocg_neonr", "comp_cocg_unif_neon",
                        "calc_base_min_co_cg_offset_s1_neon"})
    want.push_back(k);
  for (const char* f : {"normal", "slow"})
    for (const char* it : {"it1", "it2"})
      for (const char* sc : {"s1", "s2", "s4"})
        want.push_back(std::string(f) + "_cocg_" + it + "_" + sc + "_neon");
  for (const char* sc : {"s1", "s2", "s4"}) want.push_back(std::string("reconst_and_co_cg_unif_normal_") + sc + "_neon");
  // The cluster-fit lists of ten to fourteen colours.
  for (const char* k : {"lkcf10_r_neonr", "lkcf11_r_neonr", "lkcfeq_11_neonr", "lkcfeq_12_neonr", "lkcfeq_13_neonr",
                        "lkcfeq_14_neonr", "lkcf11_2z_neonr", "lkcf12_2z_neonr", "lkcf13_2z_neonr", "lkcf14_2z_neonr",
                        "lkcf10_1z_neonr", "lkcf11_1z_neonr", "lkcf12_1z_neonr", "lkcf13_1z_neonr", "lkcf14_1z_neonr",
                        "lkcf10_0z_neonr", "lkcf11_0z_neonr", "lkcf12_0z_neonr", "lkcf13_0z_neonr", "lkcf14_0z_neonr"})
    want.push_back(k);
  EXPECT_EQ(want.size(), 170u);
  for (const std::string& k : want) EXPECT_EQ(kernels.count(k), 1u) << k;
  // Entries that run several kernels in sequence are named by what they run, not by a kernel.
  for (auto it = kernels.begin(); it != kernels.end();)
    it = it->rfind("lists of ", 0) == 0 ? kernels.erase(it) : std::next(it);
  EXPECT_EQ(kernels.size(), want.size());
}

// A kernel that keeps 255 as the maximum of the six-value mode.
void broken_min_max_5(uint8_t* values, uint64_t* min5, uint64_t* max5) {
  get_min_max_5_c(values, min5, max5);
  for (int i = 0; i < 16; ++i)
    if (values[i] == 255) *max5 = 255;
}

TEST(Harness, ReportsSlotInputAndBothOutputs) {
  const checkvec::Checker c =
      checkvec::run_check(checkvec::alpha_ends_check_for_test(broken_min_max_5, get_min_max_5_c));
  ASSERT_GT(c.mismatches(), 0);
  EXPECT_LT(c.mismatches(), c.cases());  // blocks without 255 still agree
  ASSERT_FALSE(c.reports().empty());
  const std::string& r = c.reports().front();
  EXPECT_NE(r.find("slot 3 broken_min_max_5 vs get_min_max_5_c"), std::string::npos) << r;
  EXPECT_NE(r.find("input values: "), std::string::npos) << r;
  EXPECT_NE(r.find("ff"), std::string::npos) << r;
  EXPECT_NE(r.find("* max5"), std::string::npos) << r;          // the differing output is marked
  EXPECT_NE(r.find("  min5"), std::string::npos) << r;          // the equal one is not
  EXPECT_NE(r.find("get_min_max_5_c: "), std::string::npos) << r;
  EXPECT_NE(r.find("broken_min_max_5: "), std::string::npos) << r;
  EXPECT_LE(c.reports().size(), 4u);  // the first few, not thousands
}

// First steps that forget to advance the end record, or keep their scratch to themselves.
void step_without_advance(float* cocg, float* best, int32_t* cand, float* d, int32_t* ends, float* scratch) {
  const int32_t max_end[2] = {cand[2], cand[3]};
  normal_cocg_it1_s1_neon(cocg, best, cand, d, ends, scratch);
  cand[2] = max_end[0];
  cand[3] = max_end[1];
}
void step_with_own_scratch(float* cocg, float* best, int32_t* cand, float* d, int32_t* ends, float*) {
  float own[24];
  normal_cocg_it1_s1_neon(cocg, best, cand, d, ends, own);
}

TEST(Harness, SequencesReportTheCallThatParts) {
  for (DxtEncCocgStepFn broken : {step_without_advance, step_with_own_scratch}) {
    const checkvec::Checker c =
        checkvec::run_check(checkvec::cocg_steps_check_for_test(broken, normal_cocg_it2_s1_neon));
    ASSERT_GT(c.mismatches(), 0);
    ASSERT_FALSE(c.reports().empty());
    const std::string& r = c.reports().front();
    EXPECT_NE(r.find("states differ after call 0 (it1)"), std::string::npos) << r;
    EXPECT_NE(r.find(broken == step_without_advance ? "* end record" : "* scratch"), std::string::npos) << r;
  }
  // The real pair passes the same check.
  const checkvec::Checker ok = checkvec::run_check(
      checkvec::cocg_steps_check_for_test(normal_cocg_it1_s1_neon, normal_cocg_it2_s1_neon));
  EXPECT_EQ(ok.mismatches(), 0);
  EXPECT_GT(ok.cases(), 500);
}

}  // namespace
