#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `make demo` and `make crash` run the binaries of the preset they build (PRESET=ci:
# build-ci/), and the fuzz preset configures without a warning, with fuzzers that link
# no GoogleTest. Usage: presets_test.sh SOURCE_DIR
set -euo pipefail
# Run from make (make test, make deb), the jobs of that make are not ours to share.
unset MAKEFLAGS MFLAGS MAKELEVEL
source=${1:?usage: presets_test.sh SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "presets_test: $*" >&2; exit 1; }

for preset in default ci sanitize; do
  dir=$(cmake -DPRESET=$preset -P "$source/tools/preset_build_dir.cmake")
  demo=$(make -s -n -C "$source" demo PRESET=$preset | tail -n 1)
  [[ $demo == *"\"$source/$dir/src/app/quaylot\"" ]] || fail "make demo PRESET=$preset runs: $demo"
  crash=$(make -s -n -C "$source" crash PRESET=$preset | tail -n 1)
  [[ $crash == *" $dir/tests/crash_test" ]] || fail "make crash PRESET=$preset runs: $crash"
done
[ "$(cmake -DPRESET=ci -P "$source/tools/preset_build_dir.cmake")" = build-ci ] || fail "the ci preset's folder"

if ! command -v clang++ >/dev/null; then
  echo "presets_test: clang++ is not installed; the fuzz preset is not configured"
  exit 0
fi
(cd "$source" && cmake --preset fuzz -B "$work/fuzz") >"$work/fuzz.log" 2>&1 ||
  fail "the fuzz preset does not configure: $(tail -n 20 "$work/fuzz.log")"
! grep -q "CMake Warning" "$work/fuzz.log" || fail "the fuzz preset warns: $(cat "$work/fuzz.log")"
fuzzers=$(cd "$source/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s|\.cpp$||')
for fuzzer in $fuzzers; do
  line=$(ninja -C "$work/fuzz" -t commands "$fuzzer" | tail -n 1)
  [[ $line == *"-o fuzz/$fuzzer "* ]] || fail "no link line for $fuzzer: $line"
  [[ $line != *gtest* ]] || fail "$fuzzer links GoogleTest: $line"
done
echo "presets_test: make demo and crash follow PRESET; the fuzz preset is clean"
