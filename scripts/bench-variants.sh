#!/usr/bin/env bash
# Times whole renders of velmo-render for each of the six variants at each level: the built-in
# composition, 1920 x 1080, without sound, pinned to four processors, and prints the median of
# the runs in seconds (start to exit) as a table, with the processor model and the processors
# used. Progress goes to standard error.
# Usage: scripts/bench-variants.sh [-h] [RUNS]   (default 3 runs of each render)
# FRAMES (default 20) sets the frames of each render; CPUS the processors to pin to, as taskset
# takes them (default: the last four of those the script may use, or all of them where it may use
# fewer).
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: scripts/bench-variants.sh [-h] [RUNS]   (FRAMES, CPUS from the environment)"
refuse() { printf 'bench-variants.sh: %s\n%s\n' "$1" "$usage" >&2; exit 2; }
[ $# -le 1 ] || refuse "one argument at most"
case ${1:-3} in
  -h|--help) echo "$usage"; exit 0 ;;
  ''|*[!0-9]*|0) refuse "RUNS is a count of at least 1: $1" ;;
esac
runs=${1:-3}
frames=${FRAMES:-20}
# The processors this script may run on (its affinity list, which a caller's taskset narrows),
# one number a line.
allowed_cpus() {
  local list part
  list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  for part in ${list//,/ }; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
n=$(nproc --all)
if [ -z "${CPUS:-}" ]; then
  CPUS=$(allowed_cpus | tail -n 4 | paste -sd, -)
fi

render=build/native/host/velmo-render
module=build/native/VelmoVodOdEncoder/VelmoVodOdEncoder.so
if [ ! -x "$render" ] || [ ! -f "$module" ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target velmo-render VelmoVodOdEncoder
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# seconds CODEC LEVEL: the wall time of one whole render, start to exit.
seconds() {
  local t0=$EPOCHREALTIME
  if ! taskset -c "$CPUS" "$render" --quiet --codec "$1" --quality "$2" --frames "$frames" \
      --size 1920x1080 --sound none "$work/out.mov" >"$work/log" 2>&1; then
    echo "bench-variants.sh: the render of $1 at $2 failed:" >&2
    cat "$work/log" >&2
    exit 1
  fi
  awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}

model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
cpus_used=$(taskset -c "$CPUS" nproc)
echo "$frames frames of 1920x1080, built-in composition, --sound none; median of $runs runs, seconds"
echo "processor: ${model:-unknown}; pinned to processors $CPUS ($cpus_used of $n)"
codecs=(hap hap-alpha hap-q hap-q-alpha hap-alpha-only hap-r)
levels=(fast normal slow)
# Each round renders every variant at every level once, so that a stretch of load from elsewhere
# spreads over all of them instead of falling on the runs of one.
declare -A times
for round in $(seq "$runs"); do
  for codec in "${codecs[@]}"; do
    for level in "${levels[@]}"; do times[$codec.$level]+="$(seconds "$codec" "$level") "; done
  done
  echo "round $round of $runs done" >&2
done
printf '%-16s %8s %8s %8s\n' variant "${levels[@]}"
for codec in "${codecs[@]}"; do
  row=()
  for level in "${levels[@]}"; do row+=("$(tr ' ' '\n' <<<"${times[$codec.$level]}" | grep . | median)"); done
  printf '%-16s %8.2f %8.2f %8.2f\n' "$codec" "${row[@]}"
done
