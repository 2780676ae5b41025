#!/usr/bin/env bash
# Builds the Debian package winostrel_<version>_<arch>.deb with dpkg-deb into
# the folder given (default: dist/). It lays out /usr/sbin/ostreld,
# /usr/bin/ostrelctl, the control panel in /usr/lib/winostrel/{bin,skins/base}
# with data -> /var/lib/ostrel, /usr/bin/winostrel, the systemd unit, desktop
# and autostart entries, the icon, man pages, bash completion and the help
# file beside the control panel. The Maintainer field names whoever builds it:
# DEBFULLNAME and DEBEMAIL (as dch takes them), else git's user name and mail,
# else the building account on this machine.
# Installing it is left to apt or dpkg; this script installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-dist}")"
# OSTREL_DEB_BUILD names a configured build folder to reuse (the test run's);
# without it the package gets a release build of its own.
build="${OSTREL_DEB_BUILD:-build-deb}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
fi
cmake --build "$build" -j"${OSTREL_JOBS:-$(nproc)}" --target ostreld ostrelctl winostrel winostrel_help

version="$(sed -n 's/^project(WinOstrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
arch="$(dpkg --print-architecture)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
pkg="$stage/winostrel"
lib="$pkg/usr/lib/winostrel"

install -d "$pkg/DEBIAN" "$pkg/usr/sbin" "$pkg/usr/bin" "$lib/bin" "$lib/skins" \
  "$pkg/lib/systemd/system" "$pkg/usr/share/applications" "$pkg/etc/xdg/autostart" \
  "$pkg/usr/share/icons/hicolor/48x48/apps" "$pkg/usr/share/man/man1" "$pkg/usr/share/man/man8" \
  "$pkg/usr/share/bash-completion/completions" "$pkg/usr/share/doc/winostrel"
install -m 0755 -s "$build/daemon/ostreld" "$pkg/usr/sbin/ostreld"
install -m 0755 -s "$build/tools/ostrelctl/ostrelctl" "$pkg/usr/bin/ostrelctl"
install -m 0755 -s "$build/src/app/winostrel" "$lib/bin/winostrel"
install -m 0644 "$build/src/help/WinOstrel.chm" "$lib/bin/WinOstrel.chm"
cp -r skins/base "$lib/skins/base"
chmod 0644 "$lib/skins/base"/*
ln -s /var/lib/ostrel "$lib/data"
install -m 0755 packaging/deb/winostrel.sh "$pkg/usr/bin/winostrel"
sed 's|@OSTRELD_PATH@|/usr/sbin/ostreld|' daemon/ostreld.service.in >"$pkg/lib/systemd/system/ostreld.service"
chmod 0644 "$pkg/lib/systemd/system/ostreld.service"
install -m 0644 packaging/deb/winostrel.desktop "$pkg/usr/share/applications/winostrel.desktop"
install -m 0644 packaging/deb/winostrel-autostart.desktop "$pkg/etc/xdg/autostart/winostrel.desktop"
python3 packaging/make_icon_png.py 48 "$pkg/usr/share/icons/hicolor/48x48/apps/winostrel.png"
gzip -9n -c packaging/man/ostreld.8 >"$pkg/usr/share/man/man8/ostreld.8.gz"
gzip -9n -c packaging/man/ostrelctl.1 >"$pkg/usr/share/man/man1/ostrelctl.1.gz"
gzip -9n -c packaging/man/winostrel.1 >"$pkg/usr/share/man/man1/winostrel.1.gz"
install -m 0644 tools/ostrelctl/ostrelctl.bash-completion "$pkg/usr/share/bash-completion/completions/ostrelctl"
install -m 0644 packaging/deb/copyright "$pkg/usr/share/doc/winostrel/copyright"
maintainer_name="${DEBFULLNAME:-$(git config user.name 2>/dev/null || true)}"
maintainer_mail="${DEBEMAIL:-$(git config user.email 2>/dev/null || true)}"
# Without either, the account that builds it, on this machine.
maintainer_name="${maintainer_name:-$(id -un)}"
maintainer_mail="${maintainer_mail:-$(id -un)@$(hostname -f 2>/dev/null || hostname)}"
maintainer="$maintainer_name <$maintainer_mail>"
case "$maintainer" in *'|'* | *'\'* | *"
"*)
  echo "build-deb: the maintainer \"$maintainer\" holds a character a control file cannot take" >&2
  exit 1 ;;
esac
printf 'winostrel (%s) unstable; urgency=medium\n\n  * Package build.\n\n -- %s  %s\n' \
  "$version" "$maintainer" "$(date -R -d @"${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}")" |
  gzip -9n >"$pkg/usr/share/doc/winostrel/changelog.Debian.gz"

# Shared-library dependencies as Debian names them, from the binaries.
depends="$(cd "$stage" && mkdir -p debian && printf 'Source: winostrel\n\nPackage: winostrel\nArchitecture: any\n' >debian/control &&
  dpkg-shlibdeps -O "winostrel/usr/sbin/ostreld" "winostrel/usr/bin/ostrelctl" \
    "winostrel/usr/lib/winostrel/bin/winostrel" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
rm -rf "$stage/debian"
[ -n "$depends" ] || { echo "build-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
size="$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s|@MAINTAINER@|$maintainer|" -e "s/@DEPENDS@/$depends/" -e "s/@SIZE@/$size/" \
  packaging/deb/control.in >"$pkg/DEBIAN/control"
install -m 0755 packaging/deb/postinst packaging/deb/prerm packaging/deb/postrm "$pkg/DEBIAN/"
echo /etc/xdg/autostart/winostrel.desktop >"$pkg/DEBIAN/conffiles"
(cd "$pkg" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) >"$pkg/DEBIAN/md5sums"

mkdir -p "$out"
deb="$out/winostrel_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >/dev/null
echo "$deb"
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || exit 1
fi
