// The colour depth of the output: the one the user asked for, else one the module accepts that
// suits the source, and what velmo-render says of its choice.
#pragma once

#include <optional>
#include <string>

#include "platform/aesdk/aesdk.h"

namespace velmo_render {

// The depth the output renders at, once the module has named the depths it accepts: the one
// asked for if accepted (else 0 and a reason). With none asked, for a source with alpha the
// first accepted of the depths with alpha, 32 then 64; otherwise (and when neither is accepted)
// the host's 24 bits if accepted, else the first accepted depth with 8 bits per channel, else
// the first accepted one.
int resolve_depth(std::optional<int> asked, AEIO_SupportedDepthFlags accepted, bool source_alpha,
                  std::string* error);
// What velmo-render says of the depth of a sequence's render, among the `accepted` ones: of one
// it chose, "the images have alpha: depth 32 (8 bits per channel with alpha)", and so on; of one
// `asked` for, only that it drops the images' alpha ("the images have alpha, which a depth
// without alpha does not keep: depth 24 (8 bits per channel)"), else nothing.
std::string depth_text(int depth, bool asked, bool source_alpha, AEIO_SupportedDepthFlags accepted);
// "24, 48" for the flags 0x840.
std::string accepted_depths_text(AEIO_SupportedDepthFlags accepted);

}  // namespace velmo_render
