#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine: the Debian packages that are
# missing (among them the icon renderer, the packaging tools and the CJK font the interface is drawn
# in), then the npm packages of the front end and of the stand-in service (npm ci).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev nlohmann-json3-dev libbrotli-dev
  libsodium-dev libarchive-dev libsecret-1-dev libgtest-dev googletest
  openssl minisign ca-certificates
  librsvg2-bin dpkg-dev fonts-noto-cjk
)
if [ "${1:-}" = "--test" ]; then
  packages+=(xvfb xauth webkit2gtk-driver gnome-keyring dbus dbus-x11 xclip x11-utils xdotool openbox imagemagick procps fonts-droid-fallback iproute2 util-linux libsecret-tools python3-dbus desktop-file-utils)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then missing+=(nodejs npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

stamp() { [ -f "$1/node_modules/.package-lock.json" ] && [ "$1/node_modules/.package-lock.json" -nt "$1/package-lock.json" ]; }
stamp . || npm ci --no-audit --no-fund
if [ -f tests/service/package-lock.json ]; then stamp tests/service || npm ci --prefix tests/service --no-audit --no-fund; fi
