#!/usr/bin/env bash
# Installs what is missing, builds, starts the storage emulator and the stand-in service with
# demo data on loopback, and runs the client against them. The peers stop when the client ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
build=${YSJ_BUILD_DIR:-$here/build}

state=$(mktemp -d /tmp/yunsuiji-run.XXXXXX)
trap '"$here/scripts/peers.sh" stop "$state"; rm -rf "$state"' EXIT
eval "$("$here/scripts/peers.sh" start-azurite "$state")"

port=${YSJ_DEVSERVICE_PORT:-8090}
"$build/devservice/yunsuiji-devservice" --port "$port" --data "$state/service" &
echo $! >"$state/devservice.pid"
for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

export YSJ_HOME=${YSJ_HOME:-$HOME/.local/share/yunsuiji-demo}
export YSJ_HOSTS_AUTH="http://127.0.0.1:$port/" YSJ_HOSTS_API="http://127.0.0.1:$port/"
export YSJ_HOSTS_WEB="http://127.0.0.1:$port/" YSJ_HOSTS_FORM="http://127.0.0.1:$port/"
export YSJ_STORAGE_BLOB="$YSJ_TEST_AZURITE_BLOB" YSJ_STORAGE_QUEUE="$YSJ_TEST_AZURITE_QUEUE"
export QTWEBENGINE_DISABLE_SANDBOX=1 QT_MEDIA_BACKEND=gstreamer
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the client offscreen (QT_QPA_PLATFORM=offscreen)."
  export QT_QPA_PLATFORM=offscreen
fi
"$build/src/yunsuiji" "$@"
