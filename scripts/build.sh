#!/usr/bin/env bash
# Configures and builds into build/ (Debug, warnings on).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${YSJ_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-Debug} >/dev/null
cmake --build "$build" -j "$(nproc)"
