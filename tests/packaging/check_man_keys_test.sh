#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check-man-keys must notice a key that the README names and the manual page lacks,
# whether the key is new in the README or gone from the page.
# Usage: check_man_keys_test.sh CHECKER README MANPAGE
set -u
checker=$1 readme=$2 page=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

sed 's/^| Q | save the list if it changed and quit |$/&\n| Alt-Z | zaps the line |/' "$readme" >"$work/README.md"
grep -q '^| Alt-Z |' "$work/README.md" || { echo "the README fixture lost its anchor row"; exit 1; }
if output=$("$checker" "$work/README.md" "$page"); then
  echo "a key new in the README went unnoticed"; status=1
elif [[ $output != *"no item for the key Alt-Z"* ]]; then
  echo "the missing key is not named: $output"; status=1
fi

grep -v '^\.It Cm Alt-B$' "$page" >"$work/page.1"
if output=$("$checker" "$readme" "$work/page.1"); then
  echo "a key gone from the page went unnoticed"; status=1
elif [[ $output != *"no item for the key Alt-B"* ]]; then
  echo "the missing key is not named: $output"; status=1
fi
[ "$status" = 0 ] && echo "check-man-keys catches a missing key"
exit "$status"
