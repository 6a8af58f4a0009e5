#!/usr/bin/env bash
# The Debian package of a build tree: its Depends come from dpkg-shlibdeps (libarchive,
# loaded at run time, is recommended), it holds the installed tree under /usr, the
# packaged quaylot runs, and lintian finds no error in it. Usage: debian_package_test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: debian_package_test.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "debian_package_test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/out/*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = quaylot ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libncursesw6 libstdc++6; do
  [[ $depends == *"$library ("* ]] || fail "Depends lacks $library: $depends"
done
# libarchive is loaded when an archive is first read: recommended, not a dependency.
[[ $depends != *libarchive* ]] || fail "Depends names libarchive: $depends"
[[ $(dpkg-deb -f "$deb" Recommends) == *libarchive13* ]] || fail "Recommends lacks libarchive13"
description=$(dpkg-deb -f "$deb" Description)
[ "$(head -n 1 <<<"$description")" = "file area manager for bulletin board systems" ] || fail "synopsis: $description"
[ "$(wc -l <<<"$description")" -gt 3 ] || fail "no extended description: $description"

contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort)
expected="./usr/bin/irx2qlt
./usr/bin/quaylot
./usr/share/doc/quaylot/QLT.DAT
./usr/share/doc/quaylot/README.md
./usr/share/doc/quaylot/changelog.gz
./usr/share/doc/quaylot/copyright
./usr/share/man/man1/irx2qlt.1.gz
./usr/share/man/man1/quaylot.1.gz
./usr/share/man/man5/qlt.dat.5.gz"
[ "$contents" = "$expected" ] || fail "package files differ:
$(diff <(echo "$expected") <(echo "$contents") || true)"

dpkg-deb -x "$deb" "$work/root"
version=$("$work/root/usr/bin/quaylot" --version) || fail "the packaged quaylot does not run"
[ "$version" = "quaylot $(dpkg-deb -f "$deb" Version)" ] || fail "version: $version"
status=0
"$work/root/usr/bin/irx2qlt" >/dev/null || status=$?
[ "$status" = 2 ] || fail "the packaged irx2qlt gives $status without arguments"

lintian --fail-on error --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(grep -v 'root privileges' "$work/lintian.log")"
echo "debian_package_test: $(basename "$deb") unpacks, runs and passes lintian"
