/*
 * Loads the built module with dlopen, registers it with a simulated host and renders three frames
 * into a real movie file. After registration the module is called through the function table its
 * entry point filled in, in the order init, info changed, depths, start, add, end, flatten and
 * dispose. The host's counters are checked before the library is unloaded, and the file is read
 * back last.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VelmoVodOdEncoder/VelmoVodOdEncoder_options.h"
#include "platform/aesdk/aesdk.h"
#include "host/host_suites.h"

namespace {

using EntryPoint = A_Err (*)(SPBasicSuite*, A_long, A_long, AEGP_PluginID, AEGP_GlobalRefcon*);

// The module the host loads, with the real movie encoder: registered, set up and rendered
// only through the table its entry point hands over.
TEST(ModuleBundle, RendersAMovieThroughItsTable) {
  void* lib = dlopen(VELMO_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto entry = reinterpret_cast<EntryPoint>(dlsym(lib, "EntryPointFunc"));
  ASSERT_NE(entry, nullptr);
  const std::string path = "bundle_render.mov";
  // Removes the movie of an earlier run, so that the bytes found at the end can only come from
  // this one.
  std::remove(path.c_str());
  {
    // The inner scope destroys the host before dlclose, because its function table points into the
    // library.
    velmo_host::Host host;
    ASSERT_EQ(entry(const_cast<SPBasicSuite*>(host.basic()), 13, 28, 42, nullptr), A_Err_NONE);
    const AEIO_FunctionBlock4& fb = host.function_block;
    AEIO_InData* in = host.in_data();
    AEIO_OutSpecH out = host.add_output();
    host.output(out).path = std::u16string(path.begin(), path.end());
    host.output(out).depth = 24;
    A_Boolean interacted = 0;
    ASSERT_EQ(fb.AEIO_InitOutputSpec(in, out, &interacted), A_Err_NONE);
    ASSERT_EQ(fb.AEIO_OutputInfoChanged(in, out), A_Err_NONE);
    AEIO_SupportedDepthFlags depths = 0;
    ASSERT_EQ(fb.AEIO_GetDepths(in, out, &depths), A_Err_NONE);
    EXPECT_EQ(depths, 0x840);

    // Fast: the level every block encoder has.
    reinterpret_cast<VHE_FlatFileOutputOptions*>(host.output(out).options->bytes.data())
        ->lossy_quality = 1;
    ASSERT_EQ(fb.AEIO_StartAdding(in, out, 0), A_Err_NONE)
        << (host.reports.empty() ? "" : host.reports.back());
    std::vector<uint8_t> pixels(64 * 32 * 4);
    // The value wraps at a byte: index 37 gives 259 - 256 = 3. A row is 64 * 4 = 256 bytes, so the
    // pattern starts afresh on each row.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    PF_EffectWorld world = {0, pixels.data(), 64 * 4, 64, 32};
    for (int f = 0; f < 3; ++f) {
      ASSERT_EQ(fb.AEIO_AddFrame(in, out, f, 3, &world, nullptr, 0, nullptr), A_Err_NONE);
    }
    ASSERT_EQ(fb.AEIO_EndAdding(in, out, 0), A_Err_NONE);
    AEIO_Handle flat = nullptr;
    ASSERT_EQ(fb.AEIO_GetFlatOutputOptions(in, out, &flat), A_Err_NONE);
    // The flat copy belongs to the caller and is freed apart from the live options; both must go
    // for the handle count to reach 0.
    ASSERT_EQ(fb.AEIO_DisposeOutputOptions(in, flat), A_Err_NONE);
    ASSERT_EQ(fb.AEIO_DisposeOutputOptions(in, host.output(out).options), A_Err_NONE);
    EXPECT_EQ(host.live_handles(), 0u);
    EXPECT_EQ(host.total_locks(), 0);
    EXPECT_EQ(host.outstanding_suites(), 0);
  }
  dlclose(lib);

  // If no movie was written the string stays empty and the three searches below fail.
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("mdat"), std::string::npos);
  EXPECT_NE(bytes.find("moov"), std::string::npos);
  EXPECT_NE(bytes.find("Hap1"), std::string::npos);
}

}  // namespace
