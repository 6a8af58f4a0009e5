#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package that dpkg-buildpackage made (tools/make-deb, which also ran lintian):
# its Depends come from the shared libraries the programs link, C++ library included
# (libarchive, loaded at run time, is only recommended); it holds the installed tree
# under /usr with the licence as a machine-readable copyright file; the packaged
# programs run. Usage: debian_package_test.sh DEB_DIR
set -euo pipefail
deb_dir=${1:?usage: debian_package_test.sh DEB_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "debian_package_test: $*" >&2; exit 1; }

debs=("$deb_dir"/quaylot_*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $deb_dir, found: ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = quaylot ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libncursesw6 libstdc++6; do
  [[ $depends == *"$library ("* ]] || fail "Depends lacks $library: $depends"
done
# libarchive is loaded when an archive is first read: recommended, not a dependency.
[[ $depends != *libarchive* ]] || fail "Depends names libarchive: $depends"
[ "$(dpkg-deb -f "$deb" Recommends)" = libarchive13 ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
[[ $(dpkg-deb -f "$deb" Maintainer) == *"<"*".invalid>" ]] || fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
description=$(dpkg-deb -f "$deb" Description)
[ "$(head -n 1 <<<"$description")" = "file area manager for bulletin board systems" ] || fail "synopsis: $description"
[ "$(wc -l <<<"$description")" -gt 3 ] || fail "no extended description: $description"

contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort)
expected="./usr/bin/irx2qlt
./usr/bin/quaylot
./usr/share/doc/quaylot/QLT.DAT
./usr/share/doc/quaylot/README.md.gz
./usr/share/doc/quaylot/changelog.gz
./usr/share/doc/quaylot/copyright
./usr/share/man/man1/irx2qlt.1.gz
./usr/share/man/man1/quaylot.1.gz
./usr/share/man/man5/qlt.dat.5.gz"
[ "$contents" = "$expected" ] || fail "package files differ:
$(diff <(echo "$expected") <(echo "$contents") || true)"

dpkg-deb -x "$deb" "$work/root"
copyright=$work/root/usr/share/doc/quaylot/copyright
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file names no Expat licence"
# The C++ library is the system's, not a copy inside quaylot.
for program in quaylot irx2qlt; do
  readelf -d "$work/root/usr/bin/$program" | grep -q 'NEEDED.*\[libstdc++\.so\.6\]' ||
    fail "$program does not link the shared C++ library"
done
version=$("$work/root/usr/bin/quaylot" --version) || fail "the packaged quaylot does not run"
[ "$version" = "quaylot $(dpkg-deb -f "$deb" Version)" ] || fail "version: $version"
status=0
"$work/root/usr/bin/irx2qlt" >/dev/null || status=$?
[ "$status" = 2 ] || fail "the packaged irx2qlt gives $status without arguments"
echo "debian_package_test: $(basename "$deb") holds the programs and documents, and they run"
