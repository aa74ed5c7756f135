#!/usr/bin/env bash
# scripts/test.sh's arguments: the usage, what is refused, and that neither installs nor builds
# anything; a valid list (and none) installs what those configurations need, then configures
# each in turn.
# The script runs from a copy in a scratch tree whose installer, fuzz script, cmake and ctest
# only note that they were called; the last case runs the fuzz script itself, against a stand-in
# of its target.
# usage: test_sh_usage.sh SOURCE_DIR
set -uo pipefail
src=$1
scratch=$(mktemp -d) || { echo "FAIL: no scratch folder"; exit 1; }
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tree/scripts" "$scratch/bin"
cp "$src/scripts/test.sh" "$scratch/tree/scripts/"
calls=$scratch/calls
for stub in tree/scripts/install-deps.sh tree/scripts/fuzz.sh bin/cmake bin/ctest; do
  printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\n' "$(basename "$stub")" "$calls" >"$scratch/$stub"
  chmod +x "$scratch/$stub"
done
failures=0
fail() { echo "FAIL [$*]"; failures=$((failures + 1)); }

# run ARGS...: test.sh under a watchdog; sets rc, out, err, and ran (the stubs' calls).
run() {
  rm -f "$calls"
  PATH="$scratch/bin:$PATH" timeout 60 bash "$scratch/tree/scripts/test.sh" "$@" \
    >"$scratch/out" 2>"$scratch/err"
  rc=$?
  out=$(cat "$scratch/out") err=$(cat "$scratch/err") ran=$(cat "$calls" 2>/dev/null)
}

# The usage names every configuration, the default of all seven, the installing and VELMO_JOBS.
for args in "-h" "--help" "native -h" "nativ --help"; do
  # shellcheck disable=SC2086  # the cases are word lists
  run $args
  [ "$rc" = 0 ] || fail "$args: exit $rc, expected 0"
  [ -z "$ran" ] || fail "$args: ran $ran"
  [ -z "$err" ] || fail "$args: wrote to standard error: $err"
  for word in "usage: scripts/test.sh" macos-arm64 native asan tsan aarch64 aarch64-gcc fuzz \
      "all seven" "Installs what is missing" VELMO_JOBS; do
    [[ $out == *"$word"* ]] || fail "$args: the usage does not say '$word'"
  done
done

# Refused: one line of reason, then the usage line, exit 2, nothing run. A bad word after good
# ones is refused as well: every argument is checked before the first is acted on.
while IFS='|' read -r args reason; do
  # shellcheck disable=SC2086
  run $args
  [ "$rc" = 2 ] || fail "$args: exit $rc, expected 2"
  [ -z "$ran" ] || fail "$args: ran $ran"
  [ -z "$out" ] || fail "$args: wrote to standard output: $out"
  mapfile -t lines <<<"$err"
  [ "${#lines[@]}" = 2 ] || fail "$args: ${#lines[@]} lines on standard error, expected 2: $err"
  [[ ${lines[0]} == *"$reason"* ]] || fail "$args: reason '${lines[0]}', expected '$reason'"
  [[ ${lines[1]:-} == "usage: scripts/test.sh "* ]] || fail "$args: second line '${lines[1]:-}' is not the usage"
done <<'EOF'
nativ|unknown configuration: nativ
native asan tsna|unknown configuration: tsna
--preset|unknown option: --preset
native -j|unknown option: -j
EOF

# Accepted: the installer first, given the configurations and nothing else to install, then
# each configuration in the order given; none given is all seven.
while IFS='|' read -r args presets; do
  # shellcheck disable=SC2086
  run $args
  [ "$rc" = 0 ] || fail "'$args': exit $rc, expected 0: $err"
  [ "$(head -n1 <<<"$ran")" = "install-deps.sh $presets" ] ||
    fail "'$args': the installer did not run first for '$presets': $ran"
  configured=$(sed -n 's/^cmake --preset \([a-z0-9-]*\) .*/\1/p' <<<"$ran" | tr '\n' ' ')
  [ "$configured" = "$presets " ] || fail "'$args': configured '$configured', expected '$presets '"
done <<'EOF'
|macos-arm64 native asan tsan aarch64 aarch64-gcc fuzz
tsan native|tsan native
native macos-arm64|native macos-arm64
EOF

# The compile-only configuration is built and never tested: it has no tests to run.
run aarch64-gcc
[ "$rc" = 0 ] || fail "aarch64-gcc: exit $rc, expected 0: $err"
grep -qx 'cmake --build --preset aarch64-gcc .*' <<<"$ran" || fail "aarch64-gcc: not built: $ran"
! grep -q '^ctest' <<<"$ran" || fail "aarch64-gcc: tests were run: $ran"

# The fuzz tree is configured once, by test.sh with warnings as errors; the fuzz script builds
# that tree and runs its target.
cp "$src/scripts/fuzz.sh" "$scratch/tree/scripts/fuzz.sh"
fuzz_target=$scratch/tree/build/fuzz/tests/utils/HAP/fuzz/hap_frame_fuzz
mkdir -p "$(dirname "$fuzz_target")" "$scratch/tree/tests/utils/HAP/fuzz/corpus"
printf '#!/usr/bin/env bash\necho "hap_frame_fuzz $*" >>"%s"\n' "$calls" >"$fuzz_target"
chmod +x "$fuzz_target"
run fuzz
[ "$rc" = 0 ] || fail "fuzz: exit $rc, expected 0: $err"
configured=$(grep -c '^cmake --preset fuzz' <<<"$ran")
[ "$configured" = 1 ] || fail "fuzz: the tree was configured $configured times, expected once: $ran"
grep -q '^cmake --preset fuzz .*-DCMAKE_COMPILE_WARNING_AS_ERROR=ON' <<<"$ran" ||
  fail "fuzz: not configured with warnings as errors: $ran"
grep -q '^cmake --build --preset fuzz' <<<"$ran" || fail "fuzz: not built: $ran"
grep -q '^hap_frame_fuzz ' <<<"$ran" || fail "fuzz: the target was not run: $ran"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "test.sh usage: all cases passed"
