// Pins the processor counts that the sysctl stand-in answers, so that code sized by them can be
// tested on any machine. A test program that links velmo_cpu_count_seam has the stand-in's calls
// wrapped at its link (--wrap), so that nothing of this is in what ships.
#pragma once

// Makes HW_AVAILCPU and HW_NCPU answer `available` and `all`; a negative value gives back the
// machine's own count.
void sysctl_set_cpu_counts_for_tests(int available, int all);
