#!/usr/bin/env bash
# scripts/wait-for-program.sh waits for the program, the update script that
# follows it and the new version that script starts, then returns.
set -euo pipefail
wait_script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/wait-for-program.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/update"
cp /bin/sleep "$work/app/quorvane"
# The new version: runs a while from the same folder, then leaves a mark.
cat > "$work/update/quorvane" <<SH
#!/bin/sh
sleep 3
touch "$work/new-version-ended"
SH
# The update script: waits for the program, puts the new version in its
# place and starts it detached.
cat > "$work/update/tarn_updater.sh" <<SH
#!/bin/sh
sleep 2
cp "$work/update/quorvane" "$work/app/quorvane.new" && mv "$work/app/quorvane.new" "$work/app/quorvane"
nohup "$work/app/quorvane" > /dev/null 2>&1 &
SH
chmod +x "$work/update/quorvane" "$work/update/tarn_updater.sh"

"$work/app/quorvane" 1 &
setsid "$work/update/tarn_updater.sh" &
# The wait begins once the update script runs, as it does when the program
# quits; a busy machine may take a moment to start it.
started=no
for _ in $(seq 600); do
  if pgrep -f -- "$work/update/tarn_updater.sh" > /dev/null; then started=yes; break; fi
  sleep 0.1
done
[ "$started" = yes ] || { echo "the update script did not start"; exit 1; }
timeout 60 bash "$wait_script" "$work/app"
[ -e "$work/new-version-ended" ] || { echo "returned while the new version still ran"; exit 1; }

# Nothing of the folder runs: it returns at once.
timeout 20 bash "$wait_script" "$work/app" || { echo "did not return with nothing running"; exit 1; }
echo ok
