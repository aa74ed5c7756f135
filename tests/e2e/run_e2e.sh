#!/usr/bin/env bash
# End-to-end render test: velmo-render through the module for every codec and level the
# module builds, then ffprobe reads the movie (codec tag, frame count, duration, sound) and
# ffmpeg decodes the Hap frames to RGBA (Hap R frames: our own extractor, HAPR_FRAMES), compared
# with the source frames under a bound.
# usage: run_e2e.sh GROUP WORK_DIR COMPARE_PY MODULE HAPR_FRAMES -- RENDER_COMMAND...
# The cases come in groups (the group_ functions at the end), each run on its own, in a work
# folder of its own where it makes the fixtures it reads: the groups run side by side.
# The extractor runs with the same emulator prefix as the render command. VELMO_PYTHON, when
# set, is the interpreter that every python3 of the script runs (the build names its own path).
set -uo pipefail
if [ -n "${VELMO_PYTHON:-}" ]; then python3() { "$VELMO_PYTHON" "$@"; }; fi
group=$1 work=$2 compare=$3 module=$4 hapr_frames=$5
shift 5
[ "$1" = "--" ] && shift
render=("$@")
emulator=("${render[@]:0:${#render[@]}-1}")
frames_cmd=(${emulator[@]+"${emulator[@]}"} "$hapr_frames")
# Every render begins with SIGINT, SIGTERM and SIGHUP at their defaults, whatever this script was
# started with: a render keeps an interrupt it finds ignored (as under nohup), and a shell starts
# its background commands (the `&` of the cases below) with SIGINT ignored. Before the emulator,
# which hands the program the dispositions it finds.
# shellcheck disable=SC2054
render=(env --default-signal=INT,TERM,HUP "${render[@]}")
failures=0

fail() { echo "FAIL [$case_name] $*"; failures=$((failures + 1)); }
# Each wait below ends at this deadline, far beyond what it takes on two busy processors or under
# the emulator: past it, the case fails and what it waited on is killed.
deadline=120
# within PID WHAT CONDITION...: waits until the command CONDITION succeeds (its output dropped) or
# PID has ended. Past the deadline the case fails with "WHAT within N s", PID and its children are
# killed, and the status is 1.
within() {
  local waited=$1 what=$2 end=$((SECONDS + deadline)) p
  shift 2
  while kill -0 "$waited" 2>/dev/null && ! "$@" >/dev/null; do
    if [ "$SECONDS" -ge "$end" ]; then
      fail "$what within $deadline s"
      for p in $(pgrep -P "$waited") "$waited"; do kill -KILL "$p" 2>/dev/null; done
      return 1
    fi
    sleep 0.1
  done
}
# awaited PID WHAT: waits for the end of PID, a child of this shell, within the deadline (past it,
# as within); its status is PID's.
awaited() {
  within "$1" "$2" false
  wait "$1"
}
# started_at_defaults PID: the render PID runs with none of SIGHUP, SIGINT and SIGTERM ignored,
# which it would keep from its start. Under the emulator these are the emulator's own, which
# shows an ignored one only once the program has asked for it.
started_at_defaults() {
  local line mask
  [ -r "/proc/$1/status" ] || return 0
  while IFS= read -r line; do
    case $line in
      SigIgn:*)
        mask=${line#*:} mask=${mask//[[:space:]]/}
        if (( 0x$mask & 0x4003 )); then
          fail "velmo-render runs with SIGHUP, SIGINT or SIGTERM ignored (SigIgn $mask): it was started so"
        fi ;;
    esac
  done <"/proc/$1/status"
  return 0
}
# The first interrupt's acknowledgement, a line of its own.
acknowledgement="velmo-render: stopping after the frames in flight; a second interrupt, a second or more later, stops at once"
# grown_to FILE BYTES: FILE holds BYTES bytes or more
grown_to() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ]; }

# probe FILE STREAM ENTRIES: "key=value" lines of one stream
probe() {
  ffprobe -v error -select_streams "$2" -count_packets -show_entries "stream=$3" \
    -of default=noprint_wrappers=1 "$1"
}
value_of() {  # KEY LINES: the value of the first "KEY=value" line, without starting a program
  local line
  while IFS= read -r line; do
    if [[ $line == "$1="* ]]; then printf '%s\n' "${line#"$1="}"; return; fi
  done <<<"$2"
}
# near A B TOL: |A - B| <= TOL
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }
# last_claim LOG OUTPUT: what velmo-render's last line (the last of LOG) says it left at OUTPUT,
# the output as the line names it. Sets claimed to the frames of the movie there, or to kept (the
# file that was there before), none (nothing), unread (a new file that holds no movie velmo-render
# can read) or uncounted (a new file whose frames it could not count); empty for a line that says
# none of these of OUTPUT, or says it in words that do not fit the count (1 frames, the first 1 of
# 60). claimed_signal: the signal the line says interrupted the render, or empty. claimed_dump: the
# whole frames the line says the dump holds (a FIFO: were written into it), with a "+" where it
# holds part of the next; empty without a word of the dump. claimed_line: the line. What follows
# OUTPUT may be a note after "; ", so no form is anchored at the end of the line.
last_claim() {
  local out=$2 line rest='(; .*)?$' many='([02-9]|[1-9][0-9]+)' several='([2-9]|[1-9][0-9]+)'
  local held="(only )?(no frame|part of the first frame|the first frame|the first $several frames)( and part of the next)?"
  local dump="; --dump-source .+ holds $held(;|$)" fifo="; $held (was|were) written into the FIFO --dump-source .+(;|$)"
  claimed='' claimed_signal='' claimed_dump=''
  claimed_line=$(tail -n 1 "$1")
  [[ $claimed_line =~ ^velmo-render:\ (interrupted\ by\ (SIGINT|SIGTERM|SIGHUP):\ )?(.*)$ ]] || return 0
  claimed_signal=${BASH_REMATCH[2]} line=${BASH_REMATCH[3]}
  if [[ -z $claimed_signal && $line =~ ^"wrote $out: "(1\ frame|$many\ frames),\  ]]; then
    claimed=${BASH_REMATCH[2]:-1}
  elif [[ $line =~ ^"the movie holds its one frame, written to $out"$rest ]]; then
    claimed=1
  elif [[ $line =~ ^the\ movie\ holds\ all\ $several\ frames,\ written\ to\ "$out"$rest ]]; then
    claimed=${BASH_REMATCH[1]}
  elif [[ $line =~ ^the\ movie\ holds\ the\ first\ frame\ of\ $several,\ written\ to\ "$out"$rest ]]; then
    claimed=1
  elif [[ $line =~ ^the\ movie\ holds\ the\ first\ $several\ of\ $several\ frames,\ written\ to\ "$out"$rest ]]; then
    (( BASH_REMATCH[1] < BASH_REMATCH[2] )) && claimed=${BASH_REMATCH[1]}
  elif [[ $line =~ ^"$out is kept as it was"$rest ]]; then
    claimed=kept
  elif [[ $line =~ ^"no movie was written to $out"$rest ||
          $line =~ ^"$out is no longer there: another program removed or moved it during the render"$rest ]]; then
    claimed=none
  elif [[ $line =~ ^"$out was replaced by a file that holds no movie velmo-render can read"$rest ||
          $line =~ ^"a file that holds no movie velmo-render can read was written to $out"$rest ]]; then
    claimed=unread
  elif [[ $line =~ ^"$out was replaced by a file whose frames could not be counted: ". ||
          $line =~ ^"a file whose frames could not be counted was written to $out: ". ]]; then
    claimed=uncounted
  fi
  if [[ $line =~ $dump || $line =~ $fifo ]]; then
    case ${BASH_REMATCH[2]} in
      "no frame") claimed_dump=0 ;;
      "part of the first frame") claimed_dump=0+ ;;
      "the first frame") claimed_dump=1 ;;
      *) claimed_dump=${BASH_REMATCH[3]} ;;
    esac
    [ -z "${BASH_REMATCH[4]}" ] || claimed_dump+=+
  fi
}
# as_claimed PATH EARLIER: PATH holds what last_claim found the line to say: a movie of that many
# frames (as ffprobe counts them), the file EARLIER (kept; EARLIER empty where there was none),
# nothing, or a file other than EARLIER (unread: one in which ffprobe finds no frame either).
as_claimed() {
  local path=$1 earlier=$2 frames
  case $claimed in
    "") fail "the last line says nothing of $path that it can hold: $claimed_line" ;;
    kept) [ -n "$earlier" ] && cmp -s "$earlier" "$path" || fail "$claimed_line, but $path is not the file that was there" ;;
    none) [ ! -e "$path" ] || fail "$claimed_line, but $path is there" ;;
    *)
      frames=$(value_of nb_read_packets "$(probe "$path" v:0 nb_read_packets 2>/dev/null)")
      if [ "$claimed" != unread ] && [ "$claimed" != uncounted ]; then
        [ "$frames" = "$claimed" ] || fail "$claimed_line, but $path holds ${frames:-no} frames"
      elif [ ! -e "$path" ] || { [ -n "$earlier" ] && cmp -s "$earlier" "$path"; }; then
        fail "$claimed_line, but no new file is at $path"
      elif [ "$claimed" = unread ] && [ "${frames:-0}" != 0 ]; then
        fail "$claimed_line, but ffprobe reads $frames frames in $path"
      fi ;;
  esac
}

# render_case NAME TAG MODE BOUND W H FRAMES FPS_NUM FPS_DEN SOUND_FMT CHANNELS RATE -- ARGS...
# What the render prints goes to NAME.out (stdout: the summary) and NAME.log (stderr).
render_case() {
  case_name=$1
  local tag=$2 mode=$3 bound=$4 w=$5 h=$6 frames=$7 num=$8 den=$9 sfmt=${10} ch=${11} rate=${12}
  shift 13
  local mov="$case_name.mov"
  rm -f "$mov" "$case_name.src" "$case_name.dec"
  if ! "${render[@]}" --module "$module" --dump-source "$case_name.src" "$@" "$mov" \
      >"$case_name.out" 2>"$case_name.log"; then
    fail "velmo-render failed:"; cat "$case_name.out" "$case_name.log"; return
  fi
  local v; v=$(probe "$mov" v:0 codec_tag_string,nb_read_packets,duration,width,height)
  [ "$(value_of codec_tag_string "$v")" = "$tag" ] || fail "codec tag $(value_of codec_tag_string "$v"), expected $tag"
  [ "$(value_of nb_read_packets "$v")" = "$frames" ] || fail "$(value_of nb_read_packets "$v") frames, expected $frames"
  [ "$(value_of width "$v")x$(value_of height "$v")" = "${w}x${h}" ] || fail "size $(value_of width "$v")x$(value_of height "$v")"
  local expected; expected=$(awk -v f="$frames" -v n="$num" -v d="$den" 'BEGIN { printf "%.6f", f * d / n }')
  near "$(value_of duration "$v")" "$expected" 0.0015 || fail "video duration $(value_of duration "$v"), expected $expected"
  local a; a=$(probe "$mov" a codec_name,channels,sample_rate,duration)
  if [ "$ch" = 0 ]; then
    [ -z "$a" ] || fail "a sound stream where none was asked for"
  else
    [ "$(value_of codec_name "$a")" = "$sfmt" ] || fail "sound codec $(value_of codec_name "$a"), expected $sfmt"
    [ "$(value_of channels "$a")" = "$ch" ] || fail "$(value_of channels "$a") channels, expected $ch"
    [ "$(value_of sample_rate "$a")" = "$rate" ] || fail "sound rate $(value_of sample_rate "$a")"
    near "$(value_of duration "$a")" "$expected" 0.0015 || fail "sound duration $(value_of duration "$a"), expected $expected"
  fi
  if [ "$tag" = Hap7 ]; then
    ffmpeg -v error -y -i "$mov" -map 0:v:0 -c copy -f data "$case_name.packets" &&
      ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "$mov" >"$case_name.sizes" ||
      { fail "ffmpeg cannot demux the packets"; return; }
    if ! "${frames_cmd[@]}" "$case_name.packets" "$case_name.sizes" "$w" "$h" "$case_name.dec"; then
      fail "our decoder cannot decode the frames"; return
    fi
  elif ! ffmpeg -v error -i "$mov" -map 0:v:0 -f rawvideo -pix_fmt rgba - >"$case_name.dec"; then
    fail "ffmpeg cannot decode the frames"; return
  fi
  python3 "$compare" "$case_name.src" "$case_name.dec" "$w" "$h" "$frames" "$mode" "$bound" \
    | sed "s/^/[$case_name] /" || fail "decoded frames too far from the source"
}

