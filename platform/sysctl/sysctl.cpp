// Processor counts from Linux: the affinity mask for the available ones, sysconf for all.
#include "platform/sysctl/sysctl.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>

static std::atomic<int> available_override{-1};
static std::atomic<int> all_override{-1};

void sysctl_set_cpu_counts_for_tests(int available, int all) {
  available_override = available;
  all_override = all;
}

static int count_available_cpus() {
  if (available_override >= 0) return available_override;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
  return CPU_COUNT(&set);
}

static int count_all_cpus() {
  if (all_override >= 0) return all_override;
  long n = sysconf(_SC_NPROCESSORS_CONF);
  return n > 0 ? static_cast<int>(n) : 0;
}

int sysctl(const int* name, unsigned namelen, void* oldp, size_t* oldlenp, const void* newp,
           size_t newlen) {
  if (name == nullptr || namelen != 2 || name[0] != CTL_HW) return -1;
  if (newp != nullptr || newlen != 0) return -1;
  int value;
  if (name[1] == HW_AVAILCPU) {
    value = count_available_cpus();
  } else if (name[1] == HW_NCPU) {
    value = count_all_cpus();
  } else {
    return -1;
  }
  if (oldp == nullptr || oldlenp == nullptr || *oldlenp < sizeof(int)) return -1;
  *static_cast<int*>(oldp) = value;
  *oldlenp = sizeof(int);
  return 0;
}
