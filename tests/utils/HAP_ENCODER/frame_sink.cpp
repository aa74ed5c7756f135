/*
 * Passes a copy of the arguments of each finished-frame call on to a test's callback, by standing
 * in for that call at link time. A tap files one sink under each per-frame encoder of a movie
 * encoder and removes those entries when it ends. The wrapper runs the real call first, then looks
 * its encoder up in the same mutex-guarded map.
 */
#include "tests/utils/HAP_ENCODER/frame_sink.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

// The sink of each per-frame encoder a tap watches.
struct Taps {
  std::mutex lock;
  std::map<const hap_enc_cpu*, HapFrameSink> sinks;
};

Taps& taps() {
  static Taps t;
  return t;
}

}  // namespace

HapFrameTap::HapFrameTap(const HAP_Mov_Encoder& encoder, HapFrameSink sink) {
  std::lock_guard<std::mutex> g(taps().lock);
  for (uint32_t slot = 0; slot < encoder.encoder_count(); ++slot) {
    encoders_.push_back(encoder.encoder(slot));
    taps().sinks[encoder.encoder(slot)] = sink;
  }
}

HapFrameTap::~HapFrameTap() {
  std::lock_guard<std::mutex> g(taps().lock);
  for (const hap_enc_cpu* e : encoders_) taps().sinks.erase(e);
}

void real_hap_enc_cpu_get_hap_frame(hap_enc_cpu* enc, uint8_t** data, uint32_t* size)
    __asm__("__real__Z25hap_enc_cpu_get_hap_frameP11hap_enc_cpuPPhPj");
void wrapped_hap_enc_cpu_get_hap_frame(hap_enc_cpu* enc, uint8_t** data, uint32_t* size)
    __asm__("__wrap__Z25hap_enc_cpu_get_hap_frameP11hap_enc_cpuPPhPj");

// An empty frame is a failed one, which the movie encoder does not write.
void wrapped_hap_enc_cpu_get_hap_frame(hap_enc_cpu* enc, uint8_t** data, uint32_t* size) {
  real_hap_enc_cpu_get_hap_frame(enc, data, size);
  if (*size == 0) return;
  // The sink is copied out under the lock and called after its release, so one that creates or
  // ends a tap does not deadlock.
  HapFrameSink sink;
  {
    std::lock_guard<std::mutex> g(taps().lock);
    const auto found = taps().sinks.find(enc);
    if (found == taps().sinks.end()) return;
    sink = found->second;
  }
  sink(*data, *size);
}
