#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A packager's plain `cmake -B b && cmake --build b` on a machine without GoogleTest and
# Google Benchmark (hidden from find_package here) configures, says what it leaves out,
# and builds the two programs; asking for the tests then fails at configure time,
# naming what is missing. Usage: packager_build_test.sh SOURCE_DIR
set -euo pipefail
# Run from make (make test, make deb), the jobs of that make are not ours to share.
unset MAKEFLAGS MFLAGS MAKELEVEL
source=${1:?usage: packager_build_test.sh SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "packager_build_test: $*" >&2; exit 1; }
without=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

cmake -S "$source" -B "$work/b" "${without[@]}" >"$work/configure.log" 2>&1 ||
  fail "configure failed: $(tail -n 20 "$work/configure.log")"
! grep -q "CMake Warning" "$work/configure.log" || fail "configure warns: $(cat "$work/configure.log")"
grep -q "GTest not found: the tests are not built" "$work/configure.log" || fail "configure does not say the tests are left out"
grep -q "benchmark not found: the benchmarks are not built" "$work/configure.log" ||
  fail "configure does not say the benchmarks are left out"
# Parallel only to keep the test short; the build is the plain one.
cmake --build "$work/b" -j 4 >"$work/build.log" 2>&1 || fail "build failed: $(tail -n 20 "$work/build.log")"
"$work/b/src/app/quaylot" --version >/dev/null || fail "the built quaylot does not run"
"$work/b/src/convert/irx2qlt" --version >/dev/null || fail "the built irx2qlt does not run"
[ ! -e "$work/b/tests/app_tests" ] && [ ! -d "$work/b/bench" ] || fail "tests or benchmarks were built"

if cmake -S "$source" -B "$work/asked" "${without[@]}" -DQUAYLOT_TESTS=ON >"$work/asked.log" 2>&1; then
  fail "QUAYLOT_TESTS=ON without GoogleTest configured"
fi
grep -q "GTest" "$work/asked.log" || fail "the failed configure does not name GoogleTest: $(cat "$work/asked.log")"
echo "packager_build_test: a plain CMake build without the test libraries builds the programs"
