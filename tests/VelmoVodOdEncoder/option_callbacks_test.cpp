/*
 * Checks the callbacks that create, flatten, summarise, edit and free the output options, against
 * a simulated host. The options live in a host memory handle attached to an output; tests change
 * that record in place, call a callback, then check the result along with the host's counts of
 * locks, suites and handles. The fault tests refuse single host calls or withhold a suite and
 * expect the same balance. The options window is operated by a scripted modal user, and the last
 * test compares how the summary, the window and the start call read one record.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "VelmoVodOdEncoder/VelmoVodOdEncoder_options.h"
#include "VelmoVodOdEncoder/VelmoVodOdEncoder_options_cb.h"
#include "VelmoVodOdEncoder/VelmoVodOdEncoder_render.h"
#include "platform/appkit/appkit.h"
#include "host/host_suites.h"
#include "tests/VelmoVodOdEncoder/Mac/options_window_user.h"
#include "tests/VelmoVodOdEncoder/recording_mov_encoder.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Takes the defaults from the module's own InitOptions, so comparisons follow the module when a
// default changes. The summary tests pin the visible ones: HAP, Normal, 8 chunks, Snappy on.
VHE_FlatFileOutputOptions defaults() {
  VHE_FlatFileOutputOptions r;
  InitOptions(&r);
  return r;
}

// Copies the record out of the handle, so that the result can be edited or compared after the
// handle has changed or been freed.
VHE_FlatFileOutputOptions record_of(AEIO_Handle h) {
  VHE_FlatFileOutputOptions r;
  EXPECT_GE(h->bytes.size(), sizeof(r));
  std::memcpy(&r, h->bytes.data(), sizeof(r));
  return r;
}

// Compares all the bytes of the record, reserved fields included, so that a callback which
// disturbs a field it does not own is noticed too.
bool same_bytes(const VHE_FlatFileOutputOptions& a, const VHE_FlatFileOutputOptions& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// The host has to stay the first member: in and out are initialised from it, and members are
// initialised in the order of their declaration.
struct OptionCallbacks : testing::Test {
  OptionCallbacks() { host.record_calls(); }

  velmo_host::Host host;
  AEIO_InData* in = host.in_data();
  AEIO_OutSpecH out = host.add_output();

  AEIO_Handle init_output() {
    // Starts at 7, a value the callback does not produce, so that the 0 checked below proves it
    // was written.
    A_Boolean interacted = 7;
    EXPECT_EQ(My_InitOutputSpec(in, out, &interacted), A_Err_NONE);
    EXPECT_EQ(interacted, 0);
    return host.output(out).options;
  }
  // Points straight into the bytes of the handle attached at this moment. My_InitOutputSpec
  // attaches a new handle and frees the old one, so fetch the pointer again after such a call.
  VHE_FlatFileOutputOptions* live() {
    return reinterpret_cast<VHE_FlatFileOutputOptions*>(host.output(out).options->bytes.data());
  }
  // The state a callback must leave behind on success and on failure alike. Only a refused unlock
  // may leave a lock standing, and the fault tests allow for that themselves.
  void expect_balanced() {
    EXPECT_EQ(host.total_locks(), 0);
    EXPECT_EQ(host.outstanding_suites(), 0);
    EXPECT_EQ(host.bad_frees, 0);
  }
};

TEST_F(OptionCallbacks, FreshOutputGetsTheDefaults) {
  AEIO_Handle h = init_output();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->name, "Output Options");
  EXPECT_EQ(h->plugin_id, 42);
  EXPECT_EQ(h->bytes.size(), 48u);
  EXPECT_TRUE(same_bytes(record_of(h), defaults()));
  EXPECT_EQ(host.live_handles(), 1u);
  expect_balanced();
}

// Codec, Snappy flag, chunk count and level are all moved off their defaults, so a merge that fell
// back to the defaults would show up in the comparison.
TEST_F(OptionCallbacks, FlatRoundTripKeepsEveryField) {
  init_output();
  VHE_FlatFileOutputOptions* r = live();
  r->codec = DialogCodec_HAPQA;
  r->use_snappy = 0;
  r->chunks_count = 17;
  r->lossy_quality = 3;
  r->frame_threading_mode = 2;
  r->reserved_28 = 0x11223344;
  r->reserved_flag_12 = 0;
  r->reserved_flag_32 = 1;
  r->reserved_36 = 5;
  r->reserved_40 = 6;
  r->output_flags = 6;
  const VHE_FlatFileOutputOptions edited = *r;

  // A pointer that is not null and not a handle: the callback has to overwrite it.
  AEIO_Handle flat = reinterpret_cast<AEIO_Handle>(0x1);
  ASSERT_EQ(My_GetFlatOutputOptions(in, out, &flat), A_Err_NONE);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->name, "Flat Options VHE");
  EXPECT_EQ(flat->bytes.size(), 48u);
  VHE_FlatFileOutputOptions flat_rec = record_of(flat);
  EXPECT_EQ(flat_rec.is_flat, 1);
  // The flat mark is the one intended difference between the copy and the live record. Once it is
  // cleared, the remaining bytes must match exactly.
  flat_rec.is_flat = 0;
  EXPECT_TRUE(same_bytes(flat_rec, edited));
  expect_balanced();

  // The project hands the flat copy back as the previous options of a new output.
  AEIO_OutSpecH again = host.add_output();
  host.output(again).options = flat;
  A_Boolean interacted = 7;
  ASSERT_EQ(My_InitOutputSpec(in, again, &interacted), A_Err_NONE);
  EXPECT_FALSE(host.is_live(flat));  // the previous record was freed
  // The merge produces a live record again, so the flat mark must not be carried over from the
  // previous one.
  VHE_FlatFileOutputOptions merged = record_of(host.output(again).options);
  EXPECT_EQ(merged.is_flat, 0);
  EXPECT_TRUE(same_bytes(merged, edited));
  expect_balanced();
}

// A previous record is taken over only if it has both the magic and its full size. The third case
// holds the first 20 of 48 bytes of a valid record, so its magic matches and its length alone
// rules it out.
TEST_F(OptionCallbacks, UnusablePreviousRecordsLeaveTheDefaults) {
  VHE_FlatFileOutputOptions magic_only = defaults();
  magic_only.chunks_count = 3;
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"48 zero bytes", std::vector<unsigned char>(48, 0)},
      {"foreign magic", std::vector<unsigned char>(48, 'x')},
      {"short record with the magic",
       std::vector<unsigned char>(reinterpret_cast<unsigned char*>(&magic_only),
                                  reinterpret_cast<unsigned char*>(&magic_only) + 20)},
      {"empty handle", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AEIO_OutSpecH o = host.add_output();
    AEIO_Handle previous = host.new_handle(c.bytes.data(), c.bytes.size());
    host.output(o).options = previous;
    A_Boolean interacted = 7;
    CaptureStdout();
    EXPECT_EQ(My_InitOutputSpec(in, o, &interacted), A_Err_NONE);
    EXPECT_EQ(GetCapturedStdout(), "ERR Not VHE Options\n");
    // An unusable record is not an error: the output gets a new handle with the defaults, and the
    // old handle is freed just as after a merge.
    EXPECT_TRUE(same_bytes(record_of(host.output(o).options), defaults()));
    EXPECT_FALSE(host.is_live(previous));
    expect_balanced();
  }
}

// Walks through the host calls made when a previous record exists and refuses one in each case.
// Lock and unlock are listed twice because the callback locks two handles; nth selects which call
// of that name fails. The error 11 has to come back whichever step it hits.
TEST(OptionCallbackFaults, InitRefusalsReturnTheErrorWithLocksMatched) {
  struct Case {
    const char* op;
    int nth;
  } cases[] = {{"AEGP_NewMemHandle", 1},   {"AEGP_SetOutSpecOptionsHandle", 1},
               {"AEGP_LockMemHandle", 1},  {"AEGP_LockMemHandle", 2},
               {"AEGP_UnlockMemHandle", 1}, {"AEGP_FreeMemHandle", 1},
               {"AEGP_UnlockMemHandle", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.op << " #" << c.nth);
    velmo_host::Host h;
    AEIO_OutSpecH o = h.add_output();
    VHE_FlatFileOutputOptions prev = defaults();
    h.output(o).options = h.new_handle(&prev, sizeof(prev));
    h.refuse(c.op, 11, c.nth);
    A_Boolean interacted = 7;
    EXPECT_EQ(My_InitOutputSpec(h.in_data(), o, &interacted), 11);
    // The answer is set to 0 even when the callback fails.
    EXPECT_EQ(interacted, 0);
    EXPECT_EQ(h.outstanding_suites(), 0);
    EXPECT_EQ(h.bad_frees, 0);
    // Every lock the module took was given back, except the one whose unlock the host refused.
    EXPECT_EQ(h.total_locks(), std::string(c.op) == "AEGP_UnlockMemHandle" ? 1 : 0);
    if (std::string(c.op) == "AEGP_SetOutSpecOptionsHandle") {
      // The one left is the previous handle, which is still attached to the output.
      EXPECT_EQ(h.live_handles(), 1u);  // the new handle the host never took was freed
    }
  }
}

// Each step of the flattening has its own log line, apart from the second unlock, which fails
// without one. Whatever fails, the caller gets a null handle and the half-made copy is freed.
TEST(OptionCallbackFaults, FlatCopyFailuresHandOverNothing) {
  struct Case {
    const char* op;
    int nth;
    const char* line;
  } cases[] = {
      {"AEGP_GetOutSpecOptionsHandle", 1, "ERR: GetFlatOutputOptions no optionsH\n"},
      {"AEGP_LockMemHandle", 1, "ERR: GetFlatOutputOptions fail lockMem\n"},
      {"AEGP_NewMemHandle", 1, "ERR: GetFlatOutputOptions fail newMem\n"},
      {"AEGP_LockMemHandle", 2, "ERR: GetFlatOutputOptions fail LockMem\n"},
      {"AEGP_UnlockMemHandle", 1, "ERR: GetFlatOutputOptions fail unLockMem\n"},
      {"AEGP_UnlockMemHandle", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.op << " #" << c.nth);
    velmo_host::Host h;
    AEIO_OutSpecH o = h.add_output();
    A_Boolean interacted = 0;
    ASSERT_EQ(My_InitOutputSpec(h.in_data(), o, &interacted), A_Err_NONE);
    AEIO_Handle options = h.output(o).options;
    // Armed only after the init call has succeeded, so that nth counts the calls made by the
    // flattening and not the locks taken by init.
    h.refuse(c.op, 13, c.nth);
    AEIO_Handle flat = reinterpret_cast<AEIO_Handle>(0x1);
    CaptureStdout();
    EXPECT_EQ(My_GetFlatOutputOptions(h.in_data(), o, &flat), 13);
    EXPECT_EQ(GetCapturedStdout(), c.line);
    EXPECT_EQ(flat, nullptr);
    EXPECT_EQ(h.live_handles(), 1u);  // only the live options
    EXPECT_EQ(h.outstanding_suites(), 0);
    // The first unlock is for the flat copy, which is freed after the failure anyway. The second
    // is for the live options, so only its refusal leaves their lock count at 1.
    const bool live_unlock_refused = std::string(c.op) == "AEGP_UnlockMemHandle" && c.nth == 2;
    EXPECT_EQ(options->locks, live_unlock_refused ? 1 : 0);
  }

  // A null options handle is no error of the host: nothing is made, 0 comes back.
  velmo_host::Host h;
  AEIO_OutSpecH o = h.add_output();
  AEIO_Handle flat = reinterpret_cast<AEIO_Handle>(0x1);
  CaptureStdout();
  EXPECT_EQ(My_GetFlatOutputOptions(h.in_data(), o, &flat), A_Err_NONE);
  EXPECT_EQ(GetCapturedStdout(), "ERR: GetFlatOutputOptions no optionsH\n");
  EXPECT_EQ(flat, nullptr);
  EXPECT_EQ(h.live_handles(), 0u);
}

TEST_F(OptionCallbacks, SummaryLines) {
  // Codec 6 is settled by the output depth and the choice is written back into the record: 24 and
  // 48 give codec 0, 32 and 64 give codec 1. At depth 16 it stays 6 and the fixed unknown-depth
  // line appears, as it does for codec 0 at depth 8. Codec 4 shows no level, and neither do the
  // invalid codecs 9 and -1, which stay in the record as they are.
  struct Case {
    int codec;
    bool snappy;
    int chunks, quality, depth;
    const char* line;
    int stored_codec;
  } cases[] = {
      {0, true, 8, 2, 32, "Mov HAP ; Normal ; 8 chunks\n", 0},
      {1, true, 64, 1, 32, "Mov HAPA ; Fast ; 64 chunks\n", 1},
      {2, false, 8, 3, 24, "Mov HAPQ ; Slow ; No Snappy\n", 2},
      {3, true, 1, 2, 64, "Mov HAPQA ; Normal ; 1 chunks\n", 3},
      {4, true, 5, 3, 48, "Mov HAPAlpha Only ; 5 chunks\n", 4},
      {4, false, 5, 3, 48, "Mov HAPAlpha Only ; No Snappy\n", 4},
      {5, true, 12, 1, 32, "Mov HAP R ; Fast ; 12 chunks\n", 5},
      // A level out of range has no name; the count is shown as the record holds it.
      {0, true, 8, 0, 32, "Mov HAP ;  ; 8 chunks\n", 0},
      {0, true, 8, 4, 32, "Mov HAP ;  ; 8 chunks\n", 0},
      {2, false, 8, 4, 32, "Mov HAPQ ;  ; No Snappy\n", 2},
      {2, true, 100, 2, 24, "Mov HAPQ ; Normal ; 100 chunks\n", 2},
      {3, true, -5, 2, 32, "Mov HAPQA ; Normal ; -5 chunks\n", 3},
      {4, true, 65536, 3, 48, "Mov HAPAlpha Only ; 65536 chunks\n", 4},
      {6, true, 8, 2, 24, "Mov HAP ; Normal ; 8 chunks\n", 0},
      {6, true, 8, 2, 48, "Mov HAP ; Normal ; 8 chunks\n", 0},
      {6, true, 8, 2, 32, "Mov HAPA ; Normal ; 8 chunks\n", 1},
      {6, false, 8, 2, 64, "Mov HAPA ; Normal ; No Snappy\n", 1},
      {6, true, 8, 2, 16, "WIP HAP Mov encoder, Depth inconnue", 6},
      {0, true, 8, 2, 8, "WIP HAP Mov encoder, Depth inconnue", 0},
      {9, true, 3, 2, 32, "Invalid codec ; 3 chunks\n", 9},
      {-1, false, 3, 2, 32, "Invalid codec ; No Snappy\n", -1},
  };
  init_output();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    VHE_FlatFileOutputOptions* r = live();
    // The codec is set afresh for each case, because a case with codec 6 may have changed the
    // stored one.
    r->codec = static_cast<DialogCodec>(c.codec);
    r->use_snappy = c.snappy;
    r->chunks_count = c.chunks;
    r->lossy_quality = c.quality;
    host.output(out).depth = static_cast<A_short>(c.depth);
    AEIO_Verbiage v;
    // Filled with a non-zero byte, so that the strings compare equal only if the callback ends
    // them with a terminator itself.
    std::memset(&v, 0x55, sizeof(v));
    ASSERT_EQ(My_GetOutputInfo(in, out, &v), A_Err_NONE);
    EXPECT_STREQ(v.name, "filename");
    EXPECT_STREQ(v.type, "Velmo HAP Mov files");
    EXPECT_STREQ(v.sub_type, c.line);
    EXPECT_EQ(live()->codec, c.stored_codec);
    expect_balanced();
  }
}

TEST_F(OptionCallbacks, SummaryWithoutAUsableRecord) {
  AEIO_Verbiage v = {};
  // No options handle: "Error" and success.
  ASSERT_EQ(My_GetOutputInfo(in, out, &v), A_Err_NONE);
  EXPECT_STREQ(v.sub_type, "Error");
  EXPECT_STREQ(v.name, "filename");

  init_output();
  const int unlocks = host.count_calls("AEGP_UnlockMemHandle");
  // The refusal is armed after init, so it hits the lock taken by the summary call. The callback
  // still fills in the text before it returns the error.
  host.refuse("AEGP_LockMemHandle", 21, 1);
  std::memset(&v, 0, sizeof(v));
  EXPECT_EQ(My_GetOutputInfo(in, out, &v), 21);
  EXPECT_STREQ(v.sub_type, "Error");
  EXPECT_EQ(host.count_calls("AEGP_UnlockMemHandle"), unlocks);  // no unlock without a lock
  expect_balanced();

  // A record without the magic is summarised as the defaults.
  std::memset(live(), 0, sizeof(VHE_FlatFileOutputOptions));
  CaptureStdout();
  EXPECT_EQ(My_GetOutputInfo(in, out, &v), A_Err_NONE);
  EXPECT_EQ(GetCapturedStdout(), "ERR Not VHE Options\n");
  EXPECT_STREQ(v.sub_type, "Mov HAP ; Normal ; 8 chunks\n");

  // The options handle query refused: its error, the record untouched.
  std::memset(&v, 0x55, sizeof(v));
  host.refuse("AEGP_GetOutSpecOptionsHandle", 22, 1);
  EXPECT_EQ(My_GetOutputInfo(in, out, &v), 22);
  // Unlike the refused lock above, which still yields the text "Error", a refused handle query
  // leaves the caller's record alone.
  EXPECT_EQ(static_cast<unsigned char>(v.name[0]), 0x55);
}

TEST_F(OptionCallbacks, DepthsFollowTheCodec) {
  init_output();
  const int unlocks = host.count_calls("AEGP_UnlockMemHandle");
  // Codec 5 accepts both sets of depths: 0x840 | 0x1080 = 0x18C0. The values 6, 7 and -3, outside
  // the range 0 to 5, get the same flags as codec 0.
  const struct {
    int codec;
    A_long flags;
  } cases[] = {{0, 0x840}, {1, 0x1080}, {2, 0x840}, {3, 0x1080},
               {4, 0x840}, {5, 0x18C0}, {6, 0x840}, {7, 0x840}, {-3, 0x840}};
  for (const auto& c : cases) {
    live()->codec = static_cast<DialogCodec>(c.codec);
    AEIO_SupportedDepthFlags which = 0;
    ASSERT_EQ(My_GetDepths(in, out, &which), A_Err_NONE);
    EXPECT_EQ(which, c.flags) << c.codec;
  }
  expect_balanced();

  AEIO_OutSpecH bare = host.add_output();
  AEIO_SupportedDepthFlags which = 12345;
  EXPECT_EQ(My_GetDepths(in, bare, &which), A_Err_NONE);
  EXPECT_EQ(which, 12345);  // no handle, no flags
  host.refuse("AEGP_LockMemHandle", 23, 1);
  EXPECT_EQ(My_GetDepths(in, out, &which), 23);
  EXPECT_EQ(which, 12345);
  // One unlock for each of the nine cases, and none for the output without a handle or for the
  // refused lock.
  EXPECT_EQ(host.count_calls("AEGP_UnlockMemHandle") - unlocks, static_cast<int>(std::size(cases)));
  expect_balanced();
}

TEST_F(OptionCallbacks, OutputInfoChangedFixesTheDepth) {
  // Depths 16 and 0 are replaced by 32, while 24 and 64 are kept. When the output is marked
  // missing even 16 stays as it is.
  struct Case {
    A_short depth;
    bool missing;
    A_short after;
  } cases[] = {{16, false, 32}, {16, true, 16}, {24, false, 24}, {64, false, 64}, {0, false, 32}};
  AEIO_Handle h = init_output();
  for (const Case& c : cases) {
    host.output(out).depth = c.depth;
    host.output(out).missing = c.missing;
    ASSERT_EQ(My_OutputInfoChanged(in, out), A_Err_NONE);
    EXPECT_EQ(host.output(out).depth, c.after) << c.depth << " missing " << c.missing;
    EXPECT_EQ(host.output(out).options, h);  // the same handle attached again
    EXPECT_TRUE(host.is_live(h));
  }
  expect_balanced();
  host.output(out).depth = 16;
  host.output(out).missing = false;
  // The 24 here is the error code that must come back, not a depth. The depth itself has to remain
  // 16, because the query failed before it could be corrected.
  host.refuse("AEGP_GetOutSpecDepth", 24, 1);
  EXPECT_EQ(My_OutputInfoChanged(in, out), 24);
  EXPECT_EQ(host.output(out).depth, 16);
  expect_balanced();  // the depth failure still unlocks
}

TEST_F(OptionCallbacks, DisposeFreesTheHandle) {
  AEIO_Handle h = init_output();
  // A null handle counts as success and must not reach the host's free call, which the zero count
  // below confirms.
  EXPECT_EQ(My_DisposeOutputOptions(in, nullptr), A_Err_NONE);
  EXPECT_EQ(host.count_calls("AEGP_FreeMemHandle"), 0);
  EXPECT_EQ(My_DisposeOutputOptions(in, h), A_Err_NONE);
  EXPECT_FALSE(host.is_live(h));
  EXPECT_EQ(host.bad_frees, 0);
}

// Every callback under every single refusal and every missing suite: a code comes back (no
// exception), every suite is released and every lock the module took is given back.
TEST(OptionCallbackFaults, EveryRefusalAndMissingSuiteLeavesTheHostBalanced) {
  using Callback = std::function<A_Err(velmo_host::Host&, AEIO_OutSpecH)>;
  // Each entry brings one callback to the same signature, so that a single loop can run them all
  // with every fault. The out-arguments are local to the lambdas because only the returned code
  // and the state of the host are compared.
  const std::pair<const char*, Callback> callbacks[] = {
      {"init", [](velmo_host::Host& h, AEIO_OutSpecH o) {
         A_Boolean b;
         return My_InitOutputSpec(h.in_data(), o, &b);
       }},
      {"flat", [](velmo_host::Host& h, AEIO_OutSpecH o) {
         AEIO_Handle f = nullptr;
         // A successful flattening hands over a new handle. It is disposed of here, so that the
         // loop can expect exactly one live handle for every callback.
         A_Err err = My_GetFlatOutputOptions(h.in_data(), o, &f);
         if (err != A_Err_NONE) {
           EXPECT_EQ(f, nullptr);
         }
         if (f != nullptr) My_DisposeOutputOptions(h.in_data(), f);
         return err;
       }},
      {"info", [](velmo_host::Host& h, AEIO_OutSpecH o) {
         AEIO_Verbiage v;
         return My_GetOutputInfo(h.in_data(), o, &v);
       }},
      {"changed", [](velmo_host::Host& h, AEIO_OutSpecH o) {
         return My_OutputInfoChanged(h.in_data(), o);
       }},
      {"depths", [](velmo_host::Host& h, AEIO_OutSpecH o) {
         AEIO_SupportedDepthFlags w;
         return My_GetDepths(h.in_data(), o, &w);
       }},
  };
  const char* ops[] = {"AEGP_NewMemHandle", "AEGP_FreeMemHandle", "AEGP_LockMemHandle",
                       "AEGP_UnlockMemHandle", "AEGP_GetMemHandleSize",
                       "AEGP_GetOutSpecOptionsHandle", "AEGP_SetOutSpecOptionsHandle",
                       "AEGP_GetOutSpecDepth", "AEGP_SetOutSpecDepth", "AEGP_GetOutSpecIsMissing"};
  const char* suites[] = {kAEGPMemorySuite, kAEGPIOOutSuite, kPFANSISuite};
  for (const auto& cb : callbacks) {
    // There are 10 operations with 3 positions each, then 3 suites, so 33 variants for each
    // callback. Variant 7 refuses ops[7 / 3], the lock, at call 7 % 3 + 1 = 2; variant 31
    // withholds suites[31 - 30], the IO out suite.
    for (int variant = 0; variant < static_cast<int>(std::size(ops) * 3 + std::size(suites));
         ++variant) {
      velmo_host::Host h;
      AEIO_OutSpecH o = h.add_output();
      // Depth 16 makes the info-changed callback go on to set the depth, so that the refusals of
      // that step can take effect.
      h.output(o).depth = 16;
      VHE_FlatFileOutputOptions prev = defaults();
      h.output(o).options = h.new_handle(&prev, sizeof(prev));
      A_Boolean b;
      // The init callback is to meet the raw previous handle itself. The others need a finished
      // options record, which is made before any fault is armed.
      if (std::string(cb.first) != "init") {
        ASSERT_EQ(My_InitOutputSpec(h.in_data(), o, &b), 0);
      }
      std::string what;
      bool unlock_refused = false;
      bool free_refused = false;
      if (variant < static_cast<int>(std::size(ops) * 3)) {
        const char* op = ops[variant / 3];
        h.refuse(op, 31, variant % 3 + 1);
        unlock_refused = std::string(op) == "AEGP_UnlockMemHandle";
        free_refused = std::string(op) == "AEGP_FreeMemHandle";
        what = std::string(op) + " #" + std::to_string(variant % 3 + 1);
      } else {
        const char* suite = suites[variant - std::size(ops) * 3];
        h.withhold_suite(suite);
        what = suite;
      }
      SCOPED_TRACE(std::string(cb.first) + " with " + what + " refused");
      // Captured only to keep the expected error lines out of the test output; the text is not
      // checked here.
      CaptureStdout();
      const A_Err err = cb.second(h, o);
      GetCapturedStdout();
      // Success is allowed because a callback may never reach the refused call, for instance when
      // it makes no third call of that operation.
      EXPECT_TRUE(err == A_Err_NONE || err == 31 || err == PF_Err_BAD_CALLBACK_PARAM) << err;
      EXPECT_EQ(h.outstanding_suites(), 0);
      EXPECT_EQ(h.bad_frees, 0);
      if (!unlock_refused) {
        EXPECT_EQ(h.total_locks(), 0);
      }
      // If the host itself refused to free or unlock a handle, one may be left over, so the count
      // is checked only for the other faults.
      if (!free_refused && !unlock_refused) {
        EXPECT_EQ(h.live_handles(), 1u);  // the output's options and nothing leaked
      }
    }
  }
}

// The options window through the callback, with a modal user playing the person at the screen.
struct ScopedModalUser {
  explicit ScopedModalUser(std::function<void(OptionsWindowUser&)> act)
      : previous(appkit::Application::shared().set_modal_user(
            {[act](appkit::Application& app, appkit::Window& w) {
               // The script is posted as an event together with its own copy of act. The window is
               // held by reference, so it must still exist when the event is handled.
               app.post_event([act, &w] {
                 OptionsWindowUser user{w};
                 act(user);
               });
             },
             [](appkit::Application&, appkit::Window&) { return false; }})) {}
  ~ScopedModalUser() { appkit::Application::shared().set_modal_user(std::move(previous)); }
  appkit::Application::ModalUser previous;
};

TEST_F(OptionCallbacks, DialogWritesTheAcceptedValuesIntoTheRecord) {
  init_output();
  // The window does not show this field; the value 99 shows that accepting the dialog leaves it in
  // place.
  live()->reserved_36 = 99;
  {
    ScopedModalUser user([](OptionsWindowUser& u) {
      u.codec_menu()->user_select_item_with_title("HAPQ");
      u.quality_slider()->user_move_to(3);
      // The letter is dropped and the digits are kept, so "3x2" is stored as 32. Ending the edit
      // hands the typed text over before Ok is pressed.
      u.chunk_field()->user_replace_text("3x2");
      u.chunk_field()->user_end_editing();
      // One click turns each of these boxes from on to off: Snappy is stored as 0 and the
      // threading mode as 2.
      u.button("Use snappy compression")->perform_click();
      u.button("Encode multiple frames simultaneously")->perform_click();
      u.button("Ok")->perform_click();
    });
    A_Boolean interacted = 0;
    ASSERT_EQ(My_UserOptionsDialog(in, out, nullptr, &interacted), A_Err_NONE);
    EXPECT_EQ(interacted, 1);
  }
  VHE_FlatFileOutputOptions expected = defaults();
  expected.codec = DialogCodec_HAPQ;
  expected.lossy_quality = 3;
  expected.chunks_count = 32;
  expected.use_snappy = 0;
  expected.frame_threading_mode = 2;
  expected.reserved_36 = 99;
  EXPECT_TRUE(same_bytes(*live(), expected));
  expect_balanced();

  // Cancel: nothing changes and the answer is false.
  {
    ScopedModalUser user([](OptionsWindowUser& u) {
      u.codec_menu()->user_select_item_with_title("HAP R");
      u.button("Cancel")->perform_click();
    });
    // Starts at 1 this time, so that Cancel has to write the 0.
    A_Boolean interacted = 1;
    ASSERT_EQ(My_UserOptionsDialog(in, out, nullptr, &interacted), A_Err_NONE);
    EXPECT_EQ(interacted, 0);
  }
  EXPECT_TRUE(same_bytes(*live(), expected));
  expect_balanced();
}

TEST_F(OptionCallbacks, DialogWithoutAUsableRecord) {
  // The same script serves the whole test. It runs only for the calls that get as far as opening
  // the window; without a handle, or with the lock refused, the answer keeps its 7.
  ScopedModalUser user([](OptionsWindowUser& u) { u.button("Ok")->perform_click(); });
  A_Boolean interacted = 7;
  EXPECT_EQ(My_UserOptionsDialog(in, out, nullptr, &interacted), A_Err_NONE);  // no handle
  EXPECT_EQ(interacted, 7);
  init_output();
  host.refuse("AEGP_LockMemHandle", 41, 1);
  EXPECT_EQ(My_UserOptionsDialog(in, out, nullptr, &interacted), 41);
  EXPECT_EQ(interacted, 7);
  expect_balanced();

  // A record without the magic opens as the defaults and is stored whole on acceptance.
  std::memset(live(), 0, sizeof(VHE_FlatFileOutputOptions));
  CaptureStdout();
  EXPECT_EQ(My_UserOptionsDialog(in, out, nullptr, &interacted), A_Err_NONE);
  EXPECT_EQ(GetCapturedStdout(), "ERR Not VHE Options\n");
  EXPECT_EQ(interacted, 1);
  VHE_FlatFileOutputOptions expected = defaults();
  expected.frame_threading_mode = 1;  // Auto reads back as Enabled
  EXPECT_TRUE(same_bytes(*live(), expected));

  // A handle too small for a record cannot take the values.
  AEIO_OutSpecH small = host.add_output();
  unsigned char four[4] = {'V', 'E', 'L', '!'};
  host.output(small).options = host.new_handle(four, sizeof(four));
  CaptureStdout();
  // Here the window opens and Ok is pressed, yet the answer is 0 because nothing could be stored.
  // The four bytes must stay exactly as they were, with nothing written past them.
  EXPECT_EQ(My_UserOptionsDialog(in, small, nullptr, &interacted), A_Err_NONE);
  GetCapturedStdout();
  EXPECT_EQ(interacted, 0);
  EXPECT_EQ(host.output(small).options->bytes, std::vector<unsigned char>(four, four + 4));
  expect_balanced();
}

}  // namespace

namespace {

TEST_F(OptionCallbacks, AnExceptionInsideTheWindowComesBackAsACode) {
  init_output();
  // A copy, not a pointer, so it keeps the state from before the dialog.
  const VHE_FlatFileOutputOptions before = *live();
  ScopedModalUser user([](OptionsWindowUser& u) {
    u.codec_menu()->user_select_item_with_title("HAPQ");
    // Thrown after a codec was picked, to show that a choice not yet accepted does not reach the
    // record. The callback must turn the exception into a code, because the host calls it through
    // a plain function table.
    throw std::runtime_error("the toolkit failed");
  });
  A_Boolean interacted = 7;
  EXPECT_EQ(My_UserOptionsDialog(in, out, nullptr, &interacted), A_Err_GENERIC);
  EXPECT_EQ(interacted, 7);
  EXPECT_TRUE(same_bytes(*live(), before));
  EXPECT_EQ(appkit::Application::shared().modal_window(), nullptr);  // the session was ended
  expect_balanced();

  // A missing suite is the host's 516.
  host.withhold_suite(kAEGPIOOutSuite);
  // The throwing script is still installed, so reaching the window would give A_Err_GENERIC. The
  // other code shows that the call ended before that.
  EXPECT_EQ(My_UserOptionsDialog(in, out, nullptr, &interacted), PF_Err_BAD_CALLBACK_PARAM);
  expect_balanced();
}

// One record, three readers, each by its own rules. All take the Snappy flag as the byte's lowest
// bit, as every copy keeps it. The summary names the level (none outside 1 to 3) and shows the
// count as the record holds it; the window opens on corrected values, logging a level it
// replaces, and stores them only on Ok; the start call hands the encoder the count's low 16 bits
// (0 as 1) and the level brought into 1 to 3.
TEST_F(OptionCallbacks, SummaryWindowAndStartCallEachReadTheRecordTheirWay) {
  // The low 16 bits of -5 are 65536 - 5 = 65531, while 65536 and INT32_MIN leave 0 and so become
  // 1. The window limits the count to 1 to 64 instead: 100 opens as 64 but is built as 100. An
  // unknown level 7 opens as 2 and is built as 3. With Snappy off the encoder gets a count of 0.
  // Snappy bytes 2 and 0xFE have a clear lowest bit and count as off, 3 and 0xFF as on.
  struct Case {
    uint8_t snappy_byte;
    int32_t chunks, quality;
    bool snappy;
    const char* summary;
    int window_chunks, window_quality;
    const char* log;  // null: no line
    uint16_t built_chunks;
    int built_quality;
  } cases[] = {
      {1, 8, 2, true, "Mov HAP ; Normal ; 8 chunks\n", 8, 2, nullptr, 8, 2},
      {0, 8, 2, false, "Mov HAP ; Normal ; No Snappy\n", 8, 2, nullptr, 0, 2},
      {2, 8, 2, false, "Mov HAP ; Normal ; No Snappy\n", 8, 2, nullptr, 0, 2},
      {0xFE, 8, 2, false, "Mov HAP ; Normal ; No Snappy\n", 8, 2, nullptr, 0, 2},
      {0xFF, 8, 1, true, "Mov HAP ; Fast ; 8 chunks\n", 8, 1, nullptr, 8, 1},
      {3, 64, 3, true, "Mov HAP ; Slow ; 64 chunks\n", 64, 3, nullptr, 64, 3},
      {1, 0, 0, true, "Mov HAP ;  ; 0 chunks\n", 1, 2, "Lossy Quality inconnu 0, overwrite normal", 1, 1},
      {1, 100, 7, true, "Mov HAP ;  ; 100 chunks\n", 64, 2, "Lossy Quality inconnu 7, overwrite normal", 100, 3},
      {1, 65536, -5, true, "Mov HAP ;  ; 65536 chunks\n", 64, 2, "Lossy Quality inconnu -5, overwrite normal", 1, 1},
      {1, -5, 4, true, "Mov HAP ;  ; -5 chunks\n", 1, 2, "Lossy Quality inconnu 4, overwrite normal", 65531, 3},
      {1, 65, 3, true, "Mov HAP ; Slow ; 65 chunks\n", 64, 3, nullptr, 65, 3},
      {1, 65537, 3, true, "Mov HAP ; Slow ; 65537 chunks\n", 64, 3, nullptr, 1, 3},
      {0, 100, 9, false, "Mov HAP ;  ; No Snappy\n", 64, 2, "Lossy Quality inconnu 9, overwrite normal", 0, 3},
      {1, INT32_MIN, INT32_MAX, true, "Mov HAP ;  ; -2147483648 chunks\n", 1, 2,
       "Lossy Quality inconnu 2147483647, overwrite normal", 1, 3},
  };
  init_output();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "snappy byte " << int(c.snappy_byte) << ", chunks " << c.chunks
                                    << ", quality " << c.quality);
    VHE_FlatFileOutputOptions* r = live();
    *r = defaults();
    r->use_snappy = c.snappy_byte;
    r->chunks_count = c.chunks;
    r->lossy_quality = c.quality;
    // Keeps the raw values as they were set. The summary, the start call and a cancelled window
    // must leave every byte like this.
    const VHE_FlatFileOutputOptions before = *r;

    AEIO_Verbiage v = {};
    ASSERT_EQ(My_GetOutputInfo(in, out, &v), A_Err_NONE);
    EXPECT_STREQ(v.sub_type, c.summary);
    EXPECT_TRUE(same_bytes(*live(), before));

    // The recording is shared between the cases, so it is emptied first; the values read below
    // then come from this start call.
    recording().clear();
    ASSERT_EQ(My_StartAdding(in, out, 0), A_Err_NONE);
    EXPECT_EQ(recording().built.chunks, c.built_chunks);
    EXPECT_EQ(recording().built.quality, c.built_quality);
    // Ends the render that was just started, before the record is used again by the window and by
    // the next case.
    ASSERT_EQ(My_EndAdding(in, out, 0), A_Err_NONE);
    EXPECT_TRUE(same_bytes(*live(), before));

    const std::vector<std::string> want_log =
        c.log != nullptr ? std::vector<std::string>{c.log} : std::vector<std::string>{};
    // Cancel has to come first. Ok stores the corrected values, so a later window would open on a
    // valid record and log nothing.
    for (const char* press : {"Cancel", "Ok"}) {
      SCOPED_TRACE(press);
      // Starts as the opposite of the expected state, so that the check also fails if the script
      // never ran.
      bool box_on = !c.snappy;
      std::string field;
      long stepper = 0, slider = 0;
      // A new capture for each press: each opening logs a replaced level once, whichever button
      // ends it. A corrected chunk count is not logged, as the rows with 65 and 65537 chunks and a
      // valid level show.
      appkit::ScopedLogCapture log;
      A_Boolean interacted = 7;
      {
        ScopedModalUser user([&](OptionsWindowUser& u) {
          // The controls are read before the button is pressed, while the window still shows the
          // values it opened with.
          box_on = u.button("Use snappy compression")->state() == appkit::control_state_on;
          field = u.chunk_field()->string_value();
          stepper = u.chunk_stepper()->integer_value();
          slider = u.quality_slider()->integer_value();
          u.button(press)->perform_click();
        });
        ASSERT_EQ(My_UserOptionsDialog(in, out, nullptr, &interacted), A_Err_NONE);
      }
      EXPECT_EQ(box_on, c.snappy);
      EXPECT_EQ(field, std::to_string(c.window_chunks));
      EXPECT_EQ(stepper, c.window_chunks);
      EXPECT_EQ(slider, c.window_quality);
      EXPECT_EQ(log.lines(), want_log);
      if (std::string(press) == "Cancel") {
        EXPECT_EQ(interacted, 0);
        EXPECT_TRUE(same_bytes(*live(), before));
      } else {
        EXPECT_EQ(interacted, 1);
        // Built on the raw record, so that only the four fields set below may differ after Ok. The
        // Snappy byte is brought to 0 or 1 on the way: 0xFF is stored as 1 and 2 as 0.
        VHE_FlatFileOutputOptions stored = before;
        stored.use_snappy = c.snappy ? 1 : 0;
        stored.chunks_count = c.window_chunks;
        stored.lossy_quality = c.window_quality;
        stored.frame_threading_mode = 1;  // Auto is shown as on and read back as Enabled
        EXPECT_TRUE(same_bytes(*live(), stored));
      }
    }
    expect_balanced();
  }
}

}  // namespace
