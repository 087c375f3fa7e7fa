#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the tools need.
# Idempotent: re-running it only checks that everything is there.
set -euo pipefail

PACKAGES=(
  # toolchain and test harness
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  # media
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  # text, JSON, OCR, spelling
  libicu-dev nlohmann-json3-dev
  libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng
  libhunspell-dev hunspell-en-us
  # faces
  libdlib-dev libdlib-data libblas-dev liblapack-dev
  # drawing, hashing, webhook
  libcairo2-dev libpango1.0-dev libfontconfig-dev fonts-dejavu-core fonts-liberation2
  # emoji in the desktop application's notices ("✅ Audio Normalized …")
  fonts-noto-color-emoji
  libssl-dev libcurl4-openssl-dev
  # desktop application
  qt6-base-dev qt6-multimedia-dev libgl-dev xvfb xauth
  # scripts/screen-tour.sh: driving the window and grabbing the X screen
  xdotool imagemagick
  # fixtures and export checks
  sox libxml2-utils poppler-utils espeak-ng
  # tracing a run's system calls (the flush-before-success check)
  strace
  # the watch-folder alert tests: a private session bus and a test certification authority
  dbus-bin dbus-daemon openssl
  # a locale that writes numbers with a decimal comma (generated below)
  locales
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${#missing[@]} package(s): ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

# German numbers use a decimal comma: the tests check under de_DE.UTF-8 that every text
# and file the program writes still uses a point.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "install-deps: generating the locale de_DE.UTF-8"
  if grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi

# Real photographs for the tests and benches, unpacked from Debian's scikit-image data
# package without installing it: the astronaut picture (faces), and photographs and
# textures without text plus a printed page (text recognition).
DATA_DIR=/usr/local/share/lumivane-test-data
DATA_FILES="astronaut.png grass.png gravel.png brick.png coffee.png chelsea.png rocket.jpg coins.png
  hubble_deep_field.jpg camera.png moon.png motorcycle_left.png page.png text.png"
need_data=0
for f in $DATA_FILES; do [ -f "$DATA_DIR/$f" ] || need_data=1; done
if [ $need_data -eq 1 ]; then
  tmp=$(mktemp -d)
  ( cd "$tmp" && apt-get -o DPkg::Lock::Timeout=600 download -qq python3-skimage >/dev/null )
  dpkg-deb -x "$tmp"/python3-skimage_*.deb "$tmp/x"
  $SUDO mkdir -p "$DATA_DIR"
  for f in $DATA_FILES; do
    pic=$(find "$tmp/x" -path '*/skimage/data/*' -name "$f" | head -n 1)
    if [ -z "$pic" ]; then echo "install-deps: $f not found in python3-skimage" >&2; exit 1; fi
    $SUDO cp "$pic" "$DATA_DIR/$f"
  done
  rm -rf "$tmp"
fi
echo "install-deps: all packages present"
