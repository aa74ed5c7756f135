/*
 * Simulates the host side of the AEGP plug-in interface, so that a module can be run against it
 * and its calls observed. The Host constructor fills the basic suite and the in-data; through
 * AcquireSuite a module gets tables of plain functions by name and version. Those functions find
 * the single live Host through a global pointer, so a Host must exist before any of them is
 * called. Most first pass through Host::enter, which records the call and may answer with a
 * refusal set up beforehand, and then read or change state kept in the Host. Memory handles,
 * outputs and suite counts stay there for later inspection.
 */
#include "host/host_suites.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace velmo_host {
namespace {

// The suite functions get no host argument, so this pointer is their only way to it. The
// constructor sets it and the destructor clears it; it owns nothing.
Host* g_host = nullptr;

Host& host() { return Host::current(); }

// Every operation starts here: the call is recorded and a configured refusal is answered.
#define ENTER(op)                                  \
  do {                                             \
    const A_Err refused_ = host().enter(op);       \
    if (refused_ != A_Err_NONE) return refused_;   \
  } while (0)

// Leaves the local variable out in scope for the rest of the function, which is why it is not
// wrapped in a block like ENTER. Use it once per function.
#define OUTPUT_OR_FAIL(outH)                   \
  Output* out = host().find_output(outH);      \
  if (out == nullptr) return A_Err_PARAMETER

// The host's answer for a suite it does not have, in the name and version asked for.
constexpr SPErr k_suite_not_found = 0x53214664;  // "S!Fd"

// Larger blocks than this are refused as the host's allocator would refuse them.
constexpr AEGP_MemSize k_max_handle_size = AEGP_MemSize{1} << 32;

// ---- Register suite
A_Err register_death_hook(AEGP_PluginID id, AEGP_DeathHook hook, AEGP_DeathRefcon refcon) {
  ENTER("AEGP_RegisterDeathHook");
  // A refused or null registration leaves an earlier hook in place; a valid one replaces it.
  if (hook == nullptr) return A_Err_PARAMETER;
  host().death_hook_plugin_id = id;
  host().death_hook = hook;
  host().death_refcon = refcon;
  return A_Err_NONE;
}
A_Err register_io(AEGP_PluginID id, AEGP_IORefcon refcon, const AEIO_ModuleInfo* info,
                  const AEIO_FunctionBlock4* block) {
  ENTER("AEGP_RegisterIO");
  // Both structures are needed because they are copied below; a null refcon is accepted and stored
  // as it is.
  if (info == nullptr || block == nullptr) return A_Err_PARAMETER;
  host().io_registered = true;
  host().io_plugin_id = id;
  host().io_refcon = refcon;
  host().module_info = *info;  // the host keeps its own copies
  host().function_block = *block;
  return A_Err_NONE;
}

// ---- Utility suite
A_Err report_info(AEGP_PluginID id, const A_char* text) {
  ENTER("AEGP_ReportInfo");
  host().reports.push_back(text != nullptr ? text : "");
  // Kept in step with reports: the same index in both lists belongs to one call.
  host().report_ids.push_back(id);
  host().tell_user(host().reports.back());
  return A_Err_NONE;
}
A_Err register_with_aegp(AEGP_GlobalRefcon refcon, const A_char* name, AEGP_PluginID* id) {
  ENTER("AEGP_RegisterWithAEGP");
  // Checked before anything is stored, so a bad call leaves the earlier registration whole.
  if (name == nullptr || id == nullptr) return A_Err_PARAMETER;
  host().registered_refcon = refcon;
  host().registered_name = name;
  *id = host().plugin_id_to_assign;
  return A_Err_NONE;
}

// ---- Memory suite
A_Err new_mem_handle(AEGP_PluginID id, const A_char* what, AEGP_MemSize size, AEGP_MemFlag flags,
                     AEGP_MemHandle* handle) {
  ENTER("AEGP_NewMemHandle");
  if (handle == nullptr) return A_Err_PARAMETER;
  *handle = nullptr;
  // Exactly 4 GiB still passes and one byte more is refused. The caller's handle is already null
  // by now, so each failure from here on leaves it null.
  if (size > k_max_handle_size) return A_Err_ALLOC;
  // The exception is turned into an error code here, since the caller expects an A_Err.
  try {
    *handle = host().allocate(static_cast<size_t>(size), (flags & AEGP_MemFlag_CLEAR) != 0,
                              what != nullptr ? what : "", id);
  } catch (const std::bad_alloc&) {
    return A_Err_ALLOC;
  }
  return A_Err_NONE;
}
A_Err free_mem_handle(AEGP_MemHandle h) {
  ENTER("AEGP_FreeMemHandle");
  // Locks are not looked at: a locked handle is freed too, and its locks leave total_locks with
  // it.
  return host().free_handle(h);
}
A_Err lock_mem_handle(AEGP_MemHandle h, void** ptr) {
  ENTER("AEGP_LockMemHandle");
  // The handle is looked up before it is dereferenced, so one already freed is answered with an
  // error instead of being read.
  if (!host().is_live(h) || ptr == nullptr) return A_Err_PARAMETER;
  // Locks nest, each needing its own unlock. An empty handle is locked and counted as well, though
  // the pointer given back is null.
  ++h->locks;
  *ptr = h->bytes.empty() ? nullptr : h->bytes.data();
  return A_Err_NONE;
}
A_Err unlock_mem_handle(AEGP_MemHandle h) {
  ENTER("AEGP_UnlockMemHandle");
  // An unlock without a matching lock is an error, which keeps the count from going below zero.
  if (!host().is_live(h) || h->locks == 0) return A_Err_PARAMETER;
  --h->locks;
  return A_Err_NONE;
}
A_Err get_mem_handle_size(AEGP_MemHandle h, AEGP_MemSize* size) {
  ENTER("AEGP_GetMemHandleSize");
  if (!host().is_live(h) || size == nullptr) return A_Err_PARAMETER;
  *size = h->bytes.size();
  return A_Err_NONE;
}

// ---- IO Out suite. Every getter refuses a null out-argument; the file path's reserved flag
// is the one optional out-argument.
A_Err get_options(AEIO_OutSpecH outH, AEIO_Handle* options) {
  ENTER("AEGP_GetOutSpecOptionsHandle");
  OUTPUT_OR_FAIL(outH);
  if (options == nullptr) return A_Err_PARAMETER;
  *options = out->options;
  return A_Err_NONE;
}
A_Err set_options(AEIO_OutSpecH outH, AEIO_Handle options, AEIO_Handle* old_options) {
  ENTER("AEGP_SetOutSpecOptionsHandle");
  OUTPUT_OR_FAIL(outH);
  // Refused before the swap, because without this argument the previous options would be lost to
  // the caller. The host frees neither handle.
  if (old_options == nullptr) return A_Err_PARAMETER;
  *old_options = out->options;
  out->options = options;
  return A_Err_NONE;
}
A_Err get_file_path(AEIO_OutSpecH outH, AEGP_MemHandle* path, A_Boolean* reserved) {
  ENTER("AEGP_GetOutSpecFilePath");
  OUTPUT_OR_FAIL(outH);
  if (path == nullptr) return A_Err_PARAMETER;
  *path = nullptr;
  if (reserved != nullptr) *reserved = 0;
  // An output without a path is no error: the caller gets success and a null handle, and has to
  // check for it.
  if (!out->has_path) return A_Err_NONE;
  std::u16string units = out->path;
  // The terminator counts in the handle's size: the path "ab" takes 6 bytes with it and 4 without.
  // The caller owns the new handle and must free it, or it stays live until the Host is destroyed.
  if (out->path_terminated) units.push_back(u'\0');
  try {
    *path = host().new_handle(units.data(), units.size() * sizeof(char16_t), "file path");
  } catch (const std::bad_alloc&) {
    return A_Err_ALLOC;
  }
  return A_Err_NONE;
}

// The getters of one output value each.
#define OUTPUT_GETTER(function, op, type, field) \
  A_Err function(AEIO_OutSpecH outH, type* value) {  \
    ENTER(op);                                       \
    OUTPUT_OR_FAIL(outH);                            \
    if (value == nullptr) return A_Err_PARAMETER;    \
    *value = out->field;                             \
    return A_Err_NONE;                               \
  }
// Each of these answers with the field as it stands at the call, so a depth stored by set_depth is
// what get_depth returns next.
OUTPUT_GETTER(get_fps, "AEGP_GetOutSpecFPS", A_Fixed, fps)
OUTPUT_GETTER(get_depth, "AEGP_GetOutSpecDepth", A_short, depth)
OUTPUT_GETTER(get_alpha_label, "AEGP_GetOutSpecAlphaLabel", AEIO_AlphaLabel, alpha)
OUTPUT_GETTER(get_duration, "AEGP_GetOutSpecDuration", A_Time, duration)
OUTPUT_GETTER(get_pixel_aspect, "AEGP_GetOutSpecPixelAspectRatio", A_Ratio, pixel_aspect)
OUTPUT_GETTER(get_sound_rate, "AEGP_GetOutSpecSoundRate", A_FpLong, sound_rate)
OUTPUT_GETTER(get_sound_encoding, "AEGP_GetOutSpecSoundEncoding", AEIO_SndEncoding, sound_encoding)
OUTPUT_GETTER(get_sample_size, "AEGP_GetOutSpecSoundSampleSize", AEIO_SndSampleSize, sample_size)
OUTPUT_GETTER(get_channels, "AEGP_GetOutSpecSoundChannels", AEIO_SndChannels, channels)
OUTPUT_GETTER(get_is_missing, "AEGP_GetOutSpecIsMissing", A_Boolean, missing)
#undef OUTPUT_GETTER

A_Err set_depth(AEIO_OutSpecH outH, A_short depth) {
  ENTER("AEGP_SetOutSpecDepth");
  OUTPUT_OR_FAIL(outH);
  // Stored as given, with no check of the value.
  out->depth = depth;
  return A_Err_NONE;
}
A_Err get_dimensions(AEIO_OutSpecH outH, A_long* width, A_long* height) {
  ENTER("AEGP_GetOutSpecDimensions");
  OUTPUT_OR_FAIL(outH);
  // Both pointers are checked before either is written, so a failed call never leaves half a
  // result.
  if (width == nullptr || height == nullptr) return A_Err_PARAMETER;
  *width = out->width;
  *height = out->height;
  return A_Err_NONE;
}

// ---- ANSI suite. The host cannot know the caller's buffer: it writes at most the host's
// message length, the size of every text buffer of this interface, so that a module writing
// too much shows up as a cut text, not a crash. A refused call writes nothing.
A_long ansi_sprintf(A_char* buffer, const A_char* format, ...) {
  if (host().enter("sprintf") != A_Err_NONE) return -1;
  if (buffer == nullptr || format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, AEIO_MAX_MESSAGE_LEN, format, args);
  va_end(args);
  if (n < 0) return 0;
  // vsnprintf returns the length the full text would have had, so a cut text is reported by what
  // was really written: the limit less one for the terminator.
  return n < AEIO_MAX_MESSAGE_LEN ? n : AEIO_MAX_MESSAGE_LEN - 1;
}
A_char* ansi_strcpy(A_char* dest, const A_char* src) {
  if (host().enter("strcpy") != A_Err_NONE) return dest;
  if (dest == nullptr || src == nullptr) return dest;
  // Going through "%s" copies percent signs in the source as they are and always terminates the
  // result.
  std::snprintf(dest, AEIO_MAX_MESSAGE_LEN, "%s", src);
  return dest;
}

// ---- World suite
A_Err get_pixel_format(const PF_EffectWorld* world, PF_PixelFormat* format) {
  ENTER("PF_GetPixelFormat");
  if (world == nullptr || format == nullptr) return A_Err_PARAMETER;
  // Formats are looked up by the world's address, without reading the world itself; one with no
  // entry gets the default.
  const auto it = host().world_formats.find(world);
  *format = it == host().world_formats.end() ? host().default_pixel_format : it->second;
  return A_Err_NONE;
}

// Does not pass through enter, so these messages are neither in the call record nor open to
// refusal. They are kept in messages with their error code.
A_Err message_func(A_Err err, const A_char* text) {
  host().messages.emplace_back(err, text != nullptr ? text : "");
  host().tell_user(host().messages.back().second);
  return A_Err_NONE;
}

// The suites are filled by member name; members left out stay null, as operations the host
// simulates no caller for.
AEGP_RegisterSuite5 make_register_suite() {
  AEGP_RegisterSuite5 s = {};
  s.AEGP_RegisterDeathHook = register_death_hook;
  s.AEGP_RegisterIO = register_io;
  return s;
}
AEGP_UtilitySuite6 make_utility_suite() {
  AEGP_UtilitySuite6 s = {};
  s.AEGP_ReportInfo = report_info;
  s.AEGP_RegisterWithAEGP = register_with_aegp;
  return s;
}
AEGP_MemorySuite1 make_memory_suite() {
  AEGP_MemorySuite1 s = {};
  s.AEGP_NewMemHandle = new_mem_handle;
  s.AEGP_FreeMemHandle = free_mem_handle;
  s.AEGP_LockMemHandle = lock_mem_handle;
  s.AEGP_UnlockMemHandle = unlock_mem_handle;
  s.AEGP_GetMemHandleSize = get_mem_handle_size;
  return s;
}
AEGP_IOOutSuite4 make_io_out_suite() {
  AEGP_IOOutSuite4 s = {};
  s.AEGP_GetOutSpecOptionsHandle = get_options;
  s.AEGP_SetOutSpecOptionsHandle = set_options;
  s.AEGP_GetOutSpecFilePath = get_file_path;
  s.AEGP_GetOutSpecFPS = get_fps;
  s.AEGP_GetOutSpecDepth = get_depth;
  s.AEGP_SetOutSpecDepth = set_depth;
  s.AEGP_GetOutSpecAlphaLabel = get_alpha_label;
  s.AEGP_GetOutSpecDuration = get_duration;
  s.AEGP_GetOutSpecDimensions = get_dimensions;
  s.AEGP_GetOutSpecPixelAspectRatio = get_pixel_aspect;
  s.AEGP_GetOutSpecSoundRate = get_sound_rate;
  s.AEGP_GetOutSpecSoundEncoding = get_sound_encoding;
  s.AEGP_GetOutSpecSoundSampleSize = get_sample_size;
  s.AEGP_GetOutSpecSoundChannels = get_channels;
  s.AEGP_GetOutSpecIsMissing = get_is_missing;
  return s;
}
PF_ANSICallbacksSuite1 make_ansi_suite() {
  PF_ANSICallbacksSuite1 s = {};
  s.sprintf = ansi_sprintf;
  s.strcpy = ansi_strcpy;
  return s;
}
PF_WorldSuite2 make_world_suite() {
  PF_WorldSuite2 s = {};
  s.PF_GetPixelFormat = get_pixel_format;
  return s;
}

// The tables are constant and last for the whole program, so a suite pointer outlives the Host it
// came from, though calling through it still needs a live one.
const AEGP_RegisterSuite5 k_register_suite = make_register_suite();
const AEGP_UtilitySuite6 k_utility_suite = make_utility_suite();
const AEGP_MemorySuite1 k_memory_suite = make_memory_suite();
const AEGP_IOOutSuite4 k_io_out_suite = make_io_out_suite();
const PF_ANSICallbacksSuite1 k_ansi_suite = make_ansi_suite();
const PF_WorldSuite2 k_world_suite = make_world_suite();

// A request must match both name and version. The suite is untyped because AcquireSuite hands out
// a plain const void pointer, which the caller casts by the name it asked for.
struct SuiteEntry {
  const char* name;
  A_long version;
  const void* suite;
};
const SuiteEntry k_suites[] = {
    {kAEGPRegisterSuite, kAEGPRegisterSuiteVersion5, &k_register_suite},
    {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6, &k_utility_suite},
    {kAEGPMemorySuite, kAEGPMemorySuiteVersion1, &k_memory_suite},
    {kAEGPIOOutSuite, kAEGPIOOutSuiteVersion4, &k_io_out_suite},
    {kPFANSISuite, kPFANSISuiteVersion1, &k_ansi_suite},
    {kPFWorldSuite, kPFWorldSuiteVersion2, &k_world_suite},
};

// The version is part of the key, so "X v1" and "X v2" are counted apart.
std::string suite_key(const char* name, A_long version) {
  return std::string(name) + " v" + std::to_string(version);
}

// The basic suite holds plain function pointers, so this and basic_release forward to the member
// functions of the current Host.
SPErr basic_acquire(const char* name, A_long version, const void** suite) {
  return host().acquire(name, version, suite);
}
SPErr basic_release(const char* name, A_long version) { return host().release(name, version); }

}  // namespace

