// NEON kernels of the fast DXT1 range fit: endpoint estimate (slot 29), index match (slot 28)
// and least-squares refit (slot 30), installed together.
#pragma once

#include <cstdint>

void mc_neonr(const uint8_t* block, uint64_t colour0, uint64_t colour1, uint64_t* index_word,
              const uint8_t* expand);
// Writes all eight statistics (entries 3 and 7 as 0); its power steps round every product and
// sum on its own, so its endpoints can differ from oc_dxt1's in rare blocks.
void oc_neonr(const uint8_t* block, uint64_t* endpoint_a, uint64_t* endpoint_b, int32_t* stats);
// Must not be given an index word whose 16 indices are all equal.
void rc_neonr(const uint8_t* block, uint64_t* colour0, uint64_t* colour1, uint64_t index_word,
              int32_t* stats);
