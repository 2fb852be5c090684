#!/usr/bin/env bash
# Builds the standalone application and launches it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel "$(nproc)" --target Quellon_Standalone
exec build/Quellon_artefacts/Release/Standalone/Quellon "$@"
