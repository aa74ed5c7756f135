#!/usr/bin/env bash
# Installs what is missing, builds the module and velmo-render (nothing else) and renders the demo
# movie through the module: the built-in composition, 1920 x 1080 at 30000/1001 fps, 10 seconds,
# stereo, with the module's default options but the Fast level, which renders the ten seconds in a
# few.
# What the installation and the build print goes to build/demo.log; a line here names each stage,
# and a stage that fails names the log, shows its end and exits with the stage's status. The
# render prints on the terminal as velmo-render does, its last line the one that says what it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
log=build/demo.log
mkdir -p build out
: >"$log"

# logged WHAT COMMAND...: says what the stage does and runs the command into the log; on failure,
# names the log, shows its end and exits with the command's status.
logged() {
  local what=$1 status=0
  shift
  echo "demo: $what"
  "$@" >>"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "demo: $what failed (status $status); the end of $log:" >&2
    tail -n 20 "$log" >&2
    echo "demo: the whole output of the installation and the build is in $log" >&2
    exit "$status"
  fi
}

echo "demo: what the installation and the build print goes to $log"
logged "installing what is missing" bash scripts/install-deps.sh demo
logged "building the module and velmo-render" bash scripts/build.sh demo
echo "demo: rendering out/demo.mov: 10 s of the built-in composition, 1920 x 1080 at 29.97 fps," \
  "a stereo tone, Hap at the Fast level"
exec build/native/host/velmo-render --size 1920x1080 --fps 30000/1001 --frames 300 --sound stereo \
  --quality fast out/demo.mov
