// UTF-16 to UTF-8 through the string layer: every encoding length, surrogate pairs, unpaired
// surrogates as the loss byte, and conversions that must stop rather than overrun.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cfstring/cfstring.h"

namespace {

std::string convert(const std::vector<uint16_t>& units, UInt8 loss = '?', CFIndex* converted = nullptr) {
  std::vector<UInt8> bytes;
  for (uint16_t u : units) {
    // The low byte goes first whatever the host's byte order, matching the UTF16LE encoding named
    // below.
    bytes.push_back(static_cast<UInt8>(u & 0xFF));
    bytes.push_back(static_cast<UInt8>(u >> 8));
  }
  CFStringRef s = CFStringCreateWithBytes(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size()),
                                          kCFStringEncodingUTF16LE, 0);
  EXPECT_NE(s, nullptr);
  const CFIndex n = CFStringGetLength(s);
  // Length counts UTF-16 units, so a surrogate pair counts as two.
  EXPECT_EQ(n, static_cast<CFIndex>(units.size()));
  const CFIndex cap = CFStringGetMaximumSizeForEncoding(n, kCFStringEncodingUTF8);
  // The extra byte keeps the buffer non-empty for an empty string, whose capacity is 0; a null
  // buffer would ask for counting only.
  std::vector<UInt8> out(static_cast<size_t>(cap) + 1);
  // Starts at an impossible count, so a call that leaves it unset cannot pass for an empty result.
  CFIndex used = -1;
  const CFIndex done = CFStringGetBytes(s, CFRangeMake(0, n), kCFStringEncodingUTF8, loss, 0, out.data(), cap, &used);
  if (converted) *converted = done;
  CFRelease(s);
  return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(used));
}

TEST(CFStringTest, ConvertsEveryUtf8LengthAndReplacesUnpairedSurrogates) {
  struct Case {
    std::vector<uint16_t> units;
    std::string utf8;
  } cases[] = {
      {{'/', 't', 'm', 'p'}, "/tmp"},
      {{0x00E9}, "\xC3\xA9"},                            // é
      {{0x65E5, 0x672C}, "\xE6\x97\xA5\xE6\x9C\xAC"},    // 日本
      {{0xD83C, 0xDFAC}, "\xF0\x9F\x8E\xAC"},            // 🎬 as a pair
      {{'a', 0xD800, 'b'}, "a?b"},                       // lone high surrogate
      {{'a', 0xDC00}, "a?"},                             // lone low surrogate
      {{0xDC00, 0xD800}, "??"},                          // pair in the wrong order
      {{0xD800}, "?"},                                   // high surrogate at the end
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(convert(c.units), c.utf8);
}

TEST(CFStringTest, WithoutLossByteConversionStopsAtTheUnconvertibleUnit) {
  CFIndex converted = 0;
  // A loss byte of 0 means no replacement: the lone surrogate ends the conversion after two units,
  // and the c behind it is not reached.
  EXPECT_EQ(convert({'a', 'b', 0xD800, 'c'}, 0, &converted), "ab");
  EXPECT_EQ(converted, 2);
}

TEST(CFStringTest, StopsBeforeACharacterThatDoesNotFit) {
  const UInt8 bytes[] = {'a', 0, 0xE9, 0};  // "aé"
  CFStringRef s = CFStringCreateWithBytes(kCFAllocatorDefault, bytes, 4, kCFStringEncodingUTF16LE, 0);
  // The last byte is a marker beyond the two bytes of capacity passed below, there to show a write
  // past the end.
  UInt8 out[4] = {0, 0, 0, 0xEE};
  CFIndex used = 0;
  // The a takes one byte and é needs two, three in all against a capacity of two, so one unit is
  // converted and no half character is written.
  EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 2), kCFStringEncodingUTF8, '?', 0, out, 2, &used), 1);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(out[3], 0xEE);
  // A null buffer only counts.
  EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 2), kCFStringEncodingUTF8, '?', 0, nullptr, 0, &used), 2);
  // One byte for a and two for é.
  EXPECT_EQ(used, 3);
  // A range outside the string converts nothing.
  EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(1, 5), kCFStringEncodingUTF8, '?', 0, out, 4, &used), 0);
  // The counting call left 3 here, so this also shows that the count is reset when nothing is
  // converted.
  EXPECT_EQ(used, 0);
  CFRelease(s);
}

TEST(CFStringTest, RefusesOddByteCountsAndOtherEncodings) {
  const UInt8 bytes[] = {'a', 0, 'b'};
  EXPECT_EQ(CFStringCreateWithBytes(kCFAllocatorDefault, bytes, 3, kCFStringEncodingUTF16LE, 0), nullptr);
  // Two bytes would make a whole UTF-16 unit, so the encoding alone causes this refusal.
  EXPECT_EQ(CFStringCreateWithBytes(kCFAllocatorDefault, bytes, 2, kCFStringEncodingUTF8, 0), nullptr);
  // Three bytes per unit is the worst case: a surrogate pair needs four bytes but is allowed six.
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingUTF8), 30);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(-1, kCFStringEncodingUTF8), kCFNotFound);
}

}  // namespace
