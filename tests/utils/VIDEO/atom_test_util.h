// Helpers of the atom tests: serialise an atom while checking the size contract, and build
// expected byte strings from readable pieces.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/atom_walker.h"
#include "utils/VIDEO/mov_writer.h"
#include "utils/v_rational.h"

using Bytes = std::vector<uint8_t>;

// The frame rates most cases use: whole and NTSC.
inline const VRational k25 = {25, 1};
inline const VRational kNtsc = {30000, 1001};

// Writes `atom` into a buffer of exactly get_atom_size bytes (so ASan sees any overrun) and
// checks that the count returned and the size in the header both equal that size.
inline Bytes serialise(const Atom_Writer& atom) {
  bool is_large = true;
  const uint64_t size = atom.get_atom_size(&is_large);
  Bytes out(size);
  const uint64_t written = atom.write_bytes_in_buffer(out.data());
  EXPECT_EQ(written, size) << atom.type();
  EXPECT_FALSE(is_large) << atom.type();
  if (size >= 8) {
    const uint32_t header = (uint32_t(out[0]) << 24) | (uint32_t(out[1]) << 16) |
                            (uint32_t(out[2]) << 8) | out[3];
    EXPECT_EQ(header, size) << atom.type();
    EXPECT_EQ(std::string(out.begin() + 4, out.begin() + 8), std::string(atom.type(), 4));
  }
  return out;
}

// The payload bytes behind the 8-byte header.
inline Bytes payload_of(const Atom_Writer& atom) {
  const Bytes all = serialise(atom);
  return Bytes(all.begin() + 8, all.end());
}

struct ByteBuilder {
  Bytes bytes;
  ByteBuilder& u8(uint8_t v) { bytes.push_back(v); return *this; }
  ByteBuilder& u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
  ByteBuilder& u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
  ByteBuilder& u64(uint64_t v) { return u32(uint32_t(v >> 32)).u32(uint32_t(v)); }
  ByteBuilder& str(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); return *this; }
  ByteBuilder& zeros(size_t n) { bytes.insert(bytes.end(), n, 0); return *this; }
  ByteBuilder& raw(std::initializer_list<uint8_t> l) { bytes.insert(bytes.end(), l); return *this; }
  ByteBuilder& append(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); return *this; }
  operator Bytes() const { return bytes; }
};

inline uint32_t read_u32_be(const Bytes& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// The text of the std::runtime_error that `build` throws, or "<no error>".
template <typename F>
std::string error_text(F build) {
  try {
    build();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<no error>";
}

inline const Bytes& identity_matrix() {
  static const Bytes m = ByteBuilder()
                             .u32(0x00010000).u32(0).u32(0)
                             .u32(0).u32(0x00010000).u32(0)
                             .u32(0).u32(0).u32(0x40000000);
  return m;
}

// Serialises `atom` (with the size checks of serialise) and reads it back as one tree.
inline WalkedAtom walk_atom(const Atom_Writer& atom, Bytes* bytes_out = nullptr) {
  const Bytes bytes = serialise(atom);
  if (bytes_out) *bytes_out = bytes;
  std::vector<WalkedAtom> top;
  try {
    top = walk_atoms(bytes);
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << "malformed tree " << atom.type() << ": " << e.what();
    return WalkedAtom();
  }
  EXPECT_EQ(top.size(), 1u) << atom.type();
  return top.empty() ? WalkedAtom() : top[0];
}
