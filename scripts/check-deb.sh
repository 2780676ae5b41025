#!/usr/bin/env bash
# Builds the Debian package into a temporary folder and checks it without
# installing it: its file list and layout, its control fields, the hardened
# service unit, the desktop entries and the maintainer scripts.
# OSTREL_DEB_BUILD may name a configured build folder to reuse.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
deb="$(scripts/build-deb.sh "$out" | tail -n 1)"
failures=0
fail() { echo "check-deb: $*" >&2; failures=$((failures + 1)); }

listing="$(dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')"
for path in ./usr/sbin/ostreld ./usr/bin/ostrelctl ./usr/bin/winostrel ./usr/lib/winostrel/bin/winostrel ./usr/lib/winostrel/bin/WinOstrel.chm \
  "./usr/lib/winostrel/data -> /var/lib/ostrel" ./usr/lib/winostrel/skins/base/titlebar.bmp \
  ./lib/systemd/system/ostreld.service ./usr/share/applications/winostrel.desktop \
  ./etc/xdg/autostart/winostrel.desktop ./usr/share/icons/hicolor/48x48/apps/winostrel.png \
  ./usr/share/man/man8/ostreld.8.gz ./usr/share/man/man1/ostrelctl.1.gz ./usr/share/man/man1/winostrel.1.gz \
  ./usr/share/bash-completion/completions/ostrelctl ./usr/share/doc/winostrel/copyright; do
  grep -qxF -- "$path" <<<"$listing" || fail "missing $path"
done
dpkg-deb -c "$deb" | awk '$2 != "root/root" { print "check-deb: not owned by root: " $0; bad = 1 } END { exit bad }' ||
  failures=$((failures + 1))

control="$(dpkg-deb -f "$deb")"
for field in Package Version Architecture Maintainer Depends Description; do
  grep -q "^$field: ." <<<"$control" || fail "control field $field is missing"
done
grep -q "^Recommends:.*xchm" <<<"$control" || fail "Recommends lacks a help viewer (xchm)"
for library in libsodium libsqlite3 libqt6widgets6; do
  grep -q "^Depends:.*$library" <<<"$control" || fail "Depends lacks $library"
done

work="$out/extracted"
dpkg-deb -R "$deb" "$work"
unit="$work/lib/systemd/system/ostreld.service"
for line in Type=notify "ExecStart=/usr/sbin/ostreld --data /var/lib/ostrel" OOMScoreAdjust=-1000 NoNewPrivileges=yes \
  "CapabilityBoundingSet=CAP_LINUX_IMMUTABLE CAP_FOWNER CAP_SYS_ADMIN CAP_DAC_READ_SEARCH CAP_DAC_OVERRIDE" \
  TimeoutStartSec=30min WantedBy=multi-user.target; do
  grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
# A private mount namespace would hide the real mounts from the daemon.
grep -Eq '^(ProtectSystem|ProtectHome|PrivateTmp|PrivateDevices|ProtectKernelModules)=' "$unit" &&
  fail "the unit gives the daemon a mount namespace of its own"
for entry in "$work/usr/share/applications/winostrel.desktop" "$work/etc/xdg/autostart/winostrel.desktop"; do
  grep -qxF "Path=/usr/lib/winostrel/bin" "$entry" || fail "$entry sets no working folder"
  grep -qxF "Icon=winostrel" "$entry" || fail "$entry has no icon"
done
for script in postinst prerm postrm; do
  sh -n "$work/DEBIAN/$script" || fail "$script does not parse"
done
grep -q "ostreld lift" "$work/DEBIAN/prerm" || fail "prerm does not lift the protection"
grep -q "rm -rf /var/lib/ostrel" "$work/DEBIAN/postrm" || fail "postrm purge keeps the data folder"
grep -q "ostreld passwd" "$work/DEBIAN/postinst" || fail "postinst gives no password guidance"
(cd "$work" && md5sum --quiet -c DEBIAN/md5sums) || fail "md5sums do not match"
"$work/usr/bin/ostrelctl" --help >/dev/null || fail "the packaged ostrelctl does not run"

if [ "$failures" -ne 0 ]; then
  echo "check-deb: $failures failure(s) in $(basename "$deb")" >&2
  exit 1
fi
echo "check-deb: $(basename "$deb") is complete ($(wc -l <<<"$listing") entries)"
