// The processor-count queries: available and all processors, and the refused names and sizes.
#include <gtest/gtest.h>

#include "platform/sysctl/sysctl.h"

namespace {

TEST(Sysctl, ProcessorCounts) {
  int name[2] = {CTL_HW, HW_AVAILCPU};
  int avail = 0, all = 0;
  size_t len = sizeof(int);
  ASSERT_EQ(sysctl(name, 2, &avail, &len, nullptr, 0), 0);
  EXPECT_EQ(len, sizeof(int));
  name[1] = HW_NCPU;
  ASSERT_EQ(sysctl(name, 2, &all, &len, nullptr, 0), 0);
  EXPECT_GE(avail, 1);
  EXPECT_GE(all, avail);
  name[1] = 999;
  EXPECT_EQ(sysctl(name, 2, &all, &len, nullptr, 0), -1);
  name[1] = HW_NCPU;
  len = 2;
  EXPECT_EQ(sysctl(name, 2, &all, &len, nullptr, 0), -1);
}

}  // namespace
