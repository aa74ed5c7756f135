// A BC7 block decoder of the tests' own (all eight modes), written apart from the encoder so
// that every block the encoder writes can be checked against the published format.
#pragma once

#include <cstdint>

namespace bc7test {

// Decodes one 16-byte block into 16 RGBA pixels (64 bytes, row by row). Returns the mode, or -1
// for a block with no mode bit in its first byte (decoded as transparent black, as the format
// says).
int decode_bc7_block(const uint8_t block[16], uint8_t rgba[64]);

// The fields of a decoded block, for tests that look inside it.
struct Bc7Fields {
  int mode = -1;
  int partition = 0;
  int rotation = 0;
  int index_selection = 0;
};
Bc7Fields read_bc7_fields(const uint8_t block[16]);

// Subset of pixel i in pattern p (two or three subsets), and whether pixel i is an anchor.
int bc7_subset_of(int subsets, int pattern, int pixel);
bool bc7_is_anchor(int subsets, int pattern, int pixel);

}  // namespace bc7test
