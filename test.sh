#!/usr/bin/env bash
# Installs what is missing, builds, starts the storage emulator, runs every test, stops the peers.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"

state=$(mktemp -d /tmp/yunsuiji-test.XXXXXX)
trap '"$here/scripts/peers.sh" stop "$state"; rm -rf "$state"' EXIT
eval "$("$here/scripts/peers.sh" start-azurite "$state")"

export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QT_MEDIA_BACKEND=gstreamer
cd "${YSJ_BUILD_DIR:-$here/build}"
ctest --output-on-failure -j "$(nproc)" "$@"
