// The host's suites: what each operation answers, null out-arguments, memory handles, the
// bookkeeping the module tests rely on, call recording and fault injection.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "host/host_suites.h"

namespace velmo_host {
namespace {

// Each test puts one Host on its stack, takes suites from it by name and version or through an
// AEGP_SuiteHandler, calls their functions as a module would, and checks both the answers and the
// host's own records of them. The helper turns a refused request into a null pointer; its cast
// checks nothing, so the Suite type must match the name and version asked for. What it acquires
// stays counted as outstanding until ReleaseSuite is called with the same name and version.
// Out-arguments are often preset to a value the host would not give, so that a write, or the lack
// of one, shows.
template <class Suite>
const Suite* acquire(const Host& host, const char* name, A_long version) {
  const void* s = nullptr;
  if (host.basic()->AcquireSuite(name, version, &s) != kSPNoError) return nullptr;
  return static_cast<const Suite*>(s);
}

TEST(HostSuites, ServedByNameAndVersionAndCountedUntilReleased) {
  Host host;
  struct Case {
    const char* name;
    A_long version;
  } cases[] = {{kAEGPRegisterSuite, 6}, {kAEGPUtilitySuite, 13}, {kAEGPMemorySuite, 1},
               {kAEGPIOOutSuite, 7},    {kPFANSISuite, 1},       {kPFWorldSuite, 2}};
  for (const auto& c : cases) {
    const void* s = nullptr;
    EXPECT_EQ(host.basic()->AcquireSuite(c.name, c.version, &s), kSPNoError) << c.name;
    EXPECT_NE(s, nullptr);
    // The successful call above left s non-null, so the null found afterwards shows that a refused
    // version clears the out-argument as well as returning an error.
    EXPECT_NE(host.basic()->AcquireSuite(c.name, c.version + 1, &s), kSPNoError) << c.name;
    EXPECT_EQ(s, nullptr);
  }
  // Twelve requests were made, but the six refused ones do not count.
  EXPECT_EQ(host.outstanding_suites(), 6);
  for (const auto& c : cases) EXPECT_EQ(host.basic()->ReleaseSuite(c.name, c.version), kSPNoError);
  EXPECT_EQ(host.outstanding_suites(), 0);
  EXPECT_NE(host.basic()->ReleaseSuite(kAEGPMemorySuite, 1), kSPNoError);  // one release too many
  const void* s = nullptr;
  EXPECT_NE(host.basic()->AcquireSuite("AEGP Nothing Suite", 1, &s), kSPNoError);
  EXPECT_NE(host.basic()->AcquireSuite(kPFANSISuite, 1, nullptr), kSPNoError);
  // Still 0: neither the surplus release nor the two refused requests moved the count.
  EXPECT_EQ(host.outstanding_suites(), 0);
}

TEST(HostSuites, OneHostAtATime) {
  // Holds only while no Host is alive in the process, so a test must not leave one behind for
  // those that run after it.
  EXPECT_THROW(Host::current(), std::logic_error);
  Host host;
  EXPECT_EQ(&Host::current(), &host);
  EXPECT_THROW(Host(), std::logic_error);
}

TEST(HostSuites, MemoryHandlesClearLockAndFree) {
  Host host;
  auto* mem = acquire<AEGP_MemorySuite1>(host, kAEGPMemorySuite, 1);
  ASSERT_NE(mem, nullptr);
  AEGP_MemHandle cleared = nullptr, raw = nullptr;
  ASSERT_EQ(mem->AEGP_NewMemHandle(7, "a", 48, AEGP_MemFlag_CLEAR, &cleared), A_Err_NONE);
  ASSERT_EQ(mem->AEGP_NewMemHandle(7, "b", 5, AEGP_MemFlag_NONE, &raw), A_Err_NONE);
  // The handle is a plain object of the host's, so a test can read its label and owner directly,
  // without a suite call.
  EXPECT_EQ(cleared->name, "a");
  EXPECT_EQ(cleared->plugin_id, 7);
  EXPECT_EQ(host.live_handles(), 2u);
  void* p = nullptr;
  ASSERT_EQ(mem->AEGP_LockMemHandle(cleared, &p), A_Err_NONE);
  // The length is passed explicitly because the expected bytes are all zero: read as a C string,
  // the block would compare as empty whatever followed its first byte.
  EXPECT_EQ(std::string(static_cast<char*>(p), 48), std::string(48, '\0'));
  ASSERT_EQ(mem->AEGP_LockMemHandle(raw, &p), A_Err_NONE);
  // Index 4 is the last of the 5 bytes. The cast to unsigned matters: where char is signed, the
  // same byte would read as -51 and not match 205.
  EXPECT_EQ(static_cast<unsigned char*>(p)[4], 0xCD);  // never zeros the module could rely on
  AEGP_MemSize size = 0;
  EXPECT_EQ(mem->AEGP_GetMemHandleSize(raw, &size), A_Err_NONE);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(host.total_locks(), 2);
  EXPECT_EQ(mem->AEGP_UnlockMemHandle(raw), A_Err_NONE);
  EXPECT_EQ(mem->AEGP_UnlockMemHandle(raw), A_Err_PARAMETER);  // not locked any more
  EXPECT_EQ(mem->AEGP_UnlockMemHandle(cleared), A_Err_NONE);
  EXPECT_EQ(host.total_locks(), 0);
  EXPECT_EQ(mem->AEGP_FreeMemHandle(raw), A_Err_NONE);
  EXPECT_EQ(mem->AEGP_FreeMemHandle(raw), A_Err_PARAMETER);  // freed twice
  // The refused second free is counted too, so a test can find a module's double free even if the
  // module ignores the error.
  EXPECT_EQ(host.bad_frees, 1);
  EXPECT_EQ(mem->AEGP_LockMemHandle(raw, &p), A_Err_PARAMETER);
  // The shift is done in AEGP_MemSize, since 1 << 40 would overflow an int. raw still holds the
  // freed handle's address, so the null checked next was written by the failed allocation.
  EXPECT_EQ(mem->AEGP_NewMemHandle(7, "huge", AEGP_MemSize{1} << 40, 0, &raw), A_Err_ALLOC);
  EXPECT_EQ(raw, nullptr);
  // Two handles were made and one freed; the failed allocation and the refused second free change
  // nothing, which leaves cleared.
  EXPECT_EQ(host.live_handles(), 1u);

  // A handle of no bytes locks to a null pointer; null out-arguments are refused.
  AEGP_MemHandle empty = host.new_handle(nullptr, 0, "empty");
  // Any non-null address will do here: it shows that the lock itself writes the null.
  p = &size;
  EXPECT_EQ(mem->AEGP_LockMemHandle(empty, &p), A_Err_NONE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mem->AEGP_LockMemHandle(cleared, nullptr), A_Err_PARAMETER);
  EXPECT_EQ(mem->AEGP_GetMemHandleSize(cleared, nullptr), A_Err_PARAMETER);
  EXPECT_EQ(mem->AEGP_NewMemHandle(7, "x", 4, 0, nullptr), A_Err_PARAMETER);
  host.basic()->ReleaseSuite(kAEGPMemorySuite, 1);
}

TEST(HostSuites, OutputSettingsPathAndOptions) {
  Host host;
  auto* io = acquire<AEGP_IOOutSuite4>(host, kAEGPIOOutSuite, 7);
  auto* mem = acquire<AEGP_MemorySuite1>(host, kAEGPMemorySuite, 1);
  AEIO_OutSpecH outH = host.add_output();
  // A reference to the host's own record, so the fields changed below are what the suite's
  // functions answer from.
  Output& out = host.output(outH);
  out.path = u"d\u00e9mo.mov";
  out.width = 1920;
  out.fps = 0x1DF852;

  AEGP_MemHandle path = nullptr;
  A_Boolean reserved = 1;
  ASSERT_EQ(io->AEGP_GetOutSpecFilePath(outH, &path, &reserved), A_Err_NONE);
  EXPECT_EQ(reserved, 0);
  ASSERT_EQ(path->bytes.size(), 18u);  // 8 units and the final 0, two bytes each
  // The length 9 takes the final zero into the comparison; without it the text would end at the
  // eighth unit.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(path->bytes.data()), 9),
            std::u16string(u"d\u00e9mo.mov\0", 9));
  EXPECT_EQ(mem->AEGP_FreeMemHandle(path), A_Err_NONE);
  // Without the terminator the same 8 units take 16 bytes. The null third argument of the next
  // call is accepted, unlike a null path argument.
  out.path_terminated = false;
  ASSERT_EQ(io->AEGP_GetOutSpecFilePath(outH, &path, nullptr), A_Err_NONE);
  EXPECT_EQ(path->bytes.size(), 16u);
  EXPECT_EQ(mem->AEGP_FreeMemHandle(path), A_Err_NONE);
  // An output with no path is not an error: the call succeeds and overwrites the old handle,
  // already freed, with null.
  out.has_path = false;
  ASSERT_EQ(io->AEGP_GetOutSpecFilePath(outH, &path, nullptr), A_Err_NONE);
  EXPECT_EQ(path, nullptr);

