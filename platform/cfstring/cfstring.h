// Immutable Unicode strings built from bytes and read back in another encoding: the few
// CoreFoundation string calls the output module makes to turn the host's UTF-16 path into UTF-8.
// Stands in for CoreFoundation's CFString: strings come from UTF-16 little-endian and go to UTF-8.
#pragma once
#include <cstdint>

extern "C" {

typedef long CFIndex;
typedef uint8_t UInt8;
typedef uint8_t Boolean;
typedef uint32_t CFStringEncoding;
typedef const void* CFTypeRef;
typedef const void* CFAllocatorRef;
typedef const struct CFStringRec* CFStringRef;

typedef struct CFRange {
  CFIndex location;
  CFIndex length;
} CFRange;

enum : CFStringEncoding {
  kCFStringEncodingUTF8 = 0x08000100,
  kCFStringEncodingUTF16LE = 0x14000100
};
enum : CFIndex { kCFNotFound = -1 };

#define kCFAllocatorDefault ((CFAllocatorRef)0)

CFRange CFRangeMake(CFIndex location, CFIndex length);

// A string of the UTF-16 little-endian bytes, or null for another encoding or an odd byte
// count. The string keeps the units as they came, unpaired surrogates included.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex num_bytes,
                                    CFStringEncoding encoding, Boolean is_external_representation);

// Length in UTF-16 units.
CFIndex CFStringGetLength(CFStringRef str);

// Most bytes that `length` UTF-16 units can take in UTF-8 (kCFNotFound for another encoding
// or on overflow).
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);

// Converts the units of `range` to UTF-8 (another encoding converts nothing) into `buffer`, at
// most max_buf_len bytes (a null buffer only counts). A unit that cannot be converted (an unpaired surrogate) becomes loss_byte, or stops
// the conversion when loss_byte is 0. Conversion also stops before a character that would not
// fit. Returns the number of units converted and stores the bytes written in *used_buf_len.
CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, UInt8 loss_byte,
                         Boolean is_external_representation, UInt8* buffer, CFIndex max_buf_len,
                         CFIndex* used_buf_len);

void CFRelease(CFTypeRef cf);

}  // extern "C"
