// Layouts, conversions and guarded placement of the gather checks' source blocks.
#include "checkvec_source.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace checkvec {

namespace {

uint8_t keep_8(uint32_t v) { return static_cast<uint8_t>(v); }
uint8_t high_byte(uint32_t v) { return static_cast<uint8_t>(v >> 8); }
// Bit 15 alone decides full scale, so 32768 and everything above it give 255. Below that v >> 7
// already fits a byte: 16384 gives 128 and 32767 gives 255.
uint8_t full_scale_32768(uint32_t v) { return (v & 0x8000) ? 255 : static_cast<uint8_t>(v >> 7); }
// The mask matters when samples go beyond the format's range: 1023 gives 255, but 1024 wraps to 0
// because bits 10 to 15 are ignored.
uint8_t bits_2_to_9(uint32_t v) { return static_cast<uint8_t>((v >> 2) & 0xFF); }
uint8_t bits_4_to_11(uint32_t v) { return static_cast<uint8_t>((v >> 4) & 0xFF); }

// The last four columns must agree with each other: `dropped` holds the bits that `to_8` ignores,
// and `step` is the distance between samples one 8-bit value apart. For rgb10_le_p that is bits 2
// to 9 kept, 0xFC03 dropped and a step of 4.
const Format kFormats[] = {
    {DXTENC_PIXFMT_ARGB8, "argb8", 1, 4, false, {1, 2, 3, 0}, 255, keep_8, 1, 0},
    {DXTENC_PIXFMT_BGRA8, "bgra8", 1, 4, false, {2, 1, 0, 3}, 255, keep_8, 1, 0},
    {DXTENC_PIXFMT_RGBA8, "rgba8", 1, 4, false, {0, 1, 2, 3}, 255, keep_8, 1, 0},
    {DXTENC_PIXFMT_RGB8, "rgb8", 1, 3, false, {0, 1, 2, -1}, 255, keep_8, 1, 0},
    {DXTENC_PIXFMT_BGR8, "bgr8", 1, 3, false, {2, 1, 0, -1}, 255, keep_8, 1, 0},
    {DXTENC_PIXFMT_ARGB16_LE, "argb16_le", 2, 4, false, {1, 2, 3, 0}, 65535, high_byte, 256, 0x00FF},
    {DXTENC_PIXFMT_RGBA16_LE, "rgba16_le", 2, 4, false, {0, 1, 2, 3}, 65535, high_byte, 256, 0x00FF},
    {DXTENC_PIXFMT_ARGB15_1_LE, "argb15_1_le", 2, 4, false, {1, 2, 3, 0}, 32768, full_scale_32768, 128, 0x007F},
    {DXTENC_PIXFMT_RGBA8_P, "rgba8_p", 1, 1, true, {0, 1, 2, 3}, 255, keep_8, 1, 0},
    {DXTENC_PIXFMT_RGB8_P, "rgb8_p", 1, 1, true, {0, 1, 2, -1}, 255, keep_8, 1, 0},
    {DXTENC_PIXFMT_RGB10_LE_P, "rgb10_le_p", 2, 1, true, {0, 1, 2, -1}, 1023, bits_2_to_9, 4, 0xFC03},
    {DXTENC_PIXFMT_RGB12_LE_P, "rgb12_le_p", 2, 1, true, {0, 1, 2, -1}, 4095, bits_4_to_11, 16, 0xF00F},
    {DXTENC_PIXFMT_RGBA16_LE_P, "rgba16_le_p", 2, 1, true, {0, 1, 2, 3}, 65535, high_byte, 256, 0x00FF},
    {DXTENC_PIXFMT_RGB16_LE_P, "rgb16_le_p", 2, 1, true, {0, 1, 2, -1}, 65535, high_byte, 256, 0x00FF},
};

// One arena per plane: data pages followed by a page that cannot be read.
constexpr size_t kArenaData = 2 * 4096;
struct Arena {
  uint8_t* data = nullptr;
  Arena() {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages because mprotect works on pages: 8192 bytes stay 8192 with 4 KiB
    // pages and become 65536 with 64 KiB pages.
    const size_t data_bytes = (kArenaData + page - 1) / page * page;
    void* m = mmap(nullptr, data_bytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();
    uint8_t* base = static_cast<uint8_t*>(m);
    if (mprotect(base + data_bytes, page, PROT_NONE) != 0) std::abort();
    // Counted back from the guard page, so data + kArenaData is the first unreadable byte whatever
    // the page size.
    data = base + data_bytes - kArenaData;
  }
};
// The four arenas are mapped on first use and shared by all blocks. Placing a new block overwrites
// the memory that an earlier SourceBlock still points to, so finish with one block before making
// the next.
Arena& arena(int plane) {
  static Arena arenas[4];
  return arenas[plane];
}

int plane_count(const Format& f) { return f.planar ? 4 : 1; }
// A planar format without alpha has -1 in where[3], so plane 3 counts as unused although
// plane_count gives 4.
bool plane_used(const Format& f, int p) {
  if (!f.planar) return p == 0;
  for (int c = 0; c < 4; ++c)
    if (f.where[c] == p) return true;
  return false;
}
int plane_row_bytes(const Format& f) { return f.planar ? 4 * f.sample_bytes : f.row_bytes(); }

// Offset of pixel k's sample of channel c from its plane's top-left sample, in bytes.
int64_t sample_offset(const SourceBlock& s, int k, Channel c) {
  const Format& f = *s.fmt;
  const int plane = f.planar ? f.where[c] : 0;
  // For argb8, pixel 6 and channel R: column 2 * 4 + 1 = 9 in row 1, so the offset is stride + 9,
  // or -7 with a stride of -16.
  const int column = f.planar ? k % 4 : (k % 4) * f.samples + f.where[c];
  return (k / 4) * s.stride[plane] + column * f.sample_bytes;
}

// `top` is included. With 65535 the divisor is 65536, which still fits the 32-bit arithmetic.
uint16_t draw(Rng& rng, uint32_t top) { return static_cast<uint16_t>(rng.next() % (top + 1)); }

uint32_t edge_value(Rng& rng, const Format& f, uint32_t top) {
  static const uint32_t k8[] = {0, 1, 2, 127, 128, 253, 254, 255};
  static const uint32_t k16[] = {0,    1,    3,    4,     127,   128,   255,   256,   511,   1020,
                                 1023, 1024, 4095, 4096,  32767, 32768, 32769, 65279, 65280, 65535};
  if (f.sample_bytes == 1) return k8[rng.below(8)];
  uint32_t v;
  // Redraws until the value fits. The list holds 0, so some value passes for any top; for 1023,
  // eleven of the twenty do.
  do {
    v = k16[rng.below(20)];
  } while (v > top);
  return v;
}

// The stride's magnitude is at least one row, so rows never overlap. The largest is 32 + 100 + 1 =
// 133 bytes, so a block spans at most 3 * 133 + 32 = 431 bytes and fits well inside an arena.
int64_t pick_stride(const Format& f, Rng& rng, bool odd_strides) {
  const int64_t row = plane_row_bytes(f);
  static const int64_t kExtra[] = {0, 0, 4, 12, 36, 100};
  int64_t s = row + kExtra[rng.below(6)];
  // The extras are all multiples of 4, so this is the one place where a 16-bit format gets rows at
  // odd addresses.
  if (odd_strides && f.sample_bytes == 2 && rng.below(4) == 0) s += 1;
  if (rng.below(5) == 0) s = -s;  // bottom-up images
  return s;
}

}  // namespace

// The reference is to the static table, so blocks can keep a pointer to it. An id that is not in
// the table aborts.
const Format& format(DxtEnc_PixFmt id) {
  for (const Format& f : kFormats)
    if (f.id == id) return f;
  std::abort();
}

int cases_of(Kind kind) {
  switch (kind) {
    case Kind::Random: return 1500;
    case Kind::Edge: return 600;
    // Counting n from 0, the 24 Extreme cases below run the eight patterns three times, so that
    // pattern 3 raises R, G and B in turn.
    case Kind::Flat: return 200;
    case Kind::Extreme: return 24;
  }
  return 0;
}

// `n` selects the variant within a kind, while the values come from `rng`. The block returned
// points into the shared arenas and is valid until the next call.
SourceBlock make_source(const Format& f, Kind kind, int n, Rng& rng, bool beyond_range,
                        bool odd_strides) {
  const uint32_t top = beyond_range ? (f.sample_bytes == 1 ? 255u : 65535u) : f.top;
  SourceBlock s{};
  s.fmt = &f;
  for (int p = 0; p < 4; ++p) s.stride[p] = pick_stride(f, rng, odd_strides);

  switch (kind) {
    case Kind::Random:
      for (auto& px : s.sample)
        for (uint16_t& v : px) v = draw(rng, top);
      break;
    case Kind::Edge: {
      for (auto& px : s.sample)
        for (uint16_t& v : px) v = static_cast<uint16_t>(edge_value(rng, f, top));
      if (n % 3 == 0) {
        // All pixels alike but one, off by one 8-bit step (or only in dropped low bits).
        const uint16_t base[4] = {draw(rng, top), draw(rng, top), draw(rng, top), draw(rng, top)};
        for (auto& px : s.sample) std::memcpy(px, base, sizeof base);
        const int k = static_cast<int>(rng.below(16)), c = static_cast<int>(rng.below(4));
        const uint32_t step = n % 2 ? 1 : f.step;  // odd cases: only dropped bits differ
        // Steps down where stepping up would pass the top: for rgb10_le_p, 1022 + 4 exceeds 1023,
        // so the pixel gets 1018.
        s.sample[k][c] = static_cast<uint16_t>(base[c] + step <= top ? base[c] + step : base[c] - step);
      }
      break;
    }
    case Kind::Flat: {
      const uint16_t base[3] = {draw(rng, top), draw(rng, top), draw(rng, top)};
      for (auto& px : s.sample) {
        for (int c = 0; c < 3; ++c) px[c] = base[c];
        px[kA] = draw(rng, top);  // alpha never takes part in colour
      }
      // Every other flat 16-bit block differs only in bits the conversion drops.
      if (f.dropped != 0 && n % 2 == 1) {
        for (auto& px : s.sample)
          for (int c = 0; c < 3; ++c) {
            // Samples with bit 15 set all mean 255 in argb15_1_le: vary none of them.
            if (f.id == DXTENC_PIXFMT_ARGB15_1_LE && (px[c] & 0x8000)) continue;
            const uint16_t v = static_cast<uint16_t>((px[c] & ~f.dropped) | (rng.next() & f.dropped));
            // For 10- and 12-bit samples `dropped` includes the bits above the range. A draw that
            // sets one of them is discarded when samples must stay in range, and the pixel keeps
            // its base value.
            if (v <= top) px[c] = v;
          }
      }
      break;
    }
    case Kind::Extreme: {
      // All zero, all at the top of the range, and mixes of the two per channel and pixel.
      const int pattern = n % 8;
      for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 4; ++c) {
          bool high = false;
          switch (pattern) {
            case 0: high = false; break;
            case 1: high = true; break;
            // Adding the row number shifts the pattern by one on each row, which makes a
            // checkerboard.
            case 2: high = (k + k / 4) % 2 == 0; break;
            case 3: high = c == n / 8 % 4; break;
            case 4: high = k < 8; break;
            case 5: high = k == 15; break;
            case 6: high = k == 0; break;
            // Each channel follows its own bit of k: R alternates by column, G by column pairs, B
            // by row and A by row pairs.
            default: high = ((k >> (c % 4)) & 1) != 0; break;
          }
          s.sample[k][c] = static_cast<uint16_t>(high ? top : 0);
        }
      break;
    }
  }

