// The BSD sysctl query of processor counts: the system's own on Apple systems, and elsewhere a
// stand-in that answers only CTL_HW with HW_NCPU (all logical processors) and HW_AVAILCPU (those
// this process may run on).
#pragma once

#ifdef __APPLE__
#include <sys/types.h>
#include <sys/sysctl.h>
#else

#include <cstddef>

enum : int { CTL_HW = 6 };
enum : int { HW_NCPU = 3, HW_AVAILCPU = 25 };

// Same contract as the BSD call: name[0..namelen) selects the value, which is written to oldp
// (an int, *oldlenp bytes available). Returns 0 on success, -1 for an unknown name or a short
// buffer. Nothing can be set: newp must be null.
int sysctl(const int* name, unsigned namelen, void* oldp, size_t* oldlenp, const void* newp,
           size_t newlen);

#endif
