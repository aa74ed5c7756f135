#!/usr/bin/env bash
# Times whole encodes of the same 1080p frames by our movie encoder and by ffmpeg's Hap encoder
# (same format, same chunk count, Snappy), on one core and on all cores, and prints the medians
# and the ratio. Usage: scripts/bench-vs-ffmpeg.sh [frames] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-60}
runs=${2:-3}
bin=build/native/bench/hap_encoder/velmo_encode_raw
[ -x "$bin" ] || { cmake --preset native >/dev/null && cmake --build --preset native --target velmo_encode_raw; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25,format=rgba" -frames:v "$frames" \
  -f rawvideo -pix_fmt rgba "$work/frames.rgba"

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_runs() {  # command...
  for _ in $(seq "$runs"); do
    local t0; t0=$(now); "$@" >/dev/null 2>&1; local t1; t1=$(now)
    echo "$t1 - $t0" | bc -l
  done | median
}

printf '%-12s %-8s %12s %12s %8s\n' format cores velmo_fps ffmpeg_fps ratio
for fmt in hap hap_alpha; do
  sel=1; [ "$fmt" = hap_alpha ] && sel=2
  for cores in one all; do
    if [ "$cores" = one ]; then pin=(taskset -c 0); fth=1; th=2; else pin=(); fth=0; th=2; fi
    tv=$(time_runs "${pin[@]}" "$bin" "$work/frames.rgba" 1920 1080 "$work/v.mov" "$sel" 1 8 "$th")
    tf=$(time_runs "${pin[@]}" ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 1920x1080 -r 25 \
      -i "$work/frames.rgba" -c:v hap -format "$fmt" -chunks 8 -compressor snappy -threads "$fth" "$work/f.mov")
    fv=$(echo "$frames / $tv" | bc -l); ff=$(echo "$frames / $tf" | bc -l)
    printf '%-12s %-8s %12.1f %12.1f %8.2f\n' "$fmt" "$cores" "$fv" "$ff" "$(echo "$fv / $ff" | bc -l)"
  done
done
