// init_dsp_ck2_c as a table: exactly the 76 cluster-fit slots, each holding its kernel, and
// every other byte of the context as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "dxtenc/cluster_search.h"

namespace {

// Fills two contexts with the same byte pattern, lets the set-up function write to one of them,
// and compares the two in pointer-sized slots. A slot named in the map must hold its kernel, and
// the rest must still match the untouched context. The as_pointer overloads bring four kernel
// signatures down to one pointer type, so that a single map can hold them all, and a function of
// some other signature does not compile there.
void* as_pointer(CfListKernel* f) { return reinterpret_cast<void*>(f); }
void* as_pointer(CfEqualKernel* f) { return reinterpret_cast<void*>(f); }
void* as_pointer(CfList16Kernel* f) { return reinterpret_cast<void*>(f); }
void* as_pointer(void (*f)(float*, float*)) { return reinterpret_cast<void*>(f); }

TEST(InitDspCk2, FillsExactlyTheClusterFitSlots) {
  // A key is the distance from the start of the context in pointers. The gaps are part of the
  // test: 94 to 96, 108 to 110, 138 to 140, 143, 146 to 148 and 150 must stay as they were.
  const std::map<int, void*> expected = {
      {79, as_pointer(pc_cfv2)},    {80, as_pointer(pc_cfv3)},    {81, as_pointer(pc_cfv4)},
      {82, as_pointer(pc_cfv5)},    {83, as_pointer(pc_cfv6)},    {84, as_pointer(pc_cfv7)},
      {85, as_pointer(pc_cfv8)},    {86, as_pointer(pc_cfv9)},    {87, as_pointer(pc_cfv10)},
      {88, as_pointer(pc_cfv11)},   {89, as_pointer(pc_cfv12)},   {90, as_pointer(pc_cfv13)},
      {91, as_pointer(pc_cfv14)},   {92, as_pointer(pc_cfv15)},   {93, as_pointer(pc_cfv16)},
      {97, as_pointer(lkcf5_2z)},   {98, as_pointer(lkcf6_2z)},   {99, as_pointer(lkcf7_2z)},
      {100, as_pointer(lkcf8_2z)},  {101, as_pointer(lkcf9_2z)},  {102, as_pointer(lkcf10_2z)},
      {103, as_pointer(lkcf11_2z)}, {104, as_pointer(lkcf12_2z)}, {105, as_pointer(lkcf13_2z)},
      {106, as_pointer(lkcf14_2z)}, {107, as_pointer(lkcf15_2z)}, {111, as_pointer(lkcf5_1z)},
      {112, as_pointer(lkcf6_1z)},  {113, as_pointer(lkcf7_1z)},  {114, as_pointer(lkcf8_1z)},
      {115, as_pointer(lkcf9_1z)},  {116, as_pointer(lkcf10_1z)}, {117, as_pointer(lkcf11_1z)},
      {118, as_pointer(lkcf12_1z)}, {119, as_pointer(lkcf13_1z)}, {120, as_pointer(lkcf14_1z)},
      {121, as_pointer(lkcf15_1z)}, {122, as_pointer(lkcf2_0z)},  {123, as_pointer(lkcf3_0z)},
      {124, as_pointer(lkcf4_0z)},  {125, as_pointer(lkcf5_0z)},  {126, as_pointer(lkcf6_0z)},
      {127, as_pointer(lkcf7_0z)},  {128, as_pointer(lkcf8_0z)},  {129, as_pointer(lkcf9_0z)},
      {130, as_pointer(lkcf10_0z)}, {131, as_pointer(lkcf11_0z)}, {132, as_pointer(lkcf12_0z)},
      {133, as_pointer(lkcf13_0z)}, {134, as_pointer(lkcf14_0z)}, {135, as_pointer(lkcf15_0z)},
      {136, as_pointer(lkcf2_r)},   {137, as_pointer(lkcf3_r)},   {141, as_pointer(lkcf7_r)},
      {142, as_pointer(lkcf8_r)},   {144, as_pointer(lkcf10_r)},  {145, as_pointer(lkcf11_r)},
      {149, as_pointer(lkcf15_r)},  {151, as_pointer(lkcfeq_3)},  {152, as_pointer(lkcfeq_4)},
      {153, as_pointer(lkcfeq_5)},  {154, as_pointer(lkcfeq_6)},  {155, as_pointer(lkcfeq_7)},
      {156, as_pointer(lkcfeq_8)},  {157, as_pointer(lkcfeq_9)},  {158, as_pointer(lkcfeq_10)},
      {159, as_pointer(lkcfeq_11)}, {160, as_pointer(lkcfeq_12)}, {161, as_pointer(lkcfeq_13)},
      {162, as_pointer(lkcfeq_14)}, {163, as_pointer(lkcfeq_15)}, {164, as_pointer(lkcf16_eq)},
      {165, as_pointer(lkcf16_2z)}, {166, as_pointer(lkcf16_1z)}, {167, as_pointer(lkcf16_0z)},
      {168, as_pointer(lkcf16_r)},
  };
  // A map silently drops a second entry with the same key, so a mistyped slot number shows up here
  // as a smaller count.
  ASSERT_EQ(expected.size(), 76u);

  DxtEncodeurContext ctx;
  // The pattern is neither zero nor a kernel address, so a slot that was merely cleared is noticed
  // too.
  std::memset(&ctx, 0xA5, sizeof ctx);
  DxtEncodeurContext untouched;
  std::memset(&untouched, 0xA5, sizeof untouched);
  init_dsp_ck2_c(&ctx);

  const unsigned char* now = reinterpret_cast<const unsigned char*>(&ctx);
  const unsigned char* before = reinterpret_cast<const unsigned char*>(&untouched);
  for (int slot = 0; slot < 174; ++slot) {
    void* held;
    // Copying the bytes out reads the slot as a pointer without regard to the member type declared
    // there.
    std::memcpy(&held, now + slot * sizeof(void*), sizeof held);
    const auto e = expected.find(slot);
    if (e != expected.end()) {
      EXPECT_EQ(held, e->second) << "slot " << slot;
    } else {
      // Compared as bytes, because the fill pattern is not a meaningful pointer value.
      EXPECT_EQ(std::memcmp(now + slot * sizeof(void*), before + slot * sizeof(void*), sizeof(void*)), 0)
          << "slot " << slot << " moved";
    }
  }
  // Both this check and the slot numbers rely on the kernel table lying at the very start of the
  // context.
  EXPECT_EQ(std::memcmp(now + sizeof(DxtEncDsp), before + sizeof(DxtEncDsp), sizeof ctx - sizeof(DxtEncDsp)), 0)
      << "nothing behind the table moves";
  // The named members are the numbered slots.
  EXPECT_EQ(reinterpret_cast<void*>(ctx.dsp.partition_list_1z[cf_index(9)]), as_pointer(lkcf9_1z));
  // Together with the line above, this ties slots 93 and 115 to their members, so a reordered
  // table cannot pass on numbers alone.
  EXPECT_EQ(reinterpret_cast<void*>(ctx.dsp.range_sums[cf_index(16)]), as_pointer(pc_cfv16));
}

}  // namespace
