# SPDX-License-Identifier: MIT
# Drives fsprobe sessions on the nodes of a lab: probe_start NAME NODE starts one (on
# node a or b, through tools/cluster/on), ask NAME COMMAND prints its one-line answer,
# expect NAME COMMAND PATTERN checks the answer against a shell pattern.
# Needs: FSPROBE (the binary), ON (tools/cluster/on with its -d), PROBE_DIR (a folder).
probe_failures=0

probe_start() {
  local name=$1 node=$2
  mkfifo "$PROBE_DIR/$name.in" "$PROBE_DIR/$name.out"
  $ON "$node" "$FSPROBE" <"$PROBE_DIR/$name.in" >"$PROBE_DIR/$name.out" 2>"$PROBE_DIR/$name.err" &
  eval "probe_pid_$name=\$!"
  # Both ends open in this shell: fd 3+ chosen by bash, kept in probe_in_NAME/probe_out_NAME.
  exec {fd_in}>"$PROBE_DIR/$name.in" {fd_out}<"$PROBE_DIR/$name.out"
  eval "probe_in_$name=$fd_in probe_out_$name=$fd_out"
}

probe_stop() {
  local name=$1 in out pid
  eval "in=\$probe_in_$name out=\$probe_out_$name pid=\$probe_pid_$name"
  echo quit >&"$in"
  exec {in}>&- {out}<&-
  wait "$pid" 2>/dev/null
}

ask() {
  local name=$1 in out reply; shift
  eval "in=\$probe_in_$name out=\$probe_out_$name"
  echo "$*" >&"$in"
  if ! read -r -t 60 reply <&"$out"; then reply="err no answer (probe $name ended?)"; fi
  echo "$reply"
}

# expect NAME 'COMMAND' 'PATTERN' [WHY]: records and prints a failure when the answer does
# not match; prints the exchange either way when VERBOSE is set.
expect() {
  local name=$1 command=$2 pattern=$3 why=${4:-} reply
  reply=$(ask "$name" "$command")
  # Only * is a wildcard: the backslashes of escaped line ends are matched as they are.
  local glob=${pattern//\\/\\\\}
  # shellcheck disable=SC2254
  case $reply in
    $glob) [ -z "${VERBOSE:-}" ] || printf '  %s> %-40s %s\n' "$name" "$command" "$reply" ;;
    *) printf 'FAIL %s> %s\n     answered: %s\n     expected: %s%s\n' "$name" "$command" "$reply" "$pattern" \
         "${why:+ ($why)}" >&2
       probe_failures=$((probe_failures + 1)) ;;
  esac
}

# show NAME 'COMMAND': asks and prints the exchange (for the facts, which are seen, not
# checked).
show() {
  local name=$1 command=$2
  printf '  %s> %-44s %s\n' "$name" "$command" "$(ask "$name" "$command")"
}

# send NAME 'COMMAND' and then recv NAME: for a command that blocks (a lock wait) while
# another node acts.
send() {
  local name=$1 in; shift
  eval "in=\$probe_in_$name"
  echo "$*" >&"$in"
}
recv() {
  local name=$1 out reply
  eval "out=\$probe_out_$name"
  if ! read -r -t 60 reply <&"$out"; then reply="err no answer"; fi
  echo "$reply"
}
