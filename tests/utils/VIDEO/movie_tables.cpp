/*
 * Loads a movie file into memory, walks its atoms and copies the table fields of each trak into
 * plain structs that tests can compare. The byte vector and the atom tree stay in the result,
 * because the moov pointer and later payload searches refer to them.
 */
#include "tests/utils/VIDEO/movie_tables.h"

#include <algorithm>
#include <stdexcept>

namespace {

std::string fourcc(const std::vector<uint8_t>& b, uint64_t at) {
  return std::string(reinterpret_cast<const char*>(&b.at(at)), 4);
}

TrackTables read_track(const std::vector<uint8_t>& b, const WalkedAtom& trak) {
  TrackTables t;
  const WalkedAtom* tkhd = trak.find("tkhd");
  const WalkedAtom* hdlr = trak.find("mdia/hdlr");
  const WalkedAtom* mdhd = trak.find("mdia/mdhd");
  const WalkedAtom* stbl = trak.find("mdia/minf/stbl");
  if (!tkhd || !hdlr || !mdhd || !stbl) throw std::runtime_error("incomplete trak");
  // The fixed offsets fit version 0 headers with 32-bit times: 4 bytes of version and flags plus
  // two 4-byte times put the track id at 12.
  t.track_id = be32(b, tkhd->payload_offset() + 12);
  t.handler = fourcc(b, hdlr->payload_offset() + 8);
  t.media_time_scale = be32(b, mdhd->payload_offset() + 12);
  t.media_duration = be32(b, mdhd->payload_offset() + 16);
  t.stsd = stbl->find("stsd");
  if (t.stsd) t.entry_type = fourcc(b, t.stsd->payload_offset() + 12);
  const WalkedAtom* co = stbl->find("stco");
  if (!co) {
    co = stbl->find("co64");
    t.co64 = true;
  }
  if (co) {
    const uint32_t n = be32(b, co->payload_offset() + 4);
    for (uint32_t i = 0; i < n; ++i) {
      // Entries start after version, flags and count, so co64 entry 2 sits at 8 + 8 * 2 = 24.
      const uint64_t at = co->payload_offset() + 8 + (t.co64 ? 8ull : 4ull) * i;
      t.chunk_offsets.push_back(t.co64 ? be64(b, at) : be32(b, at));
    }
  }
  if (const WalkedAtom* stsz = stbl->find("stsz")) {
    t.sample_size = be32(b, stsz->payload_offset() + 4);
    t.sample_count = be32(b, stsz->payload_offset() + 8);
    if (t.sample_size == 0)
      for (uint32_t i = 0; i < t.sample_count; ++i)
        t.sample_sizes.push_back(be32(b, stsz->payload_offset() + 12 + 4ull * i));
  }
  return t;
}

}  // namespace

const TrackTables* MovieFile::track(const std::string& handler, size_t nth) const {
  // nth drops only on a handler match, so nth = 1 skips one matching track and returns the second.
  for (const TrackTables& t : tracks)
    if (t.handler == handler && nth-- == 0) return &t;
  return nullptr;
}

bool MovieFile::payload_contains(const WalkedAtom& atom, const std::string& needle) const {
  const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(atom.payload_offset());
  const auto last = first + static_cast<std::ptrdiff_t>(atom.payload_size());
  return std::search(first, last, needle.begin(), needle.end()) != last;
}

MovieFile read_movie(const std::string& path) {
  MovieFile m;
  m.bytes = read_file_bytes(path);
  m.top = walk_atoms(m.bytes);
  for (const WalkedAtom& a : m.top)
    if (a.type == "moov") m.moov = &a;
  if (m.moov)
    for (const WalkedAtom* trak : m.moov->find_all("trak"))
      m.tracks.push_back(read_track(m.bytes, *trak));
  // Moving keeps moov valid because the vector hands over its buffer; a copied MovieFile would
  // still point into the source's top.
  return m;
}
