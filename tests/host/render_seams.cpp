#include "tests/host/render_seams.h"

#include <utility>

#include "host/velmo_render_plan.h"
#include "host/velmo_render_progress.h"

namespace velmo_render {
namespace {

RenderFault g_after_plan, g_after_loop, g_after_end;

// Each fault runs once per render: the render's own calls of either come once.
void run_fault(const RenderFault& fault) {
  if (fault) fault();
}

}  // namespace

RenderFaults::RenderFaults(RenderFault after_plan, RenderFault after_loop, RenderFault after_end) {
  g_after_plan = std::move(after_plan);
  g_after_loop = std::move(after_loop);
  g_after_end = std::move(after_end);
}

RenderFaults::~RenderFaults() {
  g_after_plan = nullptr;
  g_after_loop = nullptr;
  g_after_end = nullptr;
}

}  // namespace velmo_render

int real_plan_source(const velmo_render::RenderArgs& args, velmo_render::SourcePlan* plan)
    __asm__("__real__ZN12velmo_render11plan_sourceERKNS_10RenderArgsEPNS_10SourcePlanE");
int wrapped_plan_source(const velmo_render::RenderArgs& args, velmo_render::SourcePlan* plan)
    __asm__("__wrap__ZN12velmo_render11plan_sourceERKNS_10RenderArgsEPNS_10SourcePlanE");
void real_progress_finishing(velmo_render::Progress* progress)
    __asm__("__real__ZN12velmo_render8Progress9finishingEv");
void wrapped_progress_finishing(velmo_render::Progress* progress)
    __asm__("__wrap__ZN12velmo_render8Progress9finishingEv");
void real_progress_finish(velmo_render::Progress* progress) __asm__("__real__ZN12velmo_render8Progress6finishEv");
void wrapped_progress_finish(velmo_render::Progress* progress) __asm__("__wrap__ZN12velmo_render8Progress6finishEv");

int wrapped_plan_source(const velmo_render::RenderArgs& args, velmo_render::SourcePlan* plan) {
  const int status = real_plan_source(args, plan);
  if (status == 0) velmo_render::run_fault(velmo_render::g_after_plan);
  return status;
}

void wrapped_progress_finishing(velmo_render::Progress* progress) {
  velmo_render::run_fault(velmo_render::g_after_loop);
  real_progress_finishing(progress);
}

void wrapped_progress_finish(velmo_render::Progress* progress) {
  real_progress_finish(progress);
  velmo_render::run_fault(velmo_render::g_after_end);
}
