#!/usr/bin/env bash
# Configures and builds into build/ (Debug, warnings on).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${YSJ_BUILD_DIR:-$here/build}
# ccache may reuse results across precompiled headers only with these relaxations.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-Debug} >/dev/null
cmake --build "$build" -j "$(nproc)"
