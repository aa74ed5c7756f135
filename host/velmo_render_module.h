// The module as the host loads it and the one output a render sets up through it. Every call
// into the module is made here: a refusal is reported with the callback's name, its code and
// what the module told the user during that call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_suites.h"
#include "host/velmo_render_args.h"
#include "host/velmo_render_plan.h"

namespace velmo_render {

class HostedModule {
 public:
  HostedModule();
  // Ends a render that was started and not ended, disposes of the output's options and unloads
  // the module, where close() has not.
  ~HostedModule();
  HostedModule(const HostedModule&) = delete;
  HostedModule& operator=(const HostedModule&) = delete;

  // Loads the library and registers it; 0, or the exit status once the reason is reported.
  int load(const std::string& path, const SourcePlan& plan);
  // Sets the output up as a user does: the host's settings, the options window for the command
  // line's choices, the module's summary of the output (kept for start(), unless --quiet), and the
  // depth the render takes; 0 or the exit status.
  int set_up_output(const RenderArgs& args, const SourcePlan& plan);
  int depth() const { return depth_; }

  // The start call; once the module accepts it, the summary goes to stdout. A refused start
  // prints only why.
  bool start();
  bool add_sound(uint32_t index, const FrameRate& fps, uint32_t count, const std::vector<uint8_t>& samples);
  bool add_frame(uint32_t index, uint32_t frames, const std::vector<uint8_t>& pixels, size_t rowbytes);
  // The end call, once for a start that was accepted; false when the module refused it.
  bool end();
  // Ends a started render that was not ended (the module's encoder and its workers must be gone
  // before the library is), disposes of the options and unloads the module: `status`, or 1 for
  // a success whose last calls the module refused.
  int close(int status);

 private:
  using EntryPoint = A_Err (*)(SPBasicSuite*, A_long, A_long, AEGP_PluginID, AEGP_GlobalRefcon*);
  template <class F>
  bool call(const char* name, F&& f);
  int play_window(const RenderArgs& args);
  int resolve_output_depth(const RenderArgs& args, const SourcePlan& plan);

  velmo_host::Host host_;
  std::vector<std::string> said_;  // every text the module told the user, in order
  void* lib_ = nullptr;
  EntryPoint entry_ = nullptr;
  AEGP_GlobalRefcon global_refcon_ = nullptr;
  bool registered_ = false;
  bool started_ = false;  // the start was accepted and the end call not made yet
  AEIO_OutSpecH out_ = nullptr;
  int depth_ = 0;
  std::string summary_;  // the module's summary line, printed once the start is accepted
  PF_EffectWorld world_ = {};
};

}  // namespace velmo_render
