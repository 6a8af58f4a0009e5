# SPDX-License-Identifier: MIT
# Names and paths of one two-node MooseFS lab, shared by up, down and on.
# QLT_CLUSTER_NAME names the lab (network namespaces, state folder); QLT_CLUSTER_DIR is
# its state folder. Two labs of different names can stand side by side.
lab_name=${QLT_CLUSTER_NAME:-qlt-mfs}
case $lab_name in
  qlt-*) ;;
  *) echo "cluster: QLT_CLUSTER_NAME must begin with qlt- (got '$lab_name')" >&2; exit 2 ;;
esac
# Only names that are safe as file and namespace names.
case $lab_name in
  *[!a-zA-Z0-9_-]*) echo "cluster: QLT_CLUSTER_NAME may hold only letters, digits, - and _" >&2; exit 2 ;;
esac
lab_dir=${QLT_CLUSTER_DIR:-/run/$lab_name}
lab_marker=$lab_dir/.qlt-cluster-lab
ns_server=$lab_name-srv
ns_a=$lab_name-a
ns_b=$lab_name-b
# Addresses exist only inside the lab's namespaces; nothing is routed out of them.
net_prefix=10.213.7
addr_server=$net_prefix.1
addr_a=$net_prefix.2
addr_b=$net_prefix.3

die() { echo "cluster: $*" >&2; exit 1; }

# The host pid of the first process of node A's or B's pid namespace, or nothing.
node_init_pid() {
  local file=$lab_dir/node-$1.pid pid
  [ -e "$lab_marker" ] && [ -r "$file" ] || return 1
  pid=$(cat "$file")
  [ -n "$pid" ] && [ -d "/proc/$pid" ] || return 1
  echo "$pid"
}

# Why this machine cannot hold a lab, or nothing when it can.
lab_unfit_reason() {
  local cmd
  [ "$(id -u)" = 0 ] || { echo "not root (network namespaces and FUSE mounts need root)"; return; }
  [ -c /dev/fuse ] || { echo "no /dev/fuse"; return; }
  for cmd in ip nsenter unshare setpriv perl fusermount3 mfsmaster mfschunkserver mfsmount; do
    command -v "$cmd" >/dev/null 2>&1 || {
      echo "$cmd is missing (packages iproute2, util-linux, fuse3, moosefs-master, moosefs-chunkserver, moosefs-client)"
      return
    }
  done
  unshare --net true 2>/dev/null || { echo "network namespaces are not allowed here"; return; }
  unshare --pid --uts --fork true 2>/dev/null || { echo "pid and host name namespaces are not allowed here"; return; }
}

# "FSTYPE SOURCE" of the mount at PATH from mountinfo (after its optional fields and
# the "-"), or nothing.
mount_type_of() {
  awk -v p="$1" '$5 == p { for (i = 7; i <= NF; i++) if ($i == "-") { print $(i + 1), $(i + 2); exit } }' \
    /proc/self/mountinfo | sed 's/\\043/#/g'
}
