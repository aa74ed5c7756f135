// Stand-in for the BSD sysctl query of processor counts: only CTL_HW with HW_NCPU (all logical
// processors) and HW_AVAILCPU (those this process may run on) are answered.
#pragma once

#include <cstddef>

enum : int { CTL_HW = 6 };
enum : int { HW_NCPU = 3, HW_AVAILCPU = 25 };

// Same contract as the BSD call: name[0..namelen) selects the value, which is written to oldp
// (an int, *oldlenp bytes available). Returns 0 on success, -1 for an unknown name or a short
// buffer. Nothing can be set: newp must be null.
int sysctl(const int* name, unsigned namelen, void* oldp, size_t* oldlenp, const void* newp,
           size_t newlen);

// Tests only: makes the two counts answer `available` and `all` (a negative value restores the
// machine's own count), so that code sized by the processor count can be tested on any machine.
void sysctl_set_cpu_counts_for_tests(int available, int all);
