#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, headless: starts a private Xvfb
# display (Wine's OpenGL goes through GLX to Mesa's llvmpipe there) and a Wine
# prefix inside the build tree, runs ctest, and stops both again.
#
#   bash scripts/wine-tests.sh [build-windows] [ctest options...]
# Called by scripts/build-windows.sh --tests, which builds and installs first.
#
# When the Linux build's tests are there (build/, or NUV_LINUX_BUILD), the
# Linux render of the bundled sample is made first and ffglrender.exe's render
# of the same frame is compared with it (tests/tool_runs).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
shift || true

export WINEPREFIX="$PWD/$build/wine-prefix"
export WINEDEBUG=-all
export WINEARCH=win64
# No network and no one to click: never offer to install Mono or Gecko.
export WINEDLLOVERRIDES="mscoree=;mshtml="

xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the fd.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  echo "wine-tests: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$display_file")"
rm -f "$display_file"

echo "wine-tests: Wine prefix $WINEPREFIX on display $DISPLAY"
wineboot --init >/dev/null 2>&1 || true
wineserver -w

linux_build=${NUV_LINUX_BUILD:-build}
linux_tool_runs="$linux_build/tests/tool_runs/test_tool_runs"
if [ -x "$linux_tool_runs" ]; then
  reference="$PWD/$build/linux-sample-frame.png"
  rm -f "$reference"
  if NUV_KEEP_RENDER="$reference" "$linux_tool_runs" --gtest_filter='*SampleFrame*' >/dev/null &&
    [ -f "$reference" ]; then
    export NUV_LINUX_RENDER="$reference"
    echo "wine-tests: the Windows render is compared with the Linux one ($reference)"
  else
    echo "wine-tests: the Linux render of the sample failed" >&2
    exit 1
  fi
else
  echo "wine-tests: no Linux build at $linux_build (bash scripts/test.sh makes one);" \
    "the Windows render is not compared with a Linux render"
fi

ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
