#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Stands a two-node MooseFS lab up, runs the short cross-node checks, takes the lab down
# and checks that nothing of it is left. Exit status 77 (skipped, the reason printed)
# where the machine cannot hold a lab.
# usage: cluster_test.sh FSPROBE STATE_DIR
set -uo pipefail
fsprobe=${1:?usage: cluster_test.sh FSPROBE STATE_DIR}
state=${2:?usage: cluster_test.sh FSPROBE STATE_DIR}
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/../../tools/cluster" && pwd)

. "$tools/lab.sh"
reason=$(lab_unfit_reason)
if [ -n "$reason" ]; then
  echo "SKIPPED: the two-node MooseFS lab cannot stand up here: $reason"
  exit 77
fi

mkdir -p "$(dirname "$state")"
state=$(cd "$(dirname "$state")" && pwd)/$(basename "$state")
# A lab name of this build tree's own, so that a `make cluster` or another tree's test
# on the same machine is left alone.
export QLT_CLUSTER_NAME=qlt-mfs-t$(printf %s "$state" | cksum | cut -c1-6)
# The lab's folders live under /run, not in the build tree: the MooseFS daemons drop to
# their own user, who cannot reach a tree checked out under a private folder (mktemp -d).
export QLT_CLUSTER_DIR=/run/$QLT_CLUSTER_NAME
. "$tools/lab.sh"

trap '"$tools/down"' EXIT
start=$SECONDS
"$tools/up" || { echo "FAIL: the lab did not stand up" >&2; exit 1; }
echo "lab up in $((SECONDS - start)) s"
status=0
"$here/cross_node_check.sh" "$fsprobe" "$QLT_CLUSTER_DIR" || status=1

# Left as a killed run leaves it (node a's processes and the master gone, the mounts
# with no master behind them), the lab must still come down whole.
for pid in $(ip netns pids "$ns_server"); do
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = mfsmaster ] && kill -KILL "$pid"
done
kill -KILL "$(node_init_pid a)"
trap - EXIT
"$tools/down" || { echo "FAIL: down reported what it could not remove" >&2; status=1; }
left=""
for ns in "$ns_server" "$ns_a" "$ns_b"; do [ -e "/run/netns/$ns" ] && left="$left namespace $ns"; done
grep -q " $QLT_CLUSTER_DIR/" /proc/self/mountinfo && left="$left mounts under $QLT_CLUSTER_DIR"
[ -e "$QLT_CLUSTER_DIR" ] && left="$left $QLT_CLUSTER_DIR"
[ -z "$left" ] || { echo "FAIL: left behind after down:$left" >&2; status=1; }
echo "lab up, checked and down in $((SECONDS - start)) s"
exit $status
