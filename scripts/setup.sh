#!/usr/bin/env bash
# Installs what building, running and testing Zarvo needs on Debian 12.
# Safe to run again: it only calls apt-get when a package is missing.
set -euo pipefail

packages=(
  # Build: compiler, CMake, pkg-config, GoogleTest
  build-essential cmake pkg-config libgtest-dev googletest
  # Window host: GTK 3 and WebKitGTK 4.1; assets are Brotli-compressed
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libx11-dev
  # PDF object model, JSON, HTTPS, credential store, images
  libqpdf-dev nlohmann-json3-dev libcurl4-openssl-dev libsecret-1-dev libpng-dev zlib1g-dev libjpeg-dev
  # Programs the tools run: the interpreter with its PDF modules, qpdf, the browser
  python3 python3-pikepdf python3-fitz python3-reportlab python3-pil qpdf chromium
  # Unicode fonts for stamps with Vietnamese text
  fonts-dejavu-core
  # Tests: headless display, session bus, keyring, PDF text and page images
  xvfb xauth dbus dbus-x11 gnome-keyring python3-gi poppler-utils openssl
  # Benchmarks compare against Ghostscript
  ghostscript
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
