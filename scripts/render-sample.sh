#!/usr/bin/env bash
# Installs what is missing, builds the module and the render tool, and puts the
# bundled sample through the effect.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
echo "Built build/NuvBrindlecast.so"
