// A module for the host's tests: the real module and movie encoder, in which one picture of a
// render, chosen by the test, cannot be packed (its frame's buffer is made too small for it), as
// an encoder that ran out of memory leaves a frame. The movie encoder's call that hands a picture
// to a per-frame encoder reaches the real one through here (the link wraps it). So do the movie
// file's rename and removal, which a test may have refused as a folder made read-only during the
// render refuses them (as the superuser the tests run as, no folder's permissions would). The
// rename may also wait, before it is made, in a call of the test's, on a thread that no signal
// reaches meanwhile: as the only thread left in the end call waits in a slow file system's write.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "utils/HAP_ENCODER/HAP_Cpu_Encoder.h"

namespace {

int g_failing = -1;  // the picture that fails, counted from 0; -1: none
int g_taken = 0;     // pictures taken since the last choice, on the host's one thread
bool g_refuse_names = false;  // renames and removals fail
void (*g_hold_rename)() = nullptr;  // called once, in the next rename

}  // namespace

void real_hap_enc_cpu_add_packed_buffer(hap_enc_cpu* enc, const uint8_t* data, int64_t stride, uint8_t index)
    __asm__("__real__Z29hap_enc_cpu_add_packed_bufferP11hap_enc_cpuPKhlh");
void faulty_hap_enc_cpu_add_packed_buffer(hap_enc_cpu* enc, const uint8_t* data, int64_t stride, uint8_t index)
    __asm__("__wrap__Z29hap_enc_cpu_add_packed_bufferP11hap_enc_cpuPKhlh");

void faulty_hap_enc_cpu_add_packed_buffer(hap_enc_cpu* enc, const uint8_t* data, int64_t stride, uint8_t index) {
  if (g_taken++ == g_failing) enc->frame.data_size = 3;
  real_hap_enc_cpu_add_packed_buffer(enc, data, stride, index);
}

int real_renameat(int from_folder, const char* from, int to_folder, const char* to) __asm__("__real_renameat");
int refusing_renameat(int from_folder, const char* from, int to_folder, const char* to) __asm__("__wrap_renameat");
int real_unlinkat(int folder, const char* name, int flags) __asm__("__real_unlinkat");
int refusing_unlinkat(int folder, const char* name, int flags) __asm__("__wrap_unlinkat");

int refusing_renameat(int from_folder, const char* from, int to_folder, const char* to) {
  if (void (*const hold)() = g_hold_rename) {
    g_hold_rename = nullptr;
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    hold();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  if (!g_refuse_names) return real_renameat(from_folder, from, to_folder, to);
  errno = EACCES;
  return -1;
}

int refusing_unlinkat(int folder, const char* name, int flags) {
  if (!g_refuse_names) return real_unlinkat(folder, name, flags);
  errno = EACCES;
  return -1;
}

// The test's choices, made before each render through the library's other exports.
extern "C" __attribute__((visibility("default"))) void velmo_fail_picture(int picture) {
  g_failing = picture;
  g_taken = 0;
}

extern "C" __attribute__((visibility("default"))) void velmo_refuse_names(int refuse) { g_refuse_names = refuse != 0; }

extern "C" __attribute__((visibility("default"))) void velmo_hold_rename(void (*hold)()) { g_hold_rename = hold; }
