#!/usr/bin/env bash
# Installs every package the build, the tests and the benchmarks need (the two wallpaper packages
# bring the photographs and renders that Hap R is measured on; clang and its runtime build the fuzz
# target). Idempotent: packages already present are not fetched again, and apt's lists are
# refreshed once per run only when something is missing.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

native_pkgs=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsnappy-dev libpng-dev libsquish-dev
  ffmpeg python3 bc
  clang libclang-rt-dev
  lomiri-wallpapers-16.04 ukui-wallpapers
  g++-aarch64-linux-gnu qemu-user
)
arm64_pkgs=(libc6:arm64 libstdc++6:arm64 libsnappy-dev:arm64 libpng-dev:arm64 zlib1g-dev:arm64)

# One look at the package database; apt is called only for what is missing.
missing=()
installed=$(dpkg-query -W -f='${binary:Package} ${Status}\n' "${native_pkgs[@]}" "${arm64_pkgs[@]}" \
  2>/dev/null | awk '$NF == "installed" { print $1 }' || true)
for p in "${native_pkgs[@]}" "${arm64_pkgs[@]}"; do
  if ! grep -qx -e "$p" -e "$p:$(dpkg --print-architecture)" <<<"$installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $SUDO dpkg --add-architecture arm64
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
