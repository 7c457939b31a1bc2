#!/usr/bin/env bash
# Installs, as root on Debian, everything the build, the tests and the render
# tool need. A no-op when every package is already present: apt-get update runs
# only when something is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libglew-dev libstb-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev
  glslang-tools clang libclang-rt-14-dev clang-format
  ffmpeg fontconfig fonts-dejavu-core zip unzip
  libsdl2-dev libimgui-dev xvfb xauth
  libobs-dev obs-studio
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "bootstrap: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi

echo "bootstrap: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
