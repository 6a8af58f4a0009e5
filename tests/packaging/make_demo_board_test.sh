#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make-demo-board replaces an earlier sample board, but never a folder of other files
# (a mistyped DEMO_DIR). Usage: make_demo_board_test.sh MAKE_DEMO_BOARD
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "make_demo_board_test: $*" >&2; exit 1; }

"$tool" "$work/board" >/dev/null || fail "a new folder is refused"
echo extra >"$work/board/c/bbs/utils/EXTRA.ZIP"
"$tool" "$work/board" >/dev/null || fail "an earlier sample board is not replaced"
[ ! -e "$work/board/c/bbs/utils/EXTRA.ZIP" ] || fail "the earlier board was not replaced whole"

mkdir "$work/home" && echo mine >"$work/home/notes.txt"
if "$tool" "$work/home" >/dev/null 2>&1; then fail "a folder of other files was replaced"; fi
[ "$(cat "$work/home/notes.txt")" = mine ] || fail "a file of the folder was lost"
echo "make_demo_board_test: only sample boards are replaced"
