// Fuzz target of the Hap frame reader (libFuzzer); the work on each input is in hap_frame_fuzz.h.
#include "tests/utils/HAP/fuzz/hap_frame_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hapfuzz::read_one_frame(data, size);
  return 0;
}
