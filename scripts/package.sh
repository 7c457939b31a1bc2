#!/usr/bin/env bash
# Builds the module and packs the release zip a VJ unpacks:
#
#   out/NuvBrindlecast-<version>-<platform>.zip
#     NuvBrindlecast.so     the module (NuvBrindlecast.dll on Windows)
#     INSTALL.txt           where to put it
#     licenses/             the fonts' OFL texts, the GLEW and stb notices
#
# The version is the CMake project version (the plug-in version hosts see);
# the platform suffix comes from the build's NUV_PLATFORM. BUILD_DIR chooses
# the build folder (default build/), OUT_DIR where the zip goes (default out/).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
build=${BUILD_DIR:-build}
out=${OUT_DIR:-out}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j"$(nproc)" --target NuvBrindlecast

# NUV_VERSION and NUV_PLATFORM, as the build was configured.
# shellcheck disable=SC1091
source "$build/packaging/release.env"
name="NuvBrindlecast-${NUV_VERSION}-${NUV_PLATFORM}"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/$name" >/dev/null
mkdir -p "$out"
zip_path="$(cd "$out" && pwd)/$name.zip"
rm -f "$zip_path"
(cd "$stage" && zip -qr -X "$zip_path" "$name")
echo "Packed $out/$name.zip"
