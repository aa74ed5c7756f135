// Test helper: parses QuickTime atoms from a byte string or a file, so tests check what a
// reader sees rather than what the writer believes it wrote. Every container's children must
// tile its payload exactly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WalkedAtom {
  std::string type;
  uint64_t offset = 0;       // offset of the atom's first header byte in the parsed bytes
  uint64_t size = 0;         // whole atom, header included
  uint64_t header_size = 0;  // 8, or 16 for the 64-bit form
  std::vector<WalkedAtom> children;

  uint64_t payload_offset() const { return offset + header_size; }
  uint64_t payload_size() const { return size - header_size; }
  // First child of this type (nullptr when absent); a path such as "mdia/minf/stbl" descends.
  const WalkedAtom* find(const std::string& path) const;
  std::vector<const WalkedAtom*> find_all(const std::string& type) const;
  std::vector<std::string> child_types() const;
};

std::vector<uint8_t> read_file_bytes(const std::string& path);
// Parses the atoms in [begin, end) of `bytes`, descending into the containers and into the
// entries of sample descriptions. Throws std::runtime_error when an atom does not fit its parent.
std::vector<WalkedAtom> walk_atoms(const std::vector<uint8_t>& bytes, uint64_t begin, uint64_t end);
std::vector<WalkedAtom> walk_atoms(const std::vector<uint8_t>& bytes);

uint16_t be16(const std::vector<uint8_t>& b, uint64_t at);
uint32_t be32(const std::vector<uint8_t>& b, uint64_t at);
uint64_t be64(const std::vector<uint8_t>& b, uint64_t at);
uint32_t le32(const std::vector<uint8_t>& b, uint64_t at);
