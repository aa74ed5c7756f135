// Runs every entry of the comparison harness as one test, and shows that the harness itself
// reports a wrong kernel with its slot, its input and both outputs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "checkvec.h"
#include "dxtenc/block_encoders.h"

namespace checkvec {
SlotCheck alpha_ends_check_for_test(DxtEncMinMax5Fn vec, DxtEncMinMax5Fn twin);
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
  for (const SlotCheck& c : checkvec::registry()) kernels.insert(c.kernel);
  std::vector<std::string> want = {"get_min_max_5_neonr", "fit_codes_full_block_neonr", "mc_neonr",
                                   "oc_neonr", "rc_neonr"};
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
  for (const char* k : {"lkcf10_r_neonr", "lkcf11_r_neonr", "lkcfeq_11_neonr", "lkcfeq_12_neonr", "lkcfeq_13_neonr",
                        "lkcfeq_14_neonr", "lkcf11_2z_neonr", "lkcf12_2z_neonr", "lkcf13_2z_neonr", "lkcf14_2z_neonr",
                        "lkcf10_1z_neonr", "lkcf11_1z_neonr", "lkcf12_1z_neonr", "lkcf13_1z_neonr", "lkcf14_1z_neonr",
                        "lkcf10_0z_neonr", "lkcf11_0z_neonr", "lkcf12_0z_neonr", "lkcf13_0z_neonr", "lkcf14_0z_neonr"})
    want.push_back(k);
  EXPECT_EQ(want.size(), 68u);
  for (const std::string& k : want) EXPECT_EQ(kernels.count(k), 1u) << k;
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

}  // namespace
