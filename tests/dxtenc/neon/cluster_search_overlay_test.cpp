// init_dsp_ck4_neonr as a table: the 76 search slots of init_dsp_ck2_c, each with the vector twin
// of its portable kernel, nothing else written; and the context set-up installs it where it should.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "dxtenc/cluster_search.h"
#include "dxtenc/dxtenc.h"
#include "dxtenc/neon/cluster_lists_10_14_neon.h"
#include "dxtenc/neon/cluster_lists_neon.h"
#include "dxtenc/neon/overlays_neon.h"
#include "dxtenc/neon/partition_15_16_neon.h"

namespace {

// Flattens a kernel's function pointer to void*, so that kernels of different signatures fit one
// table and can be compared with the raw slot values that slots() copies out.
template <typename F>
void* ptr(F* f) { return reinterpret_cast<void*>(f); }

// One row of the expectation: the position in DxtEncDsp counted in pointers, the kernel expected
// there without DXTENC_FEATURE_VECTOR, and the one expected with it.
struct Twin {
  int slot;
  void* portable;
  void* vector;
};

// The expected mapping, shared by the three tests and built on the first call. Slot numbers are
// written out rather than taken from member names, so a member added to or moved within DxtEncDsp
// makes the checks fail. Numbers the list skips, such as 94 to 96 or 138 to 140, count as slots
// the overlay must leave alone.
const std::vector<Twin>& twins() {
  static const std::vector<Twin> t = {
      {79, ptr(pc_cfv2), ptr(pc_cf_2_neonr)},          {80, ptr(pc_cfv3), ptr(pc_cf_3_neonr)},
      {81, ptr(pc_cfv4), ptr(pc_cf_4_neonr)},          {82, ptr(pc_cfv5), ptr(pc_cf_5_neonr)},
      {83, ptr(pc_cfv6), ptr(pc_cf_6_neonr)},          {84, ptr(pc_cfv7), ptr(pc_cf_7_neonr)},
      {85, ptr(pc_cfv8), ptr(pc_cf_8_neonr)},          {86, ptr(pc_cfv9), ptr(pc_cf_9_neonr)},
      {87, ptr(pc_cfv10), ptr(pc_cf_10_neonr)},        {88, ptr(pc_cfv11), ptr(pc_cf_11_neonr)},
      {89, ptr(pc_cfv12), ptr(pc_cf_12_neonr)},        {90, ptr(pc_cfv13), ptr(pc_cf_13_neonr)},
      {91, ptr(pc_cfv14), ptr(pc_cf_14_neonr)},        {92, ptr(pc_cfv15), ptr(pc_cf_15_neonr)},
      {93, ptr(pc_cfv16), ptr(pc_cf_16_neonr)},        {97, ptr(lkcf5_2z), ptr(lkcf5_2z_neonr)},
      {98, ptr(lkcf6_2z), ptr(lkcf6_2z_neonr)},        {99, ptr(lkcf7_2z), ptr(lkcf7_2z_neonr)},
      {100, ptr(lkcf8_2z), ptr(lkcf8_2z_neonr)},       {101, ptr(lkcf9_2z), ptr(lkcf9_2z_neonr)},
      {102, ptr(lkcf10_2z), ptr(lkcf10_2z_neonr)},     {103, ptr(lkcf11_2z), ptr(lkcf11_2z_neonr)},
      {104, ptr(lkcf12_2z), ptr(lkcf12_2z_neonr)},     {105, ptr(lkcf13_2z), ptr(lkcf13_2z_neonr)},
      {106, ptr(lkcf14_2z), ptr(lkcf14_2z_neonr)},     {107, ptr(lkcf15_2z), ptr(lkcf15_2z_neonr)},
      {111, ptr(lkcf5_1z), ptr(lkcf5_1z_neonr)},       {112, ptr(lkcf6_1z), ptr(lkcf6_1z_neonr)},
      {113, ptr(lkcf7_1z), ptr(lkcf7_1z_neonr)},       {114, ptr(lkcf8_1z), ptr(lkcf8_1z_neonr)},
      {115, ptr(lkcf9_1z), ptr(lkcf9_1z_neonr)},       {116, ptr(lkcf10_1z), ptr(lkcf10_1z_neonr)},
      {117, ptr(lkcf11_1z), ptr(lkcf11_1z_neonr)},     {118, ptr(lkcf12_1z), ptr(lkcf12_1z_neonr)},
      {119, ptr(lkcf13_1z), ptr(lkcf13_1z_neonr)},     {120, ptr(lkcf14_1z), ptr(lkcf14_1z_neonr)},
      {121, ptr(lkcf15_1z), ptr(lkcf15_1z_neonr)},     {122, ptr(lkcf2_0z), ptr(lkcf2_0z_neonr)},
      {123, ptr(lkcf3_0z), ptr(lkcf3_0z_neonr)},       {124, ptr(lkcf4_0z), ptr(lkcf4_0z_neonr)},
      {125, ptr(lkcf5_0z), ptr(lkcf5_0z_neonr)},       {126, ptr(lkcf6_0z), ptr(lkcf6_0z_neonr)},
      {127, ptr(lkcf7_0z), ptr(lkcf7_0z_neonr)},       {128, ptr(lkcf8_0z), ptr(lkcf8_0z_neonr)},
      {129, ptr(lkcf9_0z), ptr(lkcf9_0z_neonr)},       {130, ptr(lkcf10_0z), ptr(lkcf10_0z_neonr)},
      {131, ptr(lkcf11_0z), ptr(lkcf11_0z_neonr)},     {132, ptr(lkcf12_0z), ptr(lkcf12_0z_neonr)},
      {133, ptr(lkcf13_0z), ptr(lkcf13_0z_neonr)},     {134, ptr(lkcf14_0z), ptr(lkcf14_0z_neonr)},
      {135, ptr(lkcf15_0z), ptr(lkcf15_0z_neonr)},     {136, ptr(lkcf2_r), ptr(lkcf2_r_neonr)},
      {137, ptr(lkcf3_r), ptr(lkcf3_r_neonr)},         {141, ptr(lkcf7_r), ptr(lkcf7_r_neonr)},
      {142, ptr(lkcf8_r), ptr(lkcf8_r_neonr)},         {144, ptr(lkcf10_r), ptr(lkcf10_r_neonr)},
      {145, ptr(lkcf11_r), ptr(lkcf11_r_neonr)},       {149, ptr(lkcf15_r), ptr(lkcf15_r_neonr)},
      {151, ptr(lkcfeq_3), ptr(lkcfeq_3_neonr)},       {152, ptr(lkcfeq_4), ptr(lkcfeq_4_neonr)},
      {153, ptr(lkcfeq_5), ptr(lkcfeq_5_neonr)},       {154, ptr(lkcfeq_6), ptr(lkcfeq_6_neonr)},
      {155, ptr(lkcfeq_7), ptr(lkcfeq_7_neonr)},       {156, ptr(lkcfeq_8), ptr(lkcfeq_8_neonr)},
      {157, ptr(lkcfeq_9), ptr(lkcfeq_9_neonr)},       {158, ptr(lkcfeq_10), ptr(lkcfeq_10_neonr)},
      {159, ptr(lkcfeq_11), ptr(lkcfeq_11_neonr)},     {160, ptr(lkcfeq_12), ptr(lkcfeq_12_neonr)},
      {161, ptr(lkcfeq_13), ptr(lkcfeq_13_neonr)},     {162, ptr(lkcfeq_14), ptr(lkcfeq_14_neonr)},
      {163, ptr(lkcfeq_15), ptr(lkcfeq_15_neonr)},     {164, ptr(lkcf16_eq), ptr(lkcf16_eq_neonr)},
      {165, ptr(lkcf16_2z), ptr(lkcf16_2z_neonr)},     {166, ptr(lkcf16_1z), ptr(lkcf16_1z_neonr)},
      {167, ptr(lkcf16_0z), ptr(lkcf16_0z_neonr)},     {168, ptr(lkcf16_r), ptr(lkcf16_r_neonr)},
  };
  return t;
}

// Holds as long as DxtEncDsp is made of nothing but pointer-sized members; a member of another
// size would shift every slot number after it.
constexpr size_t kSlots = sizeof(DxtEncDsp) / sizeof(void*);

// Copies the table out byte for byte, so that element i is the i-th pointer of the struct whatever
// its declared type.
std::vector<void*> slots(const DxtEncDsp& dsp) {
  std::vector<void*> s(kSlots);
  std::memcpy(s.data(), &dsp, sizeof dsp);
  return s;
}

// Runs the overlay alone on a context filled with a pattern and compares it with a second context
// filled alike, so a stray write shows as a difference.
TEST(InitDspCk4Neon, WritesExactlyTheSearchSlotsWithTheirTwins) {
  // A row dropped from the list would otherwise only move its slot to the untouched group; the
  // fixed count keeps the list itself honest.
  ASSERT_EQ(twins().size(), 76u);
  DxtEncodeurContext ctx, untouched;
  // A non-zero fill also reveals a slot that the overlay sets to null, which a cleared context
  // would hide.
  std::memset(&ctx, 0xA5, sizeof ctx);
  std::memset(&untouched, 0xA5, sizeof untouched);
  init_dsp_ck4_neonr(&ctx);
  const std::vector<void*> now = slots(ctx.dsp), before = slots(untouched.dsp);
  std::set<int> written;
  for (const Twin& t : twins()) {
    written.insert(t.slot);
    EXPECT_EQ(now[t.slot], t.vector) << "slot " << t.slot;
  }
  // The complement of the list: a slot without a twin must still hold the fill pattern.
  for (size_t slot = 0; slot < kSlots; ++slot) {
    if (written.count(int(slot)) == 0) {
      EXPECT_EQ(now[slot], before[slot]) << "slot " << slot << " moved";
    }
  }
  // The rest of the context is compared as raw bytes from sizeof(DxtEncDsp) on, which relies on
  // dsp being the first member of the context.
  const auto* a = reinterpret_cast<const unsigned char*>(&ctx);
  const auto* b = reinterpret_cast<const unsigned char*>(&untouched);
  EXPECT_EQ(std::memcmp(a + sizeof(DxtEncDsp), b + sizeof(DxtEncDsp), sizeof ctx - sizeof(DxtEncDsp)), 0);
}

// Runs the real context set-up on a 64 by 36 picture and returns true when it reports 0. The
// context is cleared first, so slots that set-up leaves alone compare equal between two contexts
// instead of showing stack leftovers.
bool set_up(DxtEncodeurContext* ctx, uint32_t codec, uint8_t quality, uint32_t fmt, uint32_t features) {
  *ctx = {};
  // Keeps whatever set-up prints out of the test log. The capture has to end before returning,
  // because googletest allows one stdout capturer at a time and this helper runs repeatedly.
  testing::internal::CaptureStdout();
  const bool ok = dxtenc_init_context(ctx, 64, 36, static_cast<DxtEncCodec>(codec), quality, 0,
                                      static_cast<DxtEnc_PixFmt>(fmt), DXTENC_PAD_REPEAT, 1, features) == 0;
  testing::internal::GetCapturedStdout();
  return ok;
}

// DXT1 and DXT5 at Normal and Slow: the 76 slots hold the portable kernel without the bit and
// its twin with it; besides them only the other vector families move (alpha 1 to 4, colour
// gathers and range fit 26 to 30, colour set, axes and projections 31, 34 to 63).
TEST(InitDspCk4Neon, ContextSetUpInstallsItUnderTheVectorBit) {
  // Slots that may differ between the two contexts and are not checked here. 32 and 33 are left
  // out on purpose of the range below, so they must stay equal.
  std::set<int> other_families = {1, 2, 3, 4, 26, 27, 28, 29, 30, 31};
  for (int slot = 34; slot <= 63; ++slot) other_families.insert(slot);
  for (uint32_t fmt : {0u, 5u})
    for (uint32_t codec : {0u, 1u})
      for (uint8_t quality : {2, 3}) {
        // The cast makes quality print as a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << "pix_fmt " << fmt << " codec " << codec << " quality " << int(quality));
        DxtEncodeurContext plain, vec;
        // Both contexts get the same arguments except for the vector bit, so a difference between
        // their tables comes from that bit alone.
        ASSERT_TRUE(set_up(&plain, codec, quality, fmt, 0xF8));
        ASSERT_TRUE(set_up(&vec, codec, quality, fmt, 0xF8 | DXTENC_FEATURE_VECTOR));
        const std::vector<void*> a = slots(plain.dsp), b = slots(vec.dsp);
        std::set<int> search;
        for (const Twin& t : twins()) {
          search.insert(t.slot);
          // Checking the portable side too shows that the overlay replaces the right kernel, not
          // just that a vector kernel ends up in the slot.
          EXPECT_EQ(a[t.slot], t.portable) << "slot " << t.slot;
          EXPECT_EQ(b[t.slot], t.vector) << "slot " << t.slot;
        }
        for (size_t slot = 0; slot < kSlots; ++slot) {
          // Whatever belongs neither to the search list nor to the other families must not depend
          // on the vector bit.
          if (search.count(int(slot)) == 0 && other_families.count(int(slot)) == 0) {
            EXPECT_EQ(a[slot], b[slot]) << "slot " << slot;
          }
        }
      }
}

// Fast and the other codecs keep the search slots as the portable set-up leaves them.
TEST(InitDspCk4Neon, NotInstalledOutsideNormalAndSlowColour) {
  // Pairs of codec and quality. Codecs 0 and 1 appear at quality 1 only, since the test above
  // covers them at 2 and 3.
  const std::pair<uint32_t, uint8_t> settings[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 2}};
  for (const auto& [codec, quality] : settings) {
    SCOPED_TRACE(testing::Message() << "codec " << codec << " quality " << int(quality));
    DxtEncodeurContext plain, vec;
    // A setting that the portable set-up refuses is skipped; once it is accepted, the vector
    // set-up has to accept it as well.
    if (!set_up(&plain, codec, quality, 0, 0xF8)) continue;
    ASSERT_TRUE(set_up(&vec, codec, quality, 0, 0xF8 | DXTENC_FEATURE_VECTOR));
    const std::vector<void*> a = slots(plain.dsp), b = slots(vec.dsp);
    // The contexts are compared with each other, not with the portable column, so the check holds
    // whatever set-up puts in these slots for such settings.
    for (const Twin& t : twins()) EXPECT_EQ(a[t.slot], b[t.slot]) << "slot " << t.slot;
  }
}

}  // namespace
