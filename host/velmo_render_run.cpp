#include "host/velmo_render_run.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/velmo_render_close.h"
#include "host/velmo_render_console.h"
#include "host/velmo_render_dump.h"
#include "host/velmo_render_loop.h"
#include "host/velmo_render_module.h"
#include "host/velmo_render_plan.h"
#include "host/velmo_render_progress.h"
#include "host/velmo_render_rate_time.h"
#include "host/velmo_render_signals.h"
#include "host/velmo_render_targets.h"
#include "host/velmo_render_user.h"

namespace velmo_render {

namespace {

// What the command line asks that the render cannot do, found before anything is loaded: 0, or
// 2 once the reason is reported.
int check_request(const RenderArgs& args, const SourcePlan& plan, const std::string& module) {
  if (args.threading == Threading::Auto && window_choices(args).any()) {
    report("--threading auto: the options window shows threading as on or off only; leave "
           "--threading out, or choose on or off, when other window options are given");
    return 2;
  }
  if (const std::string conflict = output_conflict(args, plan.first, plan.frames, module); !conflict.empty()) {
    report(conflict);
    return 2;
  }
  if (const std::string problem = output_folder_problem(args.output); !problem.empty()) {
    report(problem);
    return 2;
  }
  return 0;
}

// Everything up to the module's acceptance of the start; 0 or the exit status.
int start(const RenderArgs& args, const SourcePlan& plan, const std::string& module_path, HostedModule* module,
          RenderClose& close) {
  if (const int status = module->load(module_path, plan); status != 0) return status;
  if (const int status = module->set_up_output(args, plan); status != 0) return status;
  // A first interrupt stops the render between frames; before the first, nothing starts.
  if (InterruptWatch::signal_seen() != 0) return 1;
  if (const std::string note = rate_note(args.fps); !note.empty()) report(note);
  if (const std::string note = unused_choice_note(args); !note.empty()) report(note);
  close.watch();
  if (!module->start()) return 1;
  close.started();
  return 0;
}

// The frames the module holds at once, accepted and still being encoded: one per processor it
// may run on (at most 128), or one without frame threading.
uint32_t module_frames_in_flight(const RenderArgs& args) {
  if (args.threading == Threading::Off) return 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return static_cast<uint32_t>(std::min(128, std::max(1, cpus)));
}

ProgressStyle progress_style(const RenderArgs& args) {
  if (args.quiet) return ProgressStyle::None;
  return isatty(STDERR_FILENO) ? ProgressStyle::Bar : ProgressStyle::Lines;
}

int render(const RenderArgs& args, const std::string& default_module, RenderClose& close) {
  SourcePlan plan;
  const std::string module_path = args.module.empty() ? default_module : args.module;
  if (const int status = plan_source(args, &plan); status != 0) return close.refused(status);
  close.planned(plan.frames);
  if (const int status = check_request(args, plan, module_path); status != 0) return close.refused(status);
  DumpFile dump;
  std::string error;
  if (!args.dump_source.empty() && !dump.open(args.dump_source, &error)) {
    report(error);
    return close.refused(2);
  }
  // A dump into the file standard output writes holds the frames only: the summary and the
  // module's lines go to standard error while the module is loaded.
  const StdoutOnStderr aside(dump.is_open() && dump.is_stdout());
  HostedModule module;
  if (const int status = start(args, plan, module_path, &module, close); status != 0) {
    return close.refused(module.close(status));
  }
  // Begun: the movie is ended as when the host stops a render, so that the frames so far make a
  // readable movie. An exception from here on ends it too, as `module` goes (its end call comes
  // before the library is unloaded), and the last line then says what it left.
  LoopResult loop;
  Progress progress(plan.frames, progress_style(args), module_frames_in_flight(args));
  // The bar on the terminal that is also stdout: the module's lines go above it, never onto its
  // line.
  const ModuleLinesApart apart(progress_style(args) == ProgressStyle::Bar && isatty(STDOUT_FILENO));
  if (dump.is_open() && !dump.begin()) {
    report("--dump-source: cannot empty " + args.dump_source + ": " + std::strerror(errno));
    loop.status = 1;
  } else {
    loop = FrameLoop(plan, module, dump, progress).run();
  }
  return close.finished(module, dump, loop, progress);
}

}  // namespace

int run_render(const RenderArgs& args, const std::string& default_module) {
  InterruptWatch interrupts;
  RenderClose close(args);
  try {
    return render(args, default_module, close);
  } catch (const std::bad_alloc&) {
    // Memory is no fault of the command line nor of the source. A render that had begun was
    // ended on the way out, and the last line says what it left.
    report("out of memory");
    return close.refused(1);
  } catch (const std::exception& e) {
    report(std::string("internal error: ") + e.what());
    return close.refused(1);
  } catch (...) {
    report("internal error: an exception of unknown type");
    return close.refused(1);
  }
}

void end_as_interrupted(int status) {
  const int signo = InterruptWatch::signal_seen();
  if (signo == 0 || status != 128 + signo) return;
  std::fflush(nullptr);
  end_by_signal(signo);
}

}  // namespace velmo_render