Host& Host::current() {
  // Throwing makes a call outside a Host's lifetime show up at once instead of as a null
  // dereference.
  if (g_host == nullptr) throw std::logic_error("no host");
  return *g_host;
}

Host::Host() {
  // Checked before the pointer is set, so a failed second construction leaves the first Host in
  // charge.
  if (g_host != nullptr) throw std::logic_error("one host at a time");
  g_host = this;
  basic_.AcquireSuite = basic_acquire;
  basic_.ReleaseSuite = basic_release;
  in_data_.msg_func = message_func;
  in_data_.pica_basicP = &basic_;
  in_data_.aegp_plug_id = 42;
  in_data_.aegp_refconPV = nullptr;
}

Host::~Host() {
  // Handles the module never freed are released here; their pointers are invalid afterwards.
  // Clearing g_host then lets another Host be made.
  for (AEGP_MemHandle h : live_) delete h;
  g_host = nullptr;
}

AEIO_OutSpecH Host::add_output() {
  owned_outputs_.push_back(std::make_unique<Output>());
  Output* o = owned_outputs_.back().get();
  // The handle is the address of a member inside the Output. Each Output has its own allocation,
  // so that address holds when more are added.
  AEIO_OutSpecH h = &o->self;
  outputs_[h] = o;
  return h;
}

