#!/usr/bin/env bash
# Installs what is missing, builds, installs into ./install (bin/, data/ side
# by side) and starts the protection daemon, asking for its password on the
# first run. The daemon needs root; sudo is used when not run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build=build-run
prefix="$PWD/install"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF \
  -DCMAKE_INSTALL_SBINDIR=bin
cmake --build "$build" -j"$(nproc)"
cmake --install "$build" --prefix "$prefix" >/dev/null
mkdir -p "$prefix/data"

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
ostreld="$prefix/bin/ostreld"
socket="${OSTREL_SYSROOT:-}/run/ostrel/Ostrel.vxd"

if ! $sudo test -f "$prefix/data/private/ostreld.db"; then
  echo "First run: set the protection password (typed twice)."
  $sudo "$ostreld" passwd --data "$prefix/data"
fi
# A second daemon on the same data folder refuses to start, so this is safe to repeat.
$sudo sh -c "nohup '$ostreld' --data '$prefix/data' >>'$prefix/ostreld.log' 2>&1 &"
for _ in $(seq 50); do
  [ -S "$socket" ] && break
  sleep 0.2
done
if [ -S "$socket" ]; then
  echo "ostreld is running and listens on $socket; its log is $prefix/ostreld.log"
else
  echo "ostreld did not start; see $prefix/ostreld.log" >&2
  exit 1
fi
echo "The control panel (winostrel) is not built yet: only the daemon runs so far."
