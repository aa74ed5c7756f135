#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/velmo_render_host.h"

namespace velmo_render {
namespace {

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
    EXPECT_NE(host.basic()->AcquireSuite(c.name, c.version + 1, &s), kSPNoError) << c.name;
    EXPECT_EQ(s, nullptr);
  }
  EXPECT_EQ(host.outstanding_suites(), 6);
  for (const auto& c : cases) EXPECT_EQ(host.basic()->ReleaseSuite(c.name, c.version), kSPNoError);
  EXPECT_EQ(host.outstanding_suites(), 0);
  EXPECT_NE(host.basic()->ReleaseSuite(kAEGPMemorySuite, 1), kSPNoError);  // one release too many
  const void* s = nullptr;
  EXPECT_NE(host.basic()->AcquireSuite("AEGP Nothing Suite", 1, &s), kSPNoError);
}

TEST(HostSuites, MemoryHandlesClearLockAndFree) {
  Host host;
  auto* mem = acquire<AEGP_MemorySuite1>(host, kAEGPMemorySuite, 1);
  ASSERT_NE(mem, nullptr);
  AEGP_MemHandle cleared = nullptr, raw = nullptr;
  ASSERT_EQ(mem->AEGP_NewMemHandle(7, "a", 48, AEGP_MemFlag_CLEAR, &cleared), A_Err_NONE);
  ASSERT_EQ(mem->AEGP_NewMemHandle(7, "b", 5, AEGP_MemFlag_NONE, &raw), A_Err_NONE);
  EXPECT_EQ(host.live_handles(), 2u);
  void* p = nullptr;
  ASSERT_EQ(mem->AEGP_LockMemHandle(cleared, &p), A_Err_NONE);
  EXPECT_EQ(std::string(static_cast<char*>(p), 48), std::string(48, '\0'));
  ASSERT_EQ(mem->AEGP_LockMemHandle(raw, &p), A_Err_NONE);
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
  EXPECT_EQ(mem->AEGP_LockMemHandle(raw, &p), A_Err_PARAMETER);
  EXPECT_EQ(mem->AEGP_NewMemHandle(7, "huge", AEGP_MemSize{1} << 40, 0, &raw), A_Err_ALLOC);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(host.live_handles(), 1u);
  host.basic()->ReleaseSuite(kAEGPMemorySuite, 1);
}

TEST(HostSuites, OutputSettingsPathAndOptions) {
  Host host;
  auto* io = acquire<AEGP_IOOutSuite4>(host, kAEGPIOOutSuite, 7);
  auto* mem = acquire<AEGP_MemorySuite1>(host, kAEGPMemorySuite, 1);
  HostOutput& out = host.output();
  out.path = u"d\u00e9mo.mov";
  out.width = 64;
  out.height = 36;
  out.fps = 0x1DF852;
  out.channels = 2;
  AEIO_OutSpecH outH = out.handle();

  AEGP_MemHandle path = nullptr;
  A_Boolean reserved = 1;
  ASSERT_EQ(io->AEGP_GetOutSpecFilePath(outH, &path, &reserved), A_Err_NONE);
  EXPECT_EQ(reserved, 0);
  ASSERT_EQ(path->bytes.size(), 18u);  // 8 units and the final 0
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(path->bytes.data()), 9),
            std::u16string(u"d\u00e9mo.mov\0", 9));
  EXPECT_EQ(mem->AEGP_FreeMemHandle(path), A_Err_NONE);

  A_long w = 0, h = 0;
  EXPECT_EQ(io->AEGP_GetOutSpecDimensions(outH, &w, &h), A_Err_NONE);
  EXPECT_EQ(w * 1000 + h, 64036);
  A_Fixed fps = 0;
  EXPECT_EQ(io->AEGP_GetOutSpecFPS(outH, &fps), A_Err_NONE);
  EXPECT_EQ(fps, 0x1DF852);
  EXPECT_EQ(io->AEGP_SetOutSpecDepth(outH, 32), A_Err_NONE);
  A_short depth = 0;
  EXPECT_EQ(io->AEGP_GetOutSpecDepth(outH, &depth), A_Err_NONE);
  EXPECT_EQ(depth, 32);

  AEGP_MemHandle first = host.new_handle("abc", 3, "x");
  AEIO_Handle old = reinterpret_cast<AEIO_Handle>(1);
  EXPECT_EQ(io->AEGP_SetOutSpecOptionsHandle(outH, first, &old), A_Err_NONE);
  EXPECT_EQ(old, nullptr);
  EXPECT_EQ(io->AEGP_SetOutSpecOptionsHandle(outH, nullptr, &old), A_Err_NONE);
  EXPECT_EQ(old, first);

  // Another output handle than the host's is not an output.
  HostOutput other;
  EXPECT_EQ(io->AEGP_GetOutSpecDepth(other.handle(), &depth), A_Err_PARAMETER);
  EXPECT_EQ(io->AEGP_GetOutSpecFilePath(nullptr, &path, &reserved), A_Err_PARAMETER);
}

