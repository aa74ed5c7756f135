/*
 * Checks turning numbers into fractions and back, and moving to an absolute position in a file.
 */
#include "utils/file_utils.h"
#include "utils/v_rational.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// The numerator is the value times the precision, rounded, and the precision becomes the
// denominator: 0.0005 at 1000 is 0.5 and becomes 1. Both -3.0 and NaN give 0, while 5e9 and
// infinity stop at UINT32_MAX.
TEST(VRational, RoundsToPrecisionHalfAwayFromZero) {
  struct Case { double value; uint32_t prec; uint32_t num; };
  const Case cases[] = {
      {29.97, 100, 2997},  {25.0, 1000, 25000}, {0.0005, 1000, 1}, {2.5, 1, 3},
      {2.4999, 1, 2},      {-3.0, 1000, 0},     {std::nan(""), 1000, 0},
      {5e9, 1, UINT32_MAX}, {4294967294.0, 1, 4294967294u},
      {std::numeric_limits<double>::infinity(), 1000, UINT32_MAX},
  };
  for (const Case& c : cases) {
    // Starts at 7/7 so that a field left unwritten would show.
    VRational r{7, 7};
    double_to_v_rational_custom_prec(&r, c.value, c.prec);
    EXPECT_EQ(r.num, c.num) << c.value;
    EXPECT_EQ(r.den, c.prec) << c.value;
  }
}

TEST(VRational, ToDouble) {
  VRational r;
  num_den_to_v_rational(&r, 30000, 1001);
  EXPECT_EQ(r.num, 30000u);
  EXPECT_EQ(r.den, 1001u);
  EXPECT_DOUBLE_EQ(v_rational_to_double(&r), 29.97002997002997);
  num_den_to_v_rational(&r, 24, 1);
  EXPECT_EQ(v_rational_to_double(&r), 24.0);
}

TEST(SeekFromStart, PositionsOrRefuses) {
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  fputs("0123456789", f);
  seek_in_file_from_start(f, 4);
  EXPECT_EQ(fgetc(f), '4');
  try {
    // 2 to the power 63 is one above the largest 64-bit long, so it is the first offset refused.
    seek_in_file_from_start(f, 1ull << 63);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Seek from start error (offset > LONG_MAX) : 9223372036854775808. LONG_MAX : 9223372036854775807. ");
  }
  fclose(f);
}

}  // namespace