Output* Host::find_output(AEIO_OutSpecH outH) {
  // The handle is only compared, never dereferenced, so an unknown or null one simply gives a null
  // result.
  const auto it = outputs_.find(outH);
  return it == outputs_.end() ? nullptr : it->second;
}

Output& Host::output(AEIO_OutSpecH outH) {
  Output* o = find_output(outH);
  if (o == nullptr) throw std::logic_error("unknown output");
  return *o;
}

int Host::count_calls(const std::string& op) const {
  // Without this a count of zero could mean either no calls or no recording. Refused calls are
  // counted too, as enter records before it looks at refusals.
  if (!recording_) throw std::logic_error("call recording is off: record_calls() first");
  int n = 0;
  for (const auto& c : calls) n += c == op;
  return n;
}

// With nth 0 every call is refused, otherwise only the nth one, counted from here. Setting the
// same operation again replaces the old entry and restarts its count.
void Host::refuse(const std::string& op, A_Err err, int nth) { refusals_[op] = Refusal{err, nth, 0}; }

AEGP_MemHandle Host::allocate(size_t size, bool clear, const char* name, AEGP_PluginID id) {
  auto* h = new AEGP_MemHandleRec;
  // Until the insertion succeeds nothing else owns the record, so an exception on the way has to
  // delete it before it travels on. Afterwards live_ keeps it for free_handle or the destructor.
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
  // An empty source may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (size != 0) std::memcpy(h->bytes.data(), bytes, size);
  return h;
}