  // Place each used plane so that its highest byte read is the last before the guard page, and
  // fill what lies around the samples with noise.
  for (int p = 0; p < plane_count(f); ++p) {
    if (!plane_used(f, p)) {
      // Null, so that a kernel touching a plane the format lacks does not quietly read valid
      // memory.
      s.plane[p] = nullptr;
      continue;
    }
    const int64_t st = s.stride[p], row = plane_row_bytes(f);
    // Offsets from the top-left sample of the lowest and highest byte read. With 16-byte rows,
    // stride 20 gives 0 and 75, and stride -20 gives -60 and 15.
    const int64_t low = st < 0 ? 3 * st : 0, high = st < 0 ? row - 1 : 3 * st + row - 1;
    uint8_t* end = arena(p).data + kArenaData;
    uint8_t* top_left = end - 1 - high;
    // The noise has to come before the samples, which then overwrite their own bytes and leave it
    // in the padding between rows.
    for (int64_t i = low; i <= high; ++i) top_left[i] = rng.byte();
    s.plane[p] = top_left;
  }
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 4; ++c) {
      if (!f.has(static_cast<Channel>(c))) continue;
      uint8_t* at = const_cast<uint8_t*>(s.plane[f.planar ? f.where[c] : 0]) + sample_offset(s, k, static_cast<Channel>(c));
      // Written byte by byte, low byte first, since an odd stride can leave a 16-bit sample
      // unaligned.
      at[0] = static_cast<uint8_t>(s.sample[k][c]);
      if (f.sample_bytes == 2) at[1] = static_cast<uint8_t>(s.sample[k][c] >> 8);
    }
  return s;
}

// Ask only for channels the format has, as a `where` of -1 is no valid plane or sample. The value
// comes from memory and not from s.sample, so it covers the placement too: bytes 34 12 in
// rgba16_le read as 0x1234 and give 0x12.
uint8_t model_channel(const SourceBlock& s, int k, Channel c) {
  const Format& f = *s.fmt;
  const uint8_t* at = s.plane[f.planar ? f.where[c] : 0] + sample_offset(s, k, c);
  const uint32_t v = f.sample_bytes == 1 ? at[0] : static_cast<uint32_t>(at[0] | at[1] << 8);
  return f.to_8(v);
}

// Rows run from top to bottom whatever the stride's sign, without their padding. Call it while the
// arenas still hold this block.
Fields SourceBlock::describe() const {
  Fields out;
  const Format& f = *fmt;
  for (int p = 0; p < plane_count(f); ++p) {
    if (!plane[p]) continue;
    for (int y = 0; y < 4; ++y)
      out.push_back(field(std::string(f.name) + " plane " + std::to_string(p) + " row " + std::to_string(y),
                          plane[p] + y * stride[p], plane_row_bytes(f)));
    out.push_back(field_of("stride " + std::to_string(p), stride[p]));
  }
  return out;
}

}  // namespace checkvec
