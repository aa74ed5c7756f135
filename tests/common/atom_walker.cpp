/*
 * Turns a byte string into a tree of atoms and answers lookups on it. walk_atoms reads one level
 * of headers, checks each size against its parent's range and calls itself for containers and
 * sample descriptions; other atoms stay leaves. The search methods return pointers into the tree,
 * so it must outlive them and stay unchanged.
 */
#include "tests/common/atom_walker.h"

#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace {

const std::set<std::string>& container_types() {
  // The containers whose payload is nothing but child atoms.
  static const std::set<std::string> kTypes = {"moov", "trak", "mdia", "minf", "stbl",
                                               "udta", "tref", "tapt", "edts", "gmhd"};
  return kTypes;
}

// A sample description holds its version, flags and entry count before the entries.
constexpr uint64_t k_stsd_head = 8;

}  // namespace

// at() checks the range, so reading past the end throws std::out_of_range, unlike the
// std::runtime_error for a badly sized atom.
uint16_t be16(const std::vector<uint8_t>& b, uint64_t at) {
  return static_cast<uint16_t>(b.at(at) << 8 | b.at(at + 1));
}
uint32_t be32(const std::vector<uint8_t>& b, uint64_t at) {
  return static_cast<uint32_t>(be16(b, at)) << 16 | be16(b, at + 2);
}
uint64_t be64(const std::vector<uint8_t>& b, uint64_t at) {
  return static_cast<uint64_t>(be32(b, at)) << 32 | be32(b, at + 4);
}
// Each byte is widened to unsigned before shifting; as a plain int, a top byte of 128 or more
// would run into the sign bit at << 24.
uint32_t le32(const std::vector<uint8_t>& b, uint64_t at) {
  return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
         static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

std::vector<uint8_t> read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<WalkedAtom> walk_atoms(const std::vector<uint8_t>& bytes, uint64_t begin,
                                   uint64_t end) {
  std::vector<WalkedAtom> atoms;
  uint64_t at = begin;
  while (at < end) {
    // Also catches stray bytes: 1 to 7 left after the last child throw instead of being ignored.
    if (end - at < 8) throw std::runtime_error("truncated atom header");
    WalkedAtom atom;
    atom.offset = at;
    atom.size = be32(bytes, at);
    atom.type.assign(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    atom.header_size = 8;
    // A 32-bit size of 1 marks the long form, with the real size in the eight bytes after the
    // type.
    if (atom.size == 1) {
      atom.size = be64(bytes, at + 8);
      atom.header_size = 16;
    }
    // Compared with end - at, because at + size could wrap for a huge 64-bit size. Refusing sizes
    // below the header, 0 included, also makes sure each pass moves forward.
    if (atom.size < atom.header_size || atom.size > end - at)
      throw std::runtime_error("atom " + atom.type + " does not fit its parent");
    if (container_types().count(atom.type)) {
      atom.children = walk_atoms(bytes, atom.payload_offset(), at + atom.size);
    } else if (atom.type == "stsd") {
      // Without this check the child range would begin past its end, and the loop would quietly
      // return no entries.
      if (atom.payload_size() < k_stsd_head) throw std::runtime_error("truncated stsd");
      atom.children = walk_atoms(bytes, atom.payload_offset() + k_stsd_head, at + atom.size);
    }
    atoms.push_back(atom);
    at += atom.size;
  }
  return atoms;
}

std::vector<WalkedAtom> walk_atoms(const std::vector<uint8_t>& bytes) {
  return walk_atoms(bytes, 0, bytes.size());
}

// Follows only the first child that matches each step: if the first "trak" lacks the rest of the
// path the result is nullptr, even when a later "trak" has it.
const WalkedAtom* WalkedAtom::find(const std::string& path) const {
  const size_t slash = path.find('/');
  const std::string head = path.substr(0, slash);
  for (const auto& c : children) {
    if (c.type != head) continue;
    if (slash == std::string::npos) return &c;
    return c.find(path.substr(slash + 1));
  }
  return nullptr;
}

// Looks at direct children only and keeps file order; the result is empty when none match.
std::vector<const WalkedAtom*> WalkedAtom::find_all(const std::string& type) const {
  std::vector<const WalkedAtom*> out;
  for (const auto& c : children)
    if (c.type == type) out.push_back(&c);
  return out;
}

std::vector<std::string> WalkedAtom::child_types() const {
  std::vector<std::string> types;
  for (const auto& c : children) types.push_back(c.type);
  return types;
}
