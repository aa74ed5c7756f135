// Which build of the kit's encoder a file is compiled into. The encoder (fit, probes, partition
// estimates, mode search, block writer) is compiled once for the processor the module is built
// for and, on x86-64 with GCC, once more for x86-64-v3 (AVX2), each build in its own namespace;
// bc7enc_compress_block runs the one the processor can. Every build gives the same bytes: integer
// lanes are exact at any width, and no product and sum is fused (-ffp-contract=off).
//
// Code compiled into a build defines nothing outside its namespace that the linker could take
// from the other build: no functions of shared headers but those with internal linkage, and no
// instances of templates of the standard library.
#pragma once

#ifndef BC7_BUILD
#define BC7_BUILD bc7_baseline
#endif
