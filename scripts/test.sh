#!/usr/bin/env bash
# Installs what is missing, builds every configuration with warnings as errors and runs every
# test in each, then runs the Hap frame reader's fuzz target for 60 s (the fuzz preset).
# Usage: scripts/test.sh [preset ...]   (default: native asan tsan aarch64 fuzz)
# VELMO_JOBS sets the parallel build and test jobs (default: the processor count).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then presets=(native asan tsan aarch64 fuzz); fi

jobs=${VELMO_JOBS:-$(nproc)}
export VELMO_JOBS=$jobs
# Sanitizer options come with the test presets (CMakePresets.json).

for p in "${presets[@]}"; do
  echo "=== configuration: $p"
  cmake --preset "$p" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  if [ "$p" = fuzz ]; then
    # fuzz.sh configures the same tree again, which keeps the warnings-as-errors setting.
    bash scripts/fuzz.sh 60
    continue
  fi
  cmake --build --preset "$p" -j "$jobs"
  ctest --preset "$p" -j "$jobs"
done
echo "=== all configurations passed: ${presets[*]}"
