#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The layering check passes a tree whose includes run down the order and fails each kind
# of wrong-way include.
set -u
check=${1:?usage: check_layers_test.sh CHECK_LAYERS}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
status=0

make_tree() {
  rm -rf "$tree"/*
  mkdir -p "$tree"/{text,platform,console,state,list,app,convert}
  echo '#include "text/text.h"' > "$tree/platform/files.cpp"
  printf '#include "platform/terminal_device.h"\n#include "text/cp437.h"\n' > "$tree/console/terminal_console.cpp"
  echo '#include "console/console.h"' > "$tree/state/program.h"
  echo '#include "platform/files.h"' > "$tree/list/list_file.cpp"
  echo '#include <ncursesw/curses.h>' > "$tree/platform/terminal_device.cpp"
  printf '#include "platform/files.h"\n#include "text/text.h"\n' > "$tree/convert/converter.cpp"
}

expect() {  # expect PASS|FAIL DESCRIPTION FILE LINE
  local want=$1 what=$2 file=$3 line=$4
  make_tree
  [ -n "$file" ] && echo "$line" >> "$tree/$file"
  if "$check" "$tree" > /dev/null; then got=PASS; else got=FAIL; fi
  if [ "$got" != "$want" ]; then echo "FAILED: $what: expected $want, got $got"; status=1; fi
}

expect PASS "a tree whose includes run down" "" ""
expect FAIL "list includes app" list/list_file.cpp '#include "app/driver.h"'
expect FAIL "text includes platform" text/text.cpp '#include "platform/files.h"'
expect FAIL "platform includes console" platform/terminal_device.cpp '#include "console/screen.h"'
expect FAIL "console includes state" console/screen.cpp '#include "state/program.h"'
expect FAIL "convert includes list" convert/converter.cpp '#include "list/list_file.h"'
expect FAIL "convert includes console" convert/converter.cpp '#include "console/screen.h"'
expect FAIL "app includes convert" app/main.cpp '#include "convert/converter.h"'
expect FAIL "curses outside the terminal device" list/list_file.cpp '#include <curses.h>'
expect FAIL "curses in the console" console/terminal_console.cpp '#include <curses.h>'
expect FAIL "a POSIX header outside the platform layer" convert/converter.cpp '#include <unistd.h>'
expect FAIL "a system header folder outside the platform layer" list/list_file.cpp '#include <sys/stat.h>'
for header in csignal signal.h langinfo.h fnmatch.h glob.h libgen.h termios.h; do
  expect FAIL "<$header> outside the platform layer" app/main.cpp "#include <$header>"
done
expect PASS "a POSIX header in the platform layer" platform/files.cpp '#include <fcntl.h>'
make_tree; mkdir -p "$tree/stray"; echo '' > "$tree/stray/a.cpp"
if "$check" "$tree" > /dev/null; then echo "FAILED: an unordered folder passed"; status=1; fi
exit $status
