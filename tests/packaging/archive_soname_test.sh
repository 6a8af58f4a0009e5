#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# quaylot loads libarchive by the file name in src/archive/archive_library.h; that name
# must be the soname of the libarchive whose header the build uses, and the Debian
# package that ships it must be the one debian/control recommends.
# Usage: archive_soname_test.sh SOURCE_DIR LIBARCHIVE_LIBRARY
set -euo pipefail
source=${1:?usage: archive_soname_test.sh SOURCE_DIR LIBARCHIVE_LIBRARY}
library=${2:?usage: archive_soname_test.sh SOURCE_DIR LIBARCHIVE_LIBRARY}
fail() { echo "archive_soname_test: $*" >&2; exit 1; }

loaded=$(sed -n 's/.*kArchiveLibraryFile = "\([^"]*\)";.*/\1/p' "$source/src/archive/archive_library.h")
[ -n "$loaded" ] || fail "no kArchiveLibraryFile in src/archive/archive_library.h"
soname=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')
[ "$loaded" = "$soname" ] || fail "the code loads $loaded, but $library (the build's libarchive) is $soname"

# The package that ships the soname, and the Recommends of the binary package.
real=$(dirname "$(readlink -f "$library")")/$soname
owner=$(dpkg -S "$real" 2>/dev/null || dpkg -S "$(readlink -f "$real")" 2>/dev/null) ||
  fail "no Debian package ships $real"
owner=${owner%%:*}
recommends=$(awk '/^Package: quaylot$/ { p = 1 } p && /^Recommends:/ { sub(/^Recommends: */, ""); print; exit }' \
  "$source/debian/control")
[[ ", $recommends," == *", $owner,"* ]] ||
  fail "$soname is in $owner, but debian/control recommends: $recommends"
echo "archive_soname_test: the code loads $soname, which $owner ships and the package recommends"
