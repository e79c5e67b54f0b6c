#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# only when some are missing. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache clang-format
  libarchive-dev libxml2-dev libxcb1-dev libpng-dev
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
  gstreamer1.0-plugins-good
  libcurl4-openssl-dev libsqlite3-dev libssl-dev nlohmann-json3-dev libcpp-httplib-dev libjemalloc-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth sox openssl ca-certificates procps
  clang-14 libclang-rt-14-dev
  # tools the benches compare with
  libarchive-tools curl
)

# One query for all of them: a start with nothing missing costs one process.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  sed -n 's/^\([^ ]*\) install ok installed$/\1/p' || true)
declare -A present=()
while read -r package; do [ -n "$package" ] && present[$package]=1; done <<< "$installed"
missing=()
for package in "${packages[@]}"; do
  [ -n "${present[$package]:-}" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
