#!/usr/bin/env bash
# scripts/install-deps.sh for each configuration: what it asks apt for (each configuration gets
# what its build and tests call, and none of what only others need), whether it adds arm64 and
# fetches Zig, and that a name it does not know is refused before anything is installed.
# The script runs from a copy in a scratch tree on a machine that seems to have no package: dpkg,
# dpkg-query, apt-get, sudo and npm are stand-ins that only note their calls.
# usage: install_deps_sets.sh SOURCE_DIR
set -uo pipefail
src=$1
scratch=$(mktemp -d) || { echo "FAIL: no scratch folder"; exit 1; }
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin"
calls=$scratch/calls
note='echo "$(basename "$0") $*" >>"'$calls'"'
stub() {  # NAME BODY: a stand-in that notes its call, then runs BODY
  printf '#!/usr/bin/env bash\n%s\n%s\n' "$note" "$2" >"$scratch/bin/$1"
  chmod +x "$scratch/bin/$1"
}
stub apt-get ''
stub sudo 'exec "$@"'
# Only the version of the source package of libsnappy-dev is known; every package is missing.
stub dpkg-query 'case "$*" in *source:Version*) echo 1.1.9-3 ;; esac'
stub dpkg 'case "$1" in --print-architecture) echo amd64 ;; esac'
# Zig "installed" where the script asked for it.
stub npm 'while [ $# -gt 0 ]; do [ "$1" = --prefix ] && mkdir -p "$2"; shift; done'
failures=0
fail() { echo "FAIL [$*]"; failures=$((failures + 1)); }

# run [--image] ARGS...: the script in a fresh tree (with --image, one where the macOS image is
# built, and snappy for macOS already); sets rc, err, ran (the calls) and pkgs (what apt installs).
run() {
  local tree=$scratch/tree
  rm -rf "$tree" "$calls"
  mkdir -p "$tree/scripts" "$tree/build/deps/macos-arm64"
  cp "$src/scripts/install-deps.sh" "$tree/scripts/"
  touch "$tree/build/deps/macos-arm64/snappy-1.1.9-3.done"
  if [ "${1:-}" = --image ]; then
    shift
    mkdir -p "$tree/build/macos-arm64/VelmoVodOdEncoder/VelmoVodOdEncoder.plugin/Contents/MacOS"
    touch "$tree/build/macos-arm64/VelmoVodOdEncoder/VelmoVodOdEncoder.plugin/Contents/MacOS/VelmoVodOdEncoder"
  fi
  PATH="$scratch/bin:$PATH" timeout 60 bash "$tree/scripts/install-deps.sh" "$@" \
    >/dev/null 2>"$scratch/err"
  rc=$?
  [ "$rc" != 124 ] || fail "$*: install-deps.sh did not end within 60 s"
  err=$(cat "$scratch/err") ran=$(cat "$calls" 2>/dev/null)
  pkgs=" $(sed -n 's/^apt-get install -y -q --no-install-recommends //p' <<<"$ran") "
}

# What each configuration asks for and what it must leave to the others. The build of every
# configuration for this machine needs the compiler, CMake, Ninja, snappy and libpng; configuring
# the tests needs GoogleTest (Debian's build and its sources), python3 and ffmpeg; running them
# pgrep, script and taskset; the tests of whole pictures the wallpapers; the benchmarks Google
# Benchmark and squish.
build="build-essential cmake ninja-build libsnappy-dev libpng-dev"
tests="googletest libgtest-dev python3 ffmpeg"
running="procps bsdutils util-linux"
pictures="lomiri-wallpapers-16.04 ukui-wallpapers"
cross="clang-16 lld-16 g++-aarch64-linux-gnu qemu-user libsnappy-dev:arm64 libpng-dev:arm64"
# args | packages asked | packages not asked | arm64 added | Zig fetched
while IFS='|' read -r args want unwanted arch zig; do
  # shellcheck disable=SC2086  # the cases are word lists
  run $args
  [ "$rc" = 0 ] || fail "$args: exit $rc: $err"
  for p in $want; do
    [[ $pkgs == *" $p "* ]] || fail "$args: does not install $p:$pkgs"
  done
  for p in $unwanted; do
    [[ $pkgs != *" $p "* ]] || fail "$args: installs $p, which it does not need"
  done
  added=no fetched=no
  grep -qx 'dpkg --add-architecture arm64' <<<"$ran" && added=yes
  grep -q '^npm install ' <<<"$ran" && fetched=yes
  [ "$added" = "$arch" ] || fail "$args: arm64 added: $added, expected $arch"
  [ "$fetched" = "$zig" ] || fail "$args: Zig fetched: $fetched, expected $zig"
done <<EOF
native|$build $tests $running $pictures libbenchmark-dev libsquish-dev bc|$cross clang libclang-rt-dev llvm npm|no|no
--image native|$build $tests $running $pictures llvm|$cross clang|no|no
native macos-arm64|$build $tests llvm lld-16|qemu-user clang|no|yes
demo|$build pkg-config|$tests $running $pictures clang-16 llvm|no|no
asan|$build $tests $running $pictures|$cross libbenchmark-dev llvm|no|no
tsan|$build $tests $running|$pictures $cross libbenchmark-dev|no|no
aarch64|$build $tests $running $pictures $cross|clang libbenchmark-dev llvm|yes|no
aarch64-gcc|cmake ninja-build g++-aarch64-linux-gnu libsnappy-dev:arm64 libpng-dev:arm64|$tests clang-16 qemu-user|yes|no
fuzz|$build $tests clang libclang-rt-dev|$cross $pictures|no|no
macos-arm64|$build lld-16|$tests qemu-user clang-16 g++-aarch64-linux-gnu clang|no|yes
EOF

# `all`, and no argument, is every configuration's, and only that.
sorted() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort; }
run macos-arm64 native asan tsan aarch64 aarch64-gcc fuzz
seven=$(sorted "$pkgs")
for args in all ""; do
  # shellcheck disable=SC2086
  run $args
  [ "$rc" = 0 ] || fail "'$args': exit $rc: $err"
  [ "$(sorted "$pkgs")" = "$seven" ] ||
    fail "'$args': installs $(sorted "$pkgs" | tr '\n' ' '), not the seven's $(tr '\n' ' ' <<<"$seven")"
done

# A name it does not know: the reason and the usage, exit 2, nothing called, even after good ones.
for args in nativ "native asn"; do
  # shellcheck disable=SC2086
  run $args
  [ "$rc" = 2 ] || fail "$args: exit $rc, expected 2"
  [ -z "$ran" ] || fail "$args: called $ran"
  mapfile -t lines <<<"$err"
  [[ ${lines[0]} == "install-deps: unknown configuration: ${args##* }" ]] ||
    fail "$args: reason '${lines[0]}'"
  [[ ${lines[1]:-} == "usage: scripts/install-deps.sh "* ]] || fail "$args: no usage line: $err"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "install-deps.sh: all cases passed"
