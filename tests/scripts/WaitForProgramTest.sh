#!/usr/bin/env bash
# scripts/wait-for-program.sh waits for the program, the update script that
# follows it and the new version that script starts, then returns.
#
# Each of the three runs until the test lets it go (it waits to read a pipe
# of its own), so what runs at each step is the test's doing, not the
# machine's speed; and each step is held until the wait has looked at it
# twice.
set -euo pipefail
wait_script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/wait-for-program.sh"
work=$(mktemp -d)
# Whatever of the test still runs ends with it: each names the folder.
trap 'pkill -f -- "$work/" || true; rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/update"
mkfifo "$work/program-gate" "$work/update-gate" "$work/new-version-gate"
# Says what failed, and what of the test still ran then.
fail() {
  echo "$1"
  pgrep -af -- "$work" || true
  exit 1
}
let_go() { echo > "$work/$1-gate"; }

# At most this many looks, a tenth of a second apart, for a helper to be
# seen: each look costs more on a busy machine, so the bound grows with it.
most_looks=600
seen_within_bound() {
  for _ in $(seq "$most_looks"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
program_runs() { [ -n "$(find /proc/[0-9]*/exe -maxdepth 0 -lname "$work/app/*" -print -quit 2>/dev/null)" ]; }
named_runs() { pgrep -f -- "$1" > /dev/null; }

# The program: a copy of cat, run from the folder until its pipe is written;
# started as the default run starts it, by a name that does not give the
# folder, so only what it runs tells.
cp /bin/cat "$work/app/quorvane"
(cd "$work/app" && exec -a quorvane ./quorvane "$work/program-gate" > /dev/null) &
# The new version: runs from the same folder until let go, then leaves a mark.
cat > "$work/update/quorvane" <<SH
#!/bin/sh
read _ < "$work/new-version-gate"
touch "$work/new-version-ended"
SH
# The update script: waits for the program, puts the new version in its
# place and starts it detached.
cat > "$work/update/tarn_updater.sh" <<SH
#!/bin/sh
read _ < "$work/update-gate"
cp "$work/update/quorvane" "$work/app/quorvane.new" && mv "$work/app/quorvane.new" "$work/app/quorvane"
nohup "$work/app/quorvane" > /dev/null 2>&1 &
SH
chmod +x "$work/update/quorvane" "$work/update/tarn_updater.sh"
seen_within_bound program_runs || fail "the program did not start"

bash "$wait_script" "$work/app" &
wait_pid=$!
# Not yet returned: running, sleeping or waiting on the disk, not a zombie.
wait_runs() {
  local state
  state=$(cut -d' ' -f3 "/proc/$wait_pid/stat" 2>/dev/null) || return 1
  [ "$state" != Z ] && [ "$state" != X ]
}
# Holds until the wait has looked at least twice more (each look ends in a
# `sleep 1` of its own; the first one seen may have begun before), or has
# returned.
looked_twice_more() {
  local seen=" " count=0 pid
  while wait_runs; do
    for pid in $(pgrep -P "$wait_pid" -x sleep); do
      case "$seen" in *" $pid "*) ;; *) seen="$seen$pid "; count=$((count + 1)) ;; esac
    done
    [ "$count" -ge 3 ] && return 0
    sleep 0.05
  done
  return 1
}

looked_twice_more || fail "returned while the program ran"
# "Quit & Install": the program starts the update script, then ends.
setsid "$work/update/tarn_updater.sh" &
seen_within_bound named_runs "$work/update/tarn_updater.sh" || fail "the update script did not start"
let_go program
seen_within_bound eval '! program_runs' || fail "the program did not end"
looked_twice_more || fail "returned while the update script ran"
let_go update
seen_within_bound named_runs "$work/app/quorvane" || fail "the new version did not start"
seen_within_bound eval '! named_runs "$work/update/tarn_updater.sh"' || fail "the update script did not end"
looked_twice_more || fail "returned while the new version ran"
let_go new-version
wait "$wait_pid" || fail "the wait failed"
[ -e "$work/new-version-ended" ] || fail "returned while the new version still ran"

# Nothing of the folder runs: it returns at once.
timeout 60 bash "$wait_script" "$work/app" || fail "did not return with nothing running"
echo ok
