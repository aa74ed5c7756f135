#!/usr/bin/env bash
# Instructions per 4 x 4 block of Hap (DXT1) and Hap Alpha (DXT5) at each level through
# dxtenc_compress with the feature word the module passes (0xF8: the portable kernels), on
# centre crops of the photographs and renders the tests use: on aarch64 counted under qemu-user,
# and on x86-64 under callgrind (the encode calls only, in the build this processor runs). Under
# qemu each translated block is logged once with its instructions and once per execution (chaining
# off), and the sizes of the executed blocks are summed; this gives the counts of
# scripts/neon-icount.sh's one-instruction blocks, many times faster. Each aarch64 figure is the
# difference of a run with one pass and a run with none, so start-up cancels. Counts, not speeds.
# Both targets print the digest of their blocks, which must agree.
# Usage: scripts/cluster-icount.sh [crop_size] [levels] [build_dir]
#   (default 128, "1 2 3", build; build_dir holds the native/ and aarch64/ trees to count)
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-128}
levels=${2:-"1 2 3"}
builds=${3:-build}

if [ "$builds" = build ]; then
  cmake --preset aarch64 >/dev/null
  cmake --build --preset aarch64 --target encode_work -j "${VELMO_JOBS:-4}" >/dev/null
  cmake --preset native >/dev/null
  cmake --build --preset native --target encode_work -j "${VELMO_JOBS:-4}" >/dev/null
fi
arm=$builds/aarch64/bench/dxtenc_neon/encode_work
x86=$builds/native/bench/dxtenc/encode_work

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=$work/crops.argb
for f in Dragonfly_by_Bolly.jpg picosdeeuropa_by_Aitzol_Berasategi.jpg \
         seeding_by_Clements_Engelhardt.jpg Bridge_by_Sander_Klootwijk.jpg \
         calla.png goldfish.png rhythm.jpg the-mouse.jpg; do
  ffmpeg -v error -i "/usr/share/backgrounds/$f" -vf "crop=$size:$size" -frames:v 1 \
    -f rawvideo -pix_fmt argb -
done >"$frames"
blocks=$(( $(stat -c %s "$frames") / 64 ))

# Instructions executed by one run: the size of each block from its translation ("IN:" and its
# instruction lines), added up at every execution ("Trace ... [.../pc/...]").
trace() {
  qemu-aarch64 -d in_asm,exec,nochain -D /dev/stdout "$arm" "$@" | awk '
    function norm(h) { sub(/^0x/, "", h); sub(/^0+/, "", h); return h }
    /^IN:/ { inblk = 1; first = ""; n = 0; next }
    inblk && /^0x[0-9a-f]+:/ { a = $1; sub(/:$/, "", a); if (first == "") first = norm(a); n++; next }
    inblk { if (first != "") size[first] = n; inblk = 0 }
    /^Trace/ { s = $0; sub(/^[^\[]*\[[0-9a-f]*\//, "", s); sub(/\/.*/, "", s); total += size[norm(s)] }
    END { print total + 0 }'
}
printf '%-16s %14s %14s  %s\n' "$blocks blocks" "aarch64/block" "x86-64/block" digest
for codec in 0 1; do
  for q in $levels; do
    a0=$(trace "$frames" "$size" "$size" "$codec" "$q" f8 0)
    a1=$(trace "$frames" "$size" "$size" "$codec" "$q" f8 1)
    d_arm=$(qemu-aarch64 "$arm" "$frames" "$size" "$size" "$codec" "$q" f8 1)
    d_x86=$("$x86" "$frames" "$size" "$size" "$codec" "$q" f8 1)
    [ "$d_arm" = "$d_x86" ] || { echo "digests differ: aarch64 $d_arm, x86-64 $d_x86" >&2; exit 1; }
    # Valgrind cannot decode every instruction of the x86-64-v3 build (a processor that runs it
    # is given that build): then the x86-64 column says so.
    x=n/a
    if out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        "--toggle-collect=dxtenc_compress(*)" "$x86" "$frames" "$size" "$size" "$codec" "$q" f8 1 2>&1) &&
       [ "$(echo "$out" | grep -E '^[0-9a-f]{16}$')" = "$d_x86" ]; then
      x=$(( $(echo "$out" | sed -n 's/.*Collected : \([0-9]*\).*/\1/p') / blocks ))
    fi
    name=$([ "$codec" = 0 ] && echo DXT1 || echo DXT5)
    level=$(echo "Fast Normal Slow" | cut -d' ' -f"$q")
    printf '%-16s %14d %14s  %s\n' "$name $level" $(( (a1 - a0) / blocks )) "$x" "$d_arm"
  done
done
echo "Instruction counts only; speed on real aarch64 hardware is not measured here."
