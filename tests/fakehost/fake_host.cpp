/*
 * Serves SDK suites to a module running in the test's own process, with one live FakeHost holding
 * the state behind them. The suites are tables of plain C functions without an object argument, so
 * each function finds its host through the global g_host. A module gets a table through the basic
 * suite in in_data(), then calls its members; nearly all first pass through enter(), which logs
 * the call and may answer with a planned error. What gets past that reads or changes the host's
 * outputs, handles and registrations, which the test sets up before and inspects afterwards. The
 * host must therefore be constructed before any suite function is called and outlive the last
 * call.
 */
#include "tests/fakehost/fake_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fakehost {
namespace {

// Set by the constructor and cleared by the destructor; it does not own the host.
FakeHost* g_host = nullptr;

FakeHost& host() { return *FakeHost::current(); }

// Every operation starts here: the call is recorded and a configured refusal is answered.
#define ENTER(op)                              \
  do {                                         \
    const A_Err refused_ = host().enter(op);   \
    if (refused_ != A_Err_NONE) return refused_; \
  } while (0)

// Gives null for an unknown handle, so a suite function can answer with an error code;
// FakeHost::output(), meant for the test itself, throws instead.
Output* find_output(AEIO_OutSpecH outH) {
  auto it = host().outputs_.find(outH);
  return it == host().outputs_.end() ? nullptr : it->second;
}

// Declares the local "out" in the calling function, so it can stand only once per scope and not as
// the body of an if. It comes after ENTER so that a call with a bad handle is still recorded and a
// planned refusal wins over A_Err_PARAMETER.
#define OUTPUT_OR_FAIL(outH)                         \
  Output* out = find_output(outH);                   \
  if (out == nullptr) return A_Err_PARAMETER

// ---- Register suite
A_Err register_death_hook(AEGP_PluginID id, AEGP_DeathHook hook, AEGP_DeathRefcon refcon) {
  ENTER("AEGP_RegisterDeathHook");
  // The hook is only stored. The host's destructor does not run it, so a test of shutdown has to
  // call death_hook itself with death_refcon.
  host().death_hook_plugin_id = id;
  host().death_hook = hook;
  host().death_refcon = refcon;
  return A_Err_NONE;
}
A_Err register_io(AEGP_PluginID id, AEGP_IORefcon refcon, const AEIO_ModuleInfo* info,
                  const AEIO_FunctionBlock4* block) {
  ENTER("AEGP_RegisterIO");
  if (info == nullptr || block == nullptr) return A_Err_PARAMETER;
  host().io_registered = true;
  host().io_plugin_id = id;
  host().io_refcon = refcon;
  // Both structures are copied, so the module may build them on its stack, and later changes to
  // its own copies do not reach the host.
  host().module_info = *info;
  host().function_block = *block;
  return A_Err_NONE;
}

// ---- Utility suite
A_Err report_info(AEGP_PluginID id, const A_char* text) {
  ENTER("AEGP_ReportInfo");
  host().reports.push_back(text ? text : "");
  host().report_ids.push_back(id);
  return A_Err_NONE;
}
A_Err register_with_aegp(AEGP_GlobalRefcon refcon, const A_char* name, AEGP_PluginID* id) {
  ENTER("AEGP_RegisterWithAEGP");
  if (name == nullptr || id == nullptr) return A_Err_PARAMETER;
  host().registered_refcon = refcon;
  host().registered_name = name;
  *id = host().plugin_id_to_assign;
  return A_Err_NONE;
}

// ---- Memory suite
A_Err new_mem_handle(AEGP_PluginID id, const A_char* what, AEGP_MemSize size, AEGP_MemFlag flags,
                     AEGP_MemHandle* out) {
  ENTER("AEGP_NewMemHandle");
  if (out == nullptr) return A_Err_PARAMETER;
  auto* h = new AEGP_MemHandleRec;
  // Without the clear flag the block holds garbage, as a real allocator may give.
  h->bytes.assign(static_cast<size_t>(size), (flags & AEGP_MemFlag_CLEAR) ? 0 : 0xCD);
  h->name = what ? what : "";
  h->plugin_id = id;
  // From here live_ owns the record: it is deleted either by free_mem_handle or by the host's
  // destructor.
  host().live_.insert(h);
  *out = h;
  return A_Err_NONE;
}
A_Err free_mem_handle(AEGP_MemHandle h) {
  ENTER("AEGP_FreeMemHandle");
  // The pointer is looked up and removed before anything is read through it, so a second free of
  // the same handle is counted in bad_frees without touching deleted memory.
  if (host().live_.erase(h) == 0) {
    ++host().bad_frees;
    return A_Err_PARAMETER;
  }
  delete h;
  return A_Err_NONE;
}
A_Err lock_mem_handle(AEGP_MemHandle h, void** ptr) {
  ENTER("AEGP_LockMemHandle");
  // The liveness test must come first, since h->locks and h->bytes may be read only while the
  // record exists.
  if (!host().is_live(h) || ptr == nullptr) return A_Err_PARAMETER;
  // Locks nest: two locks need two unlocks before total_locks() is back at its old value. A
  // zero-sized handle locks successfully but yields a null pointer.
  ++h->locks;
  *ptr = h->bytes.empty() ? nullptr : h->bytes.data();
  return A_Err_NONE;
}
A_Err unlock_mem_handle(AEGP_MemHandle h) {
  ENTER("AEGP_UnlockMemHandle");
  // Refusing at zero keeps the count from going negative, which would hide another handle's
  // missing unlock in the sum of total_locks().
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

// ---- IO Out suite
A_Err get_options(AEIO_OutSpecH outH, AEIO_Handle* options) {
  ENTER("AEGP_GetOutSpecOptionsHandle");
  OUTPUT_OR_FAIL(outH);
  *options = out->options;
  return A_Err_NONE;
}
A_Err set_options(AEIO_OutSpecH outH, AEIO_Handle options, AEIO_Handle* old) {
  ENTER("AEGP_SetOutSpecOptionsHandle");
  OUTPUT_OR_FAIL(outH);
  // The old value has to be read before the next line overwrites it. Only the pointer is exchanged
  // here; neither handle is freed.
  if (old) *old = out->options;
  out->options = options;
  return A_Err_NONE;
}
A_Err get_file_path(AEIO_OutSpecH outH, AEGP_MemHandle* pathH, A_Boolean* reserved) {
  ENTER("AEGP_GetOutSpecFilePath");
  OUTPUT_OR_FAIL(outH);
  if (reserved) *reserved = 0;
  if (!out->has_path) {
    *pathH = nullptr;
    return A_Err_NONE;
  }
  // Works on a copy so that the added terminator does not end up in the output's path. The default
  // "out.mov" has 7 units and gives a handle of 16 bytes with the final 0, or 14 without; the size
  // is in bytes, two per UTF-16 unit.
  std::u16string units = out->path;
  if (out->path_terminated) units.push_back(u'\0');
  *pathH = host().new_handle(units.data(), units.size() * 2, "file path");
  return A_Err_NONE;
}
A_Err get_fps(AEIO_OutSpecH outH, A_Fixed* fps) {
  ENTER("AEGP_GetOutSpecFPS");
  OUTPUT_OR_FAIL(outH);
  *fps = out->fps;
  return A_Err_NONE;
}
A_Err get_depth(AEIO_OutSpecH outH, A_short* depth) {
  ENTER("AEGP_GetOutSpecDepth");
  OUTPUT_OR_FAIL(outH);
  *depth = out->depth;
  return A_Err_NONE;
}
A_Err set_depth(AEIO_OutSpecH outH, A_short depth) {
  ENTER("AEGP_SetOutSpecDepth");
  OUTPUT_OR_FAIL(outH);
  // Changes the output itself, so the next get_depth answers the new value and a test can read it
  // from Output::depth.
  out->depth = depth;
  return A_Err_NONE;
}
A_Err get_alpha_label(AEIO_OutSpecH outH, AEIO_AlphaLabel* label) {
  ENTER("AEGP_GetOutSpecAlphaLabel");
  OUTPUT_OR_FAIL(outH);
  *label = out->alpha;
  return A_Err_NONE;
}
A_Err get_duration(AEIO_OutSpecH outH, A_Time* duration) {
  ENTER("AEGP_GetOutSpecDuration");
  OUTPUT_OR_FAIL(outH);
  *duration = out->duration;
  return A_Err_NONE;
}
A_Err get_dimensions(AEIO_OutSpecH outH, A_long* w, A_long* h) {
  ENTER("AEGP_GetOutSpecDimensions");
  OUTPUT_OR_FAIL(outH);
  *w = out->width;
  *h = out->height;
  return A_Err_NONE;
}
A_Err get_pixel_aspect(AEIO_OutSpecH outH, A_Ratio* ratio) {
  ENTER("AEGP_GetOutSpecPixelAspectRatio");
  OUTPUT_OR_FAIL(outH);
  *ratio = out->pixel_aspect;
  return A_Err_NONE;
}
A_Err get_sound_rate(AEIO_OutSpecH outH, A_FpLong* rate) {
  ENTER("AEGP_GetOutSpecSoundRate");
  OUTPUT_OR_FAIL(outH);
  *rate = out->sound_rate;
  return A_Err_NONE;
}
A_Err get_sound_encoding(AEIO_OutSpecH outH, AEIO_SndEncoding* encoding) {
  ENTER("AEGP_GetOutSpecSoundEncoding");
  OUTPUT_OR_FAIL(outH);
  *encoding = out->sound_encoding;
  return A_Err_NONE;
}
A_Err get_sample_size(AEIO_OutSpecH outH, AEIO_SndSampleSize* size) {
  ENTER("AEGP_GetOutSpecSoundSampleSize");
  OUTPUT_OR_FAIL(outH);
  *size = out->sample_size;
  return A_Err_NONE;
}
A_Err get_channels(AEIO_OutSpecH outH, AEIO_SndChannels* channels) {
  ENTER("AEGP_GetOutSpecSoundChannels");
  OUTPUT_OR_FAIL(outH);
  *channels = out->channels;
  return A_Err_NONE;
}
A_Err get_is_missing(AEIO_OutSpecH outH, A_Boolean* missing) {
  ENTER("AEGP_GetOutSpecIsMissing");
  OUTPUT_OR_FAIL(outH);
  *missing = out->missing;
  return A_Err_NONE;
}

// ---- ANSI suite. The module's buffers are AEIO_MAX_MESSAGE_LEN bytes; the fake host bounds its
// writes by that so that a module writing too much shows up as a cut text, not a crash.
A_long ansi_sprintf(A_char* buffer, const A_char* format, ...) {
  // There is no A_Err to return here, so any refusal becomes -1, whatever error was chosen, and
  // the buffer stays as it was.
  if (host().enter("sprintf") != A_Err_NONE) return -1;
  va_list ap;
  va_start(ap, format);
  // vsnprintf returns the length the whole text would need, so for a cut text the result is larger
  // than what the buffer holds.
  const int n = std::vsnprintf(buffer, AEIO_MAX_MESSAGE_LEN, format, ap);
  va_end(ap);
  return n;
}
A_char* ansi_strcpy(A_char* dest, const A_char* src) {
  // A refusal shows only in the untouched buffer, as the return value is dest either way.
  if (host().enter("strcpy") != A_Err_NONE) return dest;
  std::snprintf(dest, AEIO_MAX_MESSAGE_LEN, "%s", src);
  return dest;
}

// ---- World suite
A_Err get_pixel_format(const PF_EffectWorld* world, PF_PixelFormat* format) {
  ENTER("PF_GetPixelFormat");
  if (world == nullptr || format == nullptr) return A_Err_PARAMETER;
  auto it = host().world_formats.find(world);
  *format = it == host().world_formats.end() ? host().default_pixel_format : it->second;
  return A_Err_NONE;
}

// Does not go through enter(), so these calls appear in messages but not in calls, and refuse()
// has no effect on them.
A_Err message(A_Err err, const A_char* msg) {
  host().messages.emplace_back(err, msg ? msg : "");
  return A_Err_NONE;
}

AEGP_RegisterSuite5 make_register() {
  // The empty braces set each member to null first, so an operation that is not assigned below
  // stays a null pointer. This holds for all the make functions.
  AEGP_RegisterSuite5 s = {};
  s.AEGP_RegisterDeathHook = register_death_hook;
  s.AEGP_RegisterIO = register_io;
  return s;
}
AEGP_UtilitySuite6 make_utility() {
  AEGP_UtilitySuite6 s = {};
  s.AEGP_ReportInfo = report_info;
  s.AEGP_RegisterWithAEGP = register_with_aegp;
  return s;
}
AEGP_MemorySuite1 make_memory() {
  AEGP_MemorySuite1 s = {};
  s.AEGP_NewMemHandle = new_mem_handle;
  s.AEGP_FreeMemHandle = free_mem_handle;
  s.AEGP_LockMemHandle = lock_mem_handle;
  s.AEGP_UnlockMemHandle = unlock_mem_handle;
  s.AEGP_GetMemHandleSize = get_mem_handle_size;
  return s;
}
AEGP_IOOutSuite4 make_io_out() {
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
PF_ANSICallbacksSuite1 make_ansi() {
  PF_ANSICallbacksSuite1 s = {};
  s.sprintf = ansi_sprintf;
  s.strcpy = ansi_strcpy;
  return s;
}
PF_WorldSuite2 make_world() {
  PF_WorldSuite2 s = {};
  s.PF_GetPixelFormat = get_pixel_format;
  return s;
}

// These tables hold no host state and exist for the whole program, so one set serves each host a
// test creates in turn. A suite pointer kept past its host still points to a valid table, but its
// functions then throw from current().
const AEGP_RegisterSuite5 k_register = make_register();
const AEGP_UtilitySuite6 k_utility = make_utility();
const AEGP_MemorySuite1 k_memory = make_memory();
const AEGP_IOOutSuite4 k_io_out = make_io_out();
const PF_ANSICallbacksSuite1 k_ansi = make_ansi();
const PF_WorldSuite2 k_world = make_world();

SPErr basic_acquire(const char* name, A_long version, const void** suite) {
  return host().acquire(name, version, suite);
}
SPErr basic_release(const char* name, A_long version) { return host().release(name, version); }

}  // namespace

FakeHost* FakeHost::current() {
  if (g_host == nullptr) throw std::logic_error("no fake host");
  return g_host;
}

FakeHost::FakeHost() {
  // Throws before g_host is changed. As the destructor does not run for an object whose
  // constructor threw, the first host stays in place.
  if (g_host != nullptr) throw std::logic_error("one fake host at a time");
  g_host = this;
  basic_.AcquireSuite = basic_acquire;
  basic_.ReleaseSuite = basic_release;
  in_data_.msg_func = message;
  // Points into this same object, which is one reason the class must not be copied.
  in_data_.pica_basicP = &basic_;
  // Differs from the default plugin_id_to_assign of 77, so a recorded ID tells which of the two
  // the module passed.
  in_data_.aegp_plug_id = 42;
  in_data_.aegp_refconPV = nullptr;
}

FakeHost::~FakeHost() {
  // Frees what the module left behind. Handles it freed itself have already left live_, so none is
  // deleted twice.
  for (AEGP_MemHandle h : live_) delete h;
  for (Output* o : owned_outputs_) delete o;
  g_host = nullptr;
}

AEIO_OutSpecH FakeHost::add_output() {
  Output* o = new Output;
  owned_outputs_.push_back(o);
  // The address of a member serves as the handle, so it is unique per output. It stays valid as
  // more outputs are added because each Output is allocated on its own and the vector holds only
  // pointers.
  AEIO_OutSpecH h = &o->self;
  outputs_[h] = o;
  return h;
}

Output& FakeHost::output(AEIO_OutSpecH outH) {
  auto it = outputs_.find(outH);
  if (it == outputs_.end()) throw std::logic_error("unknown output");
  return *it->second;
}

// Replaces an earlier plan for the same operation and restarts its count at zero, so calls made
// before this one do not count towards nth.
void FakeHost::refuse(const std::string& op, A_Err err, int nth) { refusals_[op] = Refusal{err, nth, 0}; }

void FakeHost::clear_refusals() { refusals_.clear(); }

// Adds the record directly, without enter(): handles made by a test or by get_file_path are not
// logged as AEGP_NewMemHandle and cannot be refused under that name. The bytes are copied, and
// whoever receives the handle is expected to free it.
AEGP_MemHandle FakeHost::new_handle(const void* bytes, size_t size, const char* name) {
  auto* h = new AEGP_MemHandleRec;
  h->bytes.resize(size);
  // With size 0 the source may be null, which memcpy does not allow.
  if (size > 0) std::memcpy(h->bytes.data(), bytes, size);
  h->name = name;
  live_.insert(h);
  return h;
}

int FakeHost::total_locks() const {
  int n = 0;
  for (AEGP_MemHandle h : live_) n += h->locks;
  return n;
}

int FakeHost::outstanding_suites() const {
  int n = 0;
  for (const auto& kv : held_) n += kv.second;
  return n;
}

int FakeHost::count_calls(const std::string& op) const {
  int n = 0;
  for (const auto& c : calls) n += c == op;
  return n;
}

A_Err FakeHost::enter(const char* op) {
  // Logged before the refusal is looked up, so count_calls() includes refused calls.
  calls.push_back(op);
  auto it = refusals_.find(op);
  if (it == refusals_.end()) return A_Err_NONE;
  Refusal& r = it->second;
  ++r.seen;
  // With nth 2 the first call has seen 1 and passes, the second matches and gets err, and the
  // third has seen 3 and passes again. The plan stays in the map until clear_refusals() or a new
  // refuse().
  return r.nth == 0 || r.nth == r.seen ? r.err : A_Err_NONE;
}

SPErr FakeHost::acquire(const char* name, A_long version, const void** suite) {
  // Counts attempts, including those that fail; outstanding_suites() counts only successes not yet
  // released.
  ++acquisitions;
  const std::string n = name ? name : "";
  // Withholding goes by name alone, so it covers every version of the suite. On failure *suite is
  // left unwritten.
  if (withheld_.count(n) || suite == nullptr) return 1;
  const void* s = nullptr;
  // Name and version must both match exactly; a known suite asked for in another version fails
  // like an unknown one.
  if (n == kAEGPRegisterSuite && version == kAEGPRegisterSuiteVersion5) s = &k_register;
  else if (n == kAEGPUtilitySuite && version == kAEGPUtilitySuiteVersion6) s = &k_utility;
  else if (n == kAEGPMemorySuite && version == kAEGPMemorySuiteVersion1) s = &k_memory;
  else if (n == kAEGPIOOutSuite && version == kAEGPIOOutSuiteVersion4) s = &k_io_out;
  else if (n == kPFANSISuite && version == kPFANSISuiteVersion1) s = &k_ansi;
  else if (n == kPFWorldSuite && version == kPFWorldSuiteVersion2) s = &k_world;
  if (s == nullptr) return 1;
  ++held_[n + "/" + std::to_string(version)];
  *suite = s;
  return kSPNoError;
}

SPErr FakeHost::release(const char* name, A_long version) {
  auto it = held_.find(std::string(name ? name : "") + "/" + std::to_string(version));
  // An entry stays in the map after its count reaches zero, so both tests are needed: one for a
  // suite never acquired, one for a release too many. Two acquisitions and three releases make the
  // third return 1 and leave the count at 0.
  if (it == held_.end() || it->second == 0) return 1;
  --it->second;
  return kSPNoError;
}

}  // namespace fakehost
