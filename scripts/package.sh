#!/usr/bin/env bash
# Builds the module and packs the release zip a VJ unpacks:
#
#   out/NuvBrindlecast-<version>-<platform>.zip
#     NuvBrindlecast.so     the module (NuvBrindlecast.dll on Windows)
#     INSTALL.txt           where to put it
#     LICENSE.txt           the project's MIT licence
#     licenses/             the fonts' OFL texts, the GLEW and stb notices,
#                           the segmentation weights' Apache-2.0 text and notice
#     tools/                Windows only: ffglvalidate.exe, ffglrender.exe and
#                           README.txt, for FFGL plug-in authors
#   out/NuvBrindlecast-<version>-linux-x86_64-debug/NuvBrindlecast.so.debug
#                           the Linux module's debug information, kept out of
#                           the zip (the module in the zip is stripped)
#
#   out/nuv-ffgl-filter-<version>-obs-linux-x86_64.zip    (--obs)
#     nuv-ffgl-filter/      the folder a user copies into
#                           ~/.config/obs-studio/plugins/ (the layout OBS 28
#                           and later scan):
#       bin/64bit/nuv-ffgl-filter.so   the OBS filter (GPL-2.0-or-later)
#       data/effects/       the effect module, its MIT licence and licenses/
#       INSTALL.txt, COPYING the install note and the GPL-2.0 text
#
#   bash scripts/package.sh             the Linux zip, from build/
#   bash scripts/package.sh --obs       the OBS plug-in zip, from build/
#   bash scripts/package.sh --windows   the Windows zip, from the MinGW build in
#                                       build-windows/ (made by
#                                       scripts/build-windows.sh when missing),
#                                       then checked by
#                                       scripts/check-windows-zip.sh
#
# The version is the CMake project version (the plug-in version hosts see);
# the platform suffix comes from the build's NUV_PLATFORM. BUILD_DIR chooses
# the build folder, OUT_DIR where the zip goes (default out/).
set -euo pipefail
cd "$(dirname "$0")/.."

windows=0
obs=0
case "${1:-}" in
  "") ;;
  --windows) windows=1 ;;
  --obs) obs=1 ;;
  *) echo "usage: bash scripts/package.sh [--windows|--obs]" >&2; exit 2 ;;
esac
out=${OUT_DIR:-out}

bash scripts/bootstrap.sh
if [ "$obs" = 1 ]; then
  build=${BUILD_DIR:-build}
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$build" -j"$(nproc)" --target NuvBrindlecast nuv-ffgl-filter
  # shellcheck disable=SC1091
  source "$build/packaging/release.env"
  name="nuv-ffgl-filter-${NUV_VERSION}-obs-${NUV_PLATFORM}"
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  cmake --install "$build" --prefix "$stage/module" >/dev/null
  folder="$stage/nuv-ffgl-filter"
  mkdir -p "$folder/bin/64bit" "$folder/data/effects"
  cp "$build/tools/obs/nuv-ffgl-filter.so" "$folder/bin/64bit/"
  cp "$stage/module/NuvBrindlecast.so" "$folder/data/effects/"
  cp -r "$stage/module/licenses" "$folder/data/effects/"
  cp LICENSE "$folder/data/effects/LICENSE.txt"
  strip --strip-unneeded "$folder/bin/64bit/nuv-ffgl-filter.so" "$folder/data/effects/NuvBrindlecast.so"
  cp packaging/INSTALL-obs.txt "$folder/INSTALL.txt"
  cp /usr/share/common-licenses/GPL-2 "$folder/COPYING"
  mkdir -p "$out"
  zip_path="$(cd "$out" && pwd)/$name.zip"
  rm -f "$zip_path"
  (cd "$stage" && zip -qr -X "$zip_path" nuv-ffgl-filter)
  echo "Packed $out/$name.zip"
  exit 0
fi
if [ "$windows" = 1 ]; then
  build=${BUILD_DIR:-build-windows}
  if [ ! -f "$build/CMakeCache.txt" ]; then
    if [ "$build" != build-windows ]; then
      echo "package: $build is not configured; make it with scripts/build-windows.sh" >&2
      exit 1
    fi
    bash scripts/build-windows.sh
  fi
else
  build=${BUILD_DIR:-build}
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
fi
targets=(NuvBrindlecast)
[ "$windows" = 1 ] && targets+=(ffglvalidate ffglrender)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# NUV_VERSION and NUV_PLATFORM, as the build was configured.
# shellcheck disable=SC1091
source "$build/packaging/release.env"
name="NuvBrindlecast-${NUV_VERSION}-${NUV_PLATFORM}"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/$name" >/dev/null
mkdir -p "$out"
if [ "$windows" = 0 ]; then
  # The zip carries the module without its debug information (a fifth of the
  # size); that goes to a file beside the zip, which the module names, so a
  # debugger given the folder finds it for a crash from the field.
  module="$stage/$name/NuvBrindlecast.so"
  debug_dir="$out/$name-debug"
  mkdir -p "$debug_dir"
  objcopy --only-keep-debug "$module" "$debug_dir/NuvBrindlecast.so.debug"
  strip --strip-unneeded "$module"
  objcopy --add-gnu-debuglink="$debug_dir/NuvBrindlecast.so.debug" "$module"
  # MAX_MODULE_BYTES=0 lifts the limit, for a sanitizer build's module,
  # whose instrumentation alone is more than twice the release's size.
  size=$(stat -c %s "$module")
  limit=${MAX_MODULE_BYTES:-$((4 * 1024 * 1024))}
  if [ "$limit" -gt 0 ] && [ "$size" -gt "$limit" ]; then
    echo "package: the stripped module is $size bytes, over $limit" >&2
    exit 1
  fi
  glibc=$(objdump -T "$module" | grep -o 'GLIBC_[0-9.]*' | sort -u -V | tail -n 1)
  echo "The module needs glibc ${glibc#GLIBC_} or newer; its debug information is in $debug_dir/"
fi
zip_path="$(cd "$out" && pwd)/$name.zip"
rm -f "$zip_path"
(cd "$stage" && zip -qr -X "$zip_path" "$name")
if [ "$windows" = 1 ]; then
  # What a VJ unpacks: the DLL exporting the two entry points and nothing
  # else, the note and the licences. A zip that fails is not left behind.
  bash scripts/check-windows-zip.sh "$zip_path" || { rm -f "$zip_path"; exit 1; }
fi
echo "Packed $out/$name.zip"
