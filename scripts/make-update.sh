#!/usr/bin/env bash
# Makes an update package of the program a build made: a zip archive with
# one top folder, Quorvane, that holds the program and every file it runs
# beside it (the list the build writes), so that the update installs a
# version whose page reader and modules are its own.
#   bash scripts/make-update.sh ZIP [BUILD_FOLDER]   (default: build)
set -euo pipefail

zip=${1:?usage: make-update.sh ZIP [BUILD_FOLDER]}
build=${2:-build}
list="$build/update-package-files.txt"
[ -f "$list" ] || { echo "No $list: build the program first (bash scripts/run.sh)." >&2; exit 1; }

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir "$staging/Quorvane"
while IFS= read -r name; do
  [ -n "$name" ] || continue
  [ -f "$build/src/app/$name" ] || { echo "Missing from the build: $build/src/app/$name" >&2; exit 1; }
  cp -p "$build/src/app/$name" "$staging/Quorvane/"
done < "$list"

case "$zip" in /*) target=$zip ;; *) target=$PWD/$zip ;; esac
rm -f "$target"
(cd "$staging" && bsdtar -a -cf "$target" Quorvane)
echo "$target"
