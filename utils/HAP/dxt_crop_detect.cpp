// Border detection: the corners decide whether to look at all, then each block row is measured
// from both ends until its first block that fails the predicate.
#include "utils/HAP/dxt_crop_detect.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "utils/HAP/dxt_predicates.h"

namespace {

// Starting value for the minimums below. A row that is not full has at most 65534 leading blocks,
// since block counts fit 16 bits, so no real measurement equals it.
constexpr uint16_t kUnset = 65535;

// The outputs are zeroed before anything can throw or return early, so callers see "no border"
// unless the measurement runs to its end.
void detect_crop_template(const DXT_Frame* frame, uint16_t* top, uint16_t* bottom, uint16_t* left,
                          uint16_t* right, bool alpha_mode) {
  *top = *bottom = *left = *right = 0;
  if (alpha_mode && frame->codec != DXT5 && frame->codec != RGTC1)
    throw std::runtime_error(
        "Crop detect alpha DXT non supporte pour detection sur crop (DXT5(alpha) ou RGTC1 supporte)");
  const uint32_t bx = get_dxt_horizontal_block_count(frame->width);
  const uint32_t by = get_dxt_vertical_block_count(frame->height);
  // Without blocks there are no corners, and bx - 1 or by - 1 would wrap around to a huge index.
  if (bx == 0 || by == 0) return;
  const uint64_t block_bytes = get_length_one_bloc_dxt(frame->codec);
  check_texture_length(frame, "Crop detect : la texture est plus courte que ses blocs");
  // The alpha half is the first 8 bytes of a DXT5 block and the whole of an RGTC1 block, so one
  // predicate serves both once the step is block_bytes.
  auto holds = [&](uint32_t x, uint32_t y) {
    const uint8_t* block = frame->data + (static_cast<uint64_t>(y) * bx + x) * block_bytes;
    return alpha_mode ? is_alpha_block_black(block) : is_dxt1_block_black(block);
  };

  // A border on one side covers both corners of that side, and those lie on different diagonals: a
  // top border needs (0, 0) and (bx - 1, 0). If either diagonal has no matching corner, no side
  // can have a border and the full scan is skipped.
  const bool main_diagonal = holds(0, 0) || holds(bx - 1, by - 1);
  const bool other_diagonal = holds(0, by - 1) || holds(bx - 1, 0);
  if (!main_diagonal || !other_diagonal) return;

  // lead[y] == bx marks a row that matches from end to end; its trail stays 0 and must not be read
  // as a measurement.
  std::vector<uint16_t> lead(by), trail(by, 0);
  for (uint32_t y = 0; y < by; ++y) {
    uint32_t n = 0;
    while (n < bx && holds(n, y)) ++n;
    lead[y] = static_cast<uint16_t>(n);
    if (n == bx) continue;
    uint32_t t = 0;
    // The row is known to hold a failing block, so the scan stops there at the latest; x >= 1 also
    // keeps the unsigned x from wrapping when only column 0 fails.
    for (uint32_t x = bx - 1; x >= 1 && holds(x, y); --x) ++t;
    trail[y] = static_cast<uint16_t>(t);
  }

  uint32_t t = 0;
  while (t < by && lead[t] == bx) ++t;
  if (t == by) {
    *top = static_cast<uint16_t>(by);
    return;
  }
  uint32_t b = 0;
  // Row t is not full, so this count ends at or before it and top and bottom can never overlap.
  for (uint32_t y = by - 1; y > 0 && lead[y] == bx; --y) ++b;

  uint16_t l = kUnset, r = kUnset;
  for (uint32_t y = t; y < by - b; ++y) {
    l = std::min(l, lead[y]);
    // A full row between the borders must not limit the right side: its trail of 0 would force the
    // result to 0. Its lead of bx is harmless to the left minimum. Rows with lead 2 and 1 and
    // trail 3 and 4 give left 1, right 3.
    if (lead[y] < bx) r = std::min(r, trail[y]);
  }
  if (l == kUnset) throw std::runtime_error("Crop detect erreur recup crop left");
  if (r == kUnset) throw std::runtime_error("Crop detect erreur recup crop right");
  *top = static_cast<uint16_t>(t);
  *bottom = static_cast<uint16_t>(b);
  *left = l;
  *right = r;
}

}  // namespace

void detect_dxt_alpha_crop(const DXT_Frame* frame, uint16_t* top, uint16_t* bottom, uint16_t* left,
                           uint16_t* right) {
  detect_crop_template(frame, top, bottom, left, right, true);
}

void detect_dxt_black_crop(const DXT_Frame* frame, uint16_t* top, uint16_t* bottom, uint16_t* left,
                           uint16_t* right) {
  if (frame->codec == DXT1) {
    detect_crop_template(frame, top, bottom, left, right, false);
  } else if (frame->codec == DXT5) {
    detect_crop_template(frame, top, bottom, left, right, true);
  } else {
    // Nothing to examine; zeros rather than whatever the caller's variables held.
    *top = *bottom = *left = *right = 0;
  }
}

bool detect_need_alpha_dxt_text(const DXT_Frame* frame) {
  if (frame->codec != DXT5 && frame->codec != RGTC1)
    throw std::runtime_error("Detect need alpha codec non supporte (DXT5(alpha) ou RGTC1 supporte)");
  // The cast comes first because two 16-bit counts are promoted to int, and 65535 * 65535 does not
  // fit a 32-bit int.
  const uint64_t blocks = static_cast<uint64_t>(get_dxt_horizontal_block_count(frame->width)) *
                          get_dxt_vertical_block_count(frame->height);
  const uint64_t block_bytes = get_length_one_bloc_dxt(frame->codec);
  check_texture_length(frame, "Detect need alpha : la texture est plus courte que ses blocs");
  // One block that is not opaque settles the answer, so only a texture without need of alpha is
  // read to its end.
  for (uint64_t i = 0; i < blocks; ++i)
    if (!is_alpha_opaque(frame->data + i * block_bytes)) return true;
  return false;
}
