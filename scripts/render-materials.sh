#!/usr/bin/env bash
# Renders the bundled sample, swaying hard, through every debris material
# with "Debris" at 1, and lays the last frame of each side by side on one
# labelled contact sheet:
#
#   out/materials/<Material>.png   one still per material (and "None", "Auto")
#   out/materials-sheet.png        the twelve stills, labelled, 4 x 3
#
# The background is transparent so that pieces behind the performer show;
# the sheet puts the stills over dark grey. Each still is the last of a short
# swaying clip: the pieces need a few frames of fast movement to break off.
# With --readme the sheet is also copied to assets/readme/, where the README
# shows it. BUILD_DIR chooses the build folder (default build/). Not part of
# the test suite; on a software rasteriser it takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

update_readme=0
for arg in "$@"; do
  case "$arg" in
    --readme) update_readme=1 ;;
    *) echo "usage: $0 [--readme]" >&2; exit 2 ;;
  esac
done

bash scripts/bootstrap.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target NuvBrindlecast ffglrender

tool=$build/tools/render/ffglrender
sample=assets/sample/astronaut.png
font=assets/fonts/Oswald_400Regular.ttf
size=480x270
frames=16
mkdir -p out/materials

materials=("None" "Auto" "Fragment" "Solid" "Leaf Paper" "Water" "Viscous" "Gas Fire"
           "Light" "Sparks" "Sand Dust" "Digital")
n=0
for m in "${materials[@]}"; do
  n=$((n + 1))
  echo "[$n/${#materials[@]}] $m ($frames frames, $size)"
  "$tool" "$sample" "out/materials/$m.png" --size "$size" --fps 24 --frames "$frames" \
    --motion sway:1.6 --motion-period 1.2 --no-progress -q \
    --param "Background=Transparent" --param "Debris=1" --param "Material=$m"
done

# Each still over dark grey with its label, then a 4 x 3 grid.
inputs=()
filters=""
layout=""
i=0
for m in "${materials[@]}"; do
  inputs+=(-i "out/materials/$m.png")
  label=$m
  [ "$m" = "Auto" ] && label="Auto (Digital)"
  [ "$m" = "None" ] && label="None (no debris)"
  filters+="color=c=0x26292e:s=$size:d=1[bg$i];[bg$i][$i:v]overlay=format=auto,"
  filters+="drawtext=fontfile=$font:text='$label':x=12:y=8:fontsize=24:fontcolor=white:"
  filters+="box=1:boxcolor=black@0.55:boxborderw=6[t$i];"
  col=$((i % 4))
  row=$((i / 4))
  x=0
  for ((c = 0; c < col; c++)); do x="$x+w0"; done
  y=0
  for ((r = 0; r < row; r++)); do y="$y+h0"; done
  layout+="${layout:+|}${x}_${y}"
  i=$((i + 1))
done
stack=""
for ((j = 0; j < i; j++)); do stack+="[t$j]"; done
filters+="${stack}xstack=inputs=$i:layout=$layout[sheet]"
ffmpeg -v error -y "${inputs[@]}" -filter_complex "$filters" -map "[sheet]" -frames:v 1 \
  out/materials-sheet.png

if [ "$update_readme" = 1 ]; then
  mkdir -p assets/readme
  cp out/materials-sheet.png assets/readme/materials-sheet.png
  echo "Copied the sheet to assets/readme/"
fi
echo "Done: out/materials-sheet.png and one still per material in out/materials/"
