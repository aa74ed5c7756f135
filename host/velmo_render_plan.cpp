#include "host/velmo_render_plan.h"

#include <optional>

#include "host/velmo_render_composition.h"
#include "host/velmo_render_console.h"
#include "host/velmo_render_png.h"
#include "host/velmo_render_rate_time.h"
#include "host/velmo_render_sequence.h"
#include "host/velmo_render_signals.h"
#include "utils/v_rational.h"

namespace velmo_render {

namespace {

// Where the sequence starts and how many images follow; false once the reason is reported.
bool find_images(const RenderArgs& args, SourcePlan* plan) {
  const uint32_t limit = args.frames.value_or(k_max_frames);
  const uint32_t found = find_sequence(args.input, limit, &plan->first, args.start_number);
  if (found == 0) {
    const std::string why = why_no_first_image(args.input, args.start_number);
    if (args.start_number) {
      report("--start-number " + std::to_string(*args.start_number) + ": no first image: " + why);
      return false;
    }
    // What stands at the lowest index is no image: an image further on is named, as where a
    // sequence stops, with the start that renders from it.
    const std::optional<uint32_t> lowest = first_entry(args.input);
    const uint32_t after = lowest ? image_after_gap(args.input, *lowest) : 0;
    if (after != 0) {
      report("--input: no first image: " + why + ", though " + image_path(args.input, after) +
             " exists (--start-number " + std::to_string(after) + " starts the sequence there)");
    } else {
      report("--input: no image matches " + args.input + (why.empty() ? "" : ": " + why));
    }
    return false;
  }
  const std::string images = count_of(found, "image");
  const uint64_t end = uint64_t{plan->first} + found;  // the index after its last image
  if (found < limit && end > UINT32_MAX) {
    // No index follows the last one, so nothing past it is looked at: the limit is the reason.
    report("warning: --input: the sequence stops after " + images + " at " + std::to_string(UINT32_MAX) +
           ", the last index a sequence may have");
  } else if (found < limit) {
    const std::string end_path = image_path(args.input, static_cast<uint32_t>(end));
    const uint32_t after = image_after_gap(args.input, static_cast<uint32_t>(end));
    // Said when something is there, or further on: a sequence that simply ends is not news.
    if (after != 0 || classify_entry(end_path) != NotAnImage::Missing) {
      std::string stop = end_path + " " + why_not_an_image(end_path);
      if (after != 0) stop += ", though " + image_path(args.input, after) + " exists";
      report("warning: --input: the sequence stops after " + images + ": " + stop);
    }
  }
  if (args.frames && found < *args.frames) {
    report("--input: " + (found == 1 ? "the sequence holds " + images : images + " follow each other") + ", " +
           std::to_string(*args.frames) + " frames asked for");
    return false;
  }
  plan->frames = found;
  return true;
}

// The size from the first image's header, every other image's header checked against it, and
// whether any image has alpha; 0, or the exit status once the reason is reported (1 for an image
// that could not be opened for want of descriptors or memory, no fault of the source).
int read_headers(const RenderArgs& args, SourcePlan* plan) {
  const std::string first = image_path(args.input, plan->first);
  std::string error;
  bool short_of_resources = false;
  if (!read_png_size(first, &plan->width, &plan->height, &error, &plan->alpha, &short_of_resources)) {
    report(error);
    return short_of_resources ? 1 : 2;
  }
  if (args.size_given && (plan->width != args.width || plan->height != args.height)) {
    report("--size " + std::to_string(args.width) + "x" + std::to_string(args.height) + " differs from " + first +
           " (" + std::to_string(plan->width) + "x" + std::to_string(plan->height) + ")");
    return 2;
  }
  const PngExpect expect{plan->width, plan->height};
  for (uint32_t i = 1; i < plan->frames; ++i) {
    // A long sequence takes a while: an interrupt stops the pass, and nothing has started.
    if (InterruptWatch::signal_seen() != 0) return 2;
    bool alpha = false;
    if (!read_png_first_chunk(image_path(args.input, plan->first + i), expect, &alpha, &error, &short_of_resources)) {
      report("--input: " + error);
      return short_of_resources ? 1 : 2;
    }
    plan->alpha = plan->alpha || alpha;
  }
  if (!args.quiet) {
    // The last image's index counted from the first, never through a sum past the last index.
    report("the sequence: " + count_of(plan->frames, "image") + ", " + first +
           (plan->frames == 1 ? "" : " to " + image_path(args.input, plan->first + (plan->frames - 1))));
  }
  return 0;
}

// What the host's records and the sound track can hold of this render; false once the reason is
// reported.
bool check_duration_and_sound(const RenderArgs& args, const SourcePlan& plan) {
  int32_t duration = 0;
  if (!host_time_of_frames(plan.frames, args.fps, &duration)) {
    report("the duration does not fit the host's time record at this frame rate: at most " +
           std::to_string(most_frames_in_host_time(args.fps)) + " frames fit");
    return false;
  }
  if (args.sound == SoundLayout::None) return true;
  uint64_t total = 0;
  samples_for_frame(plan.frames, args.fps, args.sound_rate, &total);
  if (total == 0) {
    report("--sound-rate: " + std::to_string(args.sound_rate) + " Hz gives no sound sample in " +
           std::to_string(plan.frames) + " frames; choose a higher rate or --sound none");
    return false;
  }
  // The module's movie writer refuses the frame whose sound its index could no longer count, as
  // it counts it at the movie's rate: counted the same way here, such a render is refused before
  // it starts rather than at its last frame.
  const VRational movie = movie_rate(args.fps);
  if (sound_samples_of_frames(plan.frames, movie, args.sound_rate) > k_movie_index_max_samples) {
    report("--sound-rate: " + std::to_string(args.sound_rate) + " Hz gives more sound in " +
           std::to_string(plan.frames) + " frames than the movie index counts (" +
           std::to_string(k_movie_index_max_samples) + " samples); at most " +
           std::to_string(most_frames_whose_sound_fits(args.fps, args.sound_rate)) +
           " frames fit at the movie's rate of " + rate_text(movie) + " fps: choose fewer frames, a lower rate "
           "or --sound none");
    return false;
  }
  return true;
}

}  // namespace

bool SourcePlan::frame(uint32_t index, SourceImage* image, std::string* error, bool* short_of_resources) const {
  if (args->input.empty()) {
    compose_frame(width, height, index, args->fps, image);
    return true;
  }
  return read_png(image_path(args->input, first + index), image, error, PngExpect{width, height},
                  short_of_resources);
}

int plan_source(const RenderArgs& args, SourcePlan* plan) {
  plan->args = &args;
  plan->width = args.width;
  plan->height = args.height;
  plan->frames = args.frames.value_or(k_default_frames);
  if (!args.input.empty()) {
    const std::string why = why_not_a_pattern(args.input);
    if (!why.empty()) {
      report("--input: " + why);
      return 2;
    }
    if (!find_images(args, plan)) return 2;
    if (const int status = read_headers(args, plan); status != 0) return status;
  }
  return check_duration_and_sound(args, *plan) ? 0 : 2;
}

}  // namespace velmo_render
