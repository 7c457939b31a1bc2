#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
# With NUV_SANITIZE=1 the same is done in build-sanitize/ with AddressSanitizer
# and UndefinedBehaviorSanitizer; leaks kept by the GL driver stack are ignored
# (scripts/lsan.supp), every other report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

build=build
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${NUV_SANITIZE:-0}" = "1" ]; then
  build=build-sanitize
  options+=(-DNUV_SANITIZE=ON -DNUV_BUILD_BENCH=OFF)
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

cmake -S . -B "$build" "${options[@]}"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
