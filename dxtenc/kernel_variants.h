// Hot kernels built twice on x86-64 (GCC, Linux): for the baseline processor and for x86-64-v3
// (AVX2, FMA), the loader binding the kernel's name to the build the processor runs.
#pragma once

// Every build gives the same bits: an explicit fma rounds once whether the instruction or the
// maths library computes it, -ffp-contract=off keeps every other product and sum as written,
// and integer lanes are exact whatever their width.
// Under the sanitizers each kernel is built once: the second build is the same source for
// another instruction set, whose accesses the sanitizers would check a second time, and the
// plain builds check that the two give the same bytes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define DXTENC_X86_VARIANTS 1
#else
#define DXTENC_X86_VARIANTS 0
#endif

// Forced inlining makes the hot kernels one straight body each. Under the sanitizers, whose
// checks on every access of such bodies take the compiler many minutes per file, the compiler
// chooses what to inline instead: the same arithmetic, the same bytes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DXTENC_ALWAYS_INLINE inline
#else
#define DXTENC_ALWAYS_INLINE inline __attribute__((always_inline))
#endif

#if DXTENC_X86_VARIANTS
// True when the processor runs x86-64-v3 code. Safe in an indirect-function resolver, which runs
// before the program's own start-up.
extern "C" bool dxtenc_cpu_has_x86_64_v3();

// Defines the kernel `name` with the given parameter list from the inline function name##_body:
// name##_baseline and name##_x86_64_v3 (kept callable for tests), and `name` itself bound to one.
#define DXTENC_KERNEL_VARIANTS(name, params, args) DXTENC_KERNEL_VARIANTS_RETURNING(void, name, params, args)
#define DXTENC_KERNEL_VARIANTS_RETURNING(type, name, params, args)                                      \
  type name##_baseline params { return name##_body args; }                                              \
  __attribute__((target("arch=x86-64-v3"))) type name##_x86_64_v3 params { return name##_body args; } \
  extern "C" __attribute__((no_sanitize("address", "thread", "undefined"))) auto name##_resolve() \
      ->decltype(&name##_baseline) {                                                             \
    return dxtenc_cpu_has_x86_64_v3() ? name##_x86_64_v3 : name##_baseline;                      \
  }                                                                                              \
  type name params __attribute__((ifunc(#name "_resolve")));
#define DXTENC_DECLARE_VARIANTS(type, name, params) \
  type name##_baseline params;                      \
  type name##_x86_64_v3 params;
// As DXTENC_KERNEL_VARIANTS, from the template name##_body<Build>, which each build instantiates
// with its own tag (DxtencBaselineBuild, DxtencX86_64_v3Build): a body that calls helpers kept out
// of line calls those of its own build.
struct DxtencBaselineBuild {};
struct DxtencX86_64_v3Build {};
#define DXTENC_KERNEL_BUILDS(name, params, args)                                                   \
  void name##_baseline params { name##_body<DxtencBaselineBuild> args; }                           \
  __attribute__((target("arch=x86-64-v3"))) void name##_x86_64_v3 params {                         \
    name##_body<DxtencX86_64_v3Build> args;                                                        \
  }                                                                                                \
  extern "C" __attribute__((no_sanitize("address", "thread", "undefined"))) auto name##_resolve() \
      ->decltype(&name##_baseline) {                                                               \
    return dxtenc_cpu_has_x86_64_v3() ? name##_x86_64_v3 : name##_baseline;                        \
  }                                                                                                \
  void name params __attribute__((ifunc(#name "_resolve")));
#else
#define DXTENC_KERNEL_VARIANTS(name, params, args) DXTENC_KERNEL_VARIANTS_RETURNING(void, name, params, args)
#define DXTENC_KERNEL_VARIANTS_RETURNING(type, name, params, args) \
  type name params { return name##_body args; }
#define DXTENC_DECLARE_VARIANTS(type, name, params)
struct DxtencBaselineBuild {};
#define DXTENC_KERNEL_BUILDS(name, params, args) \
  void name params { name##_body<DxtencBaselineBuild> args; }
#endif
