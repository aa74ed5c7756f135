/*
 * Plays the host to a loaded module. load() opens the library and registers it, set_up_output()
 * describes the one output and settles its depth, start(), the add calls and end() drive the
 * render, and close() undoes what was done; each step relies on what the one before left, so the
 * order matters. Calls into the module pass through call(), which turns an error code into a
 * report and false, together with the texts that the message callback put in said_ meanwhile.
 * started_, registered_, the output's options and lib_ record what is left to undo, so close() can
 * follow a failure at any step.
 */
#include "host/velmo_render_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <utility>

#include "host/velmo_render_console.h"
#include "host/velmo_render_depth.h"
#include "host/velmo_render_rate_time.h"
#include "host/velmo_render_tone.h"
#include "host/velmo_render_user.h"
#include "platform/appkit/appkit.h"

namespace velmo_render {

namespace {

// The module is not asked to stop inside a frame: the frame loop acts on an interrupt between
// frames.
A_Err no_abort(void*) { return A_Err_NONE; }
A_Err no_progress(void*, A_long, A_long) { return A_Err_NONE; }

}  // namespace

HostedModule::HostedModule() {
  // The callback holds `this`, which stays valid because the class can be neither copied nor
  // moved.
  host_.on_message = [this](const std::string& text) { said_.push_back(text); };
}

HostedModule::~HostedModule() {
  // Reached while an exception leaves the render too: the movie is ended all the same, and
  // nothing of it may throw out of here.
  // Each step is marked done before it is taken, so that a second attempt takes the rest.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      close(0);
      break;
    } catch (...) {
    }
  }
  // said_ is declared after host_ and so destroyed before it: a message during the host's own
  // destruction must not reach it.
  host_.on_message = nullptr;
}

template <class F>
bool HostedModule::call(const char* name, F&& f) {
  // said_ keeps growing over the render, so the call's own texts are those from this index on:
  // with 3 before and 5 after, texts 3 and 4 are joined by "; ".
  const size_t before = said_.size();
  const A_Err err = f();
  std::string said;
  for (size_t i = before; i < said_.size(); ++i) said += (said.empty() ? "" : "; ") + said_[i];
  if (err != A_Err_NONE) {
    report(std::string("the module refused ") + name + " (error " + std::to_string(err) + ")" +
           (said.empty() ? "" : ": " + said));
    return false;
  }
  // An accepted call may still have said something, which is reported without making it a failure.
  if (!said.empty()) report(std::string(name) + ": " + said);
  return true;
}

int HostedModule::load(const std::string& path, const SourcePlan& plan) {
  // A name without a slash is a file here, not a name for the library search path.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes an unresolved function fail here, with a reason, and not in the middle of a
  // render; RTLD_LOCAL keeps the module's symbols from libraries loaded later.
  lib_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib_ == nullptr) {
    const char* why = dlerror();
    report("cannot load the module " + path + ": " + (why ? why : "unknown reason"));
    return 1;
  }
  entry_ = reinterpret_cast<EntryPoint>(dlsym(lib_, "EntryPointFunc"));
  // From here on a failure leaves lib_ set, and close() unloads it.
  if (entry_ == nullptr) {
    report(path + " does not export EntryPointFunc");
    return 1;
  }
  if (!call("EntryPointFunc", [&] {
        // The module may fill global_refcon_ here; it is handed back to its death hook in close().
        return entry_(const_cast<SPBasicSuite*>(host_.basic()), 13, 28, host_.plugin_id(), &global_refcon_);
      })) {
    return 1;
  }
  registered_ = true;  // from here on its death hook runs at the end, whatever happens
  const AEIO_ModuleInfo& info = host_.module_info;
  if (!host_.io_registered || (info.flags & AEIO_MFlag_OUTPUT) == 0) {
    report("the module registered no output module");
    return 1;
  }
  // Compared as signed 64-bit values, before set_up_output() narrows both sizes to A_long. Too
  // large a source gives 2, where a failure of the module itself gives 1.
  if (static_cast<int64_t>(plan.width) > info.max_width || static_cast<int64_t>(plan.height) > info.max_height) {
    report("the module renders at most " + std::to_string(info.max_width) + "x" + std::to_string(info.max_height) +
           " pixels");
    return 2;
  }
  return 0;
}

