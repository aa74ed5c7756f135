// The host's side of the SDK, for the simulator and the tests alike: the basic suite and every
// suite an output module asks for, outputs, memory handles, registrations and what the module
// told the user. Tests switch on call recording and make any operation fail or any suite missing.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/aesdk/aesdk.h"

// Host memory: the bytes of a handle, who asked for it and how often it is locked.
struct AEGP_MemHandleRec {
  std::vector<unsigned char> bytes;
  std::string name;
  AEGP_PluginID plugin_id = 0;
  int locks = 0;
};

namespace velmo_host {

// Sound encodings of the host's published interface.
enum : AEIO_SndEncoding { k_sound_signed_pcm = 4, k_sound_float = 5 };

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
  AEIO_SndEncoding sound_encoding = k_sound_signed_pcm;
  AEIO_SndSampleSize sample_size = 2;
  AEIO_SndChannels channels = 0;
  A_Fixed fps = 25 * 65536;
  A_Ratio pixel_aspect = {1, 1};
  A_Boolean missing = 0;
};

class Host {
 public:
  // Only one host exists at a time: the suites' C functions reach it through a global.
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  static Host& current();

  const SPBasicSuite* basic() const { return &basic_; }
  // The input record of every callback: message function, basic suite, plug-in ID.
  AEIO_InData* in_data() { return &in_data_; }
  // The ID the host gave the plug-in: passed to its entry point and in every input record.
  AEGP_PluginID plugin_id() const { return in_data_.aegp_plug_id; }

  AEIO_OutSpecH add_output();
  Output& output(AEIO_OutSpecH outH);  // throws std::logic_error for a handle of no output
  Output* find_output(AEIO_OutSpecH outH);

  // Frames handed to the module are worlds whose pixel format the host knows; others get
  // default_pixel_format.
  std::map<const PF_EffectWorld*, PF_PixelFormat> world_formats;
  PF_PixelFormat default_pixel_format = PF_PixelFormat_ARGB32;

  // Call recording, off until a test switches it on. An operation is named as its suite member
  // ("AEGP_LockMemHandle", "sprintf"); refused calls are recorded too.
  void record_calls(bool on = true) { recording_ = on; }
  std::vector<std::string> calls;
  int count_calls(const std::string& op) const;  // throws std::logic_error when not recording

  // Faults. nth 0 refuses every call of the operation, nth k only the k-th call counted from
  // now. A refused call changes nothing and writes no out-argument.
  void refuse(const std::string& op, A_Err err, int nth = 0);
  void clear_refusals() { refusals_.clear(); }
  // A withheld suite cannot be acquired, under any version.
  void withhold_suite(const std::string& name) { withheld_.insert(name); }

  // Memory handles. A handle the host made itself belongs to no plug-in (ID 0).
  AEGP_MemHandle new_handle(const void* bytes, size_t size, const char* name = "test");
  bool is_live(AEGP_MemHandle h) const { return live_.count(h) != 0; }
  size_t live_handles() const { return live_.size(); }
  int total_locks() const;  // sum of the lock counts of live handles
  int bad_frees = 0;        // frees of a handle that was not live

  int outstanding_suites() const;  // acquired and not yet released
  int acquisitions = 0;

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

  // What the module told the user: report calls with the plug-in ID they carried, and the
  // input record's message function with its error code. Each text also goes to `on_message`.
  std::vector<std::string> reports;
  std::vector<AEGP_PluginID> report_ids;
  std::vector<std::pair<A_Err, std::string>> messages;
  std::function<void(const std::string&)> on_message;

  // Internal: the suites' C functions call these.
  A_Err enter(const char* op);
  SPErr acquire(const char* name, A_long version, const void** suite);
  SPErr release(const char* name, A_long version);
  AEGP_MemHandle allocate(size_t size, bool clear, const char* name, AEGP_PluginID id);
  A_Err free_handle(AEGP_MemHandle h);
  void tell_user(const std::string& text);

 private:
  struct Refusal {
    A_Err err;
    int nth;
    int seen;
  };
  bool recording_ = false;
  std::map<std::string, Refusal> refusals_;
  std::set<std::string> withheld_;
  std::map<std::string, int> held_;  // "name vN" -> outstanding acquisitions
  std::set<AEGP_MemHandle> live_;
  std::map<AEIO_OutSpecH, Output*> outputs_;
  std::vector<std::unique_ptr<Output>> owned_outputs_;
  SPBasicSuite basic_;
  AEIO_InData in_data_;
};

}  // namespace velmo_host
