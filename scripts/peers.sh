#!/usr/bin/env bash
# Starts or stops the storage emulator on free loopback ports with a temporary location.
#   scripts/peers.sh start-azurite <state-dir>   prints shell exports for its endpoints
#   scripts/peers.sh stop <state-dir>           stops every peer whose PID file is there
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

wait_port() {
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

case "${1:-}" in
start-azurite)
  state=$2
  mkdir -p "$state/azurite"
  blob=$(free_port); queue=$(free_port); table=$(free_port)
  node "$here/tools/azurite/node_modules/azurite/dist/src/azurite.js" \
    --blobHost 127.0.0.1 --blobPort "$blob" --queueHost 127.0.0.1 --queuePort "$queue" \
    --tableHost 127.0.0.1 --tablePort "$table" --location "$state/azurite" --silent --disableTelemetry \
    >"$state/azurite.log" 2>&1 &
  echo $! >"$state/azurite.pid"
  wait_port "$blob" || { echo "storage emulator did not start; see $state/azurite.log" >&2; exit 1; }
  echo "export YSJ_TEST_AZURITE_BLOB=http://127.0.0.1:$blob/devstoreaccount1/"
  echo "export YSJ_TEST_AZURITE_QUEUE=http://127.0.0.1:$queue/devstoreaccount1/"
  echo "export YSJ_TEST_AZURITE_TABLE=http://127.0.0.1:$table/devstoreaccount1/"
  ;;
stop)
  state=$2
  for pidfile in "$state"/*.pid; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$pidfile"
  done
  ;;
*)
  echo "usage: $0 start-azurite <dir> | stop <dir>" >&2
  exit 2
  ;;
esac
