// The block encoder of one build of the kit (bc7_build.h), which bc7enc_compress_block runs.
#pragma once

#include "platform/bc7/bc7_build.h"
#include "platform/bc7/bc7enc.h"

namespace BC7_BUILD {

bool bc7_encode_block(void* out, const void* rgba_pixels, const bc7enc_compress_block_params* params);

}  // namespace BC7_BUILD
