#!/usr/bin/env bash
# Installs what is missing and builds the native configuration: everything, or with `demo` only
# the module and velmo-render (no tests or benchmarks, and only the packages they need).
# Usage: scripts/build.sh [demo]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = demo ]; then
  bash scripts/install-deps.sh demo
  cmake --preset native -DVELMO_TESTS=OFF -DVELMO_BENCH=OFF >/dev/null
  cmake --build --preset native --target velmo-render VelmoVodOdEncoder -j "$(nproc)"
else
  bash scripts/install-deps.sh native
  cmake --preset native >/dev/null
  cmake --build --preset native -j "$(nproc)"
fi
