#!/usr/bin/env bash
# Builds and runs the person matte's quality benchmark: the bundled sample's
# cut-out on plain, busy and backlit backgrounds at 1920 x 1080 (made by the
# benchmark from fixed seeds), keyed by "Person (auto)" and compared with the
# cut's own alpha. Prints the figures with the guided edge step off (the
# network's mask as it is) and on, then the edges' steadiness on a slow pan,
# their lag behind a fast-moving cut, and the matte's cost at 1280 x 720 next
# to a copy, each with the step off and on.
#
#   scripts/matte-bench.sh [--dump DIR]   DIR gets each frame and its masks
#
# BUILD_DIR chooses the build folder (default build/). Runs headless (EGL).
set -euo pipefail
cd "$(dirname "$0")/.."

dump=""
case "${1:-}" in
  --dump) dump=${2:?--dump needs a folder}; mkdir -p "$dump/plain" "$dump/guided" ;;
  "") ;;
  *) echo "usage: $0 [--dump DIR]" >&2; exit 2 ;;
esac

build=${BUILD_DIR:-build}
cmake --build "$build" -j2 --target bench_matte_quality
bin="$build/bench/matte/bench_matte_quality"

echo "== network mask as it leaves the network (--plain)"
"$bin" --plain ${dump:+--dump "$dump/plain"}
echo
echo "== guided edge step (the module as it ships)"
"$bin" ${dump:+--dump "$dump/guided"}
echo
echo "== steadiness on a slow pan: network mask as it is, then guided"
"$bin" --plain --pan
"$bin" --pan
echo
echo "== a cut moving 20 px a frame: network mask as it is, then guided"
"$bin" --plain --move
"$bin" --move
echo
echo "== cost"
"$bin" --cost
