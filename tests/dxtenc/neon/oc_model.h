// Scalar model of the endpoint estimate, step by step as it is defined, with the power
// steps either rounded at every product and sum (the vector kernel) or fused (the portable one).
#pragma once

#include <cstdint>

namespace checkvec {

struct OcResult {
  int32_t stats[8];
  int32_t weights[3];
  float magnitude;
  uint64_t high, low;
};
OcResult oc_model(const uint8_t* block, bool fused);

}  // namespace checkvec
