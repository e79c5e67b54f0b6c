#!/usr/bin/env bash
# Returns once no program of APP_FOLDER runs any more, nor an update script
# on its way to start one: "Quit & Install" ends the program, and the
# update script then starts the new version detached, from the same folder.
#
#   scripts/wait-for-program.sh APP_FOLDER [SCRIPT_NAME]
set -euo pipefail

app_folder=$(realpath "$1")
script_name=${2:-tarn_updater.sh}
regex_of() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g'; }
named=$(regex_of "$app_folder/")\|$(regex_of "$script_name")

# This wait and what started it (a shell, timeout) name the folder and the
# script on their command lines too, and are not what it waits for.
own_chain=" $$ "
caller=$PPID
while [ "$caller" -gt 1 ]; do
  own_chain="$own_chain$caller "
  caller=$(awk '/^PPid:/ { print $2 }' "/proc/$caller/status" 2>/dev/null || echo 0)
done

# True while a process of this user runs an executable of the folder, or
# names the folder or the update script on its command line (the script,
# and the launcher that starts the new version).
# (find reports the links it cannot read, of the kernel's own threads and of
# processes gone meanwhile, with a failure: what it found is what counts.)
program_runs() {
  [ -n "$(find /proc/[0-9]*/exe -maxdepth 0 -lname "$app_folder/*" -print -quit 2>/dev/null)" ] && return 0
  # Read whole before it is looked through: a pipe's far end, forked from
  # this shell, would bear its command line until it starts.
  local pid
  for pid in $(pgrep -f -- "$named"); do
    case "$own_chain" in *" $pid "*) ;; *) return 0 ;; esac
  done
  return 1
}

# A process of the chain is out of sight for the moment it takes to start
# the next program (its command line is empty while it is replaced, and a
# busy machine may stretch that moment): nothing runs only when two looks a
# second apart both find nothing.
quiet_looks=0
while [ "$quiet_looks" -lt 2 ]; do
  if program_runs; then quiet_looks=0; else quiet_looks=$((quiet_looks + 1)); fi
  [ "$quiet_looks" -ge 2 ] || sleep 1
done
