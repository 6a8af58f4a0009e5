#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check-spdx names every source file without the licence line at its top, of each kind,
# and leaves data, documents, build folders and dot-folders alone; in a git checkout it
# checks the tracked files. Usage: check_spdx_test.sh CHECK_SPDX
set -u
check=${1:?usage: check_spdx_test.sh CHECK_SPDX}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

mkdir -p "$tree"/{src,tools,man,tests/data,build-ci,.ci,debian}
line='SPDX-License-Identifier: MIT'
# Carry the line where they should:
printf '// %s\nint a;\n' "$line" > "$tree/src/good.cpp"
printf '#!/bin/sh\n# %s\n' "$line" > "$tree/tools/good-script"
printf '.\\" %s\n.Dd\n' "$line" > "$tree/man/good.1"
printf '# %s\nall:\n' "$line" > "$tree/Makefile"
# Lack it, or carry it too low:
printf '#pragma once\n' > "$tree/src/bare.h"
printf '// a comment first\n// %s\n' "$line" > "$tree/src/late.cpp"
printf '#!/bin/sh\necho\n' > "$tree/tools/bare-script"
printf '.Dd\n' > "$tree/man/bare.5"
printf 'project(x)\n' > "$tree/CMakeLists.txt"
printf '#!/usr/bin/make -f\n%%:\n' > "$tree/debian/rules"
printf '# SPDX-License-Identifier: GPL-2.0\n' > "$tree/tools/other.py"
# Not source, or not ours to check:
printf 'FOO.ZIP  a file\n' > "$tree/tests/data/FILES.BBS"
printf '# Quaylot\n' > "$tree/README.md"
printf 'int generated;\n' > "$tree/build-ci/generated.cpp"
printf '#!/bin/sh\n' > "$tree/.ci/run"

expected="CMakeLists.txt
debian/rules
man/bare.5
src/bare.h
src/late.cpp
tools/bare-script
tools/other.py"
named() { sed -n 's/: no .SPDX.*//p' | LC_ALL=C sort; }

if output=$("$check" "$tree"); then fail "a tree with bare files passed"; fi
[ "$(named <<<"$output")" = "$expected" ] || fail "outside git, named:
$output"

# In a checkout only the tracked files count: an untracked bare file is not named.
git -C "$tree" init -q
(cd "$tree" && git add src tools man Makefile README.md tests .ci)
if output=$("$check" "$tree"); then fail "a checkout with bare tracked files passed"; fi
[ "$(named <<<"$output")" = "$(grep -E '^(src|tools|man)/' <<<"$expected")" ] || fail "in git, named:
$output"

(cd "$tree" && git rm -q --cached src/bare.h src/late.cpp tools/bare-script man/bare.5 tools/other.py)
"$check" "$tree" >/dev/null || fail "a checkout whose tracked files all carry the line failed"
[ "$status" = 0 ] && echo "check-spdx names each source file without the licence line"
exit "$status"
