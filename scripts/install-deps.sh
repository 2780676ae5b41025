#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config          # build
  libgtest-dev libgmock-dev nlohmann-json3-dev  # tests (JSON parsed from ostrelctl)
  libbenchmark-dev time              # benchmarks: Google Benchmark, peak memory
  libsodium-dev libsqlite3-dev       # daemon: password hashing, store
  clang libclang-rt-14-dev           # fuzzing with libFuzzer
  qt6-base-dev                       # control panel
  xvfb xdotool trayer                # control panel end to end: X server, pointer and keys, tray host
  e2fsprogs mount util-linux coreutils  # enforcement tests: chattr, mkfs.ext4, loop mounts
  dpkg-dev                           # the Debian package: dpkg-deb, dpkg-shlibdeps
  debootstrap                        # the package's test in a throwaway Debian 12 root
  fp-utils                           # the help file: chmcmd compiles it from HTML
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
