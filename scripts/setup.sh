#!/usr/bin/env bash
# Installs what the build and the peers need on a Debian 12 machine, only what is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-multimedia-dev qt6-positioning-dev
  qt6-tools-dev qt6-websockets-dev qt6-translations-l10n libsqlite3-dev libxml2-dev libssl-dev libcurl4-openssl-dev zlib1g-dev libzxing-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libcpp-httplib-dev libicu-dev
  gstreamer1.0-plugins-good gstreamer1.0-libav fonts-noto-cjk xvfb xauth libxcb1-dev sqlite3 python3 openssl)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
# Node ships with the machine; Debian's npm conflicts with it, so it is only a fallback.
if ! command -v npm >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q nodejs npm
fi
if [ ! -f "$here/tools/azurite/node_modules/azurite/package.json" ] \
   || ! grep -q '2015-02-21")' "$here/tools/azurite/node_modules/azurite/dist/src/blob/authentication/BlobSharedKeyAuthenticator.js"; then
  (cd "$here/tools/azurite" && npm ci --no-audit --no-fund)
fi
