#!/usr/bin/env bash
# Times whole encodes of the same 1080p frames by our movie encoder and by ffmpeg's Hap encoder
# (same format, same chunk count, Snappy), on one core and on all cores, over photo-like frames,
# ffmpeg's synthetic test pattern and real photographs and renders (the wallpapers of
# scripts/install-deps.sh, their centres cut to 1920 x 1080), and prints the medians, the ratio
# and the PSNR of each movie against its source; then velmo-render against ffmpeg on a sequence
# of photo-like PNG images (decoding included). Mode hapq compares Hap Q at each of our levels
# with ffmpeg's Hap Q encoder instead, with the PSNR of the RGB that ffmpeg decodes from each
# movie, and times our Hap Q Alpha at each level against our Hap Q (ffmpeg has no Hap Q Alpha
# encoder).
# `scripts/bench-vs-ffmpeg.sh psnr` times nothing: it prints the RGB PSNR of Hap, Hap Q and Hap R
# at Fast / Normal / Slow against the source frames, for movies that velmo-render makes through
# the module from nine photographs and six flat-coloured renders of the wallpaper packages (their
# centres cut to 1920 x 1080), ffmpeg's testsrc2 chart (4 frames) and the built-in composition (20
# frames). ffmpeg decodes Hap and Hap Q; Hap R, which ffmpeg does not decode, goes through the
# tests' own BC7 decoder (hapr_frames).
# Usage: scripts/bench-vs-ffmpeg.sh [frames] [runs] [hap|hapq] [png_frames]
#        scripts/bench-vs-ffmpeg.sh psnr
# SOURCES (default "photo synthetic real") picks the frame sources; VELMO_ENCODE_RAW another build
# of velmo_encode_raw to time; CLOCK=cpu times the one-core runs by processor time.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = psnr ]; then set -- 0 0 psnr; fi
frames=${1:-60}
runs=${2:-3}
mode=${3:-hap}
png_frames=${4:-30}
sources=${SOURCES:-photo synthetic real}
bindir=build/native/bench/hap_encoder
bin=${VELMO_ENCODE_RAW:-$bindir/velmo_encode_raw}  # another build of it can be timed instead
render=build/native/host/velmo-render
hapr_frames=build/native/tests/e2e/hapr_frames
if [ ! -x "$bin" ] || [ ! -x "$bindir/velmo_make_frames" ] || [ ! -x "$render" ] || [ ! -x "$hapr_frames" ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target velmo_encode_raw velmo_make_frames velmo-render VelmoVodOdEncoder \
    hapr_frames
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Seconds of one run: elapsed, or with CLOCK=cpu the processor time the run used (user plus
# system), which a loaded machine disturbs less; all-core figures stay elapsed times.
time_runs() {  # command...
  local clock=${CLOCK:-wall}
  [ "${pin[*]:-}" = "" ] && clock=wall
  for _ in $(seq "$runs"); do
    /usr/bin/time -o "$work/time" -f "%e %U %S" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    if [ "$clock" = cpu ]; then awk '{print $2 + $3}' "$work/time"; else awk '{print $1}' "$work/time"; fi
  done | median
}
# Average PSNR in dB of a movie's decoded frames against the source, over R, G, B (and A): that
# of the mean square error over every frame. Frames are paired in order, whatever the movie's
# rate. Input options after the pixel format read a raw file of decoded frames in place of a movie.
psnr() {  # movie [pix_fmt [input options...]]
  local movie=$1 fmt=${2:-rgb24} order='settb=1/25,setpts=N'
  shift $(($# < 2 ? $# : 2))
  ffmpeg -nostats "$@" -i "$movie" -f rawvideo -pix_fmt rgba -s 1920x1080 -i "$work/frames.rgba" \
    -lavfi "[0:v]format=$fmt,$order[a];[1:v]format=$fmt,$order[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -1
}
# The same frames in each encoder's own input layout: ARGB as the host hands it to us, RGBA for
# ffmpeg's Hap encoder, so that neither run pays for a conversion the other does not make.
real_pictures=(Dragonfly_by_Bolly.jpg picosdeeuropa_by_Aitzol_Berasategi.jpg
  seeding_by_Clements_Engelhardt.jpg Bridge_by_Sander_Klootwijk.jpg calla.png goldfish.png rhythm.jpg
  the-mouse.jpg)
make_frames() {  # photo|synthetic|real
  if [ "$1" = photo ]; then
    "$bindir/velmo_make_frames" "$work/frames.rgba" 1920 1080 "$frames"
  elif [ "$1" = real ]; then
    # The pictures in turn, as many frames as asked.
    : >"$work/frames.rgba"
    for i in $(seq 0 $((frames - 1))); do
      ffmpeg -v error -i "/usr/share/backgrounds/${real_pictures[i % ${#real_pictures[@]}]}" \
        -vf crop=1920:1080 -frames:v 1 -f rawvideo -pix_fmt rgba - >>"$work/frames.rgba"
    done
  else
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$frames" \
      -f rawvideo -pix_fmt rgba "$work/frames.rgba"
  fi
  ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 1920x1080 -i "$work/frames.rgba" \
    -f rawvideo -pix_fmt argb "$work/frames.argb"
}

if [ "$mode" = psnr ]; then
  photographs=(Bridge_by_Sander_Klootwijk.jpg Dragonfly_by_Bolly.jpg Wine_by_Jakkub_Mede.jpg
    aitzgorri_by_Aitzol_Berasategi.jpg friends_by_Aitzol_Berasategi.jpg life_by_Aitzol_Berasategi.jpg
    picosdeeuropa_by_Aitzol_Berasategi.jpg seeding_by_Clements_Engelhardt.jpg
    sunset_by_Aitzol_Berasategi.jpg)
  flat_renders=(calla.png city.png desert.png fluent-color.png goldfish.png rollpaper.png)
  # An opaque PNG sequence in $work/seq: the pictures' centres, or the chart's first frames.
  sequence() {  # photographs|flat|chart
    local i=0 picture
    rm -rf "$work/seq"
    mkdir "$work/seq"
    if [ "$1" = chart ]; then
      ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v 4 -pix_fmt rgb24 "$work/seq/%04d.png"
      return
    fi
    local pictures=("${photographs[@]}")
    [ "$1" = flat ] && pictures=("${flat_renders[@]}")
    for picture in "${pictures[@]}"; do
      i=$((i + 1))
      ffmpeg -v error -i "/usr/share/backgrounds/$picture" -vf crop=1920:1080 -frames:v 1 -pix_fmt rgb24 \
        "$work/seq/$(printf %04d "$i").png"
    done
  }
  # The PSNR of one render; the frames the module took are the source (--dump-source).
  render_psnr() {  # codec level source-options...
    local codec=$1 level=$2
    shift 2
    "$render" --quiet --codec "$codec" --quality "$level" --sound none "$@" --dump-source "$work/frames.rgba" \
      "$work/p.mov" || { echo "failed: velmo-render --codec $codec --quality $level $*" >&2; exit 1; }
    if [ "$codec" != hap-r ]; then psnr "$work/p.mov"; return; fi
    ffmpeg -v error -y -i "$work/p.mov" -map 0:v:0 -c copy -f data "$work/p.packets"
    ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "$work/p.mov" >"$work/p.sizes"
    "$hapr_frames" "$work/p.packets" "$work/p.sizes" 1920 1080 "$work/p.rgba"
    psnr "$work/p.rgba" rgb24 -f rawvideo -pix_fmt rgba -s 1920x1080
  }
  echo "RGB PSNR in dB against the source frames, fast / normal / slow"
  printf '%-12s %-20s %-20s %-20s\n' source hap hap-q hap-r
  for source in photographs chart flat composition; do
    options=(--frames 20 --size 1920x1080)
    if [ "$source" != composition ]; then sequence "$source"; options=(--input "$work/seq/%04d.png"); fi
    row=()
    for codec in hap hap-q hap-r; do
      cell=()
      for level in fast normal slow; do
        cell+=("$(printf %.1f "$(render_psnr "$codec" "$level" "${options[@]}")")")
      done
      row+=("${cell[0]} / ${cell[1]} / ${cell[2]}")
    done
    printf '%-12s %-20s %-20s %-20s\n' "$source" "${row[@]}"
  done
  exit 0
fi

if [ "$mode" = hapq ]; then
  printf '%-9s %-7s %-5s %10s %11s %7s %11s %12s %11s %9s\n' source level cores velmo_fps ffmpeg_fps ratio \
    velmo_psnr ffmpeg_psnr hapqa_fps qa_time
  for source in $sources; do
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
        # Hap Q Alpha: its time as a multiple of Hap Q's.
        ta=$(time_runs "${pin[@]}" "$bin" "$work/frames.argb" 1920 1080 "$work/a.mov" 4 "$level" 8 "$th")
        name=$(echo "fast normal slow" | cut -d' ' -f"$level")
        printf '%-9s %-7s %-5s %10.2f %11.2f %7.2f %11s %12s %11.2f %9.2f\n' "$source" "$name" "$cores" "$fv" "$ff" \
          "$(echo "$fv / $ff" | bc -l)" "$(psnr "$work/v.mov")" "$pf" "$(echo "$frames / $ta" | bc -l)" \
          "$(echo "$ta / $tv" | bc -l)"
      done
    done
  done
  exit 0
fi

printf '%-9s %-10s %-5s %-10s %10s %11s %7s %10s %11s\n' \
  source format cores threading velmo_fps ffmpeg_fps ratio velmo_dB ffmpeg_dB
for source in $sources; do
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
