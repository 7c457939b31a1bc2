#!/usr/bin/env bash
# Checks a Windows release zip as a VJ would unpack it: one top folder named
# like the zip, holding NuvBrindlecast.dll (whose tables must pass
# scripts/check-windows-dll.sh: exactly plugMain and SetLogCallback exported,
# only system DLLs imported), INSTALL.txt, every licence text, and tools/ with
# ffglvalidate.exe and ffglrender.exe (importing only system DLLs and
# OPENGL32) and their note. Exits 1 on anything missing.
#
#   bash scripts/check-windows-zip.sh out/NuvBrindlecast-1.0-windows-x86_64.zip
set -euo pipefail
zip=${1:?usage: check-windows-zip.sh FILE.zip}
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$zip" .zip)

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked"

status=0
tools=(tools/ffglvalidate.exe tools/ffglrender.exe)
expected=(NuvBrindlecast.dll INSTALL.txt LICENSE.txt tools/README.txt "${tools[@]}")
for font in "$here"/../assets/fonts/OFL-*.txt; do
  expected+=("licenses/$(basename "$font")")
done
expected+=(licenses/GLEW.txt licenses/stb.txt licenses/Apache-2.0.txt licenses/NOTICE-selfie-segmentation.txt)
for file in "${expected[@]}"; do
  if [ ! -f "$unpacked/$name/$file" ]; then
    echo "check-windows-zip: $name/$file is missing from $zip" >&2
    status=1
  fi
done
for note in INSTALL.txt tools/README.txt; do
  if ! grep -q $'\r$' "$unpacked/$name/$note" 2>/dev/null; then
    echo "check-windows-zip: $note does not have Windows line ends" >&2
    status=1
  fi
done
if [ -f "$unpacked/$name/NuvBrindlecast.dll" ]; then
  bash "$here/check-windows-dll.sh" "$unpacked/$name/NuvBrindlecast.dll" || status=1
fi
for program in "${tools[@]}"; do
  if [ -f "$unpacked/$name/$program" ]; then
    bash "$here/check-windows-dll.sh" --program "$unpacked/$name/$program" || status=1
  fi
done
[ "$status" = 0 ] && echo "check-windows-zip: ok ($zip)"
exit "$status"
