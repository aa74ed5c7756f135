#include "host/velmo_render_run.h"

#include <cerrno>
#include <cstring>

#include "host/velmo_render_close.h"
#include "host/velmo_render_console.h"
#include "host/velmo_render_dump.h"
#include "host/velmo_render_loop.h"
#include "host/velmo_render_module.h"
#include "host/velmo_render_plan.h"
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
  return 0;
}

// Everything up to the module's acceptance of the start; 0 or the exit status.
int start(const RenderArgs& args, const SourcePlan& plan, const std::string& module_path, HostedModule* module,
          DumpFile* dump) {
  if (const int status = module->load(module_path, plan); status != 0) return status;
  if (const int status = module->set_up_output(args, plan); status != 0) return status;
  std::string error;
  if (!args.dump_source.empty() && !dump->open(args.dump_source, &error)) {
    report(error);
    return 2;
  }
  // A first interrupt stops the render between frames; before the first, nothing starts.
  if (InterruptWatch::signal_seen() != 0) return 1;
  if (!module->start()) return 1;
  return 0;
}

}  // namespace

int run_render(const RenderArgs& args, const std::string& default_module) {
  InterruptWatch interrupts;
  RenderClose close(args);
  SourcePlan plan;
  const std::string module_path = args.module.empty() ? default_module : args.module;
  if (const int status = plan_source(args, &plan); status != 0) return close.refused(status);
  if (const int status = check_request(args, plan, module_path); status != 0) return close.refused(status);
  HostedModule module;
  DumpFile dump;
  if (const int status = start(args, plan, module_path, &module, &dump); status != 0) {
    return close.refused(module.close(status));
  }
  // Begun: the movie is ended as when the host stops a render, so that the frames so far make a
  // readable movie.
  LoopResult loop;
  if (dump.is_open() && !dump.begin()) {
    report("--dump-source: cannot empty " + args.dump_source + ": " + std::strerror(errno));
    loop.status = 1;
  } else {
    loop = FrameLoop(plan, module, dump).run();
  }
  return close.finished(module, dump, loop, plan.frames);
}

}  // namespace velmo_render