int HostedModule::set_up_output(const RenderArgs& args, const SourcePlan& plan) {
  out_ = host_.add_output();
  velmo_host::Output& out = host_.output(out_);
  utf8_to_utf16(args.output, &out.path);
  out.width = static_cast<A_long>(plan.width);
  out.height = static_cast<A_long>(plan.height);
  // 24 only stands in until resolve_output_depth() writes the depth the module accepts.
  out.depth = static_cast<A_short>(args.depth.value_or(24));
  out.fps = args.fps.fixed;
  // The time at which the frame after the last would start, which is the length of the whole
  // movie.
  out.duration = host_time(plan.frames, args.fps);
  out.pixel_aspect = {1, 1};
  out.channels = static_cast<AEIO_SndChannels>(args.sound == SoundLayout::Stereo ? 2
                                               : args.sound == SoundLayout::Mono ? 1 : 0);
  out.sound_rate = args.sound_rate;
  out.sample_size = static_cast<AEIO_SndSampleSize>(sound_sample_bytes(args.sound_format));
  out.sound_encoding = args.sound_format == SoundFormat::F32 ? velmo_host::k_sound_float : velmo_host::k_sound_signed_pcm;

  const AEIO_FunctionBlock4& fb = host_.function_block;
  AEIO_InData* in = host_.in_data();
  A_Boolean interacted = 0;
  if (!call("InitOutputSpec", [&] { return fb.AEIO_InitOutputSpec(in, out_, &interacted); })) return 1;
  // The window comes before GetOutputInfo, so that the summary is asked for with the command
  // line's choices already made.
  if (const int status = play_window(args); status != 0) return status;
  AEIO_Verbiage verbiage = {};
  if (!call("GetOutputInfo", [&] { return fb.AEIO_GetOutputInfo(in, out_, &verbiage); })) return 1;
  // The text sits in a fixed array that the module fills; the forced terminator keeps the string
  // conversion inside it.
  verbiage.sub_type[sizeof(verbiage.sub_type) - 1] = '\0';
  if (!args.quiet) {
    summary_ = verbiage.sub_type;
    if (summary_.empty() || summary_.back() != '\n') summary_ += '\n';
  }
  if (!call("OutputInfoChanged", [&] { return fb.AEIO_OutputInfoChanged(in, out_); })) return 1;
  return resolve_output_depth(args, plan);
}

// The options window, played for the command line's choices; none leaves it closed.
int HostedModule::play_window(const RenderArgs& args) {
  const WindowChoices choices = window_choices(args);
  if (!choices.any()) return 0;
  bool played = false;
  std::string refusal;
  A_Boolean interacted = 0;
  appkit::Application& app = appkit::Application::shared();
  appkit::Application::ModalUser previous = app.set_modal_user(options_window_user(choices, &played, &refusal));
  const bool ok = call("UserOptionsDialog", [&] {
    return host_.function_block.AEIO_UserOptionsDialog(host_.in_data(), out_, nullptr, &interacted);
  });
  // Put back before any result is judged, so that no return below leaves a user holding pointers
  // to this function's locals.
  app.set_modal_user(std::move(previous));
  if (!ok) return 1;
  // A refusal is judged first, since it has its own reason and gives 2; a window that never ran,
  // or that the module does not count as used, gives 1.
  if (!refusal.empty()) {
    report("options window: " + refusal);
    return 2;
  }
  if (!played || !interacted) {
    report("the options window was not accepted");
    return 1;
  }
  return 0;
}

// The depth: asked for, or the one that suits the source among those the codec takes.
int HostedModule::resolve_output_depth(const RenderArgs& args, const SourcePlan& plan) {
  AEIO_SupportedDepthFlags accepted = 0;
  if (!call("GetDepths", [&] { return host_.function_block.AEIO_GetDepths(host_.in_data(), out_, &accepted); })) {
    return 1;
  }
  std::string error;
  // A sequence's images decide; the built-in composition takes the host's order.
  depth_ = resolve_depth(args.depth, accepted, plan.alpha, &error);
  if (depth_ == 0) {
    report(error);
    return 2;
  }
  if (!args.input.empty() && !args.quiet) {
    if (const std::string said = depth_text(depth_, args.depth.has_value(), plan.alpha, accepted); !said.empty()) {
      report(said);
    }
  }
  velmo_host::Output& out = host_.output(out_);
  out.depth = static_cast<A_short>(depth_);
  out.alpha = {};
  out.alpha.version = 1;
  // The movie's alpha and the frame's layout are separate: at depth 24 the movie has none, yet the
  // frames below are still four-channel ARGB32.
  out.alpha.alpha = depth_ == 32 || depth_ == 64 ? AEIO_Alpha_STRAIGHT : AEIO_Alpha_NONE;
  // The format is filed under the address of world_, so add_frame() has to reuse this same member
  // for each frame.
  host_.world_formats[&world_] = depth_ > 32 ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB32;
  return 0;
}

