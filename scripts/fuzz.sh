#!/usr/bin/env bash
# Builds the Hap frame reader's fuzz target with clang's libFuzzer and runs it for a bounded time
# from the corpus kept in the tree. New inputs it finds go to a scratch folder, not into the tree;
# a crash leaves its input in build/fuzz/ and fails the run.
# Usage: scripts/fuzz.sh [--configured] [seconds [workers]]   (default 60 s, one worker; with
# more, libFuzzer's fork mode runs that many at once); VELMO_JOBS sets the build jobs (default 6).
# --configured: the caller has just configured the fuzz tree (scripts/test.sh, with its own
# settings), which is then built as it is rather than configured again.
set -euo pipefail
cd "$(dirname "$0")/.."

configure=1
if [ "${1:-}" = --configured ]; then
  configure=0
  shift
fi
seconds=${1:-60}
workers=${2:-1}
fork=()
if [ "$workers" -gt 1 ]; then fork=(-fork="$workers"); fi
corpus=tests/utils/HAP/fuzz/corpus

if [ "$configure" = 1 ]; then cmake --preset fuzz >/dev/null; fi
cmake --build --preset fuzz -j "${VELMO_JOBS:-6}"
target=build/fuzz/tests/utils/HAP/fuzz/hap_frame_fuzz
if [ ! -x "$target" ]; then
  echo "fuzz: the compiler has no libFuzzer; nothing was run" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/fuzz && "../../$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 "${fork[@]}" "$scratch" "../../$corpus")
echo "=== fuzz: no crash in ${seconds} s on ${workers} worker(s) from $(ls "$corpus" | wc -l) corpus inputs"
