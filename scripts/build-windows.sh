#!/usr/bin/env bash
# Cross-builds the Windows module build-windows/NuvBrindlecast.dll with
# MinGW-w64, from the same sources and CMake project as the Linux build.
#
#   bash scripts/build-windows.sh          the DLL only
#   bash scripts/build-windows.sh --tests  the DLL, the stand-in host and the
#                                          Windows test programs, then checks
#                                          the DLL's tables and runs the tests
#                                          under Wine on a private Xvfb display
#
# Installs what it needs (as root on Debian, like scripts/bootstrap.sh). GLEW
# for Windows is compiled inside the build tree from Debian's own source
# package; stb comes from libstb-dev and GoogleTest from libgtest-dev's sources.
set -euo pipefail
cd "$(dirname "$0")/.."

with_tests=0
case "${1:-}" in
  "") ;;
  --tests) with_tests=1 ;;
  *) echo "usage: bash scripts/build-windows.sh [--tests]" >&2; exit 2 ;;
esac

build=build-windows
packages=(cmake make dpkg-dev g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libstb-dev)
if [ "$with_tests" = 1 ]; then
  packages+=(libgtest-dev wine wine64 xvfb xauth libgl1-mesa-dri)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# GLEW's source comes from the deb-src entry of the suite the machine runs.
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
srclist=/etc/apt/sources.list.d/nuv-glew-src.sources
need_update=0
if [ ! -f "$srclist" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "build-windows: adding a deb-src entry for GLEW's source needs root" >&2
    exit 1
  fi
  cat > "$srclist" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "build-windows: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  echo "build-windows: installing ${missing[*]}"
  apt-get update -qq
  need_update=0
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

mkdir -p "$build"
glew_src=$(find "$build/glew-source" -mindepth 1 -maxdepth 1 -type d -name 'glew-*' 2>/dev/null | head -n1 || true)
if [ -z "$glew_src" ] || [ ! -f "$glew_src/src/glew.c" ]; then
  [ "$need_update" = 1 ] && apt-get update -qq
  rm -rf "$build/glew-source"
  mkdir -p "$build/glew-source"
  (cd "$build/glew-source" && apt-get source -qq glew)
  glew_src=$(find "$build/glew-source" -mindepth 1 -maxdepth 1 -type d -name 'glew-*' | head -n1)
fi
if [ ! -f "$glew_src/src/glew.c" ]; then
  echo "build-windows: GLEW's source package has no src/glew.c" >&2
  exit 1
fi

# The person network is turned into C++ by a generator the build runs, so it
# is built for this machine first, on its own, and handed to the cross build.
env -u CC -u CXX cmake -S matte/gen -B "$build/matte-gen" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/matte-gen" -j"$(nproc)"

options=(
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
  -DNUV_MATTE_GEN="$PWD/$build/matte-gen/nuv_matte_gen"
  -DCMAKE_BUILD_TYPE=Release
  -DNUV_GLEW_SOURCE="$PWD/$glew_src"
  -DNUV_STB_INCLUDE=/usr/include/stb
  -DNUV_BUILD_BENCH=OFF
)
if [ "$with_tests" = 1 ]; then
  options+=(-DNUV_BUILD_TESTS=ON -DNUV_GTEST_SOURCE=/usr/src/googletest)
else
  options+=(-DNUV_BUILD_TESTS=OFF)
fi

cmake -S . -B "$build" "${options[@]}"
cmake --build "$build" -j"$(nproc)"
bash scripts/check-windows-dll.sh "$build/NuvBrindlecast.dll"

if [ "$with_tests" = 1 ]; then
  bash scripts/wine-tests.sh "$build"
fi
echo "build-windows: $build/NuvBrindlecast.dll"
