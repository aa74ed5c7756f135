#!/usr/bin/env bash
# Installs what is missing, builds every configuration with warnings as errors and runs every
# test in each. Usage: scripts/test.sh [preset ...]   (default: native asan tsan aarch64)
# VELMO_JOBS sets the parallel build and test jobs (default: the processor count).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then presets=(native asan tsan aarch64); fi

jobs=${VELMO_JOBS:-$(nproc)}
# Sanitizer options come with the test presets (CMakePresets.json).

for p in "${presets[@]}"; do
  echo "=== configuration: $p"
  cmake --preset "$p" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build --preset "$p" -j "$jobs"
  ctest --preset "$p" -j "$jobs"
done
echo "=== all configurations passed: ${presets[*]}"