  A_long w = 0, h = 0;
  EXPECT_EQ(io->AEGP_GetOutSpecDimensions(outH, &w, &h), A_Err_NONE);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 32);  // the default output is 64 x 32
  A_Fixed fps = 0;
  EXPECT_EQ(io->AEGP_GetOutSpecFPS(outH, &fps), A_Err_NONE);
  EXPECT_EQ(fps, 0x1DF852);
  EXPECT_EQ(io->AEGP_SetOutSpecDepth(outH, 48), A_Err_NONE);
  A_short depth = 0;
  EXPECT_EQ(io->AEGP_GetOutSpecDepth(outH, &depth), A_Err_NONE);
  EXPECT_EQ(depth, 48);

  AEGP_MemHandle first = host.new_handle("abc", 3, "x");
  // A marker that is never dereferenced; it must become null because no options were set before.
  AEIO_Handle old = reinterpret_cast<AEIO_Handle>(1);
  EXPECT_EQ(io->AEGP_SetOutSpecOptionsHandle(outH, first, &old), A_Err_NONE);
  EXPECT_EQ(old, nullptr);
  // The setter works as a swap: storing null hands back the handle stored just before.
  EXPECT_EQ(io->AEGP_SetOutSpecOptionsHandle(outH, nullptr, &old), A_Err_NONE);
  EXPECT_EQ(old, first);