TEST(HostSuites, AnsiWorldRegistrationAndMessages) {
  Host host;
  auto* ansi = acquire<PF_ANSICallbacksSuite1>(host, kPFANSISuite, 1);
  char buffer[300];
  std::memset(buffer, 'z', sizeof(buffer));
  const std::string long_text(400, 'a');
  const A_long n = ansi->sprintf(buffer, "%s", long_text.c_str());
  EXPECT_EQ(n, 255);
  EXPECT_EQ(std::strlen(buffer), 255u);  // never past the interface's 256-byte texts
  EXPECT_EQ(buffer[256], 'z');
  ansi->sprintf(buffer, "Unsupported aspect ratio : %d ; %d.", 4, 0);
  EXPECT_STREQ(buffer, "Unsupported aspect ratio : 4 ; 0.");

  auto* world_suite = acquire<PF_WorldSuite2>(host, kPFWorldSuite, 2);
  PF_EffectWorld world = {}, unknown = {};
  host.set_world_format(&world, PF_PixelFormat_ARGB64);
  PF_PixelFormat format = 0;
  EXPECT_EQ(world_suite->PF_GetPixelFormat(&world, &format), A_Err_NONE);
  EXPECT_EQ(format, PF_PixelFormat_ARGB64);
  EXPECT_EQ(world_suite->PF_GetPixelFormat(&unknown, &format), A_Err_PARAMETER);

  auto* reg = acquire<AEGP_RegisterSuite5>(host, kAEGPRegisterSuite, 6);
  auto* util = acquire<AEGP_UtilitySuite6>(host, kAEGPUtilitySuite, 13);
  AEIO_ModuleInfo info = {};
  std::strcpy(info.name, "M");
  AEIO_FunctionBlock4 block = {};
  EXPECT_EQ(reg->AEGP_RegisterIO(7, nullptr, &info, &block), A_Err_NONE);
  EXPECT_TRUE(host.io_registered);
  EXPECT_STREQ(host.module_info.name, "M");
  EXPECT_EQ(reg->AEGP_RegisterIO(7, nullptr, nullptr, &block), A_Err_PARAMETER);
  AEGP_PluginID id = 0;
  EXPECT_EQ(util->AEGP_RegisterWithAEGP(nullptr, "VelmoVodOdEncoder", &id), A_Err_NONE);
  EXPECT_EQ(id, Host::k_plugin_id);
  EXPECT_EQ(host.registered_name, "VelmoVodOdEncoder");

  std::string heard;
  host.on_message = [&](const std::string& m) { heard += m + "|"; };
  util->AEGP_ReportInfo(7, "one");
  host.in_data()->msg_func(0, "two");
  EXPECT_EQ(heard, "one|two|");
  EXPECT_EQ(host.messages.size(), 2u);
}

}  // namespace
}  // namespace velmo_render
