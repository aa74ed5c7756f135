/*
 * Checks the bytes an Atom_Writer produces: its header, its append calls, the encoder functions
 * and its copies. Small atoms go through serialise or payload_of, which also check that the
 * announced size, the count written and the header agree. Sizes near the 32-bit limit are computed
 * from a number or reported by an overriding subclass, so they need no large buffer.
 */
#include <cstring>
#include <functional>

#include "tests/utils/VIDEO/atom_test_util.h"
#include "utils/VIDEO/mov_byte_encoding.h"

namespace {

TEST(AtomWriterBase, EmptyAndUntypedAtoms) {
  EXPECT_EQ(serialise(Atom_Writer("free")), (Bytes{0, 0, 0, 8, 'f', 'r', 'e', 'e'}));
  // An atom given no type carries four spaces, so its header is still a full 8 bytes.
  EXPECT_EQ(serialise(Atom_Writer()), (Bytes{0, 0, 0, 8, ' ', ' ', ' ', ' '}));
  Atom_Writer retyped;
  retyped.set_type("sowt");
  EXPECT_EQ(std::string(retyped.type()), "sowt");
  retyped.set_type('a', 'b', 'c', 'd');
  EXPECT_EQ(std::string(retyped.type()), "abcd");
}

struct AppendCase {
  const char* name;
  std::function<void(Atom_Writer&)> append;
  Bytes expected;
};

TEST(AtomWriterBase, AppendOperationsEncodeInFileOrder) {
  const AppendCase cases[] = {
      {"uint8", [](Atom_Writer& a) { a.add_uint8(0xAB); }, {0xAB}},
      {"uint16", [](Atom_Writer& a) { a.add_uint16(0x0102); }, {0x01, 0x02}},
      {"uint16_le", [](Atom_Writer& a) { a.add_uint16_le(0x0102); }, {0x02, 0x01}},
      {"uint32", [](Atom_Writer& a) { a.add_uint32(1); }, {0, 0, 0, 1}},
      {"uint32_le", [](Atom_Writer& a) { a.add_uint32_le(0x01020304); }, {4, 3, 2, 1}},
      {"uint64", [](Atom_Writer& a) { a.add_uint64(0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"uint64_le", [](Atom_Writer& a) { a.add_uint64_le(1); }, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"float_be", [](Atom_Writer& a) { a.add_float_be(1.0f); }, {0x3F, 0x80, 0, 0}},
      {"float_le", [](Atom_Writer& a) { a.add_float_le(1.0f); }, {0, 0, 0x80, 0x3F}},
      {"double_be", [](Atom_Writer& a) { a.add_double_be(48000.0); }, {0x40, 0xE7, 0x70, 0, 0, 0, 0, 0}},
      {"double_le", [](Atom_Writer& a) { a.add_double_le(48000.0); }, {0, 0, 0, 0, 0, 0x70, 0xE7, 0x40}},
      {"data", [](Atom_Writer& a) { a.add_data(Bytes{9, 8, 7}); }, {9, 8, 7}},
      // Taken as they are: no terminator looked for or added, embedded zeros kept.
      {"c_string", [](Atom_Writer& a) { a.add_data_from_c_string("a\0b", 3); }, {'a', 0, 'b'}},
  };
  for (const AppendCase& c : cases) {
    Atom_Writer atom("test");
    atom.add_uint8(0xEE);  // appends go at the end
    c.append(atom);
    // The 0xEE added first must still lead the payload, so an append that overwrote it or went in
    // front would not match.
    Bytes expected{0xEE};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(payload_of(atom), expected) << c.name;
  }
}

// Each 8-byte value goes to buf + 1 in a 10-byte buffer filled with 0x55, so a write one byte too
// wide changes an end byte. -2.0 is 0xC000000000000000, hence seven zeros and then 0xC0 in
// little-endian order.
TEST(AtomWriterBase, EncodersWriteOnlyTheirWidth) {
  uint8_t buf[10];
  std::memset(buf, 0x55, sizeof buf);
  write_uint64_be_in_buffer(0x1122334455667788ull, buf + 1);
  EXPECT_EQ(Bytes(buf, buf + 10), (Bytes{0x55, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x55}));
  std::memset(buf, 0x55, sizeof buf);
  write_double_le_in_buffer(-2.0, buf + 1);
  EXPECT_EQ(Bytes(buf, buf + 10), (Bytes{0x55, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x55}));
}

TEST(AtomWriterBase, HeaderFormSwitchesAtTheLargeLimit) {
  const Atom_Writer atom("mdat");
  struct Case {
    uint64_t payload;
    bool large;
    uint64_t size;
  } cases[] = {
      {0, false, 8},
      {0xFFFFFFF6ull, false, 0xFFFFFFFEull},  // the largest normal header
      {0xFFFFFFF7ull, true, 0xFFFFFFF7ull + 16},  // length + 8 == 0xFFFFFFFF is never stored
      {0x123456789ull, true, 0x123456789ull + 16},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so a call that leaves the flag unset fails
    // the check.
    bool is_large = !c.large;
    EXPECT_EQ(atom.len_data_to_atom_size(&is_large, c.payload), c.size) << c.payload;
    EXPECT_EQ(is_large, c.large) << c.payload;
  }
}

// A container-like atom that reports a huge payload, to see the 64-bit header without
// allocating four gigabytes.
class Huge_Atom : public Atom_Writer {
 public:
  explicit Huge_Atom(uint64_t payload) : Atom_Writer("mdat"), payload_(payload) {}
  // The header writer takes its size from this virtual call, so the reported payload shows in the
  // header though no data was added.
  uint64_t get_atom_size(bool* is_large) const override {
    return len_data_to_atom_size(is_large, payload_);
  }

 private:
  uint64_t payload_;
};

TEST(AtomWriterBase, HeaderCarriesTheVirtualSizeInBothForms) {
  uint8_t header[16];
  // 0xFFFFFFF7 + 16 is 0x100000007, too wide for 32 bits: the size field holds 1 and the real size
  // follows the type as 64 bits.
  EXPECT_EQ(Huge_Atom(0xFFFFFFF7ull).write_header_atom_in_buffer(header), 16u);
  EXPECT_EQ(Bytes(header, header + 16),
            (Bytes{0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 1, 0, 0, 0, 7}));
  EXPECT_EQ(Huge_Atom(0xFFFFFFF6ull).write_header_atom_in_buffer(header), 8u);
  EXPECT_EQ(Bytes(header, header + 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFE, 'm', 'd', 'a', 't'}));
}

TEST(AtomWriterBase, CopyOfALeafWritesTheSameBytes) {
  Atom_Writer original("pasp");
  original.add_uint32(1920);
  original.add_uint32(1440);
  std::vector<Atom_Writer> list;
  // push_back covers copy construction; the assignment below covers copying onto an atom that
  // already exists.
  list.push_back(original);
  EXPECT_EQ(serialise(list[0]), serialise(original));
  Atom_Writer assigned;
  assigned = original;
  EXPECT_EQ(serialise(assigned), serialise(original));
}

}  // namespace