bool HostedModule::start() {
  // Marked from the module's own answer: what the call does after it (telling the user what the
  // module said) may throw, and a start the module accepted must still be ended.
  const bool accepted = call("StartAdding", [&] {
    const A_Err err = host_.function_block.AEIO_StartAdding(host_.in_data(), out_, 0);
    started_ = err == A_Err_NONE;
    return err;
  });
  if (accepted && !summary_.empty()) {
    std::fputs(summary_.c_str(), stdout);
    std::fflush(stdout);
  }
  return accepted;
}

bool HostedModule::add_sound(uint32_t index, const FrameRate& fps, uint32_t count,
                             const std::vector<uint8_t>& samples) {
  // The chunk starts where frame `index` does. `samples` must hold `count` samples for each
  // channel, in the format set_up_output() declared.
  const A_Time start = host_time(index, fps);
  return call("AddSoundChunk", [&] {
    return host_.function_block.AEIO_AddSoundChunk(host_.in_data(), out_, &start, count, samples.data());
  });
}

bool HostedModule::add_frame(uint32_t index, uint32_t frames, const std::vector<uint8_t>& pixels, size_t rowbytes) {
  const velmo_host::Output& out = host_.output(out_);
  // The world borrows the caller's pixels, which must stay in place until the call returns;
  // `rowbytes` must be the row size they were laid out with.
  world_.data = const_cast<uint8_t*>(pixels.data());
  world_.rowbytes = static_cast<A_long>(rowbytes);
  world_.width = out.width;
  world_.height = out.height;
  AEIO_InterruptFuncs interrupt = {nullptr, no_abort, no_progress};
  const A_LPoint origin = {0, 0};
  return call("AddFrame", [&] {
    return host_.function_block.AEIO_AddFrame(host_.in_data(), out_, static_cast<A_long>(index),
                                              static_cast<A_long>(frames), &world_, &origin, 0, &interrupt);
  });
}

bool HostedModule::end() {
  if (!started_) return false;
  // Cleared before the call, so that an end the module refuses, or one that throws, is not made a
  // second time.
  started_ = false;
  return call("EndAdding", [&] { return host_.function_block.AEIO_EndAdding(host_.in_data(), out_, 0); });
}

int HostedModule::close(int status) {
  // A refusal replaces only a success: 0 becomes 1, while an earlier 2 stays 2. The same holds for
  // the steps below.
  if (started_ && !end() && status == 0) status = 1;
  const AEIO_FunctionBlock4& fb = host_.function_block;
  if (out_ != nullptr) {
    velmo_host::Output& out = host_.output(out_);
    if (out.options != nullptr) {
      AEIO_Handle options = out.options;
      // Forgotten before the call, so that a repeated close() cannot dispose of the same handle
      // twice.
      out.options = nullptr;
      if (!call("DisposeOutputOptions", [&] { return fb.AEIO_DisposeOutputOptions(host_.in_data(), options); })) {
        status = status == 0 ? 1 : status;
      }
    }
  }
  const bool registered = registered_;
  registered_ = false;
  // The hook runs after the end call and the disposal, as the module's last call, and only where
  // registration succeeded and a hook was given.
  if (registered && host_.death_hook != nullptr &&
      !call("its death hook", [&] { return host_.death_hook(global_refcon_, host_.death_refcon); })) {
    status = status == 0 ? 1 : status;
  }
  if (lib_ != nullptr) {
    // Counted once the module has had its chance to release everything; leftovers are a warning
    // and do not change the status.
    if (host_.live_handles() != 0 || host_.outstanding_suites() != 0) {
      report("warning: the module left " + std::to_string(host_.live_handles()) + " memory handles and " +
             std::to_string(host_.outstanding_suites()) + " suites behind");
    }
    // Unloading comes last because the calls above run code inside the library; the pointers into
    // it are dead from here on.
    dlclose(lib_);
    lib_ = nullptr;
  }
  return status;
}

}  // namespace velmo_render
