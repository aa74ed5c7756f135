// Range sums of the cluster fit: for every contiguous run of the ordered weighted colours, the
// sums the least-squares endpoint fit needs, pre-scaled by DXT1's palette weights.
#pragma once

#include <cstdint>

// Layout of one table, the contract with the partition records (which hold byte offsets into it):
// - G = N(N+1)/2 groups of 48 bytes from byte 0. Group 0 is the empty range (zeros); the range
//   [a, b) of ordered positions has group b when a = 0 and a*N - a(a-1)/2 + (b - a) - 1 when
//   a >= 1; the whole range [0, N) has no group. A group is three rows of four floats (x, y, z, w):
//   row 0 the plain sums, row 1 x, y, z times 1/3 and w times 1/9, row 2 x, y, z times 2/3 and
//   w times 4/9.
// - Scalars from byte 48*G. N = 2 to 15: N(N+1)/2 + 1 floats, scalar 0 of the empty range, then
//   the sum of w times 2/9 of [a, b) at index a*N - a(a-1)/2 + (b - a), [0, N) included.
//   N = 16: 17 floats by range length c, the float nearest 2c/9 (all weights are 1).
constexpr int cf_group_count(int n) { return n * (n + 1) / 2; }
constexpr int cf_scalar_count(int n) { return n == 16 ? 17 : n * (n + 1) / 2 + 1; }
constexpr int cf_scalars_at(int n) { return 48 * cf_group_count(n); }
constexpr int cf_range_sums_bytes(int n) { return cf_scalars_at(n) + 4 * cf_scalar_count(n); }

// Group of the non-empty range [a, b), b - a < n.
constexpr int cf_range_group(int n, int a, int b) {
  return a == 0 ? b : a * n - a * (a - 1) / 2 + (b - a) - 1;
}
// Byte offset of row 0 or 1 of [a, b); an empty range names group 0.
constexpr int64_t cf_row_offset(int n, int a, int b, int row) {
  return (a == b ? 0 : 48 * cf_range_group(n, a, b)) + 16 * row;
}
// Byte offset of the cross-term scalar of [i, k) (the two inner clusters of a split).
constexpr int64_t cf_cross_offset(int n, int i, int k) {
  const int index = n == 16 ? k - i : (i == k ? 0 : i * n - i * (i - 1) / 2 + (k - i));
  return cf_scalars_at(n) + 4 * index;
}

// The driver's buffer, large enough for every N (the N = 16 table takes 6596 bytes).
enum : int { CF_RANGE_SUMS_BYTES = 6600 };
struct alignas(32) ClusterFitRangeSums {
  float values[CF_RANGE_SUMS_BYTES / 4];
};
static_assert(cf_range_sums_bytes(16) <= CF_RANGE_SUMS_BYTES, "the buffer holds every table");

// Slots 79 to 93: points are the N ordered weighted colours (w*r, w*g, w*b, w), for N = 16
// (r, g, b, 1); sums receives the whole table of its N.
void pc_cfv2(float* points, float* sums);
void pc_cfv3(float* points, float* sums);
void pc_cfv4(float* points, float* sums);
void pc_cfv5(float* points, float* sums);
void pc_cfv6(float* points, float* sums);
void pc_cfv7(float* points, float* sums);
void pc_cfv8(float* points, float* sums);
void pc_cfv9(float* points, float* sums);
void pc_cfv10(float* points, float* sums);
void pc_cfv11(float* points, float* sums);
void pc_cfv12(float* points, float* sums);
void pc_cfv13(float* points, float* sums);
void pc_cfv14(float* points, float* sums);
void pc_cfv15(float* points, float* sums);
void pc_cfv16(float* points, float* sums);

// The float nearest 2c/9 for c = 0 to 16: the N = 16 scalars.
extern const float cf_two_ninths_by_length[17];
