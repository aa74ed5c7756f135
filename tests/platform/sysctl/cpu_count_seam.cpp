#include "tests/platform/sysctl/cpu_count_seam.h"

#include <atomic>

#include "platform/sysctl/sysctl.h"

namespace {

std::atomic<int> g_available{-1};
std::atomic<int> g_all{-1};

}  // namespace

void sysctl_set_cpu_counts_for_tests(int available, int all) {
  g_available = available;
  g_all = all;
}

// The stand-in's own sysctl, and the one its callers reach in a program linked with the seam.
int real_sysctl(const int* name, unsigned namelen, void* oldp, size_t* oldlenp, const void* newp,
                size_t newlen) __asm__("__real__Z6sysctlPKijPvPmPKvm");
int wrapped_sysctl(const int* name, unsigned namelen, void* oldp, size_t* oldlenp, const void* newp,
                   size_t newlen) __asm__("__wrap__Z6sysctlPKijPvPmPKvm");

// A pinned count takes the place of the machine's in an answer that is otherwise the stand-in's
// own: the same refusals, the same length written.
int wrapped_sysctl(const int* name, unsigned namelen, void* oldp, size_t* oldlenp, const void* newp,
                   size_t newlen) {
  const int status = real_sysctl(name, namelen, oldp, oldlenp, newp, newlen);
  if (status != 0) return status;
  const int pinned = name[1] == HW_AVAILCPU ? g_available.load()
                     : name[1] == HW_NCPU   ? g_all.load()
                                            : -1;
  if (pinned >= 0) *static_cast<int*>(oldp) = pinned;
  return status;
}
