/*
 * Loads the module as a shared library, checks which symbols it exports and drives its options
 * callbacks through the table it registered. A scripted modal user, installed in the application
 * object of the process, changes one setting in the options window. The summary line is read
 * before and after to show that the change reached the record.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "platform/aesdk/aesdk.h"
#include "platform/appkit/appkit.h"
#include "host/host_suites.h"

namespace {

using EntryPoint = A_Err (*)(SPBasicSuite*, A_long, A_long, AEGP_PluginID, AEGP_GlobalRefcon*);

// The module as the host meets it: a shared library found by path, entered through one
// unmangled symbol, driven through the table it registered.
TEST(ModuleLibrary, ExportsTheEntryPointAloneAndRegistersThroughIt) {
  void* lib = dlopen(VELMO_RECORDING_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto entry = reinterpret_cast<EntryPoint>(dlsym(lib, "EntryPointFunc"));
  ASSERT_NE(entry, nullptr);
  // This is the mangled name of ConstructFunctionBlock taking an AEIO_FunctionBlock4 pointer; 22
  // and 19 are the lengths of the two names. Neither it nor the global S_mem_id may be found from
  // outside.
  EXPECT_EQ(dlsym(lib, "_Z22ConstructFunctionBlockP19AEIO_FunctionBlock4"), nullptr);
  EXPECT_EQ(dlsym(lib, "S_mem_id"), nullptr);

  {
    velmo_host::Host host;
    ASSERT_EQ(entry(const_cast<SPBasicSuite*>(host.basic()), 13, 28, 42, nullptr), A_Err_NONE);
    ASSERT_TRUE(host.io_registered);
    EXPECT_STREQ(host.module_info.name, "Velmo Hap Encoder");

    AEIO_OutSpecH out = host.add_output();
    A_Boolean interacted = 1;
    ASSERT_EQ(host.function_block.AEIO_InitOutputSpec(host.in_data(), out, &interacted), 0);
    AEIO_Verbiage v = {};
    ASSERT_EQ(host.function_block.AEIO_GetOutputInfo(host.in_data(), out, &v), 0);
    EXPECT_STREQ(v.sub_type, "Mov HAP ; Normal ; 8 chunks\n");
    // The loaded module shows its window through the one toolkit of the process: a modal user
    // installed here plays the person at the screen.
    auto previous = appkit::Application::shared().set_modal_user(
        {[](appkit::Application& app, appkit::Window& w) {
           // Both clicks are posted as one event, with Ok last because it ends the dialog and
           // accepts the change made before it.
           app.post_event([&w] {
             appkit::find_view<appkit::Button>(w.content_view(), [](appkit::Button& b) {
               return b.title() == "Use snappy compression";
             })->perform_click();
             appkit::find_view<appkit::Button>(w.content_view(), [](appkit::Button& b) {
               return b.title() == "Ok";
             })->perform_click();
           });
         },
         [](appkit::Application&, appkit::Window&) { return false; }});
    // Reset to 0, so that the 1 expected below can only come from the accepted dialog.
    interacted = 0;
    ASSERT_EQ(host.function_block.AEIO_UserOptionsDialog(host.in_data(), out, nullptr,
                                                         &interacted), 0);
    // The application object is shared by the whole process, so the previous modal user is put
    // back before other tests run.
    appkit::Application::shared().set_modal_user(std::move(previous));
    EXPECT_EQ(interacted, 1);
    ASSERT_EQ(host.function_block.AEIO_GetOutputInfo(host.in_data(), out, &v), 0);
    // With Snappy off the summary shows that in place of the chunk count.
    EXPECT_STREQ(v.sub_type, "Mov HAP ; Normal ; No Snappy\n");

    ASSERT_EQ(host.function_block.AEIO_DisposeOutputOptions(host.in_data(),
                                                            host.output(out).options), 0);
    EXPECT_EQ(host.live_handles(), 0u);
    EXPECT_EQ(host.death_hook(nullptr, nullptr), A_Err_NONE);
  }
  // The host and its table are gone by now, so no pointer into the library is left in use here.
  dlclose(lib);
}

}  // namespace
