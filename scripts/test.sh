#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test in each, then runs the
# Hap frame reader's fuzz target for 60 s (the fuzz preset).
# Usage: scripts/test.sh [preset ...]   (default: native asan tsan aarch64 fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then presets=(native asan tsan aarch64 fuzz); fi

jobs=$(nproc)
# Sanitizer options come with the test presets (CMakePresets.json).

for p in "${presets[@]}"; do
  echo "=== configuration: $p"
  if [ "$p" = fuzz ]; then
    bash scripts/fuzz.sh 60
    continue
  fi
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$jobs"
  ctest --preset "$p" -j "$jobs"
done
echo "=== all configurations passed: ${presets[*]}"
