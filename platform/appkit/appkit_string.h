// String services of the headless toolkit in place of Foundation's string class: printf-style
// formatting, decimal-digit filtering, prefixes and the lenient integer reading of a text.
#pragma once

#include <cstddef>
#include <string>

namespace appkit {

// The printf format rules (%d, %lu, %s ...), into a string of any length.
std::string string_with_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Keeps only the decimal digits 0 to 9 of a UTF-8 text, in their order; every other character,
// a multi-byte one included, is removed whole.
std::string string_by_keeping_decimal_digits(const std::string& text);

// The first `count` characters of a UTF-8 text (all of it when shorter); a character is one
// code point, never a part of one.
std::string substring_to_index(const std::string& text, std::size_t count);

// Reads an integer the lenient way of the platform's strings: leading white space is skipped,
// then an optional sign and the decimal digits up to the first other character; no digit gives
// 0, and a value beyond the type saturates at its limit.
long long string_integer_value(const std::string& text);
int string_int_value(const std::string& text);

}  // namespace appkit
