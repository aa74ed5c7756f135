#include "host/velmo_render_movie_frames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

namespace velmo_render {

namespace {

// A movie file read by offset; the errno of the first read that failed.
struct MovieReader {
  int fd;
  int error = 0;

  // Reads exactly `n` bytes at `offset`.
  bool read_at(uint64_t offset, uint8_t* out, size_t n) {
    while (n > 0) {
      const ssize_t got = pread(fd, out, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && error == 0) error = errno;
      if (got <= 0) return false;
      out += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }
};

uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

constexpr uint32_t fourcc(const char (&c)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 | static_cast<uint8_t>(c[3]);
}

// Calls `each(type, payload_begin, payload_end)` for every atom in [begin, end) until it returns
// false; false for an atom whose size does not fit where it stands.
using EachAtom = std::function<bool(uint32_t, uint64_t, uint64_t)>;
bool for_each_atom(MovieReader& in, uint64_t begin, uint64_t end, const EachAtom& each) {
  uint64_t at = begin;
  while (at + 8 <= end) {
    uint8_t head[16];
    if (!in.read_at(at, head, 8)) return false;
    uint64_t size = be32(head);
    uint64_t header = 8;
    if (size == 1) {
      if (at + 16 > end || !in.read_at(at + 8, head + 8, 8)) return false;
      size = static_cast<uint64_t>(be32(head + 8)) << 32 | be32(head + 12);
      header = 16;
    } else if (size == 0) {
      size = end - at;  // to the end of what holds it
    }
    if (size < header || size > end - at) return false;
    if (!each(be32(head + 4), at + header, at + size)) return true;
    at += size;
  }
  return true;
}

// The payload of the first atom of `type` in [begin, end).
bool find_atom(MovieReader& in, uint64_t begin, uint64_t end, uint32_t type, uint64_t* payload, uint64_t* payload_end) {
  bool found = false;
  const bool whole = for_each_atom(in, begin, end, [&](uint32_t t, uint64_t b, uint64_t e) {
    if (t != type) return true;
    *payload = b;
    *payload_end = e;
    found = true;
    return false;
  });
  return whole && found;
}

// Reads the table of `count` entries of `width` bytes each after the first `skip` bytes of the
// payload [b, e); false where it does not fit there.
bool read_table(MovieReader& in, uint64_t b, uint64_t e, uint64_t skip, uint64_t count, uint64_t width,
                std::vector<uint8_t>* out) {
  if (e - b < skip || (e - b - skip) / width < count) return false;
  out->resize(static_cast<size_t>(count * width));
  return count == 0 || in.read_at(b + skip, out->data(), out->size());
}

// The payload of the table `box` of a sample table [b, e).
bool find_box(MovieReader& in, uint64_t b, uint64_t e, const char* box, uint64_t* pb, uint64_t* pe) {
  const char name[5] = {box[0], box[1], box[2], box[3], 0};
  return find_atom(in, b, e, fourcc(name), pb, pe);
}

// The samples of a sample table [b, e) that lie within a file of `file_bytes`: a sample counts
// where its chunk's offset, and its place after the chunk's samples before it, leave all of it
// in the file. Nothing where a table is missing or does not fit its atom.
std::optional<uint32_t> samples_within(MovieReader& in, uint64_t b, uint64_t e, uint64_t file_bytes) {
  uint64_t sb = 0, se = 0, cb = 0, ce = 0, ob = 0, oe = 0;
  if (!find_box(in, b, e, "stsz", &sb, &se) || !find_box(in, b, e, "stsc", &cb, &ce)) return std::nullopt;
  bool wide = false;
  if (!find_box(in, b, e, "stco", &ob, &oe)) {
    if (!find_box(in, b, e, "co64", &ob, &oe)) return std::nullopt;
    wide = true;
  }
  // stsz: version and flags, the one size of every sample (or 0), the count, then each size.
  uint8_t head[12];
  if (se - sb < 12 || !in.read_at(sb, head, sizeof head)) return std::nullopt;
  const uint32_t one_size = be32(head + 4), samples = be32(head + 8);
  std::vector<uint8_t> sizes, runs, offsets;
  if (one_size == 0 && !read_table(in, sb, se, 12, samples, 4, &sizes)) return std::nullopt;
  // stsc and stco (co64): version and flags, the count, then the entries.
  if (ce - cb < 8 || oe - ob < 8 || !in.read_at(cb, head, 8)) return std::nullopt;
  const uint32_t run_count = be32(head + 4);
  if (!in.read_at(ob, head, 8)) return std::nullopt;
  const uint32_t chunks = be32(head + 4);
  if (!read_table(in, cb, ce, 8, run_count, 12, &runs) || !read_table(in, ob, oe, 8, chunks, wide ? 8 : 4, &offsets)) {
    return std::nullopt;
  }
  uint32_t sample = 0, within = 0;
  for (uint32_t run = 0; run < run_count && sample < samples; ++run) {
    const uint8_t* r = runs.data() + 12 * run;
    const uint64_t first = be32(r), per_chunk = be32(r + 4);
    const uint64_t next = run + 1 < run_count ? be32(r + 12) : static_cast<uint64_t>(chunks) + 1;
    for (uint64_t chunk = std::max<uint64_t>(first, 1); chunk < next && chunk <= chunks && sample < samples; ++chunk) {
      const uint8_t* o = offsets.data() + (wide ? 8 : 4) * (chunk - 1);
      uint64_t at = wide ? static_cast<uint64_t>(be32(o)) << 32 | be32(o + 4) : be32(o);
      const uint64_t in_chunk = std::min<uint64_t>(per_chunk, samples - sample);
      if (one_size != 0) {
        // Of equal sizes: those that end within the file, counted without a walk.
        const uint64_t fit = at <= file_bytes ? (file_bytes - at) / one_size : 0;
        within += static_cast<uint32_t>(std::min(fit, in_chunk));
        sample += static_cast<uint32_t>(in_chunk);
        continue;
      }
      for (uint64_t i = 0; i < in_chunk; ++i, ++sample) {
        const uint64_t size = be32(sizes.data() + 4 * static_cast<size_t>(sample));
        if (at <= file_bytes && size <= file_bytes - at) ++within;
        at += size;
      }
    }
  }
  return within;
}

// The samples of a track within the file, when it is a video track.
std::optional<uint32_t> video_samples_of_track(MovieReader& in, uint64_t begin, uint64_t end, uint64_t file_bytes) {
  uint64_t mdia = 0, mdia_end = 0, hdlr = 0, hdlr_end = 0;
  if (!find_atom(in, begin, end, fourcc("mdia"), &mdia, &mdia_end)) return std::nullopt;
  // The handler: version and flags, the component type, then the handler's own type.
  uint8_t handler[12];
  if (!find_atom(in, mdia, mdia_end, fourcc("hdlr"), &hdlr, &hdlr_end) || hdlr_end - hdlr < 12 ||
      !in.read_at(hdlr, handler, sizeof handler) || be32(handler + 8) != fourcc("vide")) {
    return std::nullopt;
  }
  uint64_t b = mdia, e = mdia_end;
  for (const char* box : {"minf", "stbl"}) {
    if (!find_box(in, b, e, box, &b, &e)) return std::nullopt;
  }
  return samples_within(in, b, e, file_bytes);
}

}  // namespace

std::optional<uint32_t> movie_video_frames(int fd, int* read_error) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    if (read_error != nullptr) *read_error = errno;
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  MovieReader in{fd};
  uint64_t moov = 0, moov_end = 0;
  std::optional<uint32_t> frames;
  if (find_atom(in, 0, static_cast<uint64_t>(st.st_size), fourcc("moov"), &moov, &moov_end)) {
    for_each_atom(in, moov, moov_end, [&](uint32_t type, uint64_t b, uint64_t e) {
      if (type == fourcc("trak")) frames = video_samples_of_track(in, b, e, static_cast<uint64_t>(st.st_size));
      return !frames;
    });
  }
  if (!frames && in.error != 0 && read_error != nullptr) *read_error = in.error;
  return frames;
}

std::optional<uint32_t> entry_video_frames(int folder, const std::string& name, int* error) {
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return std::nullopt;
  }
  const std::optional<uint32_t> frames = movie_video_frames(fd, error);
  ::close(fd);
  return frames;
}

}  // namespace velmo_render
