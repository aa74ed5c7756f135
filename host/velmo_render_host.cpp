/*
 * Plays the host's side of the plug-in interface: the module asks for tables of functions by name
 * and version, and those functions read and change one Host object. They are plain functions with
 * no pointer to it, so they reach it through g_host, which the constructor sets; a Host must
 * therefore exist before the module calls any of them. Suites acquired are counted until released,
 * and memory handles stay in live_ until freed, so what the module still holds can be totalled.
 * Messages from either route end in Host::message.
 */
#include "host/velmo_render_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace velmo_render {

namespace {

Host* g_host = nullptr;

Host& host() { return *g_host; }

// There is one output, and the module's handle is compared with its handle, not dereferenced, so a
// wrong one is refused without touching its memory.
HostOutput* find_output(AEIO_OutSpecH outH) {
  return outH == host().output().handle() ? &host().output() : nullptr;
}

// Declares `out` in the calling function and may return from it, so it has to stand as a statement
// of its own in the function's body, before the first use of `out`.
#define OUTPUT_OR_FAIL(outH)           \
  HostOutput* out = find_output(outH); \
  if (out == nullptr) return A_Err_PARAMETER

// ---- Register suite
A_Err register_death_hook(AEGP_PluginID, AEGP_DeathHook hook, AEGP_DeathRefcon refcon) {
  if (hook == nullptr) return A_Err_PARAMETER;
  // The hook is recorded here, not called; a later registration replaces it together with its
  // refcon, so the two stay a pair.
  host().death_hook = hook;
  host().death_refcon = refcon;
  return A_Err_NONE;
}
A_Err register_io(AEGP_PluginID, AEGP_IORefcon, const AEIO_ModuleInfo* info,
                  const AEIO_FunctionBlock4* block) {
  if (info == nullptr || block == nullptr) return A_Err_PARAMETER;
  host().module_info = *info;  // the host keeps its own copies
  host().function_block = *block;
  host().io_registered = true;
  return A_Err_NONE;
}

// ---- Utility suite
A_Err report_info(AEGP_PluginID, const A_char* text) {
  host().message(text == nullptr ? "" : text);
  return A_Err_NONE;
}
A_Err register_with_aegp(AEGP_GlobalRefcon, const A_char* name, AEGP_PluginID* id) {
  if (name == nullptr || id == nullptr) return A_Err_PARAMETER;
  host().registered_name = name;
  *id = Host::k_plugin_id;
  host().registered_id_out = *id;
  return A_Err_NONE;
}

// ---- Memory suite
A_Err new_mem_handle(AEGP_PluginID id, const A_char* what, AEGP_MemSize size, AEGP_MemFlag flags,
                     AEGP_MemHandle* out) {
  if (out == nullptr) return A_Err_PARAMETER;
  *out = nullptr;
  // The limit is 4 GiB inclusive: 4294967296 bytes pass this test and 4294967297 do not. It comes
  // before the cast to size_t and before any memory is asked for.
  if (size > (AEGP_MemSize{1} << 32)) return A_Err_ALLOC;
  // A failed allocation becomes an error code here, so that bad_alloc does not travel through the
  // module's frames; *out is still null then.
  try {
    *out = host().allocate(static_cast<size_t>(size), (flags & AEGP_MemFlag_CLEAR) != 0,
                           what == nullptr ? "" : what, id);
  } catch (const std::bad_alloc&) {
    return A_Err_ALLOC;
  }
  return A_Err_NONE;
}
A_Err free_mem_handle(AEGP_MemHandle h) { return host().free_handle(h); }
A_Err lock_mem_handle(AEGP_MemHandle h, void** ptr) {
  // The liveness test comes first because h->locks and h->bytes may be read only while the record
  // exists.
  if (!host().is_live(h) || ptr == nullptr) return A_Err_PARAMETER;
  ++h->locks;
  *ptr = h->bytes.data();
  return A_Err_NONE;
}
A_Err unlock_mem_handle(AEGP_MemHandle h) {
  // An unlock without a matching lock is refused, so the count does not go below zero.
  if (!host().is_live(h) || h->locks == 0) return A_Err_PARAMETER;
  --h->locks;
  return A_Err_NONE;
}
A_Err get_mem_handle_size(AEGP_MemHandle h, AEGP_MemSize* size) {
  if (!host().is_live(h) || size == nullptr) return A_Err_PARAMETER;
  *size = h->bytes.size();
  return A_Err_NONE;
}

// ---- IO Out suite
A_Err get_options_handle(AEIO_OutSpecH outH, AEIO_Handle* options) {
  OUTPUT_OR_FAIL(outH);
  if (options == nullptr) return A_Err_PARAMETER;
  *options = out->options;
  return A_Err_NONE;
}
A_Err set_options_handle(AEIO_OutSpecH outH, AEIO_Handle options, AEIO_Handle* old_options) {
  OUTPUT_OR_FAIL(outH);
  if (old_options == nullptr) return A_Err_PARAMETER;
  *old_options = out->options;
  // An exchange: the previous handle goes back to the caller and nothing is freed here, so whoever
  // receives it has to see to it.
  out->options = options;
  return A_Err_NONE;
}
A_Err get_file_path(AEIO_OutSpecH outH, AEGP_MemHandle* path, A_Boolean* reserved) {
  OUTPUT_OR_FAIL(outH);
  if (path == nullptr) return A_Err_PARAMETER;
  *path = nullptr;
  if (reserved != nullptr) *reserved = 0;
  std::u16string units = out->path;
  // The terminating zero is part of the handle's size: a path of 5 units takes 6 * 2 = 12 bytes.
  // Each call makes a new handle, which stays live until it is freed.
  units.push_back(0);
  try {
    *path = host().new_handle(units.data(), units.size() * sizeof(char16_t), "file path");
  } catch (const std::bad_alloc&) {
    return A_Err_ALLOC;
  }
  return A_Err_NONE;
}
A_Err get_fps(AEIO_OutSpecH outH, A_Fixed* fps) {
  OUTPUT_OR_FAIL(outH);
  if (fps == nullptr) return A_Err_PARAMETER;
  *fps = out->fps;
  return A_Err_NONE;
}
A_Err get_depth(AEIO_OutSpecH outH, A_short* depth) {
  OUTPUT_OR_FAIL(outH);
  if (depth == nullptr) return A_Err_PARAMETER;
  *depth = out->depth;
  return A_Err_NONE;
}
A_Err set_depth(AEIO_OutSpecH outH, A_short depth) {
  OUTPUT_OR_FAIL(outH);
  // Later get_depth calls return this value; it is stored as given, without a check against the
  // accepted depths.
  out->depth = depth;
  return A_Err_NONE;
}
A_Err get_alpha_label(AEIO_OutSpecH outH, AEIO_AlphaLabel* alpha) {
  OUTPUT_OR_FAIL(outH);
  if (alpha == nullptr) return A_Err_PARAMETER;
  *alpha = out->alpha;
  return A_Err_NONE;
}
A_Err get_duration(AEIO_OutSpecH outH, A_Time* duration) {
  OUTPUT_OR_FAIL(outH);
  if (duration == nullptr) return A_Err_PARAMETER;
  *duration = out->duration;
  return A_Err_NONE;
}
A_Err get_dimensions(AEIO_OutSpecH outH, A_long* width, A_long* height) {
  OUTPUT_OR_FAIL(outH);
  if (width == nullptr || height == nullptr) return A_Err_PARAMETER;
  *width = out->width;
  *height = out->height;
  return A_Err_NONE;
}
A_Err get_pixel_aspect(AEIO_OutSpecH outH, A_Ratio* ratio) {
  OUTPUT_OR_FAIL(outH);
  if (ratio == nullptr) return A_Err_PARAMETER;
  *ratio = out->pixel_aspect;
  return A_Err_NONE;
}
A_Err get_sound_rate(AEIO_OutSpecH outH, A_FpLong* rate) {
  OUTPUT_OR_FAIL(outH);
  if (rate == nullptr) return A_Err_PARAMETER;
  *rate = out->sound_rate;
  return A_Err_NONE;
}
A_Err get_sound_encoding(AEIO_OutSpecH outH, AEIO_SndEncoding* encoding) {
  OUTPUT_OR_FAIL(outH);
  if (encoding == nullptr) return A_Err_PARAMETER;
  *encoding = out->sound_encoding;
  return A_Err_NONE;
}
A_Err get_sample_size(AEIO_OutSpecH outH, AEIO_SndSampleSize* size) {
  OUTPUT_OR_FAIL(outH);
  if (size == nullptr) return A_Err_PARAMETER;
  *size = out->sample_size;
  return A_Err_NONE;
}
A_Err get_channels(AEIO_OutSpecH outH, AEIO_SndChannels* channels) {
  OUTPUT_OR_FAIL(outH);
  if (channels == nullptr) return A_Err_PARAMETER;
  *channels = out->channels;
  return A_Err_NONE;
}
A_Err get_is_missing(AEIO_OutSpecH outH, A_Boolean* missing) {
  OUTPUT_OR_FAIL(outH);
  if (missing == nullptr) return A_Err_PARAMETER;
  *missing = out->missing;
  return A_Err_NONE;
}

// ---- ANSI suite. The host cannot know the caller's buffer: it writes at most the host's
// message length, which is the size of every text buffer of this interface.
A_long ansi_sprintf(A_char* buffer, const A_char* format, ...) {
  if (buffer == nullptr || format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, AEIO_MAX_MESSAGE_LEN, format, args);
  va_end(args);
  if (n < 0) return 0;
  // vsnprintf returns the length the whole text would have had. A text 20 characters over the
  // limit was cut, so the answer is the limit less one, the characters really in the buffer before
  // its zero.
  return n < AEIO_MAX_MESSAGE_LEN ? n : AEIO_MAX_MESSAGE_LEN - 1;
}
A_char* ansi_strcpy(A_char* dest, const A_char* src) {
  if (dest == nullptr || src == nullptr) return dest;
  return std::strcpy(dest, src);
}

// ---- World suite
A_Err get_pixel_format(const PF_EffectWorld* world, PF_PixelFormat* format) {
  if (format == nullptr) return A_Err_PARAMETER;
  // The world's address is the key and its contents are not read, so a world has to be entered
  // with set_world_format before the module asks about it.
  const auto it = host().worlds.find(world);
  if (it == host().worlds.end()) return A_Err_PARAMETER;
  *format = it->second;
  return A_Err_NONE;
}

// The tables are filled by position: each function must stay in its slot of the interface's
// struct, or the module would call another one in its place. A nullptr holds the slot of a
// function this host does not provide.
const AEGP_RegisterSuite5 k_register_suite = {
    nullptr, nullptr, register_death_hook, nullptr, nullptr, nullptr, nullptr, register_io};
const AEGP_UtilitySuite6 k_utility_suite = {report_info, nullptr, nullptr, nullptr, nullptr,
                                            nullptr,     nullptr, nullptr, nullptr,
                                            register_with_aegp};
const AEGP_MemorySuite1 k_memory_suite = {new_mem_handle, free_mem_handle, lock_mem_handle,
                                          unlock_mem_handle, get_mem_handle_size};
const AEGP_IOOutSuite4 k_io_out_suite = {
    get_options_handle, set_options_handle, get_file_path, get_fps, nullptr, get_depth,
    set_depth, nullptr, nullptr, get_alpha_label, nullptr, get_duration, nullptr,
    get_dimensions, get_pixel_aspect, nullptr, get_sound_rate, nullptr, get_sound_encoding,
    nullptr, get_sample_size, nullptr, get_channels, nullptr, nullptr, nullptr, nullptr,
    nullptr, get_is_missing};
// Filled by member name, so the slots need no counting; the others stay null from the empty
// initializer.
PF_ANSICallbacksSuite1 make_ansi_suite() {
  PF_ANSICallbacksSuite1 s = {};
  s.sprintf = ansi_sprintf;
  s.strcpy = ansi_strcpy;
  return s;
}
const PF_ANSICallbacksSuite1 k_ansi_suite = make_ansi_suite();
const PF_WorldSuite2 k_world_suite = {nullptr, nullptr, get_pixel_format};

struct SuiteEntry {
  const char* name;
  A_long version;
  const void* suite;
};
// The module keeps the pointers it gets from here, so the tables have static storage. A suite
// offered in a second version would need an entry of its own.
const SuiteEntry k_suites[] = {
    {kAEGPRegisterSuite, kAEGPRegisterSuiteVersion5, &k_register_suite},
    {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6, &k_utility_suite},
    {kAEGPMemorySuite, kAEGPMemorySuiteVersion1, &k_memory_suite},
    {kAEGPIOOutSuite, kAEGPIOOutSuiteVersion4, &k_io_out_suite},
    {kPFANSISuite, kPFANSISuiteVersion1, &k_ansi_suite},
    {kPFWorldSuite, kPFWorldSuiteVersion2, &k_world_suite},
};

// The host's answer for a suite it does not have, in the name and version asked for.
constexpr SPErr k_suite_not_found = 0x53214664;  // "S!Fd"

// Acquire and release must build the same key, or their counts would not meet: version 2 of "X" is
// "X v2".
std::string suite_key(const char* name, A_long version) {
  return std::string(name) + " v" + std::to_string(version);
}

SPErr acquire_suite(const char* name, A_long version, const void** suite) {
  if (name == nullptr || suite == nullptr) return k_suite_not_found;
  *suite = nullptr;
  for (const auto& e : k_suites) {
    // Name and version must both match; another version of the same suite is not offered instead.
    if (std::strcmp(e.name, name) == 0 && e.version == version) {
      *suite = e.suite;
      ++host().acquired[suite_key(name, version)];
      return kSPNoError;
    }
  }
  return k_suite_not_found;
}
SPErr release_suite(const char* name, A_long version) {
  if (name == nullptr) return k_suite_not_found;
  auto it = host().acquired.find(suite_key(name, version));
  // Releasing more often than acquiring is an error, which keeps the count at zero or above. An
  // entry at zero stays in the map and adds nothing to the total.
  if (it == host().acquired.end() || it->second == 0) return k_suite_not_found;
  --it->second;
  return kSPNoError;
}
const SPBasicSuite k_basic_suite = {acquire_suite, release_suite};

A_Err message_func(A_Err, const A_char* text) {
  host().message(text == nullptr ? "" : text);
  return A_Err_NONE;
}

}  // namespace

