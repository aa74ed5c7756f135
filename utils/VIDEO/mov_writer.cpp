/*
 * Holds an atom as a type and a growing payload, and turns it into file bytes on request. The add
 * calls append to data_; get_atom_size measures the result and write_bytes_in_buffer puts the
 * header and then the payload into the caller's buffer. Both header forms are decided in one
 * place, len_data_to_atom_size, so measuring and writing agree.
 */
#include "utils/VIDEO/mov_writer.h"

#include <cstring>
#include <iostream>

#include "utils/VIDEO/mov_byte_encoding.h"

namespace {

// T is deduced from both the encoder and the value, so the two must agree in type. The encoder has
// to fill exactly sizeof(T) bytes, and it alone decides the byte order.
template <typename T>
void append_encoded(std::vector<uint8_t>& data, void (*encode)(T, uint8_t*), T value) {
  uint8_t bytes[sizeof(T)];
  encode(value, bytes);
  data.insert(data.end(), bytes, bytes + sizeof(T));
}

}  // namespace

Atom_Writer::Atom_Writer() { set_type("    "); }

Atom_Writer::Atom_Writer(const char* type) { set_type(type); }

Atom_Writer::Atom_Writer(const Atom_Writer& other) : data_(other.data_) {
  std::memcpy(type_, other.type_, sizeof type_);
}

Atom_Writer& Atom_Writer::operator=(const Atom_Writer& other) {
  std::memcpy(type_, other.type_, sizeof type_);
  data_ = other.data_;
  return *this;
}

Atom_Writer::~Atom_Writer() = default;

uint64_t Atom_Writer::get_atom_size(bool* is_large) const {
  return len_data_to_atom_size(is_large, data_.size());
}

uint64_t Atom_Writer::write_bytes_in_buffer(uint8_t* out) const {
  const uint64_t header = write_header_atom_in_buffer(out);
  // The payload starts 8 or 16 bytes in, as the header reports. An empty vector may hand out a
  // null pointer, which memcpy must not be given.
  if (!data_.empty()) std::memcpy(out + header, data_.data(), data_.size());
  return header + data_.size();
}

void Atom_Writer::set_type(const char* type) {
  // Reads four bytes whatever they are, so `type` needs no terminator but must have four readable
  // bytes.
  std::memcpy(type_, type, 4);
  type_[4] = '\0';
}

void Atom_Writer::set_type(char c0, char c1, char c2, char c3) {
  type_[0] = c0;
  type_[1] = c1;
  type_[2] = c2;
  type_[3] = c3;
  type_[4] = '\0';
}

uint64_t Atom_Writer::len_data_to_atom_size(bool* is_large, uint64_t data_length) const {
  // A payload of 0xFFFFFFF6 bytes gives 0xFFFFFFFE and keeps the short header; one byte more
  // reaches 0xFFFFFFFF and gets the long one, for a size of 0x100000007.
  if (data_length + 8 >= 0xFFFFFFFFull) {
    *is_large = true;
    return data_length + 16;
  }
  *is_large = false;
  return data_length + 8;
}

uint64_t Atom_Writer::write_header_atom_in_buffer(uint8_t* out) const {
  bool is_large = false;
  // This is a virtual call, so in a container the header carries the size its override reports,
  // not that of data_.
  const uint64_t size = get_atom_size(&is_large);
  if (is_large) {
    // A 32-bit size of 1 tells readers that the real size follows the type as 64 bits.
    write_uint32_be_in_buffer(1, out);
    std::memcpy(out + 4, type_, 4);
    write_uint64_be_in_buffer(size, out + 8);
    return 16;
  }
  write_uint32_be_in_buffer(static_cast<uint32_t>(size), out);
  std::memcpy(out + 4, type_, 4);
  return 8;
}

void Atom_Writer::print_atom_header() const {
  bool is_large = false;
  std::cout << "ATOM : " << type_ << ". LENGTH : " << get_atom_size(&is_large) << std::endl;
}

void Atom_Writer::add_data(const std::vector<uint8_t>& bytes) {
  data_.insert(data_.end(), bytes.begin(), bytes.end());
}

// Copies `length` bytes and does not look for a terminator, so zero bytes go in too. The source
// must not lie inside data_, which may move while growing.
void Atom_Writer::add_data_from_c_string(const void* bytes, uint64_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  data_.insert(data_.end(), p, p + length);
}

void Atom_Writer::add_uint8(uint8_t value) { data_.push_back(value); }

void Atom_Writer::add_uint16(uint16_t value) { append_encoded(data_, write_uint16_be_in_buffer, value); }
void Atom_Writer::add_uint16_le(uint16_t value) { append_encoded(data_, write_uint16_le_in_buffer, value); }
void Atom_Writer::add_uint32(uint32_t value) { append_encoded(data_, write_uint32_be_in_buffer, value); }
void Atom_Writer::add_uint32_le(uint32_t value) { append_encoded(data_, write_uint32_le_in_buffer, value); }
void Atom_Writer::add_uint64(uint64_t value) { append_encoded(data_, write_uint64_be_in_buffer, value); }
void Atom_Writer::add_uint64_le(uint64_t value) { append_encoded(data_, write_uint64_le_in_buffer, value); }
void Atom_Writer::add_float_be(float value) { append_encoded(data_, write_float_be_in_buffer, value); }
void Atom_Writer::add_float_le(float value) { append_encoded(data_, write_float_le_in_buffer, value); }
void Atom_Writer::add_double_be(double value) { append_encoded(data_, write_double_be_in_buffer, value); }
void Atom_Writer::add_double_le(double value) { append_encoded(data_, write_double_le_in_buffer, value); }
