#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README opens with the two pictures in doc/, small PNGs; make-screenshots takes
# them again from a real xterm under Xvfb: two different, coloured pictures of the
# window, the size of those in doc/. Exit code 77 (skipped) for the second part when
# Xvfb, xterm and the rest are not installed.
# Usage: screenshots_test.sh SOURCE_DIR QUAYLOT_BINARY
set -euo pipefail
source=${1:?usage: screenshots_test.sh SOURCE_DIR QUAYLOT_BINARY}
quaylot=${2:?usage: screenshots_test.sh SOURCE_DIR QUAYLOT_BINARY}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "screenshots_test: $*" >&2; exit 1; }
pictures=(directory-menu file-menu)

size_of() {  # prints "WIDTH HEIGHT" of a PNG, or fails
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || return 1
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

top=$(head -n 15 "$source/README.md")
for name in "${pictures[@]}"; do
  file=$source/doc/$name.png
  [[ $top == *"](doc/$name.png)"* ]] || fail "the top of README.md does not show doc/$name.png"
  size_of "$file" >/dev/null || fail "doc/$name.png is not a PNG"
  [ "$(stat -c %s "$file")" -le 65536 ] || fail "doc/$name.png is over 64 KiB: optimise it (make screenshots)"
done

for tool in Xvfb xterm xdotool xwd xwdtopnm pnmtopng optipng ppmhist; do
  if ! command -v "$tool" >/dev/null; then
    echo "screenshots_test: skipped taking the pictures: $tool is not installed"
    exit 77
  fi
done
"$(dirname "$0")/../../tools/make-screenshots" "$work/doc" "$quaylot" >"$work/log" 2>&1 ||
  fail "make-screenshots failed: $(cat "$work/log")"
for name in "${pictures[@]}"; do
  taken=$work/doc/$name.png
  size=$(size_of "$taken") || fail "$name.png taken is not a PNG"
  [ "$size" = "$(size_of "$source/doc/$name.png")" ] || fail "$name.png taken is $size, doc/ has $(size_of "$source/doc/$name.png")"
  colours=$(pngtopnm "$taken" | ppmhist -noheader | wc -l)
  [ "$colours" -ge 4 ] || fail "$name.png taken has $colours colours"
done
! cmp -s "$work/doc/directory-menu.png" "$work/doc/file-menu.png" || fail "the two pictures are the same"
echo "screenshots_test: the README shows both pictures, and they are taken anew from a real xterm"
