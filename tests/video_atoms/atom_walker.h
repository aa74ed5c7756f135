// A small reader of serialised atom trees for the tests: checks that every container's children
// tile its payload exactly and lets a test find atoms by their path of types.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "tests/video_atoms/atom_test_util.h"

struct Walked_Atom {
  std::string type;
  size_t offset = 0;  // of the header in the walked bytes
  size_t header = 8;
  uint64_t size = 0;
  std::vector<Walked_Atom> children;
};

inline bool walk_atoms_into(const Bytes& b, size_t begin, size_t end, std::vector<Walked_Atom>* out);

// Reads one atom at `at`; containers are read down to their leaves.
inline bool walk_one_atom(const Bytes& b, size_t at, size_t end, Walked_Atom* atom) {
  static const std::set<std::string> containers = {"moov", "trak", "mdia", "minf", "stbl",
                                                   "tapt", "tref", "edts", "gmhd", "udta"};
  if (end - at < 8) return false;
  atom->offset = at;
  atom->type.assign(b.begin() + at + 4, b.begin() + at + 8);
  atom->size = read_u32_be(b, at);
  if (atom->size == 1) {
    if (end - at < 16) return false;
    atom->size = (uint64_t(read_u32_be(b, at + 8)) << 32) | read_u32_be(b, at + 12);
    atom->header = 16;
  }
  if (atom->size < atom->header || atom->size > end - at) return false;
  const size_t payload_end = at + atom->size;
  if (containers.count(atom->type)) {
    return walk_atoms_into(b, at + atom->header, payload_end, &atom->children);
  }
  if (atom->type == "stsd") {  // version and flags, entry count, then the entries
    return walk_atoms_into(b, at + atom->header + 8, payload_end, &atom->children);
  }
  return true;
}

inline bool walk_atoms_into(const Bytes& b, size_t begin, size_t end, std::vector<Walked_Atom>* out) {
  size_t at = begin;
  while (at < end) {
    Walked_Atom atom;
    if (!walk_one_atom(b, at, end, &atom)) return false;
    at += atom.size;
    out->push_back(atom);
  }
  return at == end;
}

// Serialises `atom` (with the size checks of serialise) and reads it back as a tree.
inline Walked_Atom walk_atom(const Atom_Writer& atom, Bytes* bytes_out = nullptr) {
  const Bytes bytes = serialise(atom);
  Walked_Atom root;
  EXPECT_TRUE(walk_one_atom(bytes, 0, bytes.size(), &root)) << "malformed tree " << atom.type();
  EXPECT_EQ(root.size, bytes.size());
  if (bytes_out) *bytes_out = bytes;
  return root;
}

inline std::vector<std::string> child_types(const Walked_Atom& atom) {
  std::vector<std::string> types;
  for (const Walked_Atom& c : atom.children) types.push_back(c.type);
  return types;
}

// The atom reached by following child types, e.g. {"mdia", "minf", "stbl"}; null when absent.
inline const Walked_Atom* find_path(const Walked_Atom& root, const std::vector<std::string>& path) {
  const Walked_Atom* at = &root;
  for (const std::string& type : path) {
    const Walked_Atom* next = nullptr;
    for (const Walked_Atom& c : at->children) {
      if (c.type == type) {
        next = &c;
        break;
      }
    }
    if (!next) return nullptr;
    at = next;
  }
  return at;
}
