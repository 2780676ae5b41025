#!/usr/bin/env bash
# Installs what is missing, builds, installs into ./install (bin/, data/ and
# skins/base/ side by side), starts the protection daemon (asking for its
# password on the first run) and then the control panel, winostrel, in bin/ as
# the desktop user. The daemon needs root; sudo is used when not run as root.
# The control panel never runs as root: under sudo it runs as $SUDO_USER
# (through runuser, so sudo is not needed for it).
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
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "ostreld needs root, and sudo is not installed: run this script as root." >&2
    exit 1
  fi
  sudo="sudo"
fi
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

# The control panel: as the desktop user, in bin/, with the desktop session's
# display. It starts hidden; its tray icon brings it up after the password.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No desktop session (DISPLAY is not set): start the control panel from one with"
  echo "  cd '$prefix/bin' && ./winostrel"
  exit 0
fi
user="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
  if [ -z "${SUDO_USER:-}" ] || [ "$SUDO_USER" = root ]; then
    echo "The control panel does not run as root. As the desktop user, run:"
    echo "  cd '$prefix/bin' && ./winostrel"
    exit 0
  fi
  user="$SUDO_USER"
fi
log="$prefix/winostrel.log"
launch="cd '$prefix/bin' && exec ./winostrel >>'$log' 2>&1"
if [ "$user" = "$(id -un)" ]; then
  nohup sh -c "$launch" >/dev/null 2>&1 &
else
  # As root, runuser (util-linux) needs no sudo.
  touch "$log" && chown "$user" "$log"
  nohup runuser -u "$user" -- env DISPLAY="${DISPLAY:-}" WAYLAND_DISPLAY="${WAYLAND_DISPLAY:-}" \
    XAUTHORITY="${XAUTHORITY:-}" XDG_RUNTIME_DIR="/run/user/$(id -u "$user")" \
    DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-}" \
    sh -c "$launch" >/dev/null 2>&1 &
fi
launched=$!
# A launch that fails does so at once (no display, no tray, a missing
# library): only a program still alive a moment later counts as started.
sleep 2
if ! kill -0 "$launched" 2>/dev/null; then
  status=0
  wait "$launched" || status=$?
  # A panel already running in this session takes the start over and the
  # new one ends with 0 at once.
  if [ "$status" -eq 0 ]; then
    echo "winostrel was already running for $user on this display; it now asks for the password."
    exit 0
  fi
  echo "winostrel did not start (it ended at once with status $status); its last messages, from $log:" >&2
  tail -n 5 "$log" >&2 || true
  exit 1
fi
echo "winostrel started as $user; it waits behind its tray icon (double-click it and give the password)."
echo "Its messages go to $log."
