#!/usr/bin/env bash
# Installs what is missing, builds the module and velmo-render (nothing else) and renders the demo
# movie through the module: the built-in composition, 1920 x 1080 at 30000/1001 fps, 10 seconds,
# stereo, with the module's default options but the Fast level, which renders the ten seconds in a
# few.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh demo
mkdir -p out
build/native/host/velmo-render --size 1920x1080 --fps 30000/1001 --frames 300 --sound stereo \
  --quality fast out/demo.mov
echo "demo: out/demo.mov"
