// Test helper: reads back the per-track tables of a written movie through the atom walker.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/atom_walker.h"

struct TrackTables {
  uint32_t track_id = 0;
  std::string handler;     // "vide", "soun", "tmcd"
  std::string entry_type;  // the sample description entry's type
  uint32_t media_time_scale = 0;
  uint32_t media_duration = 0;
  std::vector<uint64_t> chunk_offsets;
  bool co64 = false;
  uint32_t sample_size = 0;   // stsz: 0 when each sample has its own size
  uint32_t sample_count = 0;  // stsz
  std::vector<uint32_t> sample_sizes;
  const WalkedAtom* stsd = nullptr;
};

struct MovieFile {
  std::vector<uint8_t> bytes;
  std::vector<WalkedAtom> top;
  const WalkedAtom* moov = nullptr;
  std::vector<TrackTables> tracks;

  const TrackTables* track(const std::string& handler, size_t nth = 0) const;
  // True when `needle` occurs inside the payload of `atom`.
  bool payload_contains(const WalkedAtom& atom, const std::string& needle) const;
};

// Parses the file at `path`; the walker throws when atoms do not nest.
MovieFile read_movie(const std::string& path);
