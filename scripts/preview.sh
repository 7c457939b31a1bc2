#!/usr/bin/env bash
# Installs what is missing, builds the effect and the preview window, and opens
# it on the bundled sample. Arguments go to ffglpreview (see --help), e.g.
#   bash scripts/preview.sh pattern -p "Title=HELLO"
#   bash scripts/preview.sh /dev/video0
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target NuvBrindlecast ffglpreview

tool=$build/tools/preview/ffglpreview
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
preview: there is no display to open the window on.
  On a desktop, run this from a terminal inside the session.
  Without one, run it under a virtual X server and keep a screenshot:
    xvfb-run -a -s "-screen 0 1280x720x24" $tool --frames 60 --screenshot preview.png
  or over SSH with X forwarding: ssh -X host, then bash scripts/preview.sh
MSG
  exit 1
fi
exec "$tool" "$@"