Host::Host() {
  // The Host made last is the one the callbacks use.
  g_host = this;
  in_data_.msg_func = message_func;
  in_data_.pica_basicP = &k_basic_suite;
  in_data_.aegp_plug_id = k_plugin_id;
  in_data_.aegp_refconPV = nullptr;
}

Host::~Host() {
  // Handles the module did not free are freed with the host, so their pointers end here.
  for (AEGP_MemHandle h : live_) delete h;
  // Cleared only if a later Host has not taken the place, which would otherwise lose its
  // callbacks.
  if (g_host == this) g_host = nullptr;
}

Host* Host::current() { return g_host; }

const SPBasicSuite* Host::basic() const { return &k_basic_suite; }

void Host::set_world_format(const PF_EffectWorld* world, PF_PixelFormat format) {
  worlds[world] = format;
}

AEGP_MemHandle Host::allocate(size_t size, bool clear, const char* name, AEGP_PluginID id) {
  auto* h = new AEGP_MemHandleRec;
  // Until live_ holds the record nothing else owns it, so a throw while it is filled or inserted
  // must delete it before going on to the caller.
  try {
    // Memory the module did not ask to clear holds a pattern, not zeros it could rely on.
    h->bytes.assign(size, clear ? 0 : 0xCD);
    h->name = name;
    live_.insert(h);
  } catch (...) {
    delete h;
    throw;
  }
  h->plugin_id = id;
  return h;
}

AEGP_MemHandle Host::new_handle(const void* bytes, size_t size, const char* name) {
  AEGP_MemHandle h = allocate(size, true, name, 0);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (size != 0) std::memcpy(h->bytes.data(), bytes, size);
  return h;
}

A_Err Host::free_handle(AEGP_MemHandle h) {
  if (!is_live(h)) return A_Err_PARAMETER;
  // Taken out of live_ before the delete, or the destructor would delete the same record again.
  live_.erase(h);
  delete h;
  return A_Err_NONE;
}

int Host::total_locks() const {
  int n = 0;
  // Sums over live handles, so the locks of a freed handle leave the total with it.
  for (AEGP_MemHandle h : live_) n += h->locks;
  return n;
}

int Host::outstanding_suites() const {
  int n = 0;
  // Counts acquisitions, not suites: one suite acquired three times and released once adds 2.
  for (const auto& a : acquired) n += a.second;
  return n;
}

void Host::message(const std::string& text) {
  // Kept before the callback runs, so that a callback which looks at `messages` finds this text
  // there, and so that it is kept where no callback is set.
  messages.push_back(text);
  if (on_message) on_message(text);
}

}  // namespace velmo_render
