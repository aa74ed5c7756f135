/*
 * Holds text as a heap-allocated vector of 16-bit units, filled once from little-endian bytes and
 * turned into UTF-8 on request. The converter takes one character at a time and passes it to a
 * single append helper, which either stores it whole or leaves the count alone, so the output
 * never ends in half a character. With a null buffer the same path only measures, so a caller can
 * size a buffer first and convert second. The creator owns the record until it hands it to the
 * release call.
 */
#include "platform/cfstring/cfstring.h"

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

struct CFStringRec {
  std::vector<uint16_t> units;
};

namespace {

bool is_high_surrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Appends bytes when they fit (a null buffer only counts); false when they do not.
bool put_bytes(const UInt8* b, CFIndex n, UInt8* buffer, CFIndex max, CFIndex* used) {
  if (buffer != nullptr) {
    // The bytes go in together or not at all: with max 4 and 2 used, a three-byte character is
    // refused because 4 - 2 < 3.
    if (max - *used < n) return false;
    for (CFIndex i = 0; i < n; ++i) buffer[*used + i] = b[i];
  }
  *used += n;
  return true;
}

bool put_utf8(uint32_t cp, UInt8* buffer, CFIndex max, CFIndex* used) {
  UInt8 b[4];
  CFIndex n;
  if (cp < 0x80) {
    b[0] = static_cast<UInt8>(cp);
    n = 1;
  } else if (cp < 0x800) {
    b[0] = static_cast<UInt8>(0xC0 | (cp >> 6));
    b[1] = static_cast<UInt8>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC.
    b[0] = static_cast<UInt8>(0xE0 | (cp >> 12));
    b[1] = static_cast<UInt8>(0x80 | ((cp >> 6) & 0x3F));
    b[2] = static_cast<UInt8>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    b[0] = static_cast<UInt8>(0xF0 | (cp >> 18));
    b[1] = static_cast<UInt8>(0x80 | ((cp >> 12) & 0x3F));
    b[2] = static_cast<UInt8>(0x80 | ((cp >> 6) & 0x3F));
    b[3] = static_cast<UInt8>(0x80 | (cp & 0x3F));
    n = 4;
  }
  return put_bytes(b, n, buffer, max, used);
}

}  // namespace

CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex num_bytes,
                                    CFStringEncoding encoding, Boolean) {
  // The unnamed last flag is ignored, so a leading byte-order mark stays in the string as an
  // ordinary unit.
  if (encoding != kCFStringEncodingUTF16LE || num_bytes < 0 || num_bytes % 2 != 0 ||
      (bytes == nullptr && num_bytes > 0)) {
    return nullptr;
  }
  // Running out of memory, here or in the resize below, ends in a null result and not in an
  // exception.
  CFStringRec* s = new (std::nothrow) CFStringRec;
  if (s == nullptr) return nullptr;
  try {
    s->units.resize(static_cast<size_t>(num_bytes / 2));
  } catch (const std::bad_alloc&) {
    delete s;
    return nullptr;
  }
  for (size_t i = 0; i < s->units.size(); ++i) {
    s->units[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return s;
}

CFIndex CFStringGetLength(CFStringRef str) {
  return str == nullptr ? 0 : static_cast<CFIndex>(str->units.size());
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  // A UTF-16 unit never takes more than three UTF-8 bytes (a surrogate pair takes four).
  if (encoding != kCFStringEncodingUTF8 || length < 0 ||
      length > std::numeric_limits<CFIndex>::max() / 3) {
    return kCFNotFound;
  }
  return length * 3;
}

CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, UInt8 loss_byte,
                         Boolean, UInt8* buffer, CFIndex max_buf_len, CFIndex* used_buf_len) {
  CFIndex used = 0;
  CFIndex converted = 0;
  const CFIndex n = CFStringGetLength(str);
  // The last test relies on location <= n before it and subtracts, so a huge length cannot
  // overflow a sum.
  const bool range_ok = range.location >= 0 && range.length >= 0 && range.location <= n &&
                        range.length <= n - range.location;
  if (encoding == kCFStringEncodingUTF8 && str != nullptr && range_ok) {
    const uint16_t* u = str->units.data() + range.location;
    const CFIndex end = range.length;
    CFIndex i = 0;
    while (i < end) {
      if (is_high_surrogate(u[i]) && i + 1 < end && is_low_surrogate(u[i + 1])) {
        // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        const uint32_t cp = 0x10000 + ((static_cast<uint32_t>(u[i]) - 0xD800) << 10) + (u[i + 1] - 0xDC00u);
        if (!put_utf8(cp, buffer, max_buf_len, &used)) break;
        i += 2;
      } else if (is_high_surrogate(u[i]) || is_low_surrogate(u[i])) {
        // A break leaves i on the unit that failed, so the returned count tells the caller where
        // to resume.
        if (loss_byte == 0 || !put_bytes(&loss_byte, 1, buffer, max_buf_len, &used)) break;
        ++i;
      } else {
        if (!put_utf8(u[i], buffer, max_buf_len, &used)) break;
        ++i;
      }
    }
    converted = i;
  }
  if (used_buf_len != nullptr) *used_buf_len = used;
  return converted;
}

// Deleting null does nothing; anything else must have come from CFStringCreateWithBytes.
void CFRelease(CFTypeRef cf) { delete static_cast<const CFStringRec*>(cf); }
