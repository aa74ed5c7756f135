/*
 * Registers the module by calling its entry point directly and checks what the simulated host
 * received. The tests cover the order of the registration calls, the module information record,
 * the 49 slots of the callback table, and what comes back when a call is refused or a suite is
 * missing. The host records its calls, so a test can tell a step that failed from one that was
 * never reached. The callback table is checked both by slot position and by calling the stubs
 * through it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "VelmoVodOdEncoder/VelmoVodOdEncoder_entry.h"
#include "VelmoVodOdEncoder/VelmoVodOdEncoder_options_cb.h"
#include "VelmoVodOdEncoder/VelmoVodOdEncoder_render.h"
#include "host/host_suites.h"

namespace {

// Registers the module with every host call recorded.
A_Err enter(velmo_host::Host& host) {
  // Recording has to start before the entry point runs, or the registration calls would be missing
  // from the list. The 42 passed below is the plugin id the tests expect to find again in the
  // host's registrations.
  host.record_calls();
  return EntryPointFunc(const_cast<SPBasicSuite*>(host.basic()), 13, 28, 42, nullptr);
}

// Drops strcpy, which the module calls through the host while it builds its information record, so
// that the result holds the registration steps alone.
std::vector<std::string> registration_calls(const velmo_host::Host& host) {
  std::vector<std::string> out;
  for (const auto& c : host.calls) {
    if (c != "strcpy") out.push_back(c);
  }
  return out;
}

TEST(ModuleEntry, RegistersInOrderAndReleasesEverySuite) {
  velmo_host::Host host;
  // S_mem_id is a global that outlives a single test. It is cleared first, so that a 77 left by an
  // earlier registration cannot satisfy the check below.
  S_mem_id = 0;
  ASSERT_EQ(enter(host), A_Err_NONE);
  EXPECT_EQ(registration_calls(host),
            (std::vector<std::string>{"AEGP_RegisterDeathHook", "AEGP_RegisterIO",
                                      "AEGP_RegisterWithAEGP"}));
  EXPECT_EQ(host.death_hook_plugin_id, 42);
  EXPECT_EQ(host.death_hook, &DeathHook);
  EXPECT_EQ(host.death_refcon, nullptr);
  EXPECT_TRUE(host.io_registered);
  EXPECT_EQ(host.io_plugin_id, 42);
  EXPECT_EQ(host.io_refcon, nullptr);
  EXPECT_EQ(host.registered_name, "VelmoVodOdEncoder");
  EXPECT_EQ(host.registered_refcon, nullptr);
  EXPECT_EQ(S_mem_id, 77);
  EXPECT_EQ(host.outstanding_suites(), 0);
  // The hook must cope with null arguments, since it was registered with a null refcon.
  EXPECT_EQ(DeathHook(nullptr, nullptr), A_Err_NONE);
}

TEST(ModuleEntry, ModuleInformationRecord) {
  velmo_host::Host host;
  ASSERT_EQ(enter(host), A_Err_NONE);
  const AEIO_ModuleInfo& info = host.module_info;
  // Both values are widened to long long, so that fields of different integer types, and the
  // creator of -1, can share one table and one comparison.
  struct Field {
    const char* name;
    long long got, want;
  } fields[] = {
      {"signature", info.sig, 0x56454C48},  // 'VELH'
      {"flags", info.flags, 54},
      {"flags2", info.flags2, 64},
      {"max width", info.max_width, 30000},
      {"max height", info.max_height, 30000},
      {"file types", info.num_filetypes, 1},
      {"extensions", info.num_extensions, 1},
      {"clips", info.num_clips, 0},
      {"created type", info.create_kind.type, 0x56454C48},
      {"created creator", info.create_kind.creator, -1},
      {"aux extensions", info.num_aux_extensions, 0},
  };
  for (const Field& f : fields) EXPECT_EQ(f.got, f.want) << f.name;
  // The module registers without the input flag, in keeping with a table whose input callbacks are
  // stubs.
  EXPECT_EQ(info.flags & AEIO_MFlag_INPUT, 0);
  EXPECT_STREQ(info.name, "Velmo Hap Encoder");
  // The four characters are read from pad onwards: pad itself holds the dot and the bytes after it
  // hold the letters.
  EXPECT_EQ(std::string(&info.create_ext.pad, 4), ".mov");

  // Everything else is zero: the record was cleared before it was filled.
  AEIO_ModuleInfo expected;
  std::memset(&expected, 0, sizeof(expected));
  expected.sig = info.sig;
  // The name is copied from the record under test, so the memcmp below cannot notice stray bytes
  // after its terminator. The tail is therefore compared with zeros separately at the end.
  std::memcpy(expected.name, info.name, sizeof(info.name));
  expected.flags = info.flags;
  expected.flags2 = info.flags2;
  expected.max_width = expected.max_height = 30000;
  expected.num_filetypes = expected.num_extensions = 1;
  expected.create_kind = info.create_kind;
  expected.create_ext = info.create_ext;
  EXPECT_EQ(std::memcmp(&expected, &info, sizeof(info)), 0);
  std::string name_tail(info.name + std::strlen(info.name), info.name + sizeof(info.name));
  EXPECT_EQ(name_tail, std::string(sizeof(info.name) - std::strlen(info.name), '\0'));
}

const A_UTF16Char kPath[] = {'x', '.', 'm', 'o', 'v', 0};

// A sentinel that a stub must leave as it is.
constexpr unsigned char kUntouched = 0xA5;

TEST(ModuleEntry, CallbackTablePositionsStubsAndFixedResults) {
  velmo_host::Host host;
  ASSERT_EQ(enter(host), A_Err_NONE);
  const AEIO_FunctionBlock4& fb = host.function_block;
  // Views the table as an array of pointers, so that a callback can be checked by its position as
  // well as by its name. This relies on the table holding nothing but pointers of one size.
  void* const* slot = reinterpret_cast<void* const*>(&fb);
  AEIO_InData* in = host.in_data();

  // The module's own callbacks at their positions.
  struct Own {
    int position;
    void* fn;
  } own[] = {
      {14, reinterpret_cast<void*>(&My_InitOutputSpec)},
      {15, reinterpret_cast<void*>(&My_GetFlatOutputOptions)},
      {16, reinterpret_cast<void*>(&My_DisposeOutputOptions)},
      {17, reinterpret_cast<void*>(&My_UserOptionsDialog)},
      {18, reinterpret_cast<void*>(&My_GetOutputInfo)},
      {19, reinterpret_cast<void*>(&My_OutputInfoChanged)},
      {21, reinterpret_cast<void*>(&My_StartAdding)},
      {22, reinterpret_cast<void*>(&My_AddFrame)},
      {23, reinterpret_cast<void*>(&My_EndAdding)},
      {28, reinterpret_cast<void*>(&My_AddSoundChunk)},
      {30, reinterpret_cast<void*>(&My_GetDepths)},
  };
  for (const Own& o : own) EXPECT_EQ(slot[o.position], o.fn) << o.position;

  // With the own callbacks and the stubs listed below, this leaves positions 32 and 44 for the two
  // stubs that are called by name at the end.
  const std::vector<int> null_positions = {33, 34, 35, 36, 38, 45, 46, 47, 48};
  for (int p : null_positions) EXPECT_EQ(slot[p], nullptr) << p;

  // Every stub with out-arguments filled with a sentinel: the fixed result, nothing written.
  unsigned char out[64];
  // The typed pointers below all view the one buffer. Calls with two out-arguments pass offsets
  // into it, such as out + 16, so that each argument has a place of its own.
  auto* b = reinterpret_cast<A_Boolean*>(out);
  auto* l = reinterpret_cast<A_long*>(out);
  auto* h = reinterpret_cast<AEIO_Handle*>(out);
  auto* t = reinterpret_cast<A_Time*>(out);
  // The verbiage record gets its own block of raw bytes, so it can be filled with the sentinel and
  // must be freed as an unsigned char array.
  auto* v = reinterpret_cast<AEIO_Verbiage*>(new unsigned char[sizeof(AEIO_Verbiage)]);
  AEIO_InSpecH ins = nullptr;
  AEIO_OutSpecH outs = nullptr;
  // The position serves for the null check and the failure message; the call itself goes through
  // the named member of the table.
  struct Stub {
    int position;
    A_Err result;
    std::function<A_Err()> call;
  } stubs[] = {
      {0, 0, [&] { return fb.AEIO_InitInSpecFromFile(in, kPath, ins); }},
      {1, 0, [&] { return fb.AEIO_InitInSpecInteractive(in, ins); }},
      {2, 0, [&] { return fb.AEIO_DisposeInSpec(in, ins); }},
      {3, 0, [&] { return fb.AEIO_FlattenOptions(in, ins, h); }},
      {4, 0, [&] { return fb.AEIO_InflateOptions(in, ins, nullptr); }},
      {5, 9992, [&] { return fb.AEIO_SynchInSpec(in, ins, b); }},
      {6, 9992,
       [&] { return fb.AEIO_GetActiveExtent(in, ins, t, reinterpret_cast<A_LRect*>(out + 16)); }},
      {7, 0, [&] { return fb.AEIO_GetInSpecInfo(in, ins, v); }},
      {8, 0, [&] { return fb.AEIO_DrawSparseFrame(in, ins, nullptr, nullptr, l); }},
      {9, 9992, [&] { return fb.AEIO_GetDimensions(in, ins, nullptr, l, l + 1); }},
      {10, 9992, [&] { return fb.AEIO_GetDuration(in, ins, t); }},
      {11, 9992, [&] { return fb.AEIO_GetTime(in, ins, t); }},
      {12, 0, [&] { return fb.AEIO_GetSound(in, ins, 0, nullptr, t, t, 0, 16, out + 32); }},
      {13, 9992, [&] { return fb.AEIO_InqNextFrameTime(in, ins, t, 0, b, t + 1); }},
      {20, 9992, [&] { return fb.AEIO_SetOutputFile(in, outs, kPath); }},
      {24, 0, [&] { return fb.AEIO_OutputFrame(in, outs, nullptr); }},
      {25, 9992, [&] { return fb.AEIO_WriteLabels(in, outs, l); }},
      {26, 9992, [&] { return fb.AEIO_GetSizes(in, outs, reinterpret_cast<A_u_longlong*>(out),
                                               reinterpret_cast<A_u_longlong*>(out + 8)); }},
      {27, 0, [&] { return fb.AEIO_Flush(in, outs); }},
      {29, 0, [&] { return fb.AEIO_Idle(in, 0x56454C48, l); }},
      {31, 9992,
       [&] { return fb.AEIO_GetOutputSuffix(in, outs, reinterpret_cast<A_UTF16Char*>(out)); }},
      {37, 0, [&] { return fb.AEIO_NumAuxFiles(in, ins, l); }},
      {39, 0, [&] { return fb.AEIO_CloseSourceFiles(in, ins); }},
      {40, 0, [&] { return fb.AEIO_CountUserData(in, ins, 0, 0, reinterpret_cast<A_u_long*>(l)); }},
      {41, 0, [&] { return fb.AEIO_SetUserData(in, outs, 0, 0, nullptr); }},
      {42, 0, [&] { return fb.AEIO_GetUserData(in, ins, 0, 0, 0, h); }},
      {43, 0, [&] { return fb.AEIO_AddMarker(in, outs, 0, 0, out + 40, nullptr); }},
  };
  for (const Stub& s : stubs) {
    SCOPED_TRACE(s.position);
    EXPECT_NE(slot[s.position], nullptr);
    // The sentinel is written again and the call list emptied for each stub, so that a stray write
    // or host call is blamed on the stub that made it.
    std::memset(out, kUntouched, sizeof(out));
    std::memset(v, kUntouched, sizeof(AEIO_Verbiage));
    host.calls.clear();
    EXPECT_EQ(s.call(), s.result);
    for (unsigned char c : out) ASSERT_EQ(c, kUntouched);
    const unsigned char* vb = reinterpret_cast<const unsigned char*>(v);
    for (size_t i = 0; i < sizeof(AEIO_Verbiage); ++i) ASSERT_EQ(vb[i], kUntouched);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(host.messages.empty());
  }
  delete[] reinterpret_cast<unsigned char*>(v);

  // The two stubs that do something.
  std::memset(out, kUntouched, sizeof(out));
  // The answer is a single byte: the first one becomes 0 and the next keeps its sentinel.
  EXPECT_EQ(fb.AEIO_VerifyFileImportable(in, 0x56454C48, kPath, b), A_Err_NONE);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], kUntouched);
  EXPECT_EQ(fb.AEIO_SeqOptionsDlg(in, ins, b), A_Err_NONE);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].first, 0);
  EXPECT_EQ(host.messages[0].second, "IO: Here's my sequence options dialog!");
  EXPECT_EQ(out[0], 0);  // its answer argument is not written either

  // 11 own callbacks, 27 plain stubs and the 2 above fill the 40 entries.
  EXPECT_EQ(std::size(own) + std::size(stubs) + 2 + null_positions.size(), 49u);
}

// Refuses one registration call at a time with code 7. The refused call still appears in the list,
// being the last one made, and its code comes back unchanged from the entry point.
TEST(ModuleEntry, ARefusedStepEndsTheRegistration) {
  struct Case {
    const char* refused;
    std::vector<std::string> calls;
  } cases[] = {
      {"AEGP_RegisterDeathHook", {"AEGP_RegisterDeathHook"}},
      {"AEGP_RegisterIO", {"AEGP_RegisterDeathHook", "AEGP_RegisterIO"}},
      {"AEGP_RegisterWithAEGP",
       {"AEGP_RegisterDeathHook", "AEGP_RegisterIO", "AEGP_RegisterWithAEGP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    velmo_host::Host host;
    host.refuse(c.refused, 7);
    EXPECT_EQ(enter(host), 7);
    EXPECT_EQ(registration_calls(host), c.calls);
    EXPECT_EQ(host.outstanding_suites(), 0);
    if (std::string(c.refused) == "AEGP_RegisterDeathHook") {
      EXPECT_FALSE(host.io_registered);
      EXPECT_EQ(host.count_calls("strcpy"), 0);  // the module information was not built
    }
  }
}

TEST(ModuleEntry, AMissingSuiteComesBackAsItsCode) {
  for (const char* suite : {kAEGPRegisterSuite, kAEGPUtilitySuite, kPFANSISuite}) {
    SCOPED_TRACE(suite);
    velmo_host::Host host;
    host.withhold_suite(suite);
    EXPECT_EQ(enter(host), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host.outstanding_suites(), 0);
    // For the utility suite the test leaves open whether the IO registration had already taken
    // place; without either of the other two it must not have.
    if (std::string(suite) != kAEGPUtilitySuite) {
      EXPECT_FALSE(host.io_registered);
    }
  }
  // A null basic suite gives the same code as a missing suite, instead of being dereferenced.
  EXPECT_EQ(EntryPointFunc(nullptr, 0, 0, 1, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

TEST(ModuleEntry, NullRecordsAreRefused) {
  EXPECT_EQ(ConstructModuleInfo(nullptr, nullptr), A_Err_STRUCT);
  EXPECT_EQ(ConstructFunctionBlock(nullptr), A_Err_STRUCT);
  AEIO_FunctionBlock4 fb;
  // The table is cleared first, so that a slot which ConstructFunctionBlock leaves alone counts as
  // null: 49 slots less the 9 null positions make 40.
  std::memset(&fb, 0, sizeof(fb));
  EXPECT_EQ(ConstructFunctionBlock(&fb), A_Err_NONE);
  int filled = 0;
  for (size_t i = 0; i < 49; ++i) filled += reinterpret_cast<void* const*>(&fb)[i] != nullptr;
  EXPECT_EQ(filled, 40);
}

}  // namespace
