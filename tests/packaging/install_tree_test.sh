#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install --strip` of a build tree, with DESTDIR, holds exactly what users
# need: the two programs (stripped), the manual pages and the users' documents; each page
# renders through man(1) without a warning. Usage: install_tree_test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install_tree_test.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_tree_test: $*" >&2; exit 1; }

DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/quaylot --strip >/dev/null
root="$work/stage/opt/quaylot"
[ -d "$root" ] || fail "nothing installed under DESTDIR/opt/quaylot"

expected="bin/irx2qlt
bin/quaylot
share/doc/quaylot/QLT.DAT
share/doc/quaylot/README.md
share/doc/quaylot/changelog.gz
share/doc/quaylot/copyright
share/man/man1/irx2qlt.1.gz
share/man/man1/quaylot.1.gz
share/man/man5/qlt.dat.5.gz"
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$actual") || true)"
[ -z "$(find "$work/stage" -mindepth 1 -maxdepth 1 ! -name opt)" ] || fail "files outside the prefix"
# The README installed is the users' part; the developers' (layout, tests, benchmarks) is
# HACKING.md, which stays in the source tree.
for section in '## Layout' '## Building, testing, measuring' '## Make targets and presets'; do
  ! grep -qx -- "$section" "$root/share/doc/quaylot/README.md" || fail "the installed README holds the developers' \"$section\""
done
grep -q 'HACKING.md' "$root/share/doc/quaylot/README.md" || fail "the installed README does not point developers to HACKING.md"

for program in quaylot irx2qlt; do
  [ -x "$root/bin/$program" ] || fail "$program is not executable"
  if readelf -S "$root/bin/$program" | grep -q '\.symtab'; then fail "$program is not stripped"; fi
  # The C++ library is the system's shared one, not a copy linked in.
  readelf -d "$root/bin/$program" | grep -q 'NEEDED.*\[libstdc++\.so\.6\]' || fail "$program has the C++ library linked in"
done
[ "$("$root/bin/quaylot" --version)" = "quaylot $(sed -n 's/.*kVersion = "\(.*\)";/\1/p' "$(dirname "$0")/../../src/state/program.h")" ] ||
  fail "the installed quaylot gives the wrong version"

for page in "$root"/share/man/man1/*.gz "$root"/share/man/man5/*.gz; do
  gzip -t "$page" || fail "$page is not gzipped"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot show $page"
  [ -z "$warnings" ] || fail "man warns about $page: $warnings"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "$page shows no NAME section"
done
echo "install_tree_test: the installed tree holds the programs, pages and documents"
