#include "host/velmo_render_depth.h"

namespace velmo_render {

namespace {

struct DepthFlag {
  int depth;
  AEIO_SupportedDepthFlags flag;
};
constexpr DepthFlag k_depth_flags[] = {{24, AEIO_SupportedDepthFlags_DEPTH_24},
                                       {32, AEIO_SupportedDepthFlags_DEPTH_32},
                                       {48, AEIO_SupportedDepthFlags_DEPTH_48},
                                       {64, AEIO_SupportedDepthFlags_DEPTH_64}};

}  // namespace

std::string accepted_depths_text(AEIO_SupportedDepthFlags accepted) {
  std::string s;
  for (const auto& d : k_depth_flags) {
    if (accepted & d.flag) s += (s.empty() ? "" : ", ") + std::to_string(d.depth);
  }
  return s.empty() ? "none" : s;
}

int resolve_depth(std::optional<int> asked, AEIO_SupportedDepthFlags accepted, bool source_alpha,
                  std::string* error) {
  auto accepts = [&](int depth) {
    for (const auto& d : k_depth_flags) {
      if (d.depth == depth) return (accepted & d.flag) != 0;
    }
    return false;
  };
  if (asked) {
    if (accepts(*asked)) return *asked;
    *error = "the module does not accept a depth of " + std::to_string(*asked) +
             " bits for this codec (it accepts " + accepted_depths_text(accepted) + ")";
    return 0;
  }
  if (source_alpha) {
    for (int depth : {32, 64}) {
      if (accepts(depth)) return depth;
    }
  }
  for (int depth : {24, 32, 48, 64}) {
    if (accepts(depth)) return depth;
  }
  *error = "the module accepts no depth for this codec";
  return 0;
}

std::string chosen_depth_text(int depth, bool source_alpha) {
  const bool alpha = depth == 32 || depth == 64;
  const std::string what = "depth " + std::to_string(depth) + " (" + (depth > 32 ? "16" : "8") +
                           " bits a channel" + (alpha ? " with alpha" : "") + ")";
  if (!source_alpha) return "the images are opaque: " + what;
  return alpha ? "the images have alpha: " + what : "the images have alpha, which this codec does not keep: " + what;
}

}  // namespace velmo_render
