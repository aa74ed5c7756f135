#include "host/velmo_render_loop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "host/velmo_render_console.h"
#include "host/velmo_render_layout.h"
#include "host/velmo_render_rate_time.h"
#include "host/velmo_render_signals.h"
#include "host/velmo_render_tone.h"

namespace velmo_render {

FrameLoop::FrameLoop(const SourcePlan& plan, HostedModule& module, DumpFile& dump, Progress& progress)
    : plan_(plan),
      module_(module),
      dump_(dump),
      depth_(module.depth()),
      rowbytes_(host_row_bytes(plan.width, module.depth())),
      channels_(plan.args->sound == SoundLayout::Stereo ? 2 : plan.args->sound == SoundLayout::Mono ? 1 : 0),
      progress_(progress) {}

void FrameLoop::make_ahead(std::vector<SourceImage>* scratch, uint32_t* workers, uint32_t* window) const {
  // Bytes of one frame in hand: the host's picture, its dump, and a worker's scratch (the 16-bit
  // image, and for a PNG its decoded rows as well).
  const uint64_t pixels = static_cast<uint64_t>(plan_.width) * plan_.height;
  const uint64_t frame_bytes = static_cast<uint64_t>(rowbytes_) * plan_.height + (dump_.is_open() ? 4 * pixels : 0) +
                               (plan_.args->input.empty() ? 8 : 16) * pixels;
  const uint32_t wanted = FramesAhead::workers_for(std::thread::hardware_concurrency());
  *window = FramesAhead::window_for(frame_bytes, wanted + 2);
  *workers = std::min(wanted, *window);
  scratch->resize(*workers);
}

namespace {

// The loop stops at a failure of `status`, which came after the interrupt where one had come by
// then: that interrupt, not the failure, is what the render's end says stopped it.
void fail(LoopResult* result, int status) {
  result->status = status;
  result->failed_after_interrupt = InterruptWatch::signal_seen() != 0;
}

// What the workers making the frames use: theirs, since one asleep in the read of an image on a
// stuck file system is left behind when the render stops, and may outlive the render.
struct FrameMaker {
  RenderArgs args;
  SourcePlan plan;
  int depth = 0;
  size_t rowbytes = 0;
  bool dumping = false;
  std::vector<SourceImage> scratch;  // one per worker
};

// At an interrupt the render gives up its wait for the next image of a sequence, so that it is
// acted on whatever the reading of an image waits on (a stuck file system); the first frame alone
// is waited for a little while, so that a render interrupted as it starts still leaves a movie.
// The built-in composition is made in memory and always comes: its frames are waited for, as the
// frames in flight are.
constexpr std::chrono::milliseconds k_first_frame_grace{500};

}  // namespace

LoopResult FrameLoop::run() {
  LoopResult result;
  try {
    auto maker = std::make_shared<FrameMaker>();
    maker->args = *plan_.args;
    maker->plan = plan_;
    maker->plan.args = &maker->args;
    maker->depth = depth_;
    maker->rowbytes = rowbytes_;
    maker->dumping = dump_.is_open();
    uint32_t workers = 0, window = 0;
    make_ahead(&maker->scratch, &workers, &window);
    bool have_a_frame = false;
    std::optional<std::chrono::steady_clock::time_point> interrupt_seen;
    const auto stop_waiting = [&] {
      if (InterruptWatch::signal_seen() == 0) return false;
      if (have_a_frame) return true;
      const auto now = std::chrono::steady_clock::now();
      if (!interrupt_seen) interrupt_seen = now;
      return now - *interrupt_seen >= k_first_frame_grace;
    };
    // The frames are made ahead on worker threads (decoding, composition, the host's layout) and
    // taken here strictly in order, so that the module, not the source, sets the pace.
    FramesAhead ahead(
        plan_.frames, workers, window,
        [maker](uint32_t index, uint32_t worker, ReadyFrame* out) {
          SourceImage& image = maker->scratch[worker];
          bool short_of_resources = false;
          if (!maker->plan.frame(index, &image, &out->error, &short_of_resources)) {
            out->out_of_resources = short_of_resources;
            return false;
          }
          lay_out_host_frame(image, maker->depth, maker->rowbytes, &out->pixels);
          if (maker->dumping) to_rgba8(image, maker->depth, &out->rgba);
          return true;
        },
        maker->args.input.empty() ? FramesAhead::Stop() : FramesAhead::Stop(stop_waiting));
    for (uint32_t i = 0; i < plan_.frames; ++i) {
      // One frame at least where it comes in time, so that a started movie is a readable one.
      if (i != 0 && InterruptWatch::signal_seen() != 0) break;
      const ReadyFrame* frame = ahead.next();
      if (frame == nullptr) break;  // interrupted while the frame was being made
      have_a_frame = true;
      if (!add(i, *frame, &result)) break;
    }
  } catch (const std::bad_alloc&) {
    fail(&result, 1);
    report("out of memory");
  } catch (const std::system_error& e) {
    fail(&result, 1);
    report(std::string("cannot start the threads that make the frames: ") + e.what());
  }
  return result;
}

bool FrameLoop::add(uint32_t i, const ReadyFrame& frame, LoopResult* result) {
  const RenderArgs& args = *plan_.args;
  if (!frame.ok) {
    // Memory or descriptors that ran out are no fault of the source.
    fail(result, frame.out_of_resources ? 1 : 2);
    report(frame.error);
    return false;
  }
  // Each frame's sound comes just before the frame: the samples from its start to the next.
  if (channels_ != 0) {
    uint64_t first = 0;
    const uint32_t count = samples_for_frame(i, args.fps, args.sound_rate, &first);
    if (count != 0) {
      render_tone(first, count, channels_, args.sound_rate, args.sound_format, &sound_);
      if (!module_.add_sound(i, args.fps, count, sound_)) {
        fail(result, 1);
        return false;
      }
    }
  }
  if (!module_.add_frame(i, plan_.frames, frame.pixels, rowbytes_)) {
    fail(result, 1);
    return false;
  }
  result->added = i + 1;
  progress_.accepted(i + 1);
  if (dump_.is_open() && !dump_.write(frame.rgba)) {
    const int err = errno;
    // The dump is a side file: the movie goes on without it. Cut short by an interrupt, it
    // stops with the render, which says so.
    dump_.close();
    if (InterruptWatch::signal_seen() == 0) {
      result->dump_cut = true;
      report("--dump-source: cannot write " + args.dump_source + ": " + std::strerror(err) + "; " +
             dump_.said_of_it() + ", and the render goes on without it");
    }
  }
  return true;
}

}  // namespace velmo_render