A_Err Host::free_handle(AEGP_MemHandle h) {
  // Erasing first tells whether the handle is known. A second free or a foreign pointer is counted
  // in bad_frees and never deleted.
  if (live_.erase(h) == 0) {
    ++bad_frees;
    return A_Err_PARAMETER;
  }
  delete h;
  return A_Err_NONE;
}

// Covers live handles only; zero means every lock on them has been undone.
int Host::total_locks() const {
  int n = 0;
  for (AEGP_MemHandle h : live_) n += h->locks;
  return n;
}

// Adds up acquisitions not yet released over all suites, so a balanced module brings it back to
// zero.
int Host::outstanding_suites() const {
  int n = 0;
  for (const auto& kv : held_) n += kv.second;
  return n;
}

void Host::tell_user(const std::string& text) {
  if (on_message) on_message(text);
}

A_Err Host::enter(const char* op) {
  if (recording_) calls.push_back(op);
  const auto it = refusals_.find(op);
  if (it == refusals_.end()) return A_Err_NONE;
  Refusal& r = it->second;
  // Counted on every call, refused or not. With nth 2 the first call passes, the second gets the
  // error and the third passes again.
  ++r.seen;
  return r.nth == 0 || r.nth == r.seen ? r.err : A_Err_NONE;
}

SPErr Host::acquire(const char* name, A_long version, const void** suite) {
  // Counts every attempt, including those that fail below.
  ++acquisitions;
  if (name == nullptr || suite == nullptr) return k_suite_not_found;
  *suite = nullptr;
  // Withholding goes by name alone, so it hides the suite in whatever version is asked for.
  if (withheld_.count(name) != 0) return k_suite_not_found;
  for (const auto& e : k_suites) {
    if (std::strcmp(e.name, name) == 0 && e.version == version) {
      *suite = e.suite;
      ++held_[suite_key(name, version)];
      return kSPNoError;
    }
  }
  return k_suite_not_found;
}

SPErr Host::release(const char* name, A_long version) {
  if (name == nullptr) return k_suite_not_found;
  const auto it = held_.find(suite_key(name, version));
  // A release beyond the acquisitions is refused, so no count turns negative and
  // outstanding_suites stays a true sum. The entry itself remains at zero for later use.
  if (it == held_.end() || it->second == 0) return k_suite_not_found;
  --it->second;
  return kSPNoError;
}

}  // namespace velmo_host
