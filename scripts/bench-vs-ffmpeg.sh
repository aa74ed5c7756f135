#!/usr/bin/env bash
# Times whole encodes of the same 1080p frames by our movie encoder and by ffmpeg's Hap encoder
# (same format, same chunk count, Snappy), on one core and on all cores, and prints the medians
# and the ratio. Mode hapq compares Hap Q at each of our levels with ffmpeg's Hap Q encoder and
# adds the PSNR of the RGB that ffmpeg decodes from each movie against the source frames.
# Usage: scripts/bench-vs-ffmpeg.sh [frames] [runs] [hap|hapq]
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-60}
runs=${2:-3}
mode=${3:-hap}
bin=build/native/bench/hap_encoder/velmo_encode_raw
[ -x "$bin" ] || { cmake --preset native >/dev/null && cmake --build --preset native --target velmo_encode_raw; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same frames in each encoder's own input layout: ARGB as the host hands it to us, RGBA for
# ffmpeg's Hap encoder, so that neither run pays for a conversion the other does not make.
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$frames" \
  -f rawvideo -pix_fmt rgba "$work/frames.rgba"
ffmpeg -v error -f rawvideo -pix_fmt rgba -s 1920x1080 -i "$work/frames.rgba" \
  -f rawvideo -pix_fmt argb "$work/frames.argb"

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_runs() {  # command...
  for _ in $(seq "$runs"); do
    local t0; t0=$(now); "$@" >/dev/null 2>&1; local t1; t1=$(now)
    echo "$t1 - $t0" | bc -l
  done | median
}

# psnr MOVIE: PSNR of the decoded RGB against the source frames (ffmpeg's psnr filter, average).
psnr() {
  ffmpeg -v info -i "$1" -f rawvideo -pix_fmt rgba -s 1920x1080 -r 25 -i "$work/frames.rgba" \
    -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.]*\).*/\1/p' | tail -n1
}

if [ "$mode" = hapq ]; then
  printf '%-7s %-5s %10s %11s %7s %11s %12s\n' level cores velmo_fps ffmpeg_fps ratio velmo_psnr ffmpeg_psnr
  for cores in one all; do
    if [ "$cores" = one ]; then pin=(taskset -c 0); fth=1; th=1; else pin=(); fth=0; th=2; fi
    tf=$(time_runs "${pin[@]}" ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 1920x1080 -r 25 \
      -i "$work/frames.rgba" -c:v hap -format hap_q -chunks 8 -compressor snappy -threads "$fth" "$work/f.mov")
    ff=$(echo "$frames / $tf" | bc -l)
    pf=$(psnr "$work/f.mov")
    for level in 1 2 3; do
      tv=$(time_runs "${pin[@]}" "$bin" "$work/frames.argb" 1920 1080 "$work/v.mov" 3 "$level" 8 "$th")
      fv=$(echo "$frames / $tv" | bc -l)
      name=$(echo "fast normal slow" | cut -d' ' -f"$level")
      printf '%-7s %-5s %10.2f %11.2f %7.2f %11s %12s\n' "$name" "$cores" "$fv" "$ff" \
        "$(echo "$fv / $ff" | bc -l)" "$(psnr "$work/v.mov")" "$pf"
    done
  done
  exit 0
fi

printf '%-10s %-5s %-10s %10s %11s %7s\n' format cores threading velmo_fps ffmpeg_fps ratio
for fmt in hap hap_alpha; do
  sel=1; [ "$fmt" = hap_alpha ] && sel=2
  for cores in one all; do
    # One core: both pinned to it. All cores: each with its own threads.
    if [ "$cores" = one ]; then pin=(taskset -c 0); fth=1; else pin=(); fth=0; fi
    tf=$(time_runs "${pin[@]}" ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 1920x1080 -r 25 \
      -i "$work/frames.rgba" -c:v hap -format "$fmt" -chunks 8 -compressor snappy -threads "$fth" "$work/f.mov")
    ff=$(echo "$frames / $tf" | bc -l)
    for th in 1 2; do
      tv=$(time_runs "${pin[@]}" "$bin" "$work/frames.argb" 1920 1080 "$work/v.mov" "$sel" 1 8 "$th")
      fv=$(echo "$frames / $tv" | bc -l)
      label=slices; [ "$th" = 2 ] && label=frames
      printf '%-10s %-5s %-10s %10.1f %11.1f %7.2f\n' "$fmt" "$cores" "$label" "$fv" "$ff" "$(echo "$fv / $ff" | bc -l)"
    done
  done
done
