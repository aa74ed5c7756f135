// The Hap frames a movie encoder writes, in the order it writes them, for the tests. The test
// program's link wraps the call by which the movie encoder takes each finished frame from one of
// its per-frame encoders (hap_enc_cpu_get_hap_frame), so that the encoder the module ships has
// nothing of this.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "utils/HAP_ENCODER/Hap_Mov_Encoder2.h"

using HapFrameSink = std::function<void(const uint8_t* data, uint32_t size)>;

// While one lasts, every frame `encoder` takes from its per-frame encoders goes to `sink` too
// (with or without a writer, just before it is written). Each sink goes before its encoder does.
class HapFrameTap {
 public:
  HapFrameTap(const HAP_Mov_Encoder& encoder, HapFrameSink sink);
  ~HapFrameTap();
  HapFrameTap(const HapFrameTap&) = delete;
  HapFrameTap& operator=(const HapFrameTap&) = delete;

 private:
  std::vector<const hap_enc_cpu*> encoders_;
};
