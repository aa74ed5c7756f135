/*
 * Formats, filters, cuts and parses text without keeping state between calls. The UTF-8 functions
 * work on byte patterns, and integer reading saturates instead of overflowing, with
 * string_int_value narrowing the result of string_integer_value.
 */
#include "platform/appkit/appkit_string.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace appkit {

std::string string_with_format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // Measuring consumes the first list, so the copy serves the writing pass; a failed or empty
  // format returns an empty string.
  va_copy(again, args);
  const int needed = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (needed > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    out.assign(buffer.data(), static_cast<std::size_t>(needed));
  }
  va_end(again);
  return out;
}

std::string string_by_keeping_decimal_digits(const std::string& text) {
  // Bytes of a multi-byte UTF-8 sequence are all 0x80 or above, so a byte test drops them whole.
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

std::string substring_to_index(const std::string& text, std::size_t count) {
  std::size_t pos = 0;
  std::size_t taken = 0;
  while (pos < text.size() && taken < count) {
    // Passes the lead byte, then the loop skips its continuation bytes (10xxxxxx), so a two-byte
    // character counts once.
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    ++taken;
  }
  return text.substr(0, pos);
}

long long string_integer_value(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulated as a negative number so that the most negative value fits too.
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Tested before multiplying, since the product could overflow. At -922337203685477580 a digit
    // 8 still passes and gives exactly LLONG_MIN, while a digit 9 makes the bound
    // -922337203685477579 and saturates.
    if (value < (LLONG_MIN + digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // LLONG_MIN has no positive counterpart, so negating it would overflow.
  return value == LLONG_MIN ? LLONG_MAX : -value;
}

int string_int_value(const std::string& text) {
  const long long v = string_integer_value(text);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace appkit
