#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a list writer relies on across the two nodes of a lab, checked with one fsprobe on
# each node (and a second one on node a) acting on one file of the shared file system.
# usage: cross_node_check.sh FSPROBE LAB_DIR [--full]
# --full adds the slow ones: 200 rewrites watched from the other node, 200 replaces, and
# an unflushed write on node b met by a write on node a (about 30 s). VERBOSE=1 prints
# every exchange. Exit status 1 when anything is not as expected.
set -uo pipefail
FSPROBE=${1:?usage: cross_node_check.sh FSPROBE LAB_DIR [--full]}
lab=${2:?usage: cross_node_check.sh FSPROBE LAB_DIR [--full]}
full=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/../../tools/cluster" && pwd)
ON="$tools/on -d $lab"
A=$lab/mnt-a/qlt-cross-node
B=$lab/mnt-b/qlt-cross-node
PROBE_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qlt-probe.XXXXXX")
. "$here/probe.sh"

probe_start a a
probe_start a2 a
probe_start b b
finish() {
  for p in a a2 b; do probe_stop "$p" 2>/dev/null; done
  rm -rf "$PROBE_DIR" "$A"
}
trap finish EXIT
rm -rf "$A" && mkdir -p "$A" || { echo "cannot make $A" >&2; exit 1; }

section() { echo "== $*"; }
micros() { sed -n 's/.*at=\([0-9]*\).*/\1/p' <<<"$1"; }

