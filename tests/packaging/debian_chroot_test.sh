#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package in a fresh minimal Debian of the host's release: apt installs it
# with its dependencies and without libarchive13, quaylot and irx2qlt run, import says
# the archive reader is missing and leaves the archives for it; with
# libarchive13 (the package's Recommends) installed, it reads their descriptions; remove
# and purge then leave the file tree as it was, but for the dependencies apt brought.
# Exit code 77 (skipped) when a chroot cannot be made here: not root, no debootstrap,
# or no mirror reached.
# Usage: debian_chroot_test.sh BUILD_DIR DEB_DIR
#
# debootstrap's tree is kept as a tarball in BUILD_DIR/chroot-cache (made again after a
# week), so only the first run waits for the mirror. QUAYLOT_CHROOT_MIRROR names another
# mirror; by default the host's own apt mirror is used.
set -euo pipefail
build=${1:?usage: debian_chroot_test.sh BUILD_DIR DEB_DIR}
deb_dir=${2:?usage: debian_chroot_test.sh BUILD_DIR DEB_DIR}
here=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "debian_chroot_test: $*" >&2; exit 1; }
skip() { echo "debian_chroot_test: skipped: $*"; exit 77; }

debs=("$deb_dir"/quaylot_*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $deb_dir, found: ${debs[*]}"
deb=${debs[0]}
[ "$(id -u)" = 0 ] || skip "making and entering a chroot needs root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (apt-get install debootstrap)"
. /etc/os-release
suite=${VERSION_CODENAME:?the host names no release in /etc/os-release}
arch=$(dpkg --print-architecture)

# The host's apt mirror for its release: deb822 .sources first, then sources.list lines.
host_mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" '
      function flush() { if (deb && has_suite && uri != "") { print uri; found = 1; exit } deb = has_suite = 0; uri = "" }
      /^[[:space:]]*$/ { flush(); next }
      tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == suite) has_suite = 1 }
      END { if (!found) flush() }' "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++; if ($2 ~ /^\[/) i++; if ($(i + 1) == suite) print $i }' "$file"
  done
}
mirror=${QUAYLOT_CHROOT_MIRROR:-$(host_mirror | head -n 1)}

cache=$build/chroot-cache
tarball=$cache/$suite-$arch-minbase.tar.gz
mkdir -p "$cache"
work=$(mktemp -d "$cache/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ ! -f "$tarball" ] || [ -n "$(find "$tarball" -mtime +7)" ]; then
  echo "debian_chroot_test: making a minimal $suite chroot from ${mirror:-the default mirror}"
  if ! debootstrap --variant=minbase --arch="$arch" "$suite" "$work/new" ${mirror:+"$mirror"} >"$work/debootstrap.log" 2>&1; then
    skip "debootstrap could not make a $suite chroot: $(tail -n 1 "$work/debootstrap.log")"
  fi
  chroot "$work/new" apt-get update -qq >"$work/update.log" 2>&1 ||
    skip "apt in the new chroot cannot reach its mirror: $(tail -n 1 "$work/update.log")"
  # What the package and libarchive13 will need, fetched now, so that later runs do
  # without the mirror.
  cp "$deb" "$work/new/tmp/"
  chroot "$work/new" apt-get install -y -qq --download-only "/tmp/$(basename "$deb")" libarchive13 \
    >"$work/download.log" 2>&1 || skip "apt cannot fetch what the package needs: $(tail -n 1 "$work/download.log")"
  rm "$work/new/tmp/$(basename "$deb")"
  tar -C "$work/new" -czf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf "$work/new"
fi
root=$work/root
mkdir "$root"
tar -C "$root" -xzf "$tarball"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
in_root apt-get update -qq >/dev/null 2>&1 || true  # newer lists when the mirror answers

# Every path of the tree but those apt, dpkg and the test itself change.
tree() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp -o -path ./run \
     -o -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/cache -o -path ./var/log -o -path ./board \) \
     -prune -o -print | LC_ALL=C sort)
}
packages() { in_root dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | LC_ALL=C sort; }
tree >"$work/tree.before"
packages >"$work/packages.before"

