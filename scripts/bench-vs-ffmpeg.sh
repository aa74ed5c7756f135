#!/usr/bin/env bash
# Times whole encodes of the same 1080p frames by our movie encoder and by ffmpeg's Hap encoder
# (same format, same chunk count, Snappy), on one core and on all cores, over photo-like frames
# and ffmpeg's synthetic test pattern, and prints the medians, the ratio and the PSNR of each
# movie against its source; then velmo-render against ffmpeg on a sequence of photo-like PNG
# images (decoding included). Mode hapq compares Hap Q at each of our levels with ffmpeg's Hap Q
# encoder instead, with the PSNR of the RGB that ffmpeg decodes from each movie.
# Usage: scripts/bench-vs-ffmpeg.sh [frames] [runs] [hap|hapq] [png_frames]
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-60}
runs=${2:-3}
mode=${3:-hap}
png_frames=${4:-30}
bindir=build/native/bench/hap_encoder
bin=$bindir/velmo_encode_raw
render=build/native/host/velmo-render
if [ ! -x "$bin" ] || [ ! -x "$bindir/velmo_make_frames" ] || [ ! -x "$render" ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target velmo_encode_raw velmo_make_frames velmo-render VelmoVodOdEncoder
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_runs() {  # command...
  for _ in $(seq "$runs"); do
    local t0; t0=$(now)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    local t1; t1=$(now)
    echo "$t1 - $t0" | bc -l
  done | median
}
# Average PSNR in dB of a movie's decoded frames against the source, over R, G, B (and A).
psnr() {  # movie [pix_fmt]
  ffmpeg -nostats -i "$1" -f rawvideo -pix_fmt rgba -s 1920x1080 -i "$work/frames.rgba" \
    -lavfi "[0:v]format=${2:-rgb24}[a];[1:v]format=${2:-rgb24}[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -1
}
# The same frames in each encoder's own input layout: ARGB as the host hands it to us, RGBA for
# ffmpeg's Hap encoder, so that neither run pays for a conversion the other does not make.
make_frames() {  # photo|synthetic
  if [ "$1" = photo ]; then
    "$bindir/velmo_make_frames" "$work/frames.rgba" 1920 1080 "$frames"
  else
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$frames" \
      -f rawvideo -pix_fmt rgba "$work/frames.rgba"
  fi
  ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 1920x1080 -i "$work/frames.rgba" \
    -f rawvideo -pix_fmt argb "$work/frames.argb"
}

if [ "$mode" = hapq ]; then
  printf '%-9s %-7s %-5s %10s %11s %7s %11s %12s\n' source level cores velmo_fps ffmpeg_fps ratio velmo_psnr ffmpeg_psnr
  for source in photo synthetic; do
    make_frames "$source"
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
        printf '%-9s %-7s %-5s %10.2f %11.2f %7.2f %11s %12s\n' "$source" "$name" "$cores" "$fv" "$ff" \
          "$(echo "$fv / $ff" | bc -l)" "$(psnr "$work/v.mov")" "$pf"
      done
    done
  done
  exit 0
fi

printf '%-9s %-10s %-5s %-10s %10s %11s %7s %10s %11s\n' \
  source format cores threading velmo_fps ffmpeg_fps ratio velmo_dB ffmpeg_dB
for source in photo synthetic; do
  make_frames "$source"
  for fmt in hap hap_alpha; do
    sel=1; cmp=rgb24
    if [ "$fmt" = hap_alpha ]; then sel=2; cmp=rgba; fi
    for cores in one all; do
      # One core: both pinned to it. All cores: each with its own threads.
      if [ "$cores" = one ]; then pin=(taskset -c 0); fth=1; else pin=(); fth=0; fi
      tf=$(time_runs "${pin[@]}" ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 1920x1080 -r 25 \
        -i "$work/frames.rgba" -c:v hap -format "$fmt" -chunks 8 -compressor snappy -threads "$fth" "$work/f.mov")
      ff=$(echo "$frames / $tf" | bc -l)
      pf=$(psnr "$work/f.mov" "$cmp")
      for th in 1 2; do
        tv=$(time_runs "${pin[@]}" "$bin" "$work/frames.argb" 1920 1080 "$work/v.mov" "$sel" 1 8 "$th")
        fv=$(echo "$frames / $tv" | bc -l)
        pv=$(psnr "$work/v.mov" "$cmp")
        label=slices; [ "$th" = 2 ] && label=frames
        printf '%-9s %-10s %-5s %-10s %10.1f %11.1f %7.2f %10s %11s\n' "$source" "$fmt" "$cores" "$label" \
          "$fv" "$ff" "$(echo "$fv / $ff" | bc -l)" "$pv" "$pf"
      done
    done
  done
done

# A PNG sequence through the host simulator (the module with its own frame threading, the PNGs
# decoded ahead) and through ffmpeg, both on all cores, both writing Hap with 8 Snappy chunks.
echo
"$bindir/velmo_make_frames" "$work/seq.rgba" 1920 1080 "$png_frames"
mkdir -p "$work/seq"
ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 1920x1080 -i "$work/seq.rgba" "$work/seq/%04d.png"
tv=$(time_runs "$render" --quiet --codec hap --quality fast --chunks 8 --threading on --size 1920x1080 \
  --fps 25 --depth 24 --sound none --input "$work/seq/%04d.png" "$work/r.mov")
tf=$(time_runs ffmpeg -v error -y -framerate 25 -i "$work/seq/%04d.png" -c:v hap -format hap -chunks 8 \
  -compressor snappy "$work/rf.mov")
printf '%-24s %12s %12s %7s\n' "png sequence ($png_frames)" velmo_render ffmpeg ratio
printf '%-24s %12.1f %12.1f %7.2f\n' "frames per second" "$(echo "$png_frames / $tv" | bc -l)" \
  "$(echo "$png_frames / $tf" | bc -l)" "$(echo "$tf / $tv" | bc -l)"
