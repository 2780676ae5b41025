#!/usr/bin/env bash
# Installs the Debian package into a throwaway Debian 12 root and checks it
# there: ostreld starts (directly, there is no systemd), ostrelctl answers, a
# password is set and a folder protected, and purging the package leaves no
# immutable flag and no data folder behind. The root comes from debootstrap
# (minbase plus the package's Depends) with the mirror this machine's apt uses;
# it is kept as a tarball in a cache folder so later runs skip debootstrap.
# OSTREL_DEB_BUILD may name a configured build folder to reuse;
# OSTREL_ROOT_CACHE the cache folder (default ~/.cache/winostrel).
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "test-package-root: $*"; }
die() { say "$*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
  [ "${CI:-}" = true ] && die "needs root (CI runs as root)"
  say "skipped: needs root for debootstrap, chroot and immutable flags"
  exit 0
fi
command -v debootstrap >/dev/null || die "debootstrap is not installed (scripts/install-deps.sh installs it)"

# The Debian 12 repository this machine's apt already uses; no mirror is
# written down anywhere.
mirror="$(apt-get indextargets --format '$(RELEASE) $(IDENTIFIER) $(REPO_URI)' 2>/dev/null |
  awk '$1 == "bookworm" && $2 == "Packages" { print $3; exit }')"
[ -n "$mirror" ] || die "apt has no Debian 12 (bookworm) repository configured to take packages from"

work="$(mktemp -d /var/tmp/ostrel-root.XXXXXX)"
root="$work/root"
daemon_pid=""
cleanup() {
  local status=$?
  if [ -n "$daemon_pid" ] && kill -0 "$daemon_pid" 2>/dev/null; then
    kill "$daemon_pid" 2>/dev/null || true
    wait "$daemon_pid" 2>/dev/null || true
  fi
  # Whatever a failed step left: the mounts first (ours, and those a failed
  # debootstrap leaves), so that chattr does not walk into /proc, /sys and
  # /dev, then every immutable flag.
  findmnt -rn -o TARGET | grep -F "$root/" | sort -r | while read -r point; do
    umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true
  done || true
  if [ -d "$root" ]; then
    chattr -R -f -i "$root" 2>/dev/null || true
  fi
  if findmnt -rn -o TARGET | grep -qF "$root/"; then
    say "a mount under $root is still in place; leaving $work" >&2
  else
    rm -rf "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The package first: its Depends decide what the root holds.
deb="$(scripts/build-deb.sh "$work/dist" | grep '\.deb$' | tail -n 1)"
[ -f "$deb" ] || die "the package was not built"
depends="$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -e 's/(.*)//' -e 's/|.*//' -e 's/ //g' | grep . | sort -u | paste -sd, -)"

cache="${OSTREL_ROOT_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/winostrel}"
key="$(printf '%s %s %s' "$(dpkg --print-architecture)" "$depends" "$mirror" | sha256sum | cut -c1-16)"
tarball="$cache/debian12-root-$key.tar"
mkdir -p "$root"
if [ -f "$tarball" ]; then
  say "using the cached root $tarball"
else
  say "making a Debian 12 root with debootstrap (minbase plus: $depends)"
  started=$SECONDS
  debootstrap --variant=minbase --include="$depends" bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log" >&2; die "debootstrap failed"; }
  chroot "$root" apt-get clean
  mkdir -p "$cache"
  # Roots made for other dependencies are of no more use.
  find "$cache" -maxdepth 1 -name 'debian12-root-*.tar' -delete
  tar -C "$root" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf "$root" && mkdir "$root"
  say "debootstrap took $((SECONDS - started)) s; cached as $tarball ($(du -h "$tarball" | cut -f1))"
fi
tar -C "$root" -xf "$tarball"

for point in proc sys dev; do
  mount --bind "/$point" "$root/$point"
done
inside() { chroot "$root" "$@"; }

cp "$deb" "$root/tmp/"
inside dpkg -i "/tmp/$(basename "$deb")" >"$work/dpkg-install.log" 2>&1 ||
  { cat "$work/dpkg-install.log" >&2; die "dpkg -i failed"; }
grep -q "ostreld passwd" "$work/dpkg-install.log" || die "the install gave no password guidance"
[ -d "$root/var/lib/ostrel" ] || die "the install made no data folder"

password="root-test-$RANDOM$RANDOM"
printf '%s\n' "$password" >"$root/tmp/password"
chmod 0600 "$root/tmp/password"
inside /usr/sbin/ostreld passwd --data /var/lib/ostrel <"$root/tmp/password" >/dev/null 2>&1 ||
  die "ostreld passwd failed"

chroot "$root" /usr/sbin/ostreld --data /var/lib/ostrel >"$work/ostreld.log" 2>&1 &
daemon_pid=$!
for _ in $(seq 100); do
  [ -S "$root/run/ostrel/Ostrel.vxd" ] && break
  kill -0 "$daemon_pid" 2>/dev/null || { cat "$work/ostreld.log" >&2; die "ostreld ended at start"; }
  sleep 0.1
done
[ -S "$root/run/ostrel/Ostrel.vxd" ] || { cat "$work/ostreld.log" >&2; die "ostreld did not open its socket"; }
inside /usr/bin/ostrelctl status --password-file /tmp/password >/dev/null || die "ostrelctl status did not answer"

mkdir -p "$root/srv/guarded/inner"
echo kept >"$root/srv/guarded/inner/file"
inside /usr/bin/ostrelctl add --write --password-file /tmp/password /srv/guarded >/dev/null ||
  die "ostrelctl add was refused"
lsattr -d "$root/srv/guarded/inner/file" | cut -d' ' -f1 | grep -q i || die "the added folder is not immutable"
inside /usr/bin/ostrelctl list --password-file /tmp/password | grep -q /srv/guarded || die "ostrelctl list lacks the added folder"

# Purge with the daemon still serving, as an administrator would.
inside dpkg --purge winostrel >"$work/dpkg-purge.log" 2>&1 || { cat "$work/dpkg-purge.log" >&2; die "dpkg --purge failed"; }
wait "$daemon_pid" 2>/dev/null || true
daemon_pid=""
for point in dev sys proc; do umount "$root/$point"; done
lsattr -R -a "$root" >"$work/attributes" 2>/dev/null || true
# Lines are "FLAGS PATH"; the folder headers lsattr -R puts between them are not.
left="$(awk 'NF >= 2 && $1 ~ /^[-A-Za-z]+$/ && $1 ~ /i/ && n++ < 5' "$work/attributes")"
[ -z "$left" ] || die "immutable flags left after purge: $left"
[ ! -e "$root/var/lib/ostrel" ] || die "/var/lib/ostrel is still there after purge"
[ ! -e "$root/usr/sbin/ostreld" ] || die "/usr/sbin/ostreld is still there after purge"
echo kept >"$root/srv/guarded/inner/file" || die "the folder is still write-protected after purge"
say "installed, served, protected and purged cleanly in a Debian 12 root"