# A memory limit shows that a refusal allocates nothing of the size it refuses. The sanitizers
# and the emulator reserve address space of their own, as much as they please, so that a limit
# there decides nothing about our code (under the emulator it can stop the threads from starting):
# the build says whether limits are meaningful (VELMO_E2E_MEMORY_LIMITS=1, native unsanitized
# runs only), and elsewhere the cases run without one (the checks on the result stay). The limit
# leaves room for the threads of a frame-threaded render and stays far below what the refused
# frames need (30000 x 30000 pixels are 3.6 GB of ARGB).
mem_limit_kb=1500000
limited=${VELMO_E2E_MEMORY_LIMITS:-0}
limited_run() {  # LOG ARGS...: velmo-render under the memory limit where one can be set
  local log=$1; shift
  if [ "$limited" = 1 ]; then
    (ulimit -v $mem_limit_kb && exec "${render[@]}" --quiet --module "$module" "$@") >"$log" 2>&1
  else
    "${render[@]}" --quiet --module "$module" "$@" >"$log" 2>&1
  fi
}
# expect_refusal STATUS TEXT LOG: the run ended with STATUS and said TEXT
expect_refusal() {
  local got=$1 want=$2 text=$3 log=$4
  if [ "$got" != "$want" ]; then fail "status $got, expected $want:"; cat "$log"
  elif ! grep -qF -- "$text" "$log"; then fail "no \"$text\" in:"; cat "$log"; fi
}

# until_waiting_in WHERE PID WHAT: waits (as within, WHAT the words of a wait past the deadline)
# until PID or a child of it (timeout's command) sleeps in the kernel at a place whose name matches
# WHERE (a grep pattern).
waiting_in() {  # WHERE PID
  local p
  for p in "$2" $(pgrep -P "$2"); do grep -qs "$1" "/proc/$p/wchan" && return; done
  return 1
}
until_waiting_in() { within "$2" "$3" waiting_in "$1" "$2"; }
# until_in_fifo_open PID WHO FIFO: until PID waits in the open of FIFO for the other end.
until_in_fifo_open() { until_waiting_in "fifo\|pipe\|partner" "$1" "$2 never waited in the open of $3"; }
# interrupted PID: sends PID a SIGINT and waits for its end (awaited); sets got to its status.
interrupted() {
  kill -INT "$1"
  awaited "$1" "velmo-render never ended after a SIGINT"
  got=$?
}
# no_temp NAME: no unfinished movie of NAME is left beside it
no_temp() { ! compgen -G "$1.velmo-*.tmp" >/dev/null || fail "a temporary file was left: $(ls "$1".velmo-*.tmp)"; }
# dump_refused TEXT ARGS...: a render that refuses its dump with TEXT
dump_refused() {
  local text=$1; shift
  "${render[@]}" --quiet --module "$module" "$@" >dump.log 2>&1
  expect_refusal $? 2 "$text" dump.log
}
summary() {  # CASE LINE: the summary the render printed is LINE
  case_name=$1
  grep -qxF "$2" "$1.out" || { fail "summary is not \"$2\":"; cat "$1.out"; }
}
said() {  # CASE TEXT: the render's stderr holds TEXT
  case_name=$1
  grep -qF -- "$2" "$1.log" || { fail "no \"$2\" in:"; cat "$1.log"; }
}

# ---- Fixtures, which a group makes in its own folder and its cases only read.
# PNG sequences from ffmpeg: 16-bit RGBA and 8-bit RGB, starting at 1.
make_pngs() {
  mkdir -p png16 png8
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=48x32:rate=25,format=rgba64be" -frames:v 6 -start_number 1 png16/f%03d.png
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=40x24:rate=25,format=rgb24" -frames:v 6 -start_number 1 png8/%d.png
}
# The earlier movie at the output path that the cases of a render which must keep it start from.
existing=earlier.mov
make_existing() {
  "${render[@]}" --quiet --module "$module" --codec hap --quality fast --depth 24 --size 64x36 --frames 10 \
    --sound stereo "$existing" >"$existing.log" 2>&1 || { echo "cannot make $existing:"; cat "$existing.log"; exit 1; }
}

# ---- Hap, Hap Alpha and Hap Alpha Only at every level, and the module's defaults.
group_hap() {
# Odd sizes (62 x 34) leave partial blocks at the right and bottom edges; 16-bit depths hand the
# module 16-bit pixels; every sound format once. Each PSNR bound is 0.3 to 0.5 dB under what the
# case gives (the same on x86-64 and aarch64), so that a loss of half a dB fails.
#           name             tag  mode  dB   W  H  N  fps       sound        ch rate
render_case hap_fast_24      Hap1 rgb   30.5 64 36 10 30000 1001 pcm_s16le   2 48000 -- \
  --codec hap --quality fast --depth 24 --size 64x36 --frames 10 --sound stereo
render_case hap_fast_48      Hap1 rgb   30.7 62 34 10 25 1       pcm_s24le   2 44100 -- \
  --codec hap --quality fast --depth 48 --size 62x34 --frames 10 --fps 25 --sound-format s24 --sound-rate 44100
render_case hapa_fast_32     Hap5 rgba  31.7 64 36 10 30000 1001 pcm_s16le   2 48000 -- \
  --codec hap-alpha --quality fast --depth 32 --size 64x36 --frames 10 --no-snappy
render_case hapa_fast_64     Hap5 rgba  31.8 62 34 10 2997 100   pcm_f32le   2 48000 -- \
  --codec hap-alpha --quality fast --depth 64 --size 62x34 --frames 10 --fps 29.97 --sound-format f32 --chunks 3
# Normal and Slow run the cluster fit; the module's defaults (Hap at Normal) need no option.
render_case hap_normal_24    Hap1 rgb   31 64 36 10 30000 1001 pcm_s16le   2 48000 -- \
  --codec hap --quality normal --depth 24 --size 64x36 --frames 10
render_case hap_slow_48      Hap1 rgb   31 62 34 10 25 1       pcm_s16le   2 48000 -- \
  --codec hap --quality slow --depth 48 --size 62x34 --frames 10 --fps 25 --threading off
render_case hapa_normal_64   Hap5 rgba  32 62 34 10 30000 1001 pcm_s16le   2 48000 -- \
  --codec hap-alpha --quality normal --depth 64 --size 62x34 --frames 10 --chunks 2
render_case hapa_slow_32     Hap5 rgba  32 64 36 10 30000 1001 pcm_s16le   2 48000 -- \
  --codec hap-alpha --quality slow --depth 32 --size 64x36 --frames 10 --no-snappy
render_case defaults         Hap1 rgb   31 64 36 10 30000 1001 pcm_s16le   2 48000 -- \
  --size 64x36 --frames 10
for q in fast normal slow; do
  render_case alpha_only_$q HapA luma 48.0 64 36 10 30000 1001 pcm_s16le 1 48000 -- \
    --codec hap-alpha-only --quality $q --size 64x36 --frames 10 --sound mono --threading off
done
render_case hap_no_sound     Hap1 rgb   30.6 64 36 10 24 1       -           0 0 -- \
  --codec hap --quality fast --size 64x36 --frames 10 --fps 24 --sound none --threading on

# The choices made in the options window reached the module: its summary line says so.
summary hap_fast_24 "Mov HAP ; Fast ; 8 chunks"
summary hapa_fast_32 "Mov HAPA ; Fast ; No Snappy"
summary hapa_fast_64 "Mov HAPA ; Fast ; 3 chunks"
summary alpha_only_slow "Mov HAPAlpha Only ; 8 chunks"
summary hapa_slow_32 "Mov HAPA ; Slow ; No Snappy"
summary defaults "Mov HAP ; Normal ; 8 chunks"
}

# ---- Hap Q, Hap Q Alpha and Hap R at every level.
group_hapq_hapr() {
#           name             tag  mode  dB   W  H  N  fps       sound        ch rate
# Hap Q at every level from 8- and 16-bit sources; Hap Q Alpha keeps its alpha plane.
depths=(24 48 24)
i=0
for q in fast normal slow; do
  render_case hapq_$q     HapY rgb   30.5 62 34 10 30000 1001 pcm_s16le 2 48000 -- \
    --codec hap-q --quality $q --depth ${depths[$i]} --size 62x34 --frames 10
  render_case hapqa_$q    HapM rgba  31.5 64 36 10 30000 1001 pcm_s16le 2 48000 -- \
    --codec hap-q-alpha --quality $q --depth $((i == 1 ? 64 : 32)) --size 64x36 --frames 10 --chunks 2
  i=$((i + 1))
done
# Hap R at every level, opaque (24 bits) and with alpha (32 and 64 bits), partial edge blocks.
for q in fast normal slow; do
  render_case hapr_${q}_24   Hap7 rgb   35 62 34 6 30000 1001 pcm_s16le   2 48000 -- \
    --codec hap-r --quality $q --depth 24 --size 62x34 --frames 6
  render_case hapr_${q}_32   Hap7 rgba  33 64 36 6 25 1       pcm_s16le   2 48000 -- \
    --codec hap-r --quality $q --depth 32 --size 64x36 --frames 6 --fps 25 --no-snappy
done
render_case hapr_fast_64     Hap7 rgba  33 62 34 6 25 1       pcm_s16le   2 48000 -- \
  --codec hap-r --quality fast --depth 64 --size 62x34 --frames 6 --fps 25 --chunks 3
# The choices made in the options window reached the module: its summary line says so.
summary hapr_slow_24 "Mov HAP R ; Slow ; 8 chunks"
}