  // Null out-arguments and handles of no output are refused, never written through.
  EXPECT_EQ(io->AEGP_GetOutSpecDepth(outH, nullptr), A_Err_PARAMETER);
  EXPECT_EQ(io->AEGP_GetOutSpecDimensions(outH, &w, nullptr), A_Err_PARAMETER);
  EXPECT_EQ(io->AEGP_GetOutSpecOptionsHandle(outH, nullptr), A_Err_PARAMETER);
  EXPECT_EQ(io->AEGP_SetOutSpecOptionsHandle(outH, first, nullptr), A_Err_PARAMETER);
  EXPECT_EQ(io->AEGP_GetOutSpecFilePath(outH, nullptr, nullptr), A_Err_PARAMETER);
  // This Output has a well-formed handle of its own but was not made by add_output, so the suite
  // answers with an error and host.output throws.
  Output other;
  EXPECT_EQ(io->AEGP_GetOutSpecDepth(&other.self, &depth), A_Err_PARAMETER);
  EXPECT_EQ(io->AEGP_GetOutSpecFilePath(nullptr, &path, &reserved), A_Err_PARAMETER);
  EXPECT_THROW(host.output(&other.self), std::logic_error);
  host.basic()->ReleaseSuite(kAEGPIOOutSuite, 7);
  host.basic()->ReleaseSuite(kAEGPMemorySuite, 1);
}

