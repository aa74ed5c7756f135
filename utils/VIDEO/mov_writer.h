// Base of every QuickTime atom writer: a four-character type and, for a leaf, its payload in
// file order. Containers override the two virtual operations to measure and write their children.
#pragma once
#include <cstdint>
#include <vector>

class Atom_Writer {
 public:
  Atom_Writer();                     // type four spaces, empty payload
  explicit Atom_Writer(const char* type);  // first four bytes of `type`
  // A copy keeps the type and the payload only: a copy of a leaf writes the same bytes as the
  // original, and is how the image-extension atoms travel as plain values.
  Atom_Writer(const Atom_Writer& other);
  Atom_Writer& operator=(const Atom_Writer& other);
  // Containers release their children through this base.
  virtual ~Atom_Writer();

  // Size of the whole atom including its header; `is_large` tells whether the header needs the
  // 64-bit size form.
  virtual uint64_t get_atom_size(bool* is_large) const;
  // Writes the whole atom at `out` (room for get_atom_size bytes) and returns the bytes written,
  // always equal to get_atom_size.
  virtual uint64_t write_bytes_in_buffer(uint8_t* out) const;

  void set_type(const char* type);
  void set_type(char c0, char c1, char c2, char c3);
  const char* type() const { return type_; }
  const std::vector<uint8_t>& data() const { return data_; }

  // Header length + payload length; the 16-byte form is chosen when length + 8 reaches
  // 0xFFFFFFFF, so a normal header never carries 0xFFFFFFFF.
  uint64_t len_data_to_atom_size(bool* is_large, uint64_t data_length) const;
  // Writes the normal or large header for the size this object reports; returns 8 or 16.
  uint64_t write_header_atom_in_buffer(uint8_t* out) const;
  void print_atom_header() const;

  void add_data(const std::vector<uint8_t>& bytes);
  void add_data_from_c_string(const void* bytes, uint64_t length);
  void add_uint8(uint8_t value);
  void add_uint16(uint16_t value);
  void add_uint16_le(uint16_t value);
  void add_uint32(uint32_t value);
  void add_uint32_le(uint32_t value);
  void add_uint64(uint64_t value);
  void add_uint64_le(uint64_t value);
  void add_float_be(float value);
  void add_float_le(float value);
  void add_double_be(double value);
  void add_double_le(double value);

 private:
  char type_[5];  // four characters, kept terminated for printing
  std::vector<uint8_t> data_;
};
