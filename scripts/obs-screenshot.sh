#!/usr/bin/env bash
# Runs the real OBS Studio (Debian's obs-studio) unattended on a private Xvfb
# with the FFGL 2 Effect filter and the Nuv Brindlecast module on an image
# source, and saves a screenshot of its window:
#
#   bash scripts/obs-screenshot.sh [OUTPUT.png]   (default assets/readme/obs.png)
#
# Nothing of the user's OBS is touched: HOME and the XDG folders point at a
# scratch folder that holds
#   .config/obs-studio/global.ini                         first run done, the
#                                                         profile and collection
#   .config/obs-studio/basic/profiles/NuvDemo/basic.ini   1280x720, 30 fps
#   .config/obs-studio/basic/scenes/NuvDemo.json          scene "Nuv Demo": the
#                                                         sample picture with
#                                                         the filter
#   .config/obs-studio/plugins/nuv-ffgl-filter/           the plug-in folder,
#                                                         unpacked from the zip
#                                                         scripts/package.sh --obs
#                                                         makes
# and is removed afterwards (KEEP_SCRATCH=1 keeps it). SECONDS_SHOWN (default
# 20) is how long OBS runs before the screenshot; it is then ended.
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-assets/readme/obs.png}
shown=${SECONDS_SHOWN:-20}

bash scripts/package.sh --obs >/dev/null
zip=$(ls -t out/nuv-ffgl-filter-*-obs-*.zip | head -n 1)
picture="$PWD/assets/sample/astronaut.png"

scratch=$(mktemp -d)
xvfb_pid=""
obs_pid=""
cleanup() {
  [ -n "$obs_pid" ] && kill "$obs_pid" 2>/dev/null && wait "$obs_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  if [ "${KEEP_SCRATCH:-0}" = 1 ]; then echo "obs-screenshot: scratch kept in $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT

config="$scratch/.config/obs-studio"
plugin="$config/plugins"
mkdir -p "$config/basic/profiles/NuvDemo" "$config/basic/scenes" "$plugin" "$scratch/recordings"
unzip -q "$zip" -d "$plugin"
module="$plugin/nuv-ffgl-filter/data/effects/NuvBrindlecast.so"

cat >"$config/global.ini" <<INI
[General]
FirstRun=true
LastVersion=486539264
[Basic]
Profile=NuvDemo
ProfileDir=NuvDemo
SceneCollection=NuvDemo
SceneCollectionFile=NuvDemo
ConfigOnNewProfile=false
INI

cat >"$config/basic/profiles/NuvDemo/basic.ini" <<INI
[General]
Name=NuvDemo
[Video]
BaseCX=1280
BaseCY=720
OutputCX=1280
OutputCY=720
FPSType=0
FPSCommon=30
[Output]
Mode=Simple
[SimpleOutput]
FilePath=$scratch/recordings
RecFormat=mkv
INI

# The picture fills the canvas height, centred (bounds: scale inside).
cat >"$config/basic/scenes/NuvDemo.json" <<JSON
{
  "name": "NuvDemo",
  "current_scene": "Nuv Demo",
  "current_program_scene": "Nuv Demo",
  "scene_order": [{"name": "Nuv Demo"}],
  "sources": [
    {
      "id": "scene", "versioned_id": "scene", "name": "Nuv Demo",
      "settings": {
        "id_counter": 1,
        "items": [{
          "name": "Astronaut", "id": 1, "visible": true, "locked": false,
          "pos": {"x": 0.0, "y": 0.0}, "scale": {"x": 1.0, "y": 1.0}, "rot": 0.0,
          "align": 5, "bounds_type": 2, "bounds_align": 0,
          "bounds": {"x": 1280.0, "y": 720.0}
        }]
      }
    },
    {
      "id": "image_source", "versioned_id": "image_source", "name": "Astronaut",
      "settings": {"file": "$picture"},
      "filters": [{
        "id": "nuv_ffgl2_effect", "versioned_id": "nuv_ffgl2_effect",
        "name": "FFGL 2 Effect", "enabled": true,
        "settings": {"ffgl_module": "$module", "Title": "OBS STUDIO"}
      }]
    }
  ],
  "transitions": [],
  "current_transition": "Fade",
  "transition_duration": 300
}
JSON

# Xvfb picks a free display number itself and writes it to the fd.
display_file="$scratch/display"
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "obs-screenshot: Xvfb did not start" >&2; exit 1; }
display=":$(head -n 1 "$display_file")"

env HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" XDG_DATA_HOME="$scratch/.local/share" \
  XDG_CACHE_HOME="$scratch/.cache" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
  obs --multi --collection NuvDemo --profile NuvDemo --scene "Nuv Demo" \
  --disable-missing-files-check >"$scratch/obs.log" 2>&1 &
obs_pid=$!
sleep "$shown"
if ! kill -0 "$obs_pid" 2>/dev/null; then
  echo "obs-screenshot: obs ended early; its output:" >&2
  tail -n 30 "$scratch/obs.log" >&2
  exit 1
fi
mkdir -p "$(dirname "$output")"
# The main window opens at the top left at about 1080 x 730.
ffmpeg -loglevel error -y -f x11grab -video_size 1600x900 -i "$display" -frames:v 1 \
  -vf crop=1080:730:0:0 "$output"
grep -h "FFGL 2 Effect" "$config"/logs/*.txt 2>/dev/null | tail -n 5 || true
echo "Saved $output"