section "two machines: host names and pid namespaces of their own"
expect a whoami "ok host=*-a pid=*"
expect b whoami "ok host=*-b pid=*"
host_a=$(ask a whoami); host_b=$(ask b whoami)
host_a=${host_a#ok host=}; host_b=${host_b#ok host=}
[ "${host_a%% *}" != "${host_b%% *}" ] || { echo "FAIL both nodes answer $host_a" >&2; probe_failures=$((probe_failures + 1)); }

section "locks: each kind keeps its own kind out, on this node and the other; fcntl and flock do not meet"
echo "list line" >"$A/locks"
for held in posix lockf ofd flock; do
  for tried in posix lockf ofd flock; do
    if [ "$held" = flock ] || [ "$tried" = flock ]; then
      if [ "$held" = "$tried" ]; then want="err EAGAIN"; else want="ok"; fi
    else
      want="err EAGAIN"
    fi
    expect a "open f $A/locks rw" ok
    expect a "lock f $held try" ok
    for other in a2 b; do
      dir=$A; [ $other = b ] && dir=$B
      expect "$other" "open f $dir/locks rw" ok
      expect "$other" "lock f $tried try" "$want" "$held held on node a, $tried tried on $other"
      expect "$other" "close f" ok
    done
    expect a "close f" ok
  done
done

section "locks: one process takes both kinds without waiting on itself"
expect a "open f $A/locks rw" ok
expect a "lock f posix try" ok
expect a "lock f flock try" ok
expect a "open g $A/locks rw" ok
expect a "lock g flock try" "err EAGAIN" "flock of another descriptor"
expect a "close g" ok
expect b "open f $B/locks rw" ok
send b "lock f posix wait"
sleep 0.2
expect a "unlock f posix" ok
reply=$(recv b)
[ "$reply" = ok ] || { echo "FAIL node b's waiting lock after node a's unlock: $reply" >&2; probe_failures=$((probe_failures + 1)); }
expect b "close f" ok
expect a "close f" ok

section "an in-place rewrite on node a: node b's old descriptor sees the new bytes and size at once"
echo "old line one" >"$A/list"
expect b "open pre $B/list rw" ok
expect b "read pre" 'ok 13 old line one\n'
for text in 'new first line, longer than the old one\nsecond\n' 'short\n'; do
  size=$(printf "$text" | wc -c)
  expect a "open f $A/list rw" ok
  expect a "lock f posix wait" ok
  expect a "lock f flock wait" ok
  expect a "rewrite f $text" "ok at=*"
  expect a "close f" ok
  expect b "lock pre posix wait" ok
  expect b "fstat pre" "ok size=$size *" "old descriptor's size right after a's rewrite"
  expect b "read pre" "ok $size $text" "old descriptor's bytes right after a's rewrite"
  expect b "unlock pre posix" ok
done
expect b "close pre" ok

section "O_APPEND on node b, opened before node a's in-place change, lands at the true end"
printf 'one\ntwo\nthree\nfour\n' >"$A/append"
expect b "open app $B/append w,append" ok
expect a "open f $A/append rw" ok
expect a "lock f posix wait" ok
expect a "rewrite f ONE\n" "ok at=*"
expect a "unlock f posix" ok
expect b "lock app posix wait" ok
expect b "write app from b\n" "ok at=*"
expect b "unlock app posix" ok
expect a "read f" 'ok 11 ONE\nfrom b\n' "b's line after a shrank the file"
expect a "rewrite f ONE\nTWO\nTHREE\nFOUR\nFIVE\n" "ok at=*"
expect b "write app again\n" "ok at=*"
expect b "close app" ok
expect a "read f" 'ok 30 ONE\nTWO\nTHREE\nFOUR\nFIVE\nagain\n' "b's line after a grew the file"
expect a "close f" ok

section "a rename on node a: node b's old descriptor keeps the old file; the path names the new one"
echo old >"$A/renamed"
expect b "open old $B/renamed rw" ok
expect a "replace $A/renamed new contents\n" "ok at=*"
expect b "read old" 'ok 4 old\n' "old descriptor after the replace"
expect b "lock old posix try" ok
expect b "readpath $B/renamed" 'ok 13 new contents\n' "the path after the replace"
expect b "open new $B/renamed rw" ok
expect b "lock new posix try" ok "the new file's lock is not the old one's"
expect b "close new" ok
expect b "close old" ok

section "a lease on node a does not see node b's open"
echo x >"$A/leased"
expect a "open f $A/leased r" ok
expect a "lease f wr" ok
expect b "open o $B/leased rw" ok
expect a "getlease f" "ok wr breaks=0"
expect b "close o" ok
expect a "lease f un" ok
expect a "close f" ok

section "a tmux server started on node a is driven from the host, and runs as node a"
echo "written on node b" | $ON b sh -c "cat >'$B/from-b'"
socket=$PROBE_DIR/tmux
$ON a tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "hostname; cat '$A/from-b'; exec sleep 600"
screen=""
deadline=$((SECONDS + 10))
while [ $SECONDS -lt $deadline ]; do
  screen=$(tmux -S "$socket" capture-pane -p 2>/dev/null)
  [[ $screen == *"written on node b"* ]] && break
  sleep 0.05
done
tmux -S "$socket" kill-server 2>/dev/null
if [[ $screen == *"${host_a%% *}"*"written on node b"* ]]; then
  [ -z "${VERBOSE:-}" ] || echo "  the pane shows: $(echo $screen)"
else
  echo "FAIL the tmux pane on node a shows '$(echo $screen)', not node a's host name and node b's line" >&2
  probe_failures=$((probe_failures + 1))
fi

section "how the mount looks"
expect a "statfs $A" "ok type=0x65735546"
. "$tools/lab.sh"
mounted=$(mount_type_of "$lab/mnt-a")
if [[ $mounted == "fuse mfs#"* ]]; then
  [ -z "${VERBOSE:-}" ] || echo "  mountinfo: $mounted"
else
  echo "FAIL mountinfo shows $lab/mnt-a as '$mounted', not fuse with source mfs#" >&2
  probe_failures=$((probe_failures + 1))
fi

if [ "$full" = --full ]; then
  section "200 in-place rewrites on node a, watched through node b's old descriptor"
  echo start >"$A/watched"
  expect a "open f $A/watched rw" ok
  expect b "open pre $B/watched r" ok
  slowest=0; stale=0
  for i in $(seq 1 200); do
    len=$(( (i * 37) % 300 + 1 ))
    text=$(printf "%0${len}d" "$i" | tr 0 x)
    ask b "read pre" >/dev/null
    send b "waitsize pre $len 3000"
    wrote=$(ask a "rewrite f $text")
    seen=$(recv b)
    case $seen in
      ok*) lag=$(( $(micros "$seen") - $(micros "$wrote") )); [ $lag -gt $slowest ] && slowest=$lag ;;
      *) stale=$((stale + 1)) ;;
    esac
    [ "$(ask b "read pre")" = "ok $len $text" ] || stale=$((stale + 1))
  done
  echo "  node b saw each new size at most $slowest us after node a's fsync; stale: $stale of 200"
  [ $stale -eq 0 ] || probe_failures=$((probe_failures + 1))
  expect a "close f" ok
  expect b "close pre" ok

  section "node a replaces a file 200 times while node b opens, locks and reads it"
  echo 0 >"$A/replaced"
  errors=""
  for i in $(seq 1 200); do
    send a "replace $A/replaced n$i\n"
    ask b "open p $B/replaced rw" | grep -v '^ok$' >>"$PROBE_DIR/replace-errors"
    ask b "lock p posix wait" | grep -v '^ok$' >>"$PROBE_DIR/replace-errors"
    ask b "read p" | grep -v '^ok ' >>"$PROBE_DIR/replace-errors"
    ask b "close p" >/dev/null
    recv a >/dev/null
  done
  errors=$(sort "$PROBE_DIR/replace-errors" | uniq -c)
  echo "  errors on node b: ${errors:-none}"
  [ -z "$errors" ] || probe_failures=$((probe_failures + 1))

  section "an unflushed write on node b meets a write on node a (about 30 s)"
  printf 'one\n' >"$A/pending"
  expect a "open f $A/pending rw" ok
  expect b "open app $B/pending w,append" ok
  expect b "write app from b\n" "ok at=*"
  expect a "read f" 'ok 4 one\n' "b's write is still in b's cache"
  start=$EPOCHREALTIME
  expect a "overwrite f o" "ok at=*"
  waited=$(( (${EPOCHREALTIME/./} - ${start/./}) / 1000 ))
  echo "  node a's write that changes nothing took $waited ms"
  expect a "read f" 'ok 11 one\nfrom b\n' "after a's write, b's line is there"
  expect b "close app" ok
  expect a "close f" ok
fi

if [ $probe_failures -eq 0 ]; then
  echo "cross-node checks passed"
else
  echo "cross-node checks: $probe_failures failed" >&2
  exit 1
fi