TEST(HostSuites, AnsiWorldRegistrationAndMessages) {
  Host host;
  auto* ansi = acquire<PF_ANSICallbacksSuite1>(host, kPFANSISuite, 1);
  char buffer[300];
  // The buffer is larger than 256 bytes and filled with a known letter, so an overrun would show
  // at index 256; index 255 holds the terminator.
  std::memset(buffer, 'z', sizeof(buffer));
  const std::string long_text(400, 'a');
  // The result is the number of characters stored, 255, not the 400 the full text would need,
  // which is what the standard snprintf returns.
  EXPECT_EQ(ansi->sprintf(buffer, "%s", long_text.c_str()), 255);
  EXPECT_EQ(std::strlen(buffer), 255u);  // never past the interface's 256-byte texts
  EXPECT_EQ(buffer[256], 'z');
  ansi->strcpy(buffer, long_text.c_str());
  EXPECT_EQ(std::strlen(buffer), 255u);
  EXPECT_EQ(ansi->sprintf(buffer, "Unsupported aspect ratio : %d ; %d.", 4, 0), 33);
  EXPECT_STREQ(buffer, "Unsupported aspect ratio : 4 ; 0.");
  EXPECT_EQ(ansi->sprintf(nullptr, "%d", 1), 0);

  auto* world_suite = acquire<PF_WorldSuite2>(host, kPFWorldSuite, 2);
  PF_EffectWorld world = {}, unknown = {};
  // Formats are looked up by the world's address: the two worlds have equal contents, and only
  // this one is registered.
  host.world_formats[&world] = PF_PixelFormat_ARGB64;
  PF_PixelFormat format = 0;
  EXPECT_EQ(world_suite->PF_GetPixelFormat(&world, &format), A_Err_NONE);
  EXPECT_EQ(format, PF_PixelFormat_ARGB64);
  // format still holds ARGB64 from the call before, so the default found next was really written.
  EXPECT_EQ(world_suite->PF_GetPixelFormat(&unknown, &format), A_Err_NONE);
  EXPECT_EQ(format, PF_PixelFormat_ARGB32);  // the default of worlds the host was not told of
  EXPECT_EQ(world_suite->PF_GetPixelFormat(nullptr, &format), A_Err_PARAMETER);

  auto* reg = acquire<AEGP_RegisterSuite5>(host, kAEGPRegisterSuite, 6);
  auto* util = acquire<AEGP_UtilitySuite6>(host, kAEGPUtilitySuite, 13);
  AEIO_ModuleInfo info = {};
  std::strcpy(info.name, "M");
  AEIO_FunctionBlock4 block = {};
  EXPECT_EQ(reg->AEGP_RegisterIO(7, nullptr, &info, &block), A_Err_NONE);
  EXPECT_TRUE(host.io_registered);
  EXPECT_STREQ(host.module_info.name, "M");
  EXPECT_EQ(host.io_plugin_id, 7);
  EXPECT_EQ(reg->AEGP_RegisterIO(7, nullptr, nullptr, &block), A_Err_PARAMETER);
  EXPECT_EQ(reg->AEGP_RegisterDeathHook(7, nullptr, nullptr), A_Err_PARAMETER);
  AEGP_PluginID id = 0;
  EXPECT_EQ(util->AEGP_RegisterWithAEGP(nullptr, "VelmoVodOdEncoder", &id), A_Err_NONE);
  EXPECT_EQ(id, host.plugin_id_to_assign);
  EXPECT_EQ(host.registered_name, "VelmoVodOdEncoder");
  EXPECT_EQ(util->AEGP_RegisterWithAEGP(nullptr, "VelmoVodOdEncoder", nullptr), A_Err_PARAMETER);

  std::string heard;
  // Both message routes reach this one callback, in call order, while the host files them apart:
  // reports with their plug-in ids, msg_func texts with their number. It captures heard by
  // reference, so it must not run once heard is gone.
  host.on_message = [&](const std::string& m) { heard += m + "|"; };
  util->AEGP_ReportInfo(7, "one");
  host.in_data()->msg_func(3, "two");
  EXPECT_EQ(heard, "one|two|");
  EXPECT_EQ(host.reports, std::vector<std::string>{"one"});
  EXPECT_EQ(host.report_ids, std::vector<AEGP_PluginID>{7});
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].first, 3);
  EXPECT_EQ(host.messages[0].second, "two");
  EXPECT_EQ(host.in_data()->aegp_plug_id, host.plugin_id());
  host.basic()->ReleaseSuite(kPFANSISuite, 1);
  host.basic()->ReleaseSuite(kPFWorldSuite, 2);
  host.basic()->ReleaseSuite(kAEGPRegisterSuite, 6);
  host.basic()->ReleaseSuite(kAEGPUtilitySuite, 13);
  EXPECT_EQ(host.outstanding_suites(), 0);
}

