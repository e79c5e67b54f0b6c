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
mkdir -p "$work/app" "$work/update" "$work/shims"
mkfifo "$work/program-gate" "$work/update-gate" "$work/new-version-gate" "$work/elsewhere-gate"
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

# Each look of the wait begins with one `find`, which the wait runs here
# through a shim that counts it: the wait's own pace, not a clock, measures
# how long it waits.
cat > "$work/shims/find" <<SH
#!/bin/sh
echo >> "$work/looks"
exec $(command -v find) "\$@"
SH
chmod +x "$work/shims/find"
: > "$work/looks"
looks() { wc -l < "$work/looks"; }
start_wait() { PATH="$work/shims:$PATH" bash "$wait_script" "$work/app" "$@" & }

# Told the update script's path, so that no other update script of this
# user (another test's) keeps it waiting.
start_wait "$work/update/tarn_updater.sh"
wait_pid=$!
# Holds until a wait (its PID) has looked at least twice more (the first
# look counted may have begun before), or has returned.
looked_twice_more() {
  local from
  from=$(looks)
  while alive "$1"; do
    [ "$(looks)" -ge $((from + 3)) ] && return 0
    sleep 0.05
  done
  return 1
}
# Holds until a wait (its PID) has returned, or has begun MOST looks more:
# false then.
returns_within_looks() {
  local from
  from=$(looks)
  while alive "$1" && [ "$(looks)" -lt $((from + $2)) ]; do sleep 0.05; done
  [ "$(looks)" -lt $((from + $2)) ]
}

looked_twice_more "$wait_pid" || fail "returned while the program ran"
# "Quit & Install": the program starts the update script, then ends.
setsid "$work/update/tarn_updater.sh" &
script_pid=$!
script_going() { alive "$script_pid"; }
# Run by its interpreter: the wait names the script's path too.
script_runs() { named_runs "^/bin/sh $work/update/tarn_updater.sh"; }
holds_while_going script_runs script_going || fail "the update script did not start"
let_go program
program_ended() { ! program_runs; }
holds_while_going program_ended program_going || fail "the program did not end"
looked_twice_more "$wait_pid" || fail "returned while the update script ran"
let_go update
# The script starts the new version by a child of its own, which goes by the
# script's name until it becomes the new version.
new_version_runs() { named_runs "$work/app/quorvane"; }
holds_while_going new_version_runs script_runs || fail "the new version did not start"
while script_runs; do sleep 0.1; done
looked_twice_more "$wait_pid" || fail "returned while the new version ran"
let_go new-version
# Once the new version is gone, the wait returns within two looks more (the
# one that may have seen it last, then two that find nothing), three at
# most.
while new_version_runs; do sleep 0.1; done
returns_within_looks "$wait_pid" 4 || fail "still waiting after the new version ended"
wait "$wait_pid" || fail "the wait failed"
[ -e "$work/new-version-ended" ] || fail "returned while the new version still ran"

# Nothing of the folder runs: it returns after the two looks that find
# nothing, though the shell that started it names the folder and the script
# on its command line, and stays until it returns.
PATH="$work/shims:$PATH" bash -c 'bash "$@" && true' shell "$wait_script" "$work/app" "$work/update/tarn_updater.sh" &
idle_wait_pid=$!
returns_within_looks "$idle_wait_pid" 3 || fail "did not return with nothing running"
wait "$idle_wait_pid" || fail "the wait with nothing running failed"

# Told no script name, it waits for an update script of the default name,
# wherever it is.
mkdir "$work/elsewhere"
cat > "$work/elsewhere/tarn_updater.sh" <<SH
#!/bin/sh
read _ < "$work/elsewhere-gate"
SH
chmod +x "$work/elsewhere/tarn_updater.sh"
setsid "$work/elsewhere/tarn_updater.sh" &
elsewhere_pid=$!
elsewhere_going() { alive "$elsewhere_pid"; }
elsewhere_runs() { named_runs "^/bin/sh $work/elsewhere/tarn_updater.sh"; }
holds_while_going elsewhere_runs elsewhere_going || fail "the update script elsewhere did not start"
start_wait
default_wait_pid=$!
looked_twice_more "$default_wait_pid" || fail "returned while an update script of the default name ran"
let_go elsewhere
# Another test's update script may keep it waiting longer: only its return
# is awaited.
wait "$default_wait_pid" || fail "the wait for the default name failed"
echo ok
