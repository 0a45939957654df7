#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need; skips what is there.
# With package names as arguments, installs those instead (the browser version's).
set -euo pipefail

packages=(cmake g++ make pkg-config libpng-dev freeglut3-dev libglew-dev libopenal-dev
  libgtest-dev libbenchmark-dev libx11-dev libxtst-dev clang libclang-rt-14-dev xvfb xdotool
  imagemagick x11-utils desktop-file-utils appstream groff-base strace dpkg-dev file lintian)
[ $# -gt 0 ] && packages=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
