#!/usr/bin/env bash
# Installs the packages a task needs. `demo`: what building the module and velmo-render takes
# (the compiler, CMake and Ninja, snappy and libpng). `all` (the default): everything the build of
# every configuration, the tests and the benchmarks need besides (the two wallpaper packages bring
# the photographs and renders that Hap R is measured on; clang and its runtime build the fuzz
# target; clang 16 and its linker the aarch64 configuration, with the cross g++'s C++ library and
# binutils; the cross g++ alone the compile-only aarch64-gcc one; qemu runs the aarch64 tests;
# procps, bsdutils and util-linux the pgrep, script and taskset the tests run).
# Idempotent: packages already present are not fetched again, and apt's lists are refreshed once
# per run only when something is missing.
# Usage: scripts/install-deps.sh [demo|all]
set -euo pipefail

set_name=${1:-all}
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

demo_pkgs=(build-essential cmake ninja-build pkg-config libsnappy-dev libpng-dev)
native_pkgs=(
  "${demo_pkgs[@]}"
  googletest libgtest-dev libgmock-dev libbenchmark-dev libsquish-dev
  ffmpeg python3 bc procps bsdutils util-linux
  clang libclang-rt-dev
  lomiri-wallpapers-16.04 ukui-wallpapers
  g++-aarch64-linux-gnu qemu-user clang-16 lld-16
)
arm64_pkgs=(libc6:arm64 libstdc++6:arm64 libsnappy-dev:arm64 libpng-dev:arm64 zlib1g-dev:arm64)
case $set_name in
  demo) wanted=("${demo_pkgs[@]}") ;;
  all) wanted=("${native_pkgs[@]}" "${arm64_pkgs[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [demo|all]" >&2; exit 2 ;;
esac

# One look at the package database; apt is called only for what is missing.
missing=()
installed=$(dpkg-query -W -f='${binary:Package} ${Status}\n' "${wanted[@]}" 2>/dev/null |
  awk '$NF == "installed" { print $1 }' || true)
for p in "${wanted[@]}"; do
  if ! grep -qx -e "$p" -e "$p:$(dpkg --print-architecture)" <<<"$installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

if [ "$set_name" = all ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $SUDO dpkg --add-architecture arm64
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
