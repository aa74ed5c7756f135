#!/usr/bin/env bash
# Installs what is missing, builds every configuration with warnings as errors and runs its
# tests, then runs the Hap frame reader's fuzz target for 60 processor-seconds, two workers for
# 30 s (the fuzz preset). Each configuration builds only what its tests need and runs the tests
# it is for (tests/CMakeLists.txt); aarch64-gcc builds the block-encoder library and runs nothing.
# macos-arm64 builds the module for arm64 macOS, which nothing runs here; native's tests read
# that image, so it comes first.
# The time of every build and test run is reported as it ends and again at the end: wall time,
# and processor time (user + system, every process it started).
# Usage: scripts/test.sh [-h] [configuration ...]
#   (default: macos-arm64 native asan tsan aarch64 aarch64-gcc fuzz)
# VELMO_JOBS sets the parallel build and test jobs (default: the processor count).
set -euo pipefail

all_presets=(macos-arm64 native asan tsan aarch64 aarch64-gcc fuzz)
usage_line="usage: scripts/test.sh [-h|--help] [macos-arm64|native|asan|tsan|aarch64|aarch64-gcc|fuzz ...]"
usage() {
  cat <<EOF
$usage_line
Installs what is missing of what the configurations given need (scripts/install-deps.sh), then
builds each of them, with warnings as errors, and runs its tests; with none given it installs and
runs all seven, in this order:
  macos-arm64  the module for arm64 macOS (Zig's clang), built only: native's tests read its image
  native       x86-64, optimised: every test
  asan         address and undefined-behaviour sanitizers
  tsan         thread sanitizer: the tests of the code that runs on several threads
  aarch64      cross-compiled for aarch64 by clang 16, the tests run under qemu-user
  aarch64-gcc  cross-compiled for aarch64 by GCC: the block-encoder library only, no tests
  fuzz         clang with libFuzzer: the Hap frame reader's fuzz target, two workers for 30 s
The time of every build and test run is reported as it ends and again at the end.
Environment: VELMO_JOBS, the parallel build and test jobs (default: the processor count).
EOF
}
# refuse REASON: one line of reason and the usage line on standard error, exit 2.
refuse() {
  printf 'test.sh: %s\n%s\n' "$1" "$usage_line" >&2
  exit 2
}

# Every argument is checked before anything is installed or built: a misspelt configuration
# must not cost a fresh machine the whole toolchain first. A request for the usage wins over
# the rest of the line.
for arg in "$@"; do
  case $arg in -h|--help) usage; exit 0 ;; esac
done
presets=()
for arg in "$@"; do
  case $arg in
    -*) refuse "unknown option: $arg" ;;
    macos-arm64|native|asan|tsan|aarch64|aarch64-gcc|fuzz) presets+=("$arg") ;;
    *) refuse "unknown configuration: $arg (one of ${all_presets[*]})" ;;
  esac
done
if [ ${#presets[@]} -eq 0 ]; then presets=("${all_presets[@]}"); fi

cd "$(dirname "$0")/.."
bash scripts/install-deps.sh "${presets[@]}"

jobs=${VELMO_JOBS:-$(nproc)}
export VELMO_JOBS=$jobs
# Sanitizer options come with the test presets (CMakePresets.json).

# Processor seconds (user + system) of the finished children of this shell, which count those of
# theirs: the shell's own counters, read from /proc since a command substitution is a subshell.
children_cpu() {
  awk -v tick="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.1f", ($14 + $15) / tick }' "/proc/$$/stat"
}
report=()
# timed LABEL COMMAND...: runs the command and notes its wall and processor time.
timed() {
  local label=$1; shift
  local start=$EPOCHREALTIME cpu0; cpu0=$(children_cpu)
  "$@"
  local line
  line=$(awk -v l="$label" -v w0="$start" -v w1="$EPOCHREALTIME" -v c0="$cpu0" -v c1="$(children_cpu)" \
    'BEGIN { printf "%-18s %7.1f s wall %8.1f s processor", l, w1 - w0, c1 - c0 }')
  echo "=== time: $line"
  report+=("$line")
}

build() {  # PRESET: configures and builds
  cmake --preset "$1" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  if [ "$1" = fuzz ]; then
    # fuzz.sh builds the tree configured here, once, and runs the target.
    bash scripts/fuzz.sh --configured 30 2
  else
    cmake --build --preset "$1" -j "$jobs"
  fi
}

for p in "${presets[@]}"; do
  echo "=== configuration: $p"
  if [ "$p" = fuzz ]; then
    timed "$p build, 2 x 30 s run" build "$p"
  elif [ "$p" = aarch64-gcc ] || [ "$p" = macos-arm64 ]; then
    timed "$p build" build "$p"  # compile only
  else
    timed "$p build" build "$p"
    timed "$p tests" ctest --preset "$p" -j "$jobs"
  fi
done
echo "=== times on $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg):"
printf '    %s\n' "${report[@]}"
echo "=== all configurations passed: ${presets[*]}"
