// A host for tests: serves every suite of the SDK layer to a module called in-process, keeps
// outputs, memory handles and registrations, records every call, and can refuse any operation
// with a chosen error or withhold any suite, so each failure path of a callback can be driven.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/aesdk/aesdk.h"

struct AEGP_MemHandleRec {
  std::vector<unsigned char> bytes;
  std::string name;
  AEGP_PluginID plugin_id = 0;
  int locks = 0;
};

namespace fakehost {

// One output of the host, with the values its IO Out operations answer.
struct Output {
  AEIO_OutSpec* self = nullptr;  // the output handle the module sees is the address of this
  bool has_path = true;          // false: the file-path query succeeds but gives no handle
  bool path_terminated = true;   // false: the path handle holds the units without the final 0
  std::u16string path = u"out.mov";
  AEIO_Handle options = nullptr;
  A_Time duration = {10, 1};
  A_long width = 64;
  A_long height = 32;
  A_short depth = 32;
  AEIO_AlphaLabel alpha = {};
  A_FpLong sound_rate = 48000.0;
  AEIO_SndEncoding sound_encoding = 3;
  AEIO_SndSampleSize sample_size = 2;
  AEIO_SndChannels channels = 0;
  A_Fixed fps = 25 * 65536;
  A_Ratio pixel_aspect = {1, 1};
  A_Boolean missing = 0;
};

class FakeHost {
 public:
  // Only one fake host exists at a time: the suites' C functions reach it through a global.
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  const SPBasicSuite* basic() const { return &basic_; }
  // The input record of every callback: message function, basic suite, plug-in ID.
  AEIO_InData* in_data() { return &in_data_; }

  AEIO_OutSpecH add_output();
  Output& output(AEIO_OutSpecH outH);

  // Faults. An operation is named as its suite member ("AEGP_LockMemHandle", "sprintf").
  // nth 0 refuses every call, nth k only the k-th call counted from now. A refused call changes
  // nothing and writes no out-argument.
  void refuse(const std::string& op, A_Err err, int nth = 0);
  void clear_refusals();
  void withhold_suite(const std::string& name) { withheld_.insert(name); }

  // Memory handles.
  AEGP_MemHandle new_handle(const void* bytes, size_t size, const char* name = "test");
  bool is_live(AEGP_MemHandle h) const { return live_.count(h) != 0; }
  size_t live_handles() const { return live_.size(); }
  int total_locks() const;  // sum of the lock counts of live handles
  int bad_frees = 0;        // frees of a handle that was not live

  // What the module did.
  std::vector<std::string> calls;    // every operation called, refused or not, in order
  std::vector<std::string> reports;  // texts of the report-information call
  std::vector<AEGP_PluginID> report_ids;
  std::vector<std::pair<A_Err, std::string>> messages;  // the input record's message function
  int outstanding_suites() const;    // acquired and not yet released
  int acquisitions = 0;
  int count_calls(const std::string& op) const;

  // Registrations.
  AEGP_PluginID plugin_id_to_assign = 77;  // written by RegisterWithAEGP
  AEGP_PluginID death_hook_plugin_id = 0;
  AEGP_DeathHook death_hook = nullptr;
  AEGP_DeathRefcon death_refcon = nullptr;
  bool io_registered = false;
  AEGP_PluginID io_plugin_id = 0;
  AEGP_IORefcon io_refcon = nullptr;
  AEIO_ModuleInfo module_info = {};
  AEIO_FunctionBlock4 function_block = {};
  std::string registered_name;
  AEGP_GlobalRefcon registered_refcon = nullptr;

  // Pixel format answered for a world; others get default_pixel_format.
  std::map<const PF_EffectWorld*, PF_PixelFormat> world_formats;
  PF_PixelFormat default_pixel_format = PF_PixelFormat_ARGB32;

  // Internal: the suites' C functions call these.
  static FakeHost* current();
  A_Err enter(const char* op);
  SPErr acquire(const char* name, A_long version, const void** suite);
  SPErr release(const char* name, A_long version);
  std::set<AEGP_MemHandle> live_;
  std::map<AEIO_OutSpecH, Output*> outputs_;

 private:
  struct Refusal {
    A_Err err;
    int nth;
    int seen;
  };
  std::map<std::string, Refusal> refusals_;
  std::set<std::string> withheld_;
  std::map<std::string, int> held_;  // "name/version" -> outstanding acquisitions
  std::vector<Output*> owned_outputs_;
  SPBasicSuite basic_;
  AEIO_InData in_data_;
};

}  // namespace fakehost
