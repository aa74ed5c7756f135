// A module for the host's tests: the real module and movie encoder, in which one picture of a
// render, chosen by the test, cannot be packed (its frame's buffer is made too small for it), as
// an encoder that ran out of memory leaves a frame. The movie encoder's call that hands a picture
// to a per-frame encoder reaches the real one through here (the link wraps it).
#include <cstdint>

#include "utils/HAP_ENCODER/HAP_Cpu_Encoder.h"

namespace {

int g_failing = -1;  // the picture that fails, counted from 0; -1: none
int g_taken = 0;     // pictures taken since the last choice, on the host's one thread

}  // namespace

void real_hap_enc_cpu_add_packed_buffer(hap_enc_cpu* enc, const uint8_t* data, int64_t stride, uint8_t index)
    __asm__("__real__Z29hap_enc_cpu_add_packed_bufferP11hap_enc_cpuPKhlh");
void faulty_hap_enc_cpu_add_packed_buffer(hap_enc_cpu* enc, const uint8_t* data, int64_t stride, uint8_t index)
    __asm__("__wrap__Z29hap_enc_cpu_add_packed_bufferP11hap_enc_cpuPKhlh");

void faulty_hap_enc_cpu_add_packed_buffer(hap_enc_cpu* enc, const uint8_t* data, int64_t stride, uint8_t index) {
  if (g_taken++ == g_failing) enc->frame.data_size = 3;
  real_hap_enc_cpu_add_packed_buffer(enc, data, stride, index);
}

// The test's choice, made before each render through the library's one other export.
extern "C" __attribute__((visibility("default"))) void velmo_fail_picture(int picture) {
  g_failing = picture;
  g_taken = 0;
}
