#!/usr/bin/env bash
# Configures and builds one build tree:
#   scripts/build.sh <dir> [cmake args...]
#   scripts/build.sh <dir> --target <target> -- [cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."

dir=$1
shift
target=()
if [ "${1:-}" = "--target" ]; then
    target=(--target "$2")
    shift 2
    [ "${1:-}" = "--" ] && shift
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" "${target[@]}"
