#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a list writer relies on across the two nodes of a lab, checked with one fsprobe on
# each node (and a second one on node a) acting on one file of the shared file system.
# usage: cross_node_check.sh FSPROBE LAB_DIR [--full] [--stale]
# --full adds the slow ones: 200 rewrites watched from the other node, 200 replaces, and
# an unflushed write on node b met by a write on node a (about 30 s). --stale adds what
# unlocked appends do when they meet another node's write (STALE_TRIES tries of each,
# 20 by default; minutes, as a try whose two writes meet waits about 30 s). VERBOSE=1
# prints every exchange. Exit status 1 when anything is not as expected.
set -uo pipefail
usage="usage: cross_node_check.sh FSPROBE LAB_DIR [--full] [--stale]"
FSPROBE=${1:?$usage}
lab=${2:?$usage}
shift 2
full="" stale=""
for option in "$@"; do
  case $option in
    --full) full=--full ;;
    --stale) stale=--stale ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
tries=${STALE_TRIES:-20}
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

section "a writer on node b that keeps the file open sees it as long as its own writes took it"
printf 'one\ntwo\nthree\nfour\n' >"$A/kept"
expect b "open app $B/kept w,append" ok
expect b "lock app posix wait" ok
expect b "write app b1\n" "ok at=*"
expect b "unlock app posix" ok
expect a "open f $A/kept rw" ok
expect a "lock f posix wait" ok
expect a "rewrite f ONE\nb1\n" "ok at=*"
expect a "unlock f posix" ok
expect a "stat $A/kept" "ok size=7 *"
expect b "stat $B/kept" "ok size=22 *" "node b, holding the file open after writing to it, after a shrank it"
expect b "readpath $B/kept" "ok 22 ONE\nb1\n*" "node b reads NUL bytes up to its own end"
expect b "lock app posix wait" ok
expect b "write app b2\n" "ok at=*"
expect b "unlock app posix" ok
expect a "read f" 'ok 10 ONE\nb1\nb2\n' "b's next append goes to the true end"
expect b "close app" ok
expect b "stat $B/kept" "ok size=10 *" "node b, once the writer closed it"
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

if [ "$stale" = --stale ]; then
  section "a >> on node b right after node a changed the file's size in place (seen, not checked)"
  # Node b's kernel puts an O_APPEND write at the end it knows, which may be from before
  # node a's change: after a shrink the line lands past the true end (NUL bytes before it),
  # after a growth over node a's new bytes. No lock is taken, as by a shell's >>.
  base=$(printf 'L%02d a line of the list, as long as most\\n' $(seq 1 40))
  grown=$(printf 'L%02d a line of the list, as long as most\\n' $(seq 1 41))
  shrunk=$(printf 'L%02d a line of the list, as long as most\\n' $(seq 2 40))
  expect a "open f $A/stale rw,creat" ok
  placed_past=0; placed_over=0; whole=0; cut=0; made=0
  for i in $(seq 1 "$tries"); do
    for change in shrink grow; do
      expect a "rewrite f $base" "ok at=*"
      sleep 0.2
      [ $change = shrink ] && text=$shrunk || text=$grown
      at=$(( ${EPOCHREALTIME/./} + 100000 ))
      send a "at $at rewrite f $text"
      send b "at $((at + (i % 4) * 500)) appendpath $B/stale B$i from node b\n"
      recv a >/dev/null; recv b >/dev/null
      sleep 0.2
      made=$((made + 1))
      case $(python3 - "$A/stale" "B$i from node b" <<'END'
import re, sys
data = open(sys.argv[1], "rb").read()
lines = data.decode(errors="replace").split("\n")[:-1]
if b"\0" in data: print("past")
elif not all(re.fullmatch(r"L\d\d a line of the list, as long as most|B\d+ from node b", l) for l in lines): print("over")
elif sys.argv[2] in lines: print("whole")
else: print("cut")
END
      ) in
        past) placed_past=$((placed_past + 1)) ;;
        over) placed_over=$((placed_over + 1)) ;;
        whole) whole=$((whole + 1)) ;;
        *) cut=$((cut + 1)) ;;
      esac
    done
  done
  expect a "close f" ok
  echo "  of $made appends 0-1.5 ms after node a's change: $placed_past past the true end (NUL bytes before"
  echo "  them), $placed_over over node a's bytes, $cut cut away by node a's cut, $whole whole at the true end"

  section "two >> at one instant, on two nodes and on one node (seen; one node checked)"
  # Each O_APPEND write goes where its own kernel thinks the end is. On one machine the
  # end is found and written under the inode's lock; across the nodes each kernel's idea of
  # the size may lag the other node's write, and one line then lands over the other.
  for pair in "a b" "a a2"; do
    set -- $pair
    over=0; pairs=0
    for i in $(seq 1 "$tries"); do
      : >"$A/both"
      at=$(( ${EPOCHREALTIME/./} + 50000 ))
      dir1=$A; [ "$1" = b ] && dir1=$B
      dir2=$A; [ "$2" = b ] && dir2=$B
      send "$1" "at $at appendpath $dir1/both first line, from $1, try $i\n"
      send "$2" "at $((at + (i % 5) * 200)) appendpath $dir2/both second line, from $2, try $i\n"
      recv "$1" >/dev/null; recv "$2" >/dev/null
      pairs=$((pairs + 1))
      grep -qx "first line, from $1, try $i" "$A/both" && grep -qx "second line, from $2, try $i" "$A/both" &&
        [ "$(wc -l <"$A/both")" = 2 ] || over=$((over + 1))
    done
    echo "  nodes $1 and $2: $over of $pairs pairs lost bytes of a line (appends 0-0.8 ms apart)"
    if [ "$2" = a2 ] && [ $over -ne 0 ]; then
      echo "FAIL two appenders on one node lost bytes" >&2; probe_failures=$((probe_failures + 1))
    fi
  done

fi

if [ $probe_failures -eq 0 ]; then
  echo "cross-node checks passed"
else
  echo "cross-node checks: $probe_failures failed" >&2
  exit 1
fi
