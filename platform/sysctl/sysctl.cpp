// Processor counts: the affinity mask for the available ones on Linux, sysconf elsewhere (where
// the set a process may run on has no portable query) and for all.
#include "platform/sysctl/sysctl.h"

#ifdef __linux__
#include <sched.h>
#endif
#include <unistd.h>

static int count_available_cpus() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
  return CPU_COUNT(&set);
#else
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 0;
#endif
}

static int count_all_cpus() {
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