# ---- PNG sequences: what the reader gives and the depth it takes.
group_sequences() {
make_pngs
render_case png16_hapa       Hap5 rgba  28.3 48 32 6 25 1        -           0 0 -- \
  --codec hap-alpha --quality fast --input png16/f%03d.png --fps 25
render_case png8_hap         Hap1 rgb   23.3 40 24 6 25 1        -           0 0 -- \
  --codec hap --quality fast --input png8/%d.png --fps 25
# The PNG reader gives what ffmpeg reads from the same files.
case_name=png8_source
ffmpeg -v error -i png8/%d.png -f rawvideo -pix_fmt rgba - >png8_ffmpeg.rgba
cmp -s png8_ffmpeg.rgba png8_hap.src || fail "the 8-bit PNG frames read differ from ffmpeg's"
# A PNG sequence takes a depth with alpha when its images have alpha and the codec keeps it (Hap
# R; Hap does not); the sequence has no sound without --sound; velmo-render says which depth it
# took.
mkdir -p rgba8 && rm -f rgba8/*
ffmpeg -v error -y -f lavfi -i "testsrc2=size=64x36:rate=25,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='64+3*X'" \
  -frames:v 3 rgba8/%d.png
ffmpeg -v error -i rgba8/%d.png -f rawvideo -pix_fmt rgba - >rgba8_ffmpeg.rgba
render_case rgba8_hapr       Hap7 rgba  37.0 64 36 3 25 1        -           0 0 -- \
  --codec hap-r --quality fast --input rgba8/%d.png --fps 25
render_case rgba8_hap        Hap1 rgb   26.9 64 36 3 25 1        -           0 0 -- \
  --codec hap --quality fast --input rgba8/%d.png --fps 25
render_case png8_hapr        Hap7 rgb   33.9 40 24 6 25 1        -           0 0 -- \
  --codec hap-r --quality fast --input png8/%d.png --fps 25
case_name=rgba8_hapr
python3 "$compare" rgba8_ffmpeg.rgba rgba8_hapr.dec 64 36 3 rgba 37.0 | sed "s/^/[$case_name alpha] /" ||
  fail "the images' alpha is not in the movie"
said rgba8_hapr "velmo-render: the images have alpha: depth 32 (8 bits per channel with alpha)"
said rgba8_hap "velmo-render: the images have alpha, which this codec does not keep: depth 24 (8 bits per channel)"
said png8_hapr "velmo-render: the images are opaque: depth 24 (8 bits per channel)"
said png8_hap "velmo-render: the images are opaque: depth 24 (8 bits per channel)"
}

# ---- Refusals, failures and hostile inputs.
group_failures() {
make_pngs
make_existing
# A refused call ends the render with a non-zero status and the module's message.
case_name=refused_start
rm -f refused_fifo.mov && mkfifo refused_fifo.mov
if "${render[@]}" --quiet --module "$module" --codec hap --quality fast --size 64x36 --frames 2 \
    refused_fifo.mov >refused.log 2>&1; then
  fail "a movie into a FIFO was reported as written"
elif ! grep -q "refused StartAdding (error 9995): ." refused.log; then
  fail "no refusal line with the module's message:"; cat refused.log
fi

# ---- Failures, interrupts and hostile inputs: no render destroys a file or ends without a
# readable movie.
# A start refused for want of memory (frames of 30000 x 30000) keeps the movie at the path.
case_name=refused_start_keeps_file
if [ "$limited" = 1 ]; then
  cp "$existing" kept.mov
  limited_run kept.log --codec hap-q-alpha --threading off --size 30000x30000 --frames 1 kept.mov
  expect_refusal $? 1 "refused StartAdding (error 9995)" kept.log
  cmp -s "$existing" kept.mov || fail "the movie at the output path was changed"
else
  echo "[$case_name] skipped: no memory limit can be set here"
fi

# Memory that runs out once the start is accepted (the frame of 30000 x 30000 pixels cannot be
# made) is a failed render, not a source that cannot be used.
case_name=out_of_memory_after_start
if [ "$limited" = 1 ]; then
  rm -f oom.mov
  limited_run oom.log --threading off --quality fast --sound none --size 30000x30000 --frames 2 oom.mov
  expect_refusal $? 1 "velmo-render: out of memory" oom.log
  [ ! -e oom.mov ] || fail "a movie was written"
else
  echo "[$case_name] skipped: no memory limit can be set here"
fi

# PNG headers that claim 65535 x 65535 and 30000 x 30000 pixels in a file of a few bytes, first
# or in the middle of a sequence: refused from the header at the start, no movie started.
mkdir -p hostile_wide hostile_big hostile_middle
python3 - <<'PY'
import struct, zlib
def png(w, h):
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))
open("hostile_wide/0.png", "wb").write(png(65535, 65535))
open("hostile_big/0.png", "wb").write(png(30000, 30000))
for i in range(3):
    open("hostile_middle/%d.png" % i, "wb").write(open("png8/%d.png" % (i + 1), "rb").read())
open("hostile_middle/3.png", "wb").write(png(30000, 30000))
PY
case_name=hostile_header_first
for dir in hostile_wide hostile_big; do
  rm -f hostile_first.mov
  limited_run hostile_first.log --input "$dir/%d.png" hostile_first.mov
  expect_refusal $? 2 "bytes can hold" hostile_first.log
  [ ! -e hostile_first.mov ] || fail "a movie was started from a refused source"
done
case_name=hostile_header_middle
rm -f hostile_middle.mov
limited_run hostile_middle.log --input "hostile_middle/%d.png" hostile_middle.mov
expect_refusal $? 2 "hostile_middle/3.png: 30000x30000 differs from the output's 40x24" hostile_middle.log
[ ! -e hostile_middle.mov ] || fail "a movie was started from a refused source"

# An output path that is one of the inputs (here by a hard link) or empty is refused; the image
# is kept.
case_name=output_is_input
cp png8/3.png png8_3.kept
ln -f png8/3.png same_file.mov
"${render[@]}" --quiet --module "$module" --input png8/%d.png same_file.mov >same.log 2>&1
expect_refusal $? 2 "the output same_file.mov is one of the input images" same.log
cmp -s png8/3.png png8_3.kept || fail "the input image was changed"
rm -f same_file.mov
case_name=empty_output
"${render[@]}" --quiet --module "$module" --frames 2 "" >empty.log 2>&1
expect_refusal $? 2 "the output path is empty" empty.log

# A sound rate that gives no sample over the whole render is refused before anything starts.
case_name=no_sound_sample
rm -f no_sample.mov
"${render[@]}" --quiet --module "$module" --size 64x36 --frames 10 --fps 25 --sound-rate 1 \
  no_sample.mov >no_sample.log 2>&1
expect_refusal $? 2 "--sound-rate: 1 Hz gives no sound sample in 10 frames" no_sample.log
[ ! -e no_sample.mov ] || fail "a movie was started"

# A gap in a sequence is named on stderr; --frames beyond it is refused.
case_name=gap
mkdir -p gap
for i in 1 2 3 5; do cp png8/$i.png gap/$i.png; done
rm -f gap.mov
"${render[@]}" --quiet --module "$module" --input gap/%d.png gap.mov >gap.log 2>&1
expect_refusal $? 0 "warning: --input: the sequence stops after 3 images: gap/4.png is missing, though gap/5.png exists" gap.log
[ "$(value_of nb_read_packets "$(probe gap.mov v:0 nb_read_packets)")" = 3 ] || fail "the movie does not hold the 3 images"
"${render[@]}" --quiet --module "$module" --input gap/%d.png --frames 4 gap4.mov >gap4.log 2>&1
expect_refusal $? 2 "3 images follow each other, 4 frames asked for" gap4.log

# The module's reasons reach the user: a lost write, with the refused call.
case_name=write_failed
if [ -w /dev/full ]; then
  "${render[@]}" --quiet --module "$module" --size 64x36 --frames 3 --threading off /dev/full >full.log 2>&1
  expect_refusal $? 1 "refused AddFrame (error 9988): Error file write" full.log
fi
# A module named without a slash is the file of that name here.
case_name=module_file_name
ln -sf "$module" ./velmo_module_here.so
"${render[@]}" --module velmo_module_here.so --size 64x36 --frames 2 named.mov >named.log 2>&1
expect_refusal $? 0 "Mov HAP" named.log

# ---- A render that fails never costs the file at its output path; one that stops after some
# frames leaves a readable movie of them. Each case starts from an existing movie at the path.
mkdir -p seq8 && rm -f seq8/*
ffmpeg -v error -y -f lavfi -i "testsrc2=size=40x24:rate=25" -frames:v 8 -start_number 0 seq8/%d.png

# The first image is cut short: the render starts and fails at frame 0.
case_name=failed_first_image
mkdir -p cut0 && cp seq8/*.png cut0/ && head -c 120 seq8/0.png >cut0/0.png
cp "$existing" kept_cut0.mov
"${render[@]}" --quiet --module "$module" --input cut0/%d.png kept_cut0.mov >cut0.log 2>&1
expect_refusal $? 2 "cut0/0.png:" cut0.log
cmp -s "$existing" kept_cut0.mov || fail "the movie at the output path was changed"
no_temp kept_cut0.mov

# The module cannot take frame 0 for want of memory (the frame copy of one per-frame encoder,
# pinned to one processor, the first of those this test may use, which need not be processor 0):
# the reason reaches stderr, and the file stays. The limit sits between what the start and the
# source take and what the copy adds, as a native run lays them out: not under an emulator, whose
# own memory comes on top.
case_name=failed_first_frame_memory
if [ "$limited" = 1 ] && [ ${#emulator[@]} = 0 ] && command -v taskset >/dev/null; then
  cp "$existing" kept_mem.mov
  one_cpu=$(awk '/^Cpus_allowed_list:/ { split($2, first, /[-,]/); print first[1] }' /proc/self/status)
  (ulimit -v 425000 && exec taskset -c "$one_cpu" "${render[@]}" --quiet --module "$module" --threading on \
    --codec hap-alpha --quality fast --depth 64 --sound none --size 4000x4000 --frames 1 kept_mem.mov) \
    >mem.out 2>mem.err
  expect_refusal $? 1 "refused AddFrame (error 9988)" mem.err
  cmp -s "$existing" kept_mem.mov || fail "the movie at the output path was changed"
  no_temp kept_mem.mov
else
  echo "[$case_name] skipped: a native run under a memory limit only"
fi

# A full disk: a small tmpfs where one can be mounted, and a file-size limit (the write fails
# with EFBIG once the file reaches it) everywhere.
case_name=full_disk_tmpfs
mkdir -p small_disk
if unshare -m true 2>/dev/null; then
  # The mount lives in its own namespace and ends with it: everything is checked in there.
  unshare -m bash -c 'mount -t tmpfs -o size=1m tmpfs small_disk 2>/dev/null || exit 77
    existing=$1; shift
    cp "$existing" small_disk/kept.mov
    "$@" --quiet --quality fast --size 320x180 --frames 60 --no-snappy --threading off small_disk/kept.mov >full_disk.log 2>&1
    echo "status $?" >>full_disk.log
    cmp -s "$existing" small_disk/kept.mov && echo "kept" >>full_disk.log
    ls small_disk >>full_disk.log' _ "$existing" "${render[@]}" --module "$module"
  if [ $? = 77 ]; then
    echo "[$case_name] skipped: no tmpfs can be mounted here"
  else
    grep -qx "status 1" full_disk.log || fail "the render did not fail: $(cat full_disk.log)"
    grep -qF "No space left on device" full_disk.log || fail "no write error named:"$'\n'"$(cat full_disk.log)"
    grep -qx "kept" full_disk.log || fail "the movie at the output path was changed"
    ! grep -q "velmo-.*\.tmp" full_disk.log || fail "a temporary file was left"
  fi
else
  echo "[$case_name] skipped: no mount namespace here"
fi
case_name=full_disk_file_limit
cp "$existing" kept_limit.mov
(ulimit -f 200 && exec "${render[@]}" --quiet --module "$module" --quality fast --size 320x180 --frames 60 --no-snappy \
  --threading off kept_limit.mov) >limit.log 2>&1
expect_refusal $? 1 "Error file write : File too large" limit.log
cmp -s "$existing" kept_limit.mov || fail "the movie at the output path was changed"
no_temp kept_limit.mov

# Image 5 is cut short: the movie holds frames 0 to 4, readable, and the render says so.
case_name=failed_frame_5
mkdir -p cut5 && cp seq8/*.png cut5/ && head -c 120 seq8/5.png >cut5/5.png
cp "$existing" cut5.mov
rm -f cut5.src cut5.dec
"${render[@]}" --quiet --module "$module" --input cut5/%d.png --dump-source cut5.src cut5.mov >cut5.log 2>&1
expect_refusal $? 2 "cut5/5.png: " cut5.log
last_claim cut5.log cut5.mov
[ "$claimed" = 5 ] || fail "last line: $claimed_line"
as_claimed cut5.mov "$existing"
if ffmpeg -v error -i cut5.mov -map 0:v:0 -f rawvideo -pix_fmt rgba - >cut5.dec; then
  python3 "$compare" cut5.src cut5.dec 40 24 5 rgb 23 | sed "s/^/[$case_name] /" || fail "decoded frames too far from the source"
else
  fail "ffmpeg cannot decode the movie"
fi
no_temp cut5.mov

# Two renders to one path at once: both finish, and the path holds one whole movie, the one
# closed last. Each says what it finds there: the one whose movie is there succeeds; the other,
# where the last one closed before it looked, says that its own movie, written, was removed and
# that the movie there is another's.
case_name=two_renders_one_path
rm -f both.mov
"${render[@]}" --quiet --module "$module" --quality fast --size 64x36 --frames 40 both.mov >both_a.log 2>&1 &
pid_a=$!
"${render[@]}" --quiet --module "$module" --quality fast --size 48x32 --frames 30 both.mov >both_b.log 2>&1
status_b=$?
wait "$pid_a"
status_a=$?
v=$(probe both.mov v:0 nb_read_packets,width)
there="$(value_of nb_read_packets "$v") $(value_of width "$v")"
case "$there $status_a$status_b" in
  "40 64 00" | "30 48 00") ;;
  "40 64 01")
    [ "$(tail -n 1 both_b.log)" = "velmo-render: the movie holds all 30 frames, but another program removed it from both.mov and put a movie of 40 frames of its own there" ] ||
      fail "the 30-frame render: $(tail -n 1 both_b.log)" ;;
  "30 48 10")
    [ "$(tail -n 1 both_a.log)" = "velmo-render: the movie holds all 40 frames, but another program removed it from both.mov and put a movie of 30 frames of its own there" ] ||
      fail "the 40-frame render: $(tail -n 1 both_a.log)" ;;
  *) fail "statuses $status_a and $status_b, the movie there: $v"$'\n'"$(cat both_a.log both_b.log)" ;;
esac
ffmpeg -v error -i both.mov -f null - || fail "ffmpeg cannot decode the movie"
no_temp both.mov

# The dump must name none of the inputs, the output or the module, nor the output the module;
# each is refused before anything is opened.
case_name=dump_paths
cp png8/2.png png8_2.kept
cp "$module" module.kept
rm -f dump_out.mov
dump_refused "--dump-source: png8/2.png is one of the input images" --input png8/%d.png --dump-source png8/2.png dump_out.mov
dump_refused "--dump-source: ./dump_out.mov is the output movie" --size 64x36 --frames 2 --dump-source ./dump_out.mov dump_out.mov
dump_refused "is the module" --size 64x36 --frames 2 --dump-source "$module" dump_out.mov
dump_refused "is the module; choose another output path" --size 64x36 --frames 2 "$module"
cmp -s png8/2.png png8_2.kept || fail "the input image was changed"
cmp -s "$module" module.kept || fail "the module was changed"
[ ! -e dump_out.mov ] || fail "a movie was written"

# The progress bar's reader is gone before the render starts: every write to it fails, and the
# render goes on to a whole movie.
case_name=closed_progress_reader
rm -f sigpipe.mov
python3 -c 'import os, subprocess, sys
r, w = os.pipe(); os.close(r)
sys.exit(subprocess.call(sys.argv[1:], stdout=w, stderr=w))' \
  "${render[@]}" --module "$module" --quality fast --size 64x36 --frames 30 sigpipe.mov
got=$?
[ "$got" = 0 ] || fail "status $got, expected 0"
[ "$(value_of nb_read_packets "$(probe sigpipe.mov v:0 nb_read_packets)")" = 30 ] || fail "not a movie of 30 frames"

# What stops a sequence is named, and an image far past the gap is seen.
case_name=sequence_stop
mkdir -p stop && rm -rf stop/*
for i in 1 2 3; do cp png8/$i.png stop/$i.png; done
mkdir stop/4.png
cp png8/4.png stop/300.png
"${render[@]}" --quiet --module "$module" --input stop/%d.png stop.mov >stop.log 2>&1
expect_refusal $? 0 "the sequence stops after 3 images: stop/4.png is a directory, though stop/300.png exists" stop.log

# ---- PNG chunks the reader does not use, each in a small file: chunks that claim 2^31 - 1 bytes
# where the file ends 7 bytes later, and compressed texts that inflate to 120 MB; first, and as
# frame 3, which the read-ahead threads read. The render reads every frame (the chunk skipped) or
# stops at that image, with a movie of the frames before it, for the PNG's reason, never for want
# of memory. Under the memory limit, and where limits are set within a small resident size too,
# since texts that fit under the limit would pass it unseen: a wrapper between the limit and the
# render writes down the render's peak, which must stay under 64 MB.
mkdir -p chunks
python3 - <<'PY'
import os, shutil, struct, zlib
chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
frames = [open("png8/%d.png" % (i + 1), "rb").read() for i in range(6)]
head = frames[0][:33]  # signature and header
huge = lambda t: head + struct.pack(">I", 0x7FFFFFFF) + t + b"Comment"
text = zlib.compress(b"A" * (15 << 19), 9)  # 7.5 MB, under libpng's own limit for one chunk
bomb = lambda c: head + c * 16 + frames[0][33:]
kinds = {"huge_tEXt": huge(b"tEXt"), "huge_iCCP": huge(b"iCCP"), "huge_prVt": huge(b"prVt"),
         "bomb_zTXt": bomb(chunk(b"zTXt", b"Comment\0\0" + text)),
         "bomb_iTXt": bomb(chunk(b"iTXt", b"XML:com.adobe.xmp\0\1\0\0\0" + text))}
for kind, data in kinds.items():
    for where, at in (("first", 0), ("middle", 3)):
        d = "chunks/%s_%s" % (kind, where)
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        for i in range(6):
            open("%s/%d.png" % (d, i), "wb").write(data if i == at else frames[i])
PY
chunk_peak=chunks/peak_kb
chunk_render=("${render[@]}")
if [ "$limited" = 1 ]; then
  render=("${VELMO_PYTHON:-python3}" -c 'import resource, subprocess, sys
status = subprocess.call(sys.argv[2:])
open(sys.argv[1], "w").write("%d\n" % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(status if status >= 0 else 128 - status)' "$chunk_peak" "${chunk_render[@]}")
fi
for kind in huge_tEXt huge_iCCP huge_prVt bomb_zTXt bomb_iTXt; do
  for where in first middle; do
    case_name=chunk_${kind}_$where
    dir=chunks/${kind}_$where
    rm -f "$dir.mov" "$chunk_peak"
    limited_run "$dir.log" --input "$dir/%d.png" --quality fast --sound none "$dir.mov"
    got=$?
    claim="the file ends early, at byte 48, in the data of its ${kind#huge_} chunk"
    n=6
    if [ "$kind" = "${kind#huge_}" ]; then
      [ "$got" = 0 ] || { fail "status $got, expected 0:"; cat "$dir.log"; }
    elif [ $where = first ]; then
      expect_refusal $got 2 "$dir/0.png: $claim" "$dir.log"
      [ ! -e "$dir.mov" ] || fail "a movie was started from a refused source"
      n=
    else
      expect_refusal $got 2 "$dir/3.png: $claim" "$dir.log"
      last_claim "$dir.log" "$dir.mov"
      [ "$claimed" = 3 ] || fail "last line: $claimed_line"
      n=3
    fi
    if [ -n "$n" ]; then
      [ "$(value_of nb_read_packets "$(probe "$dir.mov" v:0 nb_read_packets)")" = "$n" ] ||
        fail "not a readable movie of $n frames"
    fi
    ! grep -qi "memory" "$dir.log" || fail "memory named:"$'\n'"$(cat "$dir.log")"
    if [ "$limited" = 1 ]; then
      peak=$(cat "$chunk_peak" 2>/dev/null || echo 0)
      [ "$peak" -gt 0 ] && [ "$peak" -lt 65536 ] || fail "the render's peak resident size was $peak KB"
    fi
  done
done
render=("${chunk_render[@]}")
}

# ---- Interrupts: once, twice, two at once, while the dump waits, before the start.
group_signals() {
# An interrupt ends the movie through the module's end call: it holds the frames added so far
# (those dumped), and the status says which signal it was.
for sig in INT TERM; do
  case_name=interrupted_$sig
  rm -f "$case_name.mov" "$case_name.src" "$case_name.dec"
  "${render[@]}" --quiet --module "$module" --codec hap --quality slow --size 64x36 --frames 100000 \
    --threading off --dump-source "$case_name.src" "$case_name.mov" >"$case_name.log" 2>&1 &
  pid=$!
  frame_bytes=$((64 * 36 * 4))
  # However slow the machine, the signal comes after the third frame.
  within "$pid" "velmo-render never dumped 3 frames into $case_name.src" \
    grown_to "$case_name.src" $((3 * frame_bytes)) || continue
  started_at_defaults "$pid"
  kill -s "$sig" "$pid"
  awaited "$pid" "velmo-render never ended after SIG$sig"
  got=$?
  want=$((128 + $(kill -l "$sig")))
  expect_refusal "$got" "$want" "interrupted by SIG$sig: " "$case_name.log"
  n=$(( $(stat -c %s "$case_name.src") / frame_bytes ))
  last_claim "$case_name.log" "$case_name.mov"
  [ "$claimed_signal $claimed" = "SIG$sig $n" ] || fail "$n frames added, but the last line says: $claimed_line"
  as_claimed "$case_name.mov" ""
  if ffmpeg -v error -i "$case_name.mov" -map 0:v:0 -f rawvideo -pix_fmt rgba - >"$case_name.dec"; then
    python3 "$compare" "$case_name.src" "$case_name.dec" 64 36 "$n" rgb 28 | sed "s/^/[$case_name] /" ||
      fail "decoded frames too far from the source"
  else
    fail "ffmpeg cannot decode the interrupted movie"
  fi
done

# A second signal a second or more after the first ends the program at once, without closing
# the movie: the unfinished movie is removed, and the last line says what is left. The render is
# held in a state rather than raced, so that the frames in flight cannot end the movie first
# however fast the machine or the encoder: its dump goes into a FIFO that nobody reads, and once
# the render's own thread waits there, a helper that started it stops that thread alone (ptrace),
# in the kernel, where it holds no lock; the watch's threads run on. The watch's acknowledgement
# says the first signal was taken before the second is sent.
# The helper: HELD ENDED COMMAND...: runs COMMAND, writes its process ID into HELD once its
# thread is held ("unheld: REASON" where it cannot be), and how it ended into ENDED ("signal N"
# or "status N"), then ends itself.
hold_render_py='import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.restype = ctypes.c_long
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
SEIZE, INTERRUPT, CONT, EVENT_STOP, WALL = 0x4206, 0x4207, 7, 128, 0x40000000
held, ended = sys.argv[1], sys.argv[2]
pid = os.fork()
if pid == 0:
    try:
        os.execvp(sys.argv[3], sys.argv[3:])
    finally:
        os._exit(127)
def say(path, text):
    open(path + ".part", "w").write(text + "\n")
    os.rename(path + ".part", path)
def end(status):
    say(ended, "signal %d" % os.WTERMSIG(status) if os.WIFSIGNALED(status) else "status %d" % os.WEXITSTATUS(status))
    sys.exit(0)
def read(what):
    try:
        return open("/proc/%d/%s" % (pid, what)).read()
    except OSError:
        return ""
seized = False
while True:
    done, status = os.waitpid(pid, os.WNOHANG | WALL)
    if done:
        end(status)
    wchan = read("wchan")
    if "poll" in wchan or "pipe" in wchan:
        if not seized:
            if libc.ptrace(SEIZE, pid, None, None) != 0:
                say(held, "unheld: ptrace: " + os.strerror(ctypes.get_errno()))
                break
            seized = True
        libc.ptrace(INTERRUPT, pid, None, None)
        done, status = os.waitpid(pid, WALL)
        if not os.WIFSTOPPED(status):
            end(status)
        # Held where it stopped in a system call; between two, it goes on and is stopped again.
        if status >> 16 == EVENT_STOP and read("syscall").split()[:1] not in ([], ["running"], ["-1"]):
            say(held, str(pid))
            break
        libc.ptrace(CONT, pid, None, ctypes.c_void_p(0 if status >> 16 else os.WSTOPSIG(status)))
    time.sleep(0.01)
while True:  # the held thread stays stopped until the program ends
    done, status = os.waitpid(pid, WALL)
    if not os.WIFSTOPPED(status):
        end(status)'
case_name=interrupted_twice
rm -f twice.mov twice.mov.velmo-*.tmp twice.raw twice.held twice.end && mkfifo twice.raw
exec {twice_reader}<>twice.raw  # a reader that reads nothing
python3 -c "$hold_render_py" twice.held twice.end "${render[@]}" --quiet --module "$module" --quality fast \
  --size 64x64 --frames 100000 --sound none --dump-source twice.raw twice.mov >twice.log 2>&1 &
holder=$!
within "$holder" "velmo-render was never held in the wait for the reader of twice.raw" test -s twice.held
pid=$(cat twice.held 2>/dev/null)
if [[ $pid == unheld:* ]]; then
  echo "[$case_name] skipped: ${pid#unheld: }"
  kill -s KILL $(pgrep -P "$holder") 2>/dev/null
  wait "$holder"
elif [[ ! $pid =~ ^[0-9]+$ ]]; then
  fail "the render ended before it waited for the reader of twice.raw: $(cat twice.end twice.log 2>/dev/null)"
  wait "$holder"
else
  started_at_defaults "$pid"
  compgen -G "twice.mov.velmo-*.tmp" >/dev/null || fail "no unfinished movie beside twice.mov once frames were added"
  kill -s INT "$pid"
  within "$holder" "velmo-render never acknowledged the first SIGINT" grep -qxF "$acknowledgement" twice.log
  # A second later on the watch's clock, which took the first signal before it said so.
  sleep 1.2
  kill -s INT "$pid"
  awaited "$holder" "velmo-render never ended after a second SIGINT"
  [ "$(cat twice.end 2>/dev/null)" = "signal $(kill -l INT)" ] ||
    fail "$(cat twice.end 2>/dev/null || echo "no end"), where SIGINT should have ended it"
  ! grep -q "interrupted by" twice.log || fail "the render went on to close the movie after a second signal"
  [ ! -e twice.mov ] || fail "an unfinished movie took the output's name"
  # Its last words: what is on disk, the unfinished movie removed first (named as the output was
  # given, or by its whole path).
  case $(tail -n 1 twice.log) in
    "velmo-render: interrupted again by SIGINT: no movie was written to twice.mov, and the unfinished movie twice.mov.velmo-"*".tmp was removed") ;;
    *) fail "last line: $(tail -n 1 twice.log)" ;;
  esac
  ! compgen -G "twice.mov.velmo-*.tmp" >/dev/null || fail "the unfinished movie was left: $(ls twice.mov.velmo-*.tmp)"
fi
exec {twice_reader}>&-
rm -f twice.mov twice.mov.velmo-*.tmp twice.raw

# Two signals at once (as `timeout` sends them) are one request to stop: the movie is closed.
case_name=two_signals_at_once
rm -f at_once.mov at_once.src
"${render[@]}" --quiet --module "$module" --codec hap --quality slow --size 64x36 --frames 100000 \
  --threading off --dump-source at_once.src at_once.mov >at_once.log 2>&1 &
pid=$!
frame_bytes=$((64 * 36 * 4))
# As for the single signals above.
within "$pid" "velmo-render never dumped 3 frames into at_once.src" grown_to at_once.src $((3 * frame_bytes)) &&
  { started_at_defaults "$pid"; kill -s TERM "$pid"; kill -s TERM "$pid"; }
awaited "$pid" "velmo-render never ended after two SIGTERMs"
expect_refusal $? 143 "interrupted by SIGTERM: " at_once.log
n=$(( $(stat -c %s at_once.src) / frame_bytes ))
last_claim at_once.log at_once.mov
[ "$claimed_signal $claimed" = "SIGTERM $n" ] || fail "$n frames added, but the last line says: $claimed_line"
as_claimed at_once.mov ""

# A FIFO dump whose reader never reads holds off no interrupt: the first one ends the render
# with its movie, and no temporary file is left.
case_name=dump_reader_never_reads
if [ "${VELMO_E2E_SIGNAL_ORDER:-0}" = 1 ]; then
  rm -f stall.raw stall.mov && mkfifo stall.raw
  exec {stall_holder}<>stall.raw  # a reader that reads nothing
  "${render[@]}" --module "$module" --quality fast --size 64x64 --frames 50 --dump-source stall.raw stall.mov \
    >stall.log 2>&1 &
  pid=$!
  # Until the dump waits for its reader (the FIFO holds 4 frames).
  until_waiting_in "poll\|pipe" "$pid" "velmo-render never waited for the reader of stall.raw"
  started_at_defaults "$pid"
  interrupted "$pid"
  exec {stall_holder}>&-
  expect_refusal "$got" 130 "interrupted by SIGINT: " stall.log
  # The frame whose dump waited was taken: the dump holds a frame fewer than the movie, however
  # many frames the FIFO took.
  last_claim stall.log stall.mov
  [ "$claimed_signal" = SIGINT ] && [[ $claimed =~ ^[0-9]+$ ]] && [ "${claimed_dump%+}" = $((claimed - 1)) ] &&
    [[ $claimed_line == *" written into the FIFO --dump-source stall.raw"* ]] || fail "last line: $claimed_line"
  as_claimed stall.mov ""
  no_temp stall.mov
fi
# The first interrupt is acknowledged at once, once, before the render ends with its movie.
case_name=interrupt_acknowledged
for log in interrupted_INT.log interrupted_TERM.log at_once.log; do
  ack=$(grep -nxF "$acknowledgement" "$log")
  end=$(grep -n "interrupted by" "$log")
  if [ -z "$ack" ] || [ "$(grep -c . <<<"$ack")" != 1 ] || [ -z "$end" ] || [ "${ack%%:*}" -ge "${end%%:*}" ]; then
    fail "no single acknowledgement before the end in $log:"; cat "$log"
  fi
done

# ---- An interrupt while the start waits (here on a module that is a FIFO, which loading opens
# and waits on) ends the run with 128 + the signal's number, and nothing is written.
case_name=interrupted_at_start
if [ "${VELMO_E2E_SIGNAL_ORDER:-0}" = 1 ]; then
  rm -f wait_module.so wait_start.mov && mkfifo wait_module.so
  "${render[@]}" --module ./wait_module.so --size 64x36 --frames 2 wait_start.mov >wait_start.log 2>&1 &
  pid=$!
  # Until it waits in the FIFO's open for a writer (the signal then finds it there: the wait is
  # the first thing the run does after its start-up).
  until_in_fifo_open "$pid" velmo-render wait_module.so
  started_at_defaults "$pid"
  interrupted "$pid"
  [ "$got" = 130 ] || { fail "status $got, expected 130:"; cat wait_start.log; }
  last_claim wait_start.log wait_start.mov
  [ "$claimed_signal" = SIGINT ] || fail "last line: $claimed_line"
  as_claimed wait_start.mov ""
  rm -f wait_module.so
fi
}

# ---- Outputs and dumps at the edges, and starts that change no file.
group_outputs() {
make_pngs
make_existing
# ---- Outputs at the edges. Through a symbolic link the movie is made beside the file the link
# leads to, existing or not: a render killed or failing leaves that file as it was (or absent)
# and every link as it is. What cannot hold a movie, a file the folder will not let this user
# replace and a path near the length limit are refused at start (or written), never at the end.
# edge_links KIND: edge/out.mov, a link of that kind; edge_target, the file it leads to
edge_links() {
  rm -rf edge edge_b && mkdir edge edge_b
  edge_had_target=0
  case $1 in
    existing) cp "$existing" edge/dump.raw; ln -s dump.raw edge/out.mov; edge_had_target=1 ;;
    relative) ln -s dump.raw edge/out.mov ;;
    absolute) ln -s "$PWD/edge/dump.raw" edge/out.mov ;;
    chain) ln -s mid.lnk edge/out.mov; ln -s ../edge_b/end.lnk edge/mid.lnk; ln -s dump.raw edge_b/end.lnk ;;
    elsewhere) ln -s ../edge_b/dump.raw edge/out.mov ;;
  esac
  case $1 in chain | elsewhere) edge_target=edge_b/dump.raw ;; *) edge_target=edge/dump.raw ;; esac
  edge_before=$(edge_listing)
}
edge_listing() { find edge edge_b -printf '%p %y %l %s\n' | sort; }
edge_temp_grown() {
  local t
  for t in "$edge_target".velmo-*.tmp; do [ -s "$t" ] && return 0; done
  return 1
}
edge_target_changed() {
  if [ "$edge_had_target" = 1 ]; then ! cmp -s "$existing" "$edge_target"; else [ -e "$edge_target" ]; fi
}
edge_written() { edge_temp_grown || edge_target_changed; }
# edge_kept: the file reached is as it was, and the folders hold what they held, links included
edge_kept() {
  if [ "$edge_had_target" = 1 ]; then
    cmp -s "$existing" "$edge_target" || fail "$edge_target, which the link leads to, was changed"
  elif [ -e "$edge_target" ]; then
    fail "$edge_target, which the link leads to, was made"
  fi
  [ "$(edge_listing)" = "$edge_before" ] || fail "the folders changed:"$'\n'"$(edge_listing)"
}
for kind in existing relative absolute chain elsewhere; do
  case_name=link_${kind}_killed
  edge_links $kind
  "${render[@]}" --quiet --module "$module" --quality slow --size 64x36 --frames 100000 --threading off \
    edge/out.mov >edge.log 2>&1 &
  pid=$!
  # The kill comes once the movie beside the target has grown (or, were it written in place, once
  # the target has changed).
  within "$pid" "the movie never grew beside $edge_target" edge_written
  kill -s KILL "$pid" 2>/dev/null
  wait "$pid"
  # A kill leaves the unfinished movie under its temporary name, beside the target.
  edge_temp_grown || fail "no movie was being written beside $edge_target: $(cat edge.log)"
  rm -f "$edge_target".velmo-*.tmp
  edge_kept

  case_name=link_${kind}_full_disk
  edge_links $kind
  (ulimit -f 8 && exec "${render[@]}" --quiet --module "$module" --quality fast --size 64x36 --frames 10 \
    --no-snappy --threading off edge/out.mov) >edge.log 2>&1
  expect_refusal $? 1 "Error file write : File too large" edge.log
  edge_kept
done
rm -rf edge edge_b

# A FIFO without a reader and a socket cannot hold a movie: refused at start, and the run ends.
mkdir -p edge
case_name=fifo_output
rm -f edge/fifo.mov && mkfifo edge/fifo.mov
timeout 60 "${render[@]}" --quiet --module "$module" --quality fast --size 64x36 --frames 2 edge/fifo.mov >edge.log 2>&1
expect_refusal $? 1 "refused StartAdding (error 9995): Can't open file : it is a pipe (FIFO), and a movie needs a file it can seek in: edge/fifo.mov. Error : 29. Illegal seek" edge.log
[ -p edge/fifo.mov ] || fail "the FIFO is gone"
case_name=socket_output
rm -f edge/sock.mov
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' edge/sock.mov
timeout 60 "${render[@]}" --quiet --module "$module" --quality fast --size 64x36 --frames 2 edge/sock.mov >edge.log 2>&1
expect_refusal $? 1 "refused StartAdding (error 9995): Can't open file : it is a socket, and a movie needs a file it can seek in: edge/sock.mov. Error : 29. Illegal seek" edge.log
[ -S edge/sock.mov ] || fail "the socket is gone"
rm -rf edge

# In a sticky folder a file that neither it nor its folder belongs to cannot be replaced by this
# user: refused at start, not after the whole render when the rename fails.
case_name=sticky_folder
as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  echo "[$case_name] skipped: needs root and setpriv"
elif ! "${as_other[@]}" test -r "$module" -a -x . || ! "${as_other[@]}" "${render[@]}" --help >/dev/null 2>&1; then
  echo "[$case_name] skipped: the build tree cannot be read by uid 65534"
else
  rm -rf sticky && mkdir sticky && chmod 1777 sticky
  cp "$existing" sticky/kept.mov && chmod 666 sticky/kept.mov && chown 65533:65533 sticky/kept.mov
  "${as_other[@]}" "${render[@]}" --quiet --module "$module" --quality fast --size 64x36 --frames 2 sticky/kept.mov \
    >sticky.log 2>&1
  expect_refusal $? 1 "refused StartAdding (error 9995): Can't open file : sticky folder: only the owner of the file or of the folder may replace it: sticky/kept.mov. Error : 1. Operation not permitted" sticky.log
  cmp -s "$existing" sticky/kept.mov || fail "the movie at the output path was changed"
  [ "$(ls sticky)" = kept.mov ] || fail "the folder holds $(ls sticky)"
  rm -rf sticky
fi

# An output path of 4090 bytes (the system takes 4095): the movie's temporary path would be 19
# bytes longer; the render writes the movie, or is refused at start.
case_name=path_of_4090_bytes
edge_dir=$PWD/long
# folders of 200 bytes, until the name left (with its ".mov") takes 50 to 250 bytes
while [ $((4089 - ${#edge_dir})) -gt 250 ]; do edge_dir=$edge_dir/$(printf 'd%.0s' {1..200}); done
edge_name=$(printf 'n%.0s' $(seq $((4089 - ${#edge_dir} - 4)))).mov
rm -rf long && mkdir -p "$edge_dir"
"${render[@]}" --quiet --module "$module" --quality fast --size 64x36 --frames 3 "$edge_dir/$edge_name" >long.log 2>&1
got=$?
if [ "$got" = 0 ]; then
  [ "$(value_of nb_read_packets "$(probe "$edge_dir/$edge_name" v:0 nb_read_packets)")" = 3 ] || fail "not a movie of 3 frames"
elif [ "$got" = 1 ] && grep -q "refused StartAdding" long.log; then
  [ -z "$(ls "$edge_dir")" ] || fail "a refused start left $(ls "$edge_dir")"
else
  fail "status $got: neither written nor refused at start: $(cut -c1-300 long.log)"
fi
[ "$(ls "$edge_dir" | grep -c velmo-)" = 0 ] || fail "a temporary file was left"
rm -rf long

# A name one byte longer than its folder takes, as the output path or as the file a link leads
# to: the rename at the end could not write it, so the start is refused, before a frame is
# rendered, and the folder keeps what it held (the movie beside it, the link) with no temporary
# file.
rm -rf long_name && mkdir long_name
name_max=$(getconf NAME_MAX long_name)
long_name=$(printf 'a%.0s' $(seq $((name_max - 3)))).mov
cp "$existing" long_name/kept.mov
ln -s "$long_name" long_name/link.mov
long_name_before=$(find long_name -printf '%p %y %l %s\n' | sort)
for how in direct link; do
  case_name=name_too_long_$how
  out=long_name/$long_name why="the name is longer than its folder allows ($name_max bytes)"
  [ $how = link ] && out=long_name/link.mov why="the name the link leads to is longer than its folder allows ($name_max bytes)"
  rm -f long_name.src
  "${render[@]}" --quiet --module "$module" --quality fast --size 64x36 --frames 300 --dump-source long_name.src \
    "$out" >long_name.log 2>&1
  expect_refusal $? 1 "refused StartAdding (error 9995): Can't open file : $why: long_name/" long_name.log
  [ ! -s long_name.src ] || fail "frames were rendered before the refusal"
  [ "$(find long_name -printf '%p %y %l %s\n' | sort)" = "$long_name_before" ] ||
    fail "the folder changed:"$'\n'"$(ls -la long_name)"
  cmp -s "$existing" long_name/kept.mov || fail "the movie beside the output was changed"
done
rm -rf long_name

# A dump that fails (a full device; a FIFO whose reader leaves early) is given up and said at
# once; the render goes on to a whole movie, which replaces the output; the status is 1 and the
# last line says what the movie and the dump hold.
case_name=dump_write_fails
dump_fails() {  # DUMP FRAMES REASON GIVEN-UP-WORDS LAST-LINE-WORDS
  echo GOOD >dump_kept.was && cp dump_kept.was dump_kept.mov
  timeout 120 "${render[@]}" --quiet --module "$module" --quality fast --size 64x36 --frames "$2" --sound none \
    --dump-source "$1" dump_kept.mov >dump_kept.log 2>&1
  expect_refusal $? 1 "--dump-source: cannot write $1: $3; " dump_kept.log
  grep -qF "$4, and the render goes on without it" dump_kept.log || fail "it does not say the render goes on"
  # However much of the dump got out before it failed, it is fewer frames than the movie holds.
  last_claim dump_kept.log dump_kept.mov
  [ "$claimed" = "$2" ] && [[ $claimed_line == *"$5"* ]] && [ -n "$claimed_dump" ] &&
    [ "${claimed_dump%+}" -lt "$2" ] || fail "last line: $claimed_line"
  as_claimed dump_kept.mov dump_kept.was
  ffmpeg -v error -i dump_kept.mov -f null - || fail "ffmpeg cannot decode the movie"
  no_temp dump_kept.mov
}
if [ -w /dev/full ]; then
  dump_fails /dev/full 5 "No space left on device" "; it holds no frame" "; --dump-source /dev/full holds "
else
  echo "[$case_name] skipped: no /dev/full here"
fi
rm -f early_reader.raw && mkfifo early_reader.raw
timeout 120 head -c 5000 early_reader.raw >/dev/null &
early=$!
until_in_fifo_open "$early" head early_reader.raw  # then the dump finds a reader there
# A FIFO holds nothing: what was written into it is said, not what its reader took.
dump_fails early_reader.raw 30 "Broken pipe" " written into it" " written into the FIFO --dump-source early_reader.raw"
wait "$early"
# paced_by_dump NAME OUTPUT AFTER ARGS...: a render to OUTPUT with its dump in the FIFO NAME.raw,
# whose reader reads nothing until the render waits for it; then the command AFTER runs, and the
# dump is read to its end. Sets got to the render's status.
paced_by_dump() {
  local name=$1 out=$2 after=$3 holder pid reader
  shift 3
  rm -f "$name.raw" && mkfifo "$name.raw"
  exec {holder}<>"$name.raw"
  "${render[@]}" --module "$module" --dump-source "$name.raw" "$@" "$out" >"$name.out" 2>"$name.log" &
  pid=$!
  until_waiting_in "poll\|pipe" "$pid" "velmo-render never waited for the reader of $name.raw"
  eval "$after"
  cat "$name.raw" {holder}>&- >/dev/null &
  reader=$!
  exec {holder}>&-
  awaited "$pid" "velmo-render never ended once $name.raw was read"
  got=$?
  awaited "$reader" "the reader of $name.raw never ended"
}
# A folder moved while the render runs gets the movie, and the last line names where it now is;
# one removed fails the render, which says that no movie was written. No temporary file is left.
case_name=folder_moved
rm -rf move_a move_b && mkdir move_a && echo old >move_a/out.mov
paced_by_dump folder_moved move_a/out.mov "mv move_a move_b" --quality fast --size 64x64 --frames 50 --sound none
[ "$got" = 0 ] || { fail "status $got:"; cat folder_moved.log; }
last_claim folder_moved.log "$(cd move_b && pwd -P)/out.mov"
[ "$claimed" = 50 ] || fail "last line: $claimed_line"
[ "$(ls move_b)" = out.mov ] || fail "the folder holds $(ls move_b)"
as_claimed move_b/out.mov ""
case_name=folder_removed
rm -rf move_a && mkdir move_a && echo old >move_a/out.mov
paced_by_dump folder_removed move_a/out.mov "rm -rf move_a" --quality fast --size 64x64 --frames 50 --sound none
expect_refusal "$got" 1 "Can't rename" folder_removed.log
last_claim folder_removed.log move_a/out.mov
as_claimed move_a/out.mov ""
[ -z "$(find . -name '*.velmo-*.tmp')" ] || fail "a temporary file was left"
# A folder moved where the path the system gives it leads to another folder: its bind mount is
# lazily unmounted during the render, so that the path the system gives the held folder is the
# one it had inside the mount, and a folder of that path stands outside (a decoy). The movie is
# written in the folder the render began in, and the last line names no folder rather than the
# decoy, which stays empty.
case_name=folder_decoy
if unshare -m true 2>/dev/null; then
  rm -rf decoy decoy.raw && mkdir -p decoy/mnt
  top=$(cd decoy && pwd -P)
  mkdir -p "decoy/src$top/d" "$top/d"
  # The waits in the namespace fail and kill as they do here.
  export -f until_waiting_in waiting_in within awaited fail
  # shellcheck disable=SC2016
  case_name=$case_name deadline=$deadline unshare -m bash -c 'mount --bind decoy/src decoy/mnt 2>/dev/null || exit 77
    mkfifo decoy.raw
    exec {holder}<>decoy.raw
    "$@" --dump-source decoy.raw decoy/mnt'"$top"'/d/out.mov >decoy.log 2>&1 &
    pid=$!
    until_waiting_in "poll\|pipe" "$pid" "velmo-render never waited for the reader of decoy.raw"
    umount -l decoy/mnt
    cat decoy.raw {holder}>&- >/dev/null &
    exec {holder}>&-
    awaited "$pid" "velmo-render never ended once decoy.raw was read"
    echo $? >decoy.status' _ "${render[@]}" --module "$module" --quality fast --size 64x64 --frames 50 --sound none
  if [ $? = 77 ]; then
    echo "[$case_name] skipped: no bind mount can be made here"
  else
    [ "$(cat decoy.status)" = 0 ] || { fail "status $(cat decoy.status):"; cat decoy.log; }
    last_claim decoy.log "decoy/mnt$top/d/out.mov"
    [ "$claimed" = 50 ] &&
      [[ $claimed_line == *"; its folder was moved during the render, to a place velmo-render cannot name" ]] ||
      fail "last line: $claimed_line"
    as_claimed "decoy/src$top/d/out.mov" ""
    [ -z "$(ls -A "$top/d")" ] || fail "the decoy holds $(ls -A "$top/d")"
  fi
else
  echo "[$case_name] skipped: no mount namespace here"
fi
# The descriptors run out during the render (the limit lowered under the running render to the
# three standard ones, once it waits for its dump): the movie is still counted, through what the
# watch holds from the start, and the render succeeds. The sanitizers' runtime needs descriptors
# of its own: native unsanitized runs only.
case_name=descriptors_run_out
if [ "${VELMO_E2E_MEMORY_LIMITS:-0}" = 1 ] && command -v prlimit >/dev/null; then
  rm -f no_fds.mov
  paced_by_dump no_fds no_fds.mov 'prlimit --pid $pid --nofile=3:3' --quality fast --size 64x64 --frames 60 --sound none
  [ "$got" = 0 ] || { fail "status $got:"; cat no_fds.log; }
  last_claim no_fds.log no_fds.mov
  [ "$claimed" = 60 ] || fail "last line: $claimed_line"
  as_claimed no_fds.mov ""
  no_temp no_fds.mov
fi
# Memory that runs out in the middle of a render (the address space lowered under the running
# render to just below what it holds, once it waits for its dump): whatever the module then
# closes, the last line says what is on disk, never that the earlier file was kept when it was
# replaced; without an earlier file, never that no movie was written when one was.
case_name=closed_short
if [ "${VELMO_E2E_MEMORY_LIMITS:-0}" = 1 ] && command -v prlimit >/dev/null; then
  # Where memory runs out depends on how many frames are made and encoded at once, and so on the
  # processors the render may use: any count may come, the first frame alone or all 60.
  for earlier in short.was ""; do
    rm -f short.mov short.was
    [ -z "$earlier" ] || { echo keep >short.was && cp short.was short.mov; }
    # shellcheck disable=SC2016
    paced_by_dump closed_short short.mov \
      'vm=$(awk "/VmSize/ {print \$2}" /proc/$pid/status); prlimit --pid $pid --as=$(((vm - 20000) * 1024))' \
      --quality fast --size 1920x1080 --frames 60
    last_claim closed_short.log short.mov
    as_claimed short.mov "$earlier"
    no_temp short.mov
  done
else
  echo "[$case_name] skipped: memory limits mean nothing in this build"
fi
# A dump on standard output holds the frames only, byte for byte the dump written to a file: the
# summary goes to standard error.
case_name=dump_on_stdout
"${render[@]}" --module "$module" --quality fast --size 64x64 --frames 3 --dump-source dump_file.raw \
  dump_stdout.mov >/dev/null 2>dump_file.log || fail "the render failed: $(cat dump_file.log)"
"${render[@]}" --module "$module" --quality fast --size 64x64 --frames 3 --dump-source /dev/stdout \
  dump_stdout.mov 2>dump_stdout.log | cat >dump_stdout.raw
cmp -s dump_file.raw dump_stdout.raw || fail "the piped dump holds $(wc -c <dump_stdout.raw) bytes, not the dump's"
grep -qxF "Mov HAP ; Fast ; 8 chunks" dump_stdout.log || fail "no summary on stderr: $(cat dump_stdout.log)"
# The dump and the output are compared by the file a write reaches: through links, also to a
# file that is not there yet.
case_name=dump_paths_through_links
rm -f link_dump.raw link_out.mov link_dump link_out2.mov
ln -s link_dump.raw link_out.mov
dump_refused "--dump-source: link_dump.raw is the output movie" --size 64x36 --frames 2 --dump-source link_dump.raw link_out.mov
ln -s link_out2.mov link_dump
dump_refused "--dump-source: link_dump is the output movie" --size 64x36 --frames 2 --dump-source link_dump link_out2.mov
[ ! -e link_dump.raw ] && [ ! -e link_out2.mov ] || fail "a file was written"
# ---- A start that is refused changes no file: the existing dump and the existing output stay
# byte for byte, whatever refuses (velmo-render, the module's start, or the dump being a FIFO no
# one reads), and the last line says so. Each run has a watchdog: a regression that waits fails.
case_name=refused_start_changes_nothing
rm -rf refused && mkdir -p refused/seq && cd refused || exit 1
printf keep >keep.raw
cp ../png8/1.png seq/0.png && cp ../png8/2.png seq/1.png && cp ../png16/f001.png seq/2.png  # another size
mkfifo out_fifo.mov dump_fifo.raw
long=$(printf 'a%.0s' {1..252}).mov
# what_is_at PATH: a FIFO, nothing, or the file's checksum (a FIFO is never read)
what_is_at() { if [ -p "$1" ]; then echo fifo; elif [ -e "$1" ]; then cksum <"$1"; else echo none; fi; }
# refused_case NAME STATUS OUTPUT DUMP ARGS...: an existing movie at OUTPUT unless it is a FIFO or
# has no folder, the dump at DUMP as it was.
refused_case() {
  local name=$1 want=$2 out=$3 dump=$4
  shift 4
  case_name=refused_start_$name
  [ -p "$out" ] || [ ! -d "$(dirname "$out")" ] || [ ${#out} -gt 250 ] || cp "../$existing" "$out"
  local before_out before_dump
  before_out=$(what_is_at "$out")
  before_dump=$(what_is_at "$dump")
  timeout 60 "${render[@]}" --module "$module" --quality fast --dump-source "$dump" "$@" "$out" >"$name.log" 2>&1
  local got=$?
  [ "$got" = "$want" ] || { fail "status $got, expected $want:"; cat "$name.log"; }
  [ "$(what_is_at "$dump")" = "$before_dump" ] || fail "the dump was changed"
  [ "$(what_is_at "$out")" = "$before_out" ] || fail "the output was changed"
  last_claim "$name.log" "$out"
  case $claimed in
    kept) [ "$before_out" != none ] || fail "$claimed_line, but nothing was there" ;;
    none) [ "$before_out" = none ] || fail "$claimed_line, but what was there still is" ;;
    *) fail "the last line does not say what became of the output: $claimed_line" ;;
  esac
  [ -z "$(find . -name '*.velmo-*.tmp')" ] || fail "a temporary file was left"
}
refused_case missing_folder 2 nodir/o.mov keep.raw --size 64x36 --frames 2
grep -qxF "velmo-render: cannot write nodir/o.mov: the folder nodir does not exist" missing_folder.log ||
  fail "the missing folder is not said: $(cat missing_folder.log)"
refused_case fifo_output 1 out_fifo.mov keep.raw --size 64x36 --frames 2
refused_case name_too_long 1 "$long" keep.raw --size 64x36 --frames 2
refused_case sound_too_long 2 kept.mov keep.raw --size 64x36 --fps 0.1804 --frames 1106 --sound mono \
  --sound-rate 700000
refused_case another_size 2 kept.mov keep.raw --input "seq/%d.png"
grep -qF "seq/2.png: " another_size.log || fail "the image of another size is not named"
refused_case depth 2 kept.mov keep.raw --codec hap --depth 32 --size 64x36 --frames 2
refused_case dump_fifo_without_reader 2 kept.mov dump_fifo.raw --size 64x36 --frames 2
grep -qF "dump_fifo.raw is a FIFO that nobody reads yet" dump_fifo_without_reader.log || fail "no reason given"
# A dump through a link to nothing yet: not made by a refused start, made at the link's target by
# one that is accepted, the link left a link.
ln -s dump_target.raw dangling_dump.raw
refused_case dump_through_a_dangling_link 1 out_fifo.mov dangling_dump.raw --size 64x36 --frames 2
[ -L dangling_dump.raw ] && [ ! -e dump_target.raw ] || fail "the link or its target was changed"
timeout 60 "${render[@]}" --quiet --module "$module" --quality fast --size 64x36 --frames 2 \
  --dump-source dangling_dump.raw through_link.mov >through_link.log 2>&1 || { fail "the render failed:"; cat through_link.log; }
[ -L dangling_dump.raw ] && [ "$(stat -c %s dump_target.raw)" = $((2 * 64 * 36 * 4)) ] ||
  fail "the dump is not at the link's target"
# With its reader there, a FIFO takes the dump.
case_name=dump_fifo_with_reader
timeout 60 cat dump_fifo.raw >from_fifo.raw &
reader=$!
# Until its open waits for the writer: before that, nobody reads the FIFO yet.
until_in_fifo_open "$reader" cat dump_fifo.raw
timeout 60 "${render[@]}" --quiet --module "$module" --quality fast --size 64x36 --frames 3 \
  --dump-source dump_fifo.raw fifo_dump.mov >fifo_dump.log 2>&1 || { fail "the render failed:"; cat fifo_dump.log; }
wait "$reader"
[ "$(stat -c %s from_fifo.raw)" = $((3 * 64 * 36 * 4)) ] || fail "the reader got $(stat -c %s from_fifo.raw) bytes"
cd .. || exit 1
}

# ---- The command line, the exit status and what velmo-render says.
group_messages() {
# ---- The command line and what velmo-render says.
# A standard descriptor closed at start is /dev/null: no file the render opens takes it, so that
# neither the progress bar (2) nor the summary (1) is written into the movie.
for fd in 0 1 2; do
  for mode in progress quiet; do
    case_name=closed_fd${fd}_$mode
    mov=$case_name.mov
    rm -f "$mov"
    quiet=()
    [ $mode = quiet ] && quiet=(--quiet)
    cmd=("${render[@]}" ${quiet[@]+"${quiet[@]}"} --module "$module" --quality fast --size 64x36 --frames 3
      --sound none "$mov")
    case $fd in
      0) "${cmd[@]}" <&- >"$case_name.log" 2>&1 ;;
      1) "${cmd[@]}" >&- 2>"$case_name.log" ;;
      2) "${cmd[@]}" 2>&- >"$case_name.log" ;;
    esac
    got=$?
    [ "$got" = 0 ] || { fail "status $got:"; cat "$case_name.log"; continue; }
    [ "$(head -c 8 "$mov" | tail -c 4)" = ftyp ] || fail "the movie does not start with its ftyp atom"
    [ "$(value_of nb_read_packets "$(probe "$mov" v:0 nb_read_packets)")" = 3 ] || fail "ffprobe reads no movie of 3 frames"
  done
done
# -h is --help; "--" ends the options; a word that starts with - and is no option is refused with
# the usage line.
case_name=short_help
rm -f ./-h ./-x
"${render[@]}" --module "$module" --size 64x36 --frames 2 -h >short_help.out 2>short_help.log
got=$?
[ "$got" = 0 ] || fail "status $got: $(cat short_help.log)"
grep -qxF "usage: velmo-render [options] OUTPUT.mov" short_help.out || fail "no usage on stdout"
[ ! -e ./-h ] || fail "a movie named -h was written"
case_name=end_of_options
"${render[@]}" --quiet --module "$module" --quality fast --size 64x36 --frames 2 --sound none -- -h >end_of_options.log 2>&1
got=$?
[ "$got" = 0 ] || fail "status $got: $(cat end_of_options.log)"
[ "$(value_of nb_read_packets "$(probe ./-h v:0 nb_read_packets)")" = 2 ] || fail "no movie of 2 frames named -h"
rm -f ./-h
case_name=unknown_short_option
"${render[@]}" --quiet --module "$module" --size 64x36 --frames 2 -x unknown.mov >unknown.log 2>&1
expect_refusal $? 2 "unknown option -x" unknown.log
grep -qxF "usage: velmo-render [options] OUTPUT.mov" unknown.log || fail "no usage line: $(cat unknown.log)"
grep -qxF "(velmo-render --help lists the options)" unknown.log || fail "no help hint: $(cat unknown.log)"
[ ! -e unknown.mov ] && [ ! -e ./-x ] || fail "a movie was written"
# --quiet prints nothing when all goes well.
case_name=quiet_silence
"${render[@]}" --quiet --module "$module" --quality fast --size 64x36 --frames 3 quiet.mov >quiet.out 2>quiet.err
got=$?
[ "$got" = 0 ] || fail "status $got"
[ ! -s quiet.out ] && [ ! -s quiet.err ] || fail "a --quiet run printed:"$'\n'"$(cat quiet.out quiet.err)"
# A sound track longer than the movie index counts (4294967295 samples, as the module's movie
# writer counts them at the rate it takes: 0.1804 fps is 180/1000 there) is refused by
# velmo-render before the module starts; no movie is begun. The file-size limit keeps a render
# that would not refuse from filling the disk.
case_name=sound_over_the_index
for c in "1 5593 768000 5592 1" "0.1804 1106 700000 1104 0.18"; do
  read -r s_fps s_frames s_hz s_most s_movie <<<"$c"
  rm -f sound_limit.mov
  (ulimit -f 1000 && exec "${render[@]}" --quiet --module "$module" --quality fast --size 64x36 --sound mono \
    --fps "$s_fps" --frames "$s_frames" --sound-rate "$s_hz" sound_limit.mov) >sound_limit.log 2>&1
  expect_refusal $? 2 "--sound-rate: $s_hz Hz gives more sound in $s_frames frames than the movie index counts \
(4294967295 samples); at most $s_most frames fit at the movie's rate of $s_movie fps" sound_limit.log
  [ ! -e sound_limit.mov ] || fail "a movie was started"
done
# ---- The exit status says how the render ended, whatever standard output and error are: a
# pipe whose reader is gone, a file past the size limit, a full device. Never above 128 but for
# a signal.
case_name=exit_status
# gone_reader FD ARGS...: runs ARGS with descriptor FD (1 or 2) a pipe whose reader has gone
gone_reader() {
  python3 -c 'import os, subprocess, sys
r, w = os.pipe()
os.close(r)
fd = int(sys.argv[1])
status = subprocess.call(sys.argv[2:], **({"stdout": w} if fd == 1 else {"stderr": w}))
sys.exit(status if status >= 0 else 128 - status)' "$1" timeout 120 "${@:2}"
}
# past_limit FD ARGS...: descriptor FD a file that may not grow (the movie may: it is a device)
past_limit() {
  local fd=$1
  shift
  if [ "$fd" = 1 ]; then
    (ulimit -f 0 && exec timeout 120 "$@" >exit_limit.txt)
  else
    (ulimit -f 0 && exec timeout 120 "$@" 2>exit_limit.txt)
  fi
}
# full_device FD ARGS...: descriptor FD /dev/full
full_device() {
  local fd=$1
  shift
  if [ "$fd" = 1 ]; then timeout 120 "$@" >/dev/full; else timeout 120 "$@" 2>/dev/full; fi
}
states="gone_reader full_device"
# The thread sanitizer's runtime writes a file of its own before the program starts, which a
# file-size limit of 0 ends at once: a limit says something of our code only where it starts.
if (ulimit -f 0 && exec "${render[@]}" --help >/dev/null 2>&1); then
  states="$states past_limit"
else
  echo "[$case_name] past_limit skipped: this build cannot start under a file-size limit"
fi
if [ -w /dev/full ]; then
  for state in $states; do
    for fd in 1 2; do
      for kind in "0 --size 64x36 --frames 3 /dev/null" "2 --bogus /dev/null" "2 --input nothing%d.png /dev/null" \
          "1 --size 64x36 --frames 3 --threading off /dev/full"; do
        want=${kind%% *}
        # shellcheck disable=SC2086
        "$state" "$fd" "${render[@]}" --module "$module" --quality fast ${kind#* } >/dev/null 2>&1
        got=$?
        [ "$got" = "$want" ] || fail "$state on $fd, '${kind#* }': status $got, expected $want"
      done
    done
  done
else
  echo "[$case_name] skipped: no /dev/full here"
fi

# ---- Messages keep to their lines: the module's refusal ends the progress bar's line first; the
# last line says what became of the output.
case_name=bar_and_messages
if [ -w /dev/full ]; then
  "${render[@]}" --module "$module" --size 64x36 --frames 30 --threading off /dev/full >bar.out 2>bar.log
  expect_refusal $? 1 "refused AddFrame (error 9988): Error file write" bar.log
  tr '\r' '\n' <bar.log | grep -q "velmo-render:.*" || fail "no message"
  # Within the bar's line (its redraws are carriage returns), nothing but the bar.
  ! grep -qE "fps[^\r]*velmo-render|frames[^\r]*velmo-render" bar.log || fail "a message on the bar's line:"$'\n'"$(cat -A bar.log)"
  last_claim bar.log /dev/full
  [ "$claimed" = kept ] || fail "last line: $claimed_line"
fi
case_name=closing_line
"${render[@]}" --module "$module" --quality fast --size 64x36 --frames 12 --fps 24 closing.mov >closing.out 2>closing.log ||
  fail "the render failed"
tail -n 1 closing.log | grep -qE "^velmo-render: wrote closing.mov: 12 frames, 0.50 s at 24 fps, [0-9.]+ kB, in [0-9.]+ s \([0-9.]+ fps\)$" ||
  fail "no closing line: $(tail -n 1 closing.log)"
# Away from a terminal there is no bar, whose redraws would join on one line.
! grep -q $'\r' closing.log || fail "carriage returns in a log that is no terminal:"$'\n'"$(cat -A closing.log)"
# The movie's own rate and length, said before the render where it is not the one asked for.
case_name=rate_of_the_movie
"${render[@]}" --module "$module" --quality fast --size 16x16 --frames 3 --sound none --fps 1/1001 rate.mov \
  >rate.out 2>rate.log || fail "the render failed"
head -n 1 rate.log | grep -qxF "velmo-render: warning: --fps 1/1001: the movie's rate is 0.001 fps (1/1000): the module keeps a rate that is neither whole nor NTSC in thousandths of a frame a second" ||
  fail "no word of the rate: $(cat rate.log)"
tail -n 1 rate.log | grep -qE "^velmo-render: wrote rate.mov: 3 frames, 3000.00 s at 0.001 fps, " || fail "last line: $(tail -n 1 rate.log)"
near "$(value_of duration "$(probe rate.mov v:0 duration)")" 3000 0.001 || fail "the movie is not 3000 s long"

# ---- On a terminal (script(1) gives the render one, stdout and stderr both): the bar keeps to
# its line and nothing of an earlier text stays on it; the module's lines (it prints them on
# stdout) each start a line of their own, before velmo-render's own that follow them; after the
# last frame is handed over the bar says the frames in flight are being finished.
# screen_lines FILE: the lines a terminal shows of what was written to it
screen_lines() {
  python3 -c 'import sys
lines, line, col = [], [], 0
text = open(sys.argv[1], encoding="utf-8", errors="replace", newline="").read()
# Erase to the end of the line (ESC [ K) is the one control sequence the bar writes.
text = text.replace("\x1b[K", "\x00")
for ch in text:
    if ch == "\x00":
        del line[col:]
    elif ch == "\n":
        lines.append("".join(line).rstrip()); line, col = [], 0
    elif ch == "\r":
        col = 0
    else:
        line[col:col + 1] = [ch] if col < len(line) else [" "] * (col - len(line)) + [ch]
        col += 1
lines.append("".join(line).rstrip())
print("\n".join(l for l in lines if l))' "$1"
}
bar_line='^\[[#.]{30}\] [0-9]+/[0-9]+ frames?  [0-9:]+ elapsed(  ([0-9:]+|--:--) left  ([0-9.]+|--) fps|  finishing the frames in flight)?$'
on_terminal() {  # TRANSCRIPT ARGS...: the render under a terminal; its status
  local out=$1; shift
  local command; command=$(printf '%q ' "${render[@]}" --module "$module" "$@")
  timeout 120 script -qefc "$command" /dev/null >"$out" </dev/null
}
if command -v script >/dev/null; then
  case_name=terminal_module_lines
  on_terminal terminal_full.txt --size 64x36 --frames 30 --threading off /dev/full
  got=$?
  [ "$got" = 1 ] || fail "status $got, expected 1"
  screen_lines terminal_full.txt >terminal_full.screen
  grep -qxE "Err add : .*" terminal_full.screen || fail "the module's line is not a line of its own:"$'\n'"$(cat terminal_full.screen)"
  ! grep -E "Err add|Number of bytes|velmo-render" terminal_full.screen | grep -qE "fps|elapsed" ||
    fail "a line shares the bar's:"$'\n'"$(cat terminal_full.screen)"
  [ "$(grep -nE "^Err add : " terminal_full.screen | head -n 1 | cut -d: -f1)" -lt \
    "$(grep -n "refused AddFrame" terminal_full.screen | cut -d: -f1)" ] || fail "the module's line comes after the refusal"
  case_name=terminal_bar
  on_terminal terminal_bar.txt --quality fast --size 320x240 --frames 40 --sound none terminal_bar.mov ||
    fail "the render failed: $(cat terminal_bar.txt)"
  screen_lines terminal_bar.txt >terminal_bar.screen
  grep -E "frames? .*elapsed" terminal_bar.screen | grep -vE "$bar_line" | sed 's/^/not a bar: /' | grep . &&
    fail "a bar line holds more than the bar"
  grep -qF "40/40 frames" terminal_bar.txt && grep -qF "elapsed  finishing the frames in flight" terminal_bar.txt ||
    fail "the bar never said the frames in flight were being finished"
  tail -n 2 terminal_bar.screen | head -n 1 | grep -qE '^\[#{30}\] 40/40 frames  [0-9:]+ elapsed$' ||
    fail "the last bar: $(tail -n 2 terminal_bar.screen | head -n 1)"
  last_claim terminal_bar.screen terminal_bar.mov
  [ "$claimed" = 40 ] || fail "last line: $claimed_line"
  as_claimed terminal_bar.mov ""
else
  echo "[terminal] skipped: no script(1) here"
fi
}

groups="hap hapq_hapr sequences failures signals outputs messages"
case " $groups " in
  *" $group "*) ;;
  *) echo "run_e2e.sh: no group $group (the groups: $groups)" >&2; exit 2 ;;
esac
mkdir -p "$work"
cd "$work" || exit 1
"group_$group"

if [ "$failures" -ne 0 ]; then echo "$failures failures"; exit 1; fi
echo "every render of the $group group passed"
