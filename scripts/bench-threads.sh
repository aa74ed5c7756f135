#!/usr/bin/env bash
# Times one output's encode path (velmo_threads_bench: Hap, 8 Snappy chunks, scenes cut from the
# wallpaper packages' photographs and a render) in slice mode and in frame mode, pinned with
# taskset to the first 1, 2, ... N processors, and prints per size, level and core count the
# median and slowest of the runs of each mode, frame mode's speed against slice mode's
# (slices/frames > 1: frame mode is faster), frame mode's slowest run over its median, and each
# mode's speed-up over its one-core run divided by the cores (1.00 = every core fully used).
# The machine's load is printed before and after: wall times mean little on a loaded machine.
# Usage: scripts/bench-threads.sh [runs] [frames]
#   SIZES="1920x1080 3840x2160" LEVELS="1 2" CORES="1 2 ... nproc"   (the defaults)
#   BENCH=path/to/velmo_threads_bench   another build of the program, e.g. to compare two trees
#   ARGS=--no-writer   passed on to every run (here: encode and collect, write no movie)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
frames=${2:-15}
sizes=${SIZES:-1920x1080 3840x2160}
levels=${LEVELS:-1 2}
cores_list=${CORES:-$(seq -s ' ' 1 "$(nproc)")}
bench=${BENCH:-build/native/bench/hap_encoder/velmo_threads_bench}
read -r -a args <<<"${ARGS:-}"
if [ -z "${BENCH:-}" ] && [ ! -x "$bench" ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target velmo_threads_bench
fi

echo "load before: $(uptime)"
printf '%-9s %-6s %5s %9s %9s %9s %9s %14s %12s %10s %10s\n' size level cores slices_med slices_max \
  frames_med frames_max slices/frames frames_max/med slices_eff frames_eff
for size in $sizes; do
  w=${size%x*}
  h=${size#*x}
  for level in $levels; do
    name=$(echo "fast normal slow" | cut -d' ' -f"$level")
    one_slices=""
    one_frames=""
    for cores in $cores_list; do
      pin=$(seq -s, 0 $((cores - 1)))
      read -r sm sx < <(taskset -c "$pin" "$bench" "$w" "$h" "$level" 1 "$frames" "$runs" "${args[@]}" | awk '{print $2, $4}')
      read -r fm fx < <(taskset -c "$pin" "$bench" "$w" "$h" "$level" 2 "$frames" "$runs" "${args[@]}" | awk '{print $2, $4}')
      if [ "$cores" = 1 ]; then
        one_slices=$sm
        one_frames=$fm
      fi
      se="-"
      fe="-"
      if [ -n "$one_slices" ]; then
        se=$(printf '%.2f' "$(echo "$one_slices / $sm / $cores" | bc -l)")
        fe=$(printf '%.2f' "$(echo "$one_frames / $fm / $cores" | bc -l)")
      fi
      printf '%-9s %-6s %5s %9.3f %9.3f %9.3f %9.3f %14.2f %12.2f %10s %10s\n' "$size" "$name" "$cores" \
        "$sm" "$sx" "$fm" "$fx" "$(echo "$sm / $fm" | bc -l)" "$(echo "$fx / $fm" | bc -l)" "$se" "$fe"
    done
  done
done
echo "load after: $(uptime)"