TEST(HostSuites, RefusesTheChosenCallAndLeavesOutArgumentsAlone) {
  Host host;
  // Switched on before the first suite call, because count_calls throws while recording is off.
  host.record_calls();
  AEIO_OutSpecH out = host.add_output();
  AEGP_SuiteHandler suites(host.basic());
  // Error 7 is answered by the second call only; the first and third go through.
  host.refuse("AEGP_GetOutSpecDepth", 7, 2);
  A_short depth = -1;
  EXPECT_EQ(suites.IOOutSuite4()->AEGP_GetOutSpecDepth(out, &depth), A_Err_NONE);
  EXPECT_EQ(depth, 32);
  // Reset, because the first call stored 32 here; a refused call must leave the -1 in place.
  depth = -1;
  EXPECT_EQ(suites.IOOutSuite4()->AEGP_GetOutSpecDepth(out, &depth), 7);
  EXPECT_EQ(depth, -1);
  EXPECT_EQ(suites.IOOutSuite4()->AEGP_GetOutSpecDepth(out, &depth), A_Err_NONE);
  // The refused call is recorded like the other two.
  EXPECT_EQ(host.count_calls("AEGP_GetOutSpecDepth"), 3);

  // No call number is given, and the very next call is refused. sprintf returns a length, so its
  // refusal shows as -1 rather than the error given here.
  host.refuse("sprintf", 1);
  char text[8] = "keep";
  EXPECT_EQ(suites.ANSICallbacksSuite1()->sprintf(text, "%s", "other"), -1);
  EXPECT_STREQ(text, "keep");
  host.clear_refusals();
  // The 5 characters of "other" and the terminator fit the 8-byte array.
  EXPECT_EQ(suites.ANSICallbacksSuite1()->sprintf(text, "%s", "other"), 5);
  EXPECT_EQ(host.count_calls("sprintf"), 2);
}

TEST(HostSuites, CallsAreRecordedOnlyWhenSwitchedOn) {
  Host host;
  AEIO_OutSpecH out = host.add_output();
  // Declared after the host and so destroyed before it, while the pointer taken from host.basic()
  // is still valid.
  AEGP_SuiteHandler suites(host.basic());
  A_short depth = 0;
  suites.IOOutSuite4()->AEGP_GetOutSpecDepth(out, &depth);
  EXPECT_TRUE(host.calls.empty());
  // Throwing, rather than answering 0, keeps a test that forgot to switch recording on from
  // passing a check that nothing was called.
  EXPECT_THROW(host.count_calls("AEGP_GetOutSpecDepth"), std::logic_error);
  host.record_calls();
  suites.IOOutSuite4()->AEGP_GetOutSpecDepth(out, &depth);
  // One entry, not two: the call made before the switch is not added afterwards.
  EXPECT_EQ(host.calls, std::vector<std::string>{"AEGP_GetOutSpecDepth"});
}

TEST(HostSuites, WithheldSuiteThrowsThroughTheHandler) {
  Host host;
  host.withhold_suite(kAEGPMemorySuite);
  AEGP_SuiteHandler suites(host.basic());
  // Withholding one suite leaves the others served.
  EXPECT_NE(suites.UtilitySuite6(), nullptr);
  try {
    suites.MemorySuite1();
    // Without this, a handler that returned quietly would let the test pass, since the only other
    // check is in the catch block.
    ADD_FAILURE() << "no throw";
  } catch (A_Err err) {
    EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
  }
}

}  // namespace
}  // namespace velmo_host