# apt_get LOG WHAT ARGS...: apt-get in the chroot; a failure to fetch is the mirror's
# (skipped), any other failure the package's.
apt_get() {
  local log=$work/$1 what=$2
  shift 2
  in_root apt-get -y -qq "$@" >"$log" 2>&1 && return 0
  if grep -qE '^(E|W): (Failed to fetch|Some index files failed)' "$log"; then skip "the mirror cannot be reached: $(grep -m 1 -E '^(E|W):' "$log")"; fi
  fail "apt cannot $what: $(tail -n 5 "$log")"
}
cp "$deb" "$root/tmp/"
apt_get install.log "install the package" install --no-install-recommends "/tmp/$(basename "$deb")"
! grep -qx libarchive13 <(packages) || fail "libarchive13 came in with the package; it is only recommended"
version=$(dpkg-deb -f "$deb" Version)
[ "$(in_root quaylot --version)" = "quaylot $version" ] || fail "the installed quaylot does not run"
status=0
in_root irx2qlt >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "the installed irx2qlt gives $status without arguments"

"$here/tools/make-demo-board" "$root/board" >/dev/null
import() { in_root QUAYLOT_DRIVE_C=/board/c quaylot -c /board/QLT.DAT import --dry-run newup 2>&1; }
output=$(import) || fail "import without libarchive failed: $output"
[[ $output == *"archive reader is missing"*"libarchive.so.13"* ]] || fail "import does not say that the archive reader is missing: $output"
[[ $output == *"not added: DOOMSDAY.ZIP: an archive, whose description needs libarchive13"* ]] ||
  fail "import without libarchive: $output"

apt_get libarchive.log "install libarchive13" install libarchive13
output=$(import) || fail "import with libarchive13 failed: $output"
[[ $output == *"DOOMSDAY.ZIP: 7 lines from FILE_ID.DIZ"* ]] || fail "import does not read the archive with libarchive13: $output"
[[ $output != *missing* ]] || fail "import still misses the archive reader: $output"
rm -rf "$root/board"

# Remove, then install again and purge: both ways out leave no program and no trace in dpkg.
gone() {
  ! in_root sh -c 'command -v quaylot || command -v irx2qlt' >/dev/null || fail "a program is left after $1"
  known=$(in_root dpkg-query -W -f='${db:Status-Abbrev}' quaylot 2>/dev/null || true)
  case $known in "" | un*) ;; *) fail "dpkg still has quaylot as '$known' after $1" ;; esac
}
apt_get remove.log "remove the package" remove quaylot
gone remove
apt_get install.log "install the package again" install --no-install-recommends "/tmp/$(basename "$deb")"
apt_get purge.log "purge the package" purge quaylot
gone purge
rm "$root/tmp/$(basename "$deb")"

# What is left: the tree as it was, plus the files of the packages apt brought along.
comm -13 "$work/packages.before" <(packages) >"$work/brought"
: >"$work/theirs"
while read -r package; do in_root dpkg -L "$package" >>"$work/theirs"; done <"$work/brought"
# (dpkg names them by the paths they were unpacked to: /lib is /usr/lib on a merged /usr.)
sed -E 's#^/(bin|sbin|lib|lib32|lib64|libx32)/#/usr/\1/#' "$work/theirs" | cat - "$work/theirs" | sort -u >"$work/paths"
left=$(comm -13 "$work/tree.before" <(tree) | sed 's|^\.||' | grep -vxF -f "$work/paths" || true)
[ -z "$left" ] || fail "purge left these behind:
$left"
echo "debian_chroot_test: $(basename "$deb") installs, runs with and without libarchive13, is removed and purged cleanly in $suite"
