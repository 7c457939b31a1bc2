#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz/) and runs each for the given
# number of seconds (default 60) from its committed seed corpus; new inputs go
# to a scratch folder, never into the repository. A crash, a sanitizer report
# or a leak fails the run and leaves the reproducer in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUV_BUILD_FUZZ=ON -DNUV_BUILD_BENCH=OFF >/dev/null

targets=()
for dir in tests/fuzz/*/; do
  name=$(basename "$dir")
  [ -f "$dir/CMakeLists.txt" ] && targets+=("$name")
done
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/scripts/ubsan-fuzz.supp"
mkdir -p build-fuzz/crashes
for name in "${targets[@]}"; do
  scratch=$(mktemp -d)
  echo "fuzz: $name for ${seconds} s"
  "build-fuzz/tests/fuzz/$name/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build-fuzz/crashes/$name-" "$scratch" "tests/fuzz/$name/corpus"
  rm -rf "$scratch"
done
