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

# True while a process of this user runs an executable of the folder, or
# names the folder or the update script on its command line (the script,
# and the launcher that starts the new version).
program_runs() {
  find /proc/[0-9]*/exe -maxdepth 0 -lname "$app_folder/*" 2>/dev/null | grep -q . && return 0
  pgrep -f -- "$named" | grep -qvx "$$"
}

while program_runs; do sleep 1; done
