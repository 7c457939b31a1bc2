#!/usr/bin/env bash
# Runs ffglvalidate on the product module in the sanitizer build (AddressSanitizer
# and UndefinedBehaviorSanitizer; build it first with NUV_SANITIZE=1
# bash scripts/test.sh). Arguments go to ffglvalidate; by default level 3 with
# a fixed seed, as CI runs it; options given (a --module-log of your own too)
# come after the script's. The long local run:
#   bash scripts/validate.sh --level 5 --seed 1
set -euo pipefail
cd "$(dirname "$0")/.."
build=${NUV_VALIDATE_BUILD:-build-sanitize}
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if [ $# -eq 0 ]; then
  set -- --level 3 --seed 1
fi
for needed in "$build/tools/validate/ffglvalidate" "$build/NuvBrindlecast.so"; do
  if [ ! -f "$needed" ]; then
    echo "validate: $needed is not built yet. Build it first with" >&2
    echo "  NUV_SANITIZE=1 bash scripts/test.sh" >&2
    echo "or check the normal build: NUV_VALIDATE_BUILD=build bash scripts/validate.sh" >&2
    exit 1
  fi
done
start=$SECONDS
# The module's own log lines go beside the build, not between the results.
"$build/tools/validate/ffglvalidate" --uniform-names --module-log "$build/validate-module.log" \
  "$@" "$build/NuvBrindlecast.so"
echo "validate: $((SECONDS - start)) s"
