/*
 * Checks lenient integer parsing, digit filtering, prefix cutting and printf-style formatting
 * against literal results, and then log capture, where lines written through log_line are read
 * back from a ScopedLogCapture alive in the same scope.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/appkit/appkit_log.h"
#include "platform/appkit/appkit_string.h"

namespace appkit {
namespace {

TEST(AppkitString, IntegerValueReadsLeniently) {
  // Digits are read up to the first other character, and "- 3" gives 0 because a space follows the
  // sign. Values past either end of the range clamp instead of wrapping.
  struct Case {
    const char* text;
    long long value;
  } cases[] = {
      {"", 0},         {"abc", 0},     {"42", 42},     {"  7x9", 7},  {"-12", -12},
      {"+5", 5},       {"007", 7},     {"1 2", 1},     {"- 3", 0},    {"\t\n64", 64},
      {"9223372036854775807", LLONG_MAX}, {"9223372036854775808", LLONG_MAX},
      {"-9223372036854775808", LLONG_MIN}, {"-99999999999999999999", LLONG_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(string_integer_value(c.text), c.value) << c.text;
  EXPECT_EQ(string_int_value("99999999999"), INT_MAX);
  EXPECT_EQ(string_int_value("-99999999999"), INT_MIN);
  EXPECT_EQ(string_int_value("-17"), -17);
}

TEST(AppkitString, DigitFilterAndPrefixKeepWholeCharacters) {
  EXPECT_EQ(string_by_keeping_decimal_digits("a1b2c3"), "123");
  EXPECT_EQ(string_by_keeping_decimal_digits("\xC3\xA9" "4\xE2\x82\xAC" "5"), "45");  // é4€5
  EXPECT_EQ(string_by_keeping_decimal_digits("-+. "), "");
  EXPECT_EQ(substring_to_index("123", 2), "12");
  EXPECT_EQ(substring_to_index("1", 2), "1");
  EXPECT_EQ(substring_to_index("", 2), "");
  // The index counts characters, not bytes: é and z make a three-byte prefix, and the euro sign is
  // left out whole.
  EXPECT_EQ(substring_to_index("\xC3\xA9z\xE2\x82\xAC", 2), "\xC3\xA9z");
}

TEST(AppkitString, FormatAndLogCapture) {
  EXPECT_EQ(string_with_format("%lu", 64ul), "64");
  EXPECT_EQ(string_with_format("Velmo HAP Encoder %s", "x"), "Velmo HAP Encoder x");
  EXPECT_EQ(string_with_format("%s", ""), "");
  // Long output must come back in full.
  EXPECT_EQ(string_with_format("%0300d", 1).size(), 300u);
  ScopedLogCapture capture;
  log_line("Codec inconnu %d, overwrite HAP", -3);
  log_line("%s", "second");
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0], "Codec inconnu -3, overwrite HAP");
  EXPECT_EQ(capture.lines()[1], "second");
}

}  // namespace
}  // namespace appkit
