#!/usr/bin/env bash
# scripts/bench-variants.sh keeps to the processors it is given: under a caller's affinity it pins
# its renders to processors of that set, and says how many it uses of the machine's. The script
# runs from a copy in a scratch tree whose velmo-render only notes the processors it may run on.
# usage: bench_variants_cpus.sh SOURCE_DIR
set -uo pipefail
src=$1
scratch=$(mktemp -d) || { echo "FAIL: no scratch folder"; exit 1; }
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tree/scripts" "$scratch/tree/build/native/host" "$scratch/tree/build/native/VelmoVodOdEncoder"
cp "$src/scripts/bench-variants.sh" "$scratch/tree/scripts/"
: >"$scratch/tree/build/native/VelmoVodOdEncoder/VelmoVodOdEncoder.so"
render=$scratch/tree/build/native/host/velmo-render
printf '#!/usr/bin/env bash\nsed -n "s/^Cpus_allowed_list:[[:space:]]*//p" /proc/self/status >>"%s"\n' \
  "$scratch/affinity" >"$render"
chmod +x "$render"
failures=0
fail() { echo "FAIL [$*]"; failures=$((failures + 1)); }

# The processors of an affinity list such as "0,2,4-7", one a line.
expand() {
  local part
  for part in ${1//,/ }; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}

all=$(nproc --all)
mine=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
mapfile -t cpus < <(expand "$mine")
# The last processor alone, then the last two (where there are two): sets that leave out the
# first processors, where a count of the set's size would have pinned the renders.
sets=("${cpus[-1]}")
[ ${#cpus[@]} -ge 2 ] && sets+=("${cpus[-2]},${cpus[-1]}")
for set in "${sets[@]}"; do
  rm -f "$scratch/affinity"
  out=$(FRAMES=1 timeout 60 taskset -c "$set" bash "$scratch/tree/scripts/bench-variants.sh" 1 2>&1)
  rc=$?
  [ "$rc" = 0 ] || { fail "$set: exit $rc: $out"; continue; }
  count=$(expand "$set" | wc -l)
  [[ $out == *"($count of $all)"* ]] || fail "$set: does not say ($count of $all): $(grep pinned <<<"$out")"
  [ -s "$scratch/affinity" ] || { fail "$set: no render ran"; continue; }
  outside=$(sort -u "$scratch/affinity" | while read -r used; do expand "$used"; done | sort -un |
    grep -vxF -f <(expand "$set") | paste -sd, -)
  [ -z "$outside" ] || fail "$set: renders ran on processors $outside, outside the caller's set"
done
[ "$failures" = 0 ] && echo "bench-variants.sh keeps to the processors it is given"
exit $((failures != 0))
