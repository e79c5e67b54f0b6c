#!/usr/bin/env bash
# Installs what is missing, builds the program and the local stand-in
# service, starts the stand-in on a free loopback port, then the program
# pointed at it; the stand-in stops once the program has exited and no
# version an update put in its place runs either.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# Configured once; after that the build itself configures again when a
# CMake file changed, and compiles only what changed.
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_TESTS=OFF
fi
cmake --build build -j "$(nproc)"

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
standin_data="$data_home/quorvane-standin"
mkdir -p "$standin_data"
# Port 0: the stand-in picks a free loopback port and names it when ready.
build/tools/standin/quorvane-standin --port 0 --data "$standin_data" --site tools/standin/site \
  > "$standin_data/standin.log" 2>&1 &
standin_pid=$!
trap 'kill "$standin_pid" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  grep -q '^listening on' "$standin_data/standin.log" 2>/dev/null && break
  kill -0 "$standin_pid" 2>/dev/null || { cat "$standin_data/standin.log"; exit 1; }
  sleep 0.1
done

base=$(sed -n 's/^listening on //p' "$standin_data/standin.log" | head -n 1)
[ -n "$base" ] || { echo "The stand-in service did not start:"; cat "$standin_data/standin.log"; exit 1; }
export QUORVANE_IDENTITY_URL="$base" QUORVANE_DATABASE_URL="$base" QUORVANE_SITE_URL="$base"
export QUORVANE_ANALYTICS_URL="$base" QUORVANE_CA_FILE="$standin_data/ca.pem"
# Bug reports go to the stand-in too; the connectivity vote asks this computer.
export QUORVANE_REPORT_URL="$base" QUORVANE_REPORT_PROBE_HOSTS="localhost,localhost,localhost,localhost,localhost"
# The stand-in signs its update description with its own key; the program
# takes a key from here only for a loopback update address.
export QUORVANE_UPDATE_PUBLIC_KEY="$(cat "$standin_data/update-public-key.hex")"
# The feed updater's release feed, name, probe host and key, on the stand-in.
export QUORVANE_FEED_URL="$base/feed/appcast.xml" QUORVANE_FEED_APPNAME="Quorvane"
export QUORVANE_FEED_PROBE_HOST="127.0.0.1" QUORVANE_FEED_REGKEY="Quorvane"

# After "Quit & Install" the update script starts the new version detached:
# the service (and Xvfb, where there is no display) stays up for it as long
# as it runs.
run_program='status=0; build/src/app/quorvane "$@" || status=$?; scripts/wait-for-program.sh build/src/app; exit "$status"'
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running under Xvfb."
  xvfb-run -a bash -c "$run_program" quorvane "$@"
else
  bash -c "$run_program" quorvane "$@"
fi
