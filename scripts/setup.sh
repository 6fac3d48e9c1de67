#!/usr/bin/env bash
# Installs what building, running and testing Zarvo needs on Debian 12.
# Safe to run again: it only calls apt-get when a package is missing.
set -euo pipefail

packages=(
  # Build: compiler, CMake, pkg-config, GoogleTest
  build-essential cmake pkg-config libgtest-dev googletest
  # Window host: GTK 3 and WebKitGTK 4.1; assets are Brotli-compressed
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libx11-dev
  # PDF object model, JSON, HTTPS, credential store, images and their EXIF data
  libqpdf-dev nlohmann-json3-dev libcurl4-openssl-dev libsecret-1-dev libpng-dev zlib1g-dev libjpeg-dev libexif-dev
  # Programs the tools run: the interpreter with its PDF modules, qpdf, the
  # browser, poppler's pdftotext (redaction reads its output back with it)
  python3 python3-pikepdf python3-fitz python3-reportlab python3-pil qpdf chromium poppler-utils
  # Unicode fonts for stamps with Vietnamese text; Noto for the language
  # picker's Thai, Devanagari, Arabic, Chinese, Japanese and Korean names;
  # colour emoji for its flags and the dashboard's and history's symbols
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
  # The standard PDF faces' metric twins: the signature preview shows a name
  # in the face, and at the width, the file gets
  fonts-urw-base35
  # FreeMono: the typewriter signature styles for names the standard faces
  # cannot write (DejaVu Sans Mono has no Vietnamese letters such as "ễ")
  fonts-freefont-ttf
  # Tests: headless display, session bus, keyring, PDF text and page images,
  # the WebDriver server that drives the real window, pointer input through
  # the X server
  xvfb xauth dbus dbus-x11 gnome-keyring python3-gi openssl webkit2gtk-driver xdotool
  # Tests of the installed program: the desktop entry's and the metainfo's
  # validators, the window's class as the X server has it, Debian's checker
  # of the package
  desktop-file-utils appstream x11-utils lintian
  # Tests print a PDF with Ghostscript and read real pdfTeX manuals;
  # benchmarks compare against Ghostscript
  ghostscript texlive-latex-base-doc
  # The compress benchmark's files from other writers: groff's manuals
  # (gropdf) and its own PDF and PostScript, reportlab's user guide
  groff python-reportlab-doc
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

# The front end builds with Node 20 or later and npm (Debian 12's own nodejs
# is 18, so Node comes with the machine, not from this list).
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || true)
if [ -z "$node_major" ] || ! command -v npm >/dev/null; then
  echo "setup: Node.js 20 or later with npm is needed to build the front end (node and npm on PATH)" >&2
  exit 1
fi
if [ "$node_major" -lt 20 ]; then
  echo "setup: Node.js 20 or later is needed to build the front end; found $(node --version)" >&2
  exit 1
fi
