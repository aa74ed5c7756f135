// Runs every entry of the comparison harness as one test, and shows that the harness itself
// reports a wrong kernel with its slot, its input and both outputs.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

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

// Every function that the vector kernels' objects define has an entry, the kernels that no
// context installs too, but for the set-ups that install them; and every entry names a kernel the
// build defines. The list of defined functions is read from the library after each build.
TEST(Harness, CoversEveryKernel) {
  std::set<std::string> checked;
  // An entry over a sequence of kernels names them all, joined by '+'; entries that run several
  // kernels in sequence are named by what they run, not by a kernel.
  for (const SlotCheck& c : checkvec::registry()) {
    if (c.kernel.rfind("lists of ", 0) == 0) continue;
    for (size_t from = 0, to; from <= c.kernel.size(); from = to + 1) {
      to = c.kernel.find('+', from);
      if (to == std::string::npos) to = c.kernel.size();
      checked.insert(c.kernel.substr(from, to - from));
    }
  }
  std::ifstream list(VELMO_NEON_KERNEL_LIST);
  ASSERT_TRUE(list.good()) << VELMO_NEON_KERNEL_LIST;
  std::set<std::string> defined;
  for (std::string name; std::getline(list, name);)
    if (!name.empty() && name.rfind("install_", 0) != 0 && name.rfind("init_dsp_", 0) != 0) defined.insert(name);
  EXPECT_GT(defined.size(), 100u) << "the list of defined functions looks cut short";
  for (const std::string& k : defined) EXPECT_EQ(checked.count(k), 1u) << k << " has no entry in the harness";
  for (const std::string& k : checked) EXPECT_EQ(defined.count(k), 1u) << k << " is no kernel the build defines";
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
