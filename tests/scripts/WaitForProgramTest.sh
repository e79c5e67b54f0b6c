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

# Not yet ended: running, sleeping or waiting on the disk, not a zombie.
alive() {
  local state
  state=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) || return 1
  [ "$state" != Z ] && [ "$state" != X ]
}
# Holds until the check (a command) holds, for as long as what is to bring
# it about goes on (another command): however slow the machine, a helper
# that starts or ends is seen to, and one whose starter has ended without
# it fails at once.
holds_while_going() {
  until $1; do
    $2 || { $1; return; }
    sleep 0.1
  done
}
program_runs() { [ -n "$(find /proc/[0-9]*/exe -maxdepth 0 -lname "$work/app/*" -print -quit 2>/dev/null)" ]; }
named_runs() { pgrep -f -- "$1" > /dev/null; }

# The program: a copy of cat, run from the folder until its pipe is written;
# started as the default run starts it, by a name that does not give the
# folder, so only what it runs tells.
cp /bin/cat "$work/app/quorvane"
(cd "$work/app" && exec -a quorvane ./quorvane "$work/program-gate" > /dev/null) &
program_pid=$!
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
program_going() { alive "$program_pid"; }
holds_while_going program_runs program_going || fail "the program did not start"

bash "$wait_script" "$work/app" &
wait_pid=$!
# Holds until the wait has looked at least twice more (each look ends in a
# `sleep 1` of its own; the first one seen may have begun before), or has
# returned.
looked_twice_more() {
  local seen=" " count=0 pid
  while alive "$wait_pid"; do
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
script_pid=$!
script_going() { alive "$script_pid"; }
script_runs() { named_runs "$work/update/tarn_updater.sh"; }
holds_while_going script_runs script_going || fail "the update script did not start"
let_go program
program_ended() { ! program_runs; }
holds_while_going program_ended program_going || fail "the program did not end"
looked_twice_more || fail "returned while the update script ran"
let_go update
# The script starts the new version by a child of its own, which goes by the
# script's name until it becomes the new version.
new_version_runs() { named_runs "$work/app/quorvane"; }
holds_while_going new_version_runs script_runs || fail "the new version did not start"
while script_runs; do sleep 0.1; done
looked_twice_more || fail "returned while the new version ran"
let_go new-version
wait "$wait_pid" || fail "the wait failed"
[ -e "$work/new-version-ended" ] || fail "returned while the new version still ran"

# Nothing of the folder runs: it returns at once.
timeout 60 bash "$wait_script" "$work/app" || fail "did not return with nothing running"
echo ok
