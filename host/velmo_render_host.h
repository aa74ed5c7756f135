// The host side of the simulator: the basic suite and every suite the module asks for, one
// output with its settings, host memory handles, frame worlds, and what the module registered
// and told the user. One host exists at a time; its suites are plain C function tables.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/aesdk/aesdk.h"

// Host memory: the bytes of a handle and how often it is locked.
struct AEGP_MemHandleRec {
  std::vector<unsigned char> bytes;
  std::string name;
  AEGP_PluginID plugin_id = 0;
  int locks = 0;
};

namespace velmo_render {

// The output being rendered, with the values the IO Out suite answers.
struct HostOutput {
  AEIO_OutSpec* self = nullptr;  // the module's output handle is the address of this member
  std::u16string path;
  AEIO_Handle options = nullptr;
  A_Time duration = {0, 1};
  A_long width = 0;
  A_long height = 0;
  A_short depth = 24;
  AEIO_AlphaLabel alpha = {};
  A_Fixed fps = 0;
  A_Ratio pixel_aspect = {1, 1};
  A_FpLong sound_rate = 0.0;
  AEIO_SndEncoding sound_encoding = 0;
  AEIO_SndSampleSize sample_size = 0;
  AEIO_SndChannels channels = 0;
  A_Boolean missing = 0;

  AEIO_OutSpecH handle() { return reinterpret_cast<AEIO_OutSpecH>(&self); }
};

// Sound encodings of the host's published interface.
enum : AEIO_SndEncoding { k_sound_signed_pcm = 4, k_sound_float = 5 };

class Host {
 public:
  static constexpr AEGP_PluginID k_plugin_id = 7;

  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  static Host* current();

  const SPBasicSuite* basic() const;
  // The input record of every callback: message function, basic suite, plug-in ID.
  AEIO_InData* in_data() { return &in_data_; }
  HostOutput& output() { return output_; }

  // Frames handed to the module are worlds the host knows the pixel format of.
  void set_world_format(const PF_EffectWorld* world, PF_PixelFormat format);

  // A new handle holding these bytes, as the host's own (for the output's path).
  AEGP_MemHandle new_handle(const void* bytes, size_t size, const char* name);
  bool is_live(AEGP_MemHandle h) const { return live_.count(h) != 0; }
  size_t live_handles() const { return live_.size(); }
  int total_locks() const;
  // Suites acquired and not yet released.
  int outstanding_suites() const;
  std::map<std::string, int> acquired;

  // What the module registered.
  AEGP_DeathHook death_hook = nullptr;
  AEGP_DeathRefcon death_refcon = nullptr;
  bool io_registered = false;
  AEIO_ModuleInfo module_info = {};
  AEIO_FunctionBlock4 function_block = {};
  std::string registered_name;
  AEGP_PluginID registered_id_out = 0;

  // What the module told the user (report calls and the message function), in order; each
  // text also goes to `on_message` when set.
  std::vector<std::string> messages;
  std::function<void(const std::string&)> on_message;

  // Internals of the C suites.
  void message(const std::string& text);
  AEGP_MemHandle allocate(size_t size, bool clear, const char* name, AEGP_PluginID id);
  A_Err free_handle(AEGP_MemHandle h);
  std::map<const PF_EffectWorld*, PF_PixelFormat> worlds;

 private:
  AEIO_InData in_data_ = {};
  HostOutput output_;
  std::set<AEGP_MemHandle> live_;
};

}  // namespace velmo_render
