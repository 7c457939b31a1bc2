#!/usr/bin/env bash
# Installs what is missing, builds the module and the render tool, and puts the
# bundled sample (assets/sample/astronaut.png) through the effect:
#
#   out/brindlecast.mp4          a 2-second clip, the sample swaying in frame
#   out/brindlecast-sheet.png    six frames of that clip side by side
#   out/still-green.png          the look as it ships (green screen)
#   out/still-transparent.png    transparent background, denser cursors
#   out/still-title.png          the performer's own title, full pixel drag
#   out/still-brand.png          a title and a logo (assets/logo/nuv-logo.png)
#   out/still-person-auto.png    "Mask Source" Person (auto) on the sample with
#                                its alpha dropped (ffmpeg makes that copy)
#
# Every frame is a function of its frame number (the tool drives the host
# clock), so two runs give the same pictures. With --readme the stills are
# also copied to assets/readme/, where the README shows them. BUILD_DIR
# chooses the build folder (default build/).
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
mkdir -p out

# The effect is many GPU passes a frame; on a machine without a GPU (Mesa's
# software rasteriser) a frame takes a quarter of a second or more, so the
# clip is short and small and the stills are few.
echo "Rendering out/brindlecast.mp4 (48 frames, 640x360)"
"$tool" "$sample" out/brindlecast.mp4 --size 640x360 --fps 24 --frames 48 \
  --motion sway --contact-sheet out/brindlecast-sheet.png

# Each still is the last of 20 frames, so the effect's motion and inertia are
# already following the sway as they would in a live show.
still() {
  local name=$1
  shift
  echo "Rendering out/$name (20 frames, 960x540)"
  "$tool" "${input:-$sample}" "out/$name" --size 960x540 --fps 24 --frames 20 --motion sway "$@"
}
still still-green.png
still still-transparent.png --param "Background=Transparent" --param "Cursors=0.6"
still still-title.png --param "Title=NUV BRINDLECAST" --param "Drag=1" --param "Windows=14"
still still-brand.png --param "Title=ORBIT CREW" --param "Logo=$PWD/assets/logo/nuv-logo.png" \
  --param "Logo_Place=Top Left"
# The built-in person matte finds the person in the sample without its alpha.
ffmpeg -v error -y -i "$sample" -pix_fmt rgb24 out/astronaut-opaque.png
input=out/astronaut-opaque.png still still-person-auto.png --param "Mask Source=Person (auto)"

if [ "$update_readme" = 1 ]; then
  mkdir -p assets/readme
  cp out/still-green.png out/still-transparent.png out/still-title.png out/still-brand.png \
    out/still-person-auto.png assets/readme/
  echo "Copied the stills to assets/readme/"
fi

echo "Done: out/brindlecast.mp4, out/brindlecast-sheet.png and five stills in out/"
