/*
 * Picks the colour depth of the output from the flags the module accepts, and words that choice
 * for the user. One table links each depth to its flag, and both the choice and the list of
 * accepted depths read it. depth_text takes the depth already chosen, with the same flags, and
 * picks its sentence from them.
 */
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
  // Depths come out in the table's order, so flags for 48 and 24 read "24, 48".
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
    // No depth in the table is 0, so 0 marks failure and *error holds the reason.
    return 0;
  }
  if (source_alpha) {
    // With 24 and 64 accepted, a source with alpha gets 64: the loop below, which would give 24,
    // is not reached.
    for (int depth : {32, 64}) {
      if (accepts(depth)) return depth;
    }
  }
  // With 32 and 48 accepted, 32 wins, since both depths of 8 bits per channel are tried first.
  for (int depth : {24, 32, 48, 64}) {
    if (accepts(depth)) return depth;
  }
  *error = "the module accepts no depth for this codec";
  return 0;
}

std::string depth_text(int depth, bool asked, bool source_alpha, AEIO_SupportedDepthFlags accepted) {
  const bool alpha = depth == 32 || depth == 64;
  // The parenthesis stays open here; each return that uses `bits` closes it, some after adding
  // words inside it.
  const std::string bits = "depth " + std::to_string(depth) + " (" + (depth > 32 ? "16" : "8") + " bits per channel";
  const bool keeps_alpha = (accepted & (AEIO_SupportedDepthFlags_DEPTH_32 | AEIO_SupportedDepthFlags_DEPTH_64)) != 0;
  if (source_alpha && !alpha) {
    return std::string("the images have alpha, which ") +
           (keeps_alpha ? "a depth without alpha" : "this codec") + " does not keep: " + bits + ")";
  }
  if (asked) return "";
  if (source_alpha) return "the images have alpha: " + bits + " with alpha)";
  if (!alpha) return "the images are opaque: " + bits + ")";
  // A depth with alpha for opaque images: the frames carry an alpha channel, opaque at every
  // pixel; where the codec takes no depth without alpha, that is why.
  const bool takes_opaque = (accepted & (AEIO_SupportedDepthFlags_DEPTH_24 | AEIO_SupportedDepthFlags_DEPTH_48)) != 0;
  return "the images are opaque: " + bits + "), with an alpha channel that stays opaque" +
         (takes_opaque ? "" : ", as this codec takes only depths with alpha");
}

}  // namespace velmo_render
