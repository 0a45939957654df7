#!/usr/bin/env bash
# Installs with apt the Debian packages of the sets asked for, skipping what is there.
# Usage: bash scripts/install-deps.sh SET...   (a script asks for the sets it needs)
#        bash scripts/install-deps.sh --list SET...   prints the sets' packages, installs nothing
#   play     build the game and play it: the compiler, CMake and the game's libraries
#   test     the test suite's tools: GoogleTest, Google Benchmark, clang's libFuzzer, Xvfb and
#            the window tests' helpers, chromium for the page tests
#   web      build and serve the browser version: emscripten, CMake, python3
#   package  build and check the Debian package: debhelper and debian/control's Build-Depends,
#            lintian, diffoscope, the desktop entry's and the metainfo's validators
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# One package a line, so that adding one is a one-line change.
play=(
  cmake
  g++
  make
  pkg-config
  libpng-dev
  freeglut3-dev
  libglew-dev
  libopenal-dev
  libx11-dev
  libsdl2-dev
  zlib1g-dev
)
test=(
  libgtest-dev
  libbenchmark-dev
  libxtst-dev
  clang
  libclang-rt-14-dev
  xvfb
  xdotool
  imagemagick
  x11-utils
  desktop-file-utils
  appstream
  groff-base
  strace
  file
  chromium
  python3-websocket
)
web=(
  cmake
  make
  emscripten
  python3
  g++
  libpng-dev
)
# Besides these, the Build-Depends of debian/control (read below).
package=(
  build-essential
  dpkg-dev
  git
  lintian
  diffoscope-minimal
  file
  appstream
  desktop-file-utils
)

# The first choice of each of debian/control's Build-Depends, without versions, architectures
# or profiles; debhelper-compat is debhelper's.
build_depends() {
  awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
       on && /^[ \t]/ { print; next }
       { on = 0 }' "$root/debian/control" |
    tr ',' '\n' | sed -E 's/\|.*//; s/[[(<].*//; s/[[:space:]]//g; s/^debhelper-compat$/debhelper/' |
    grep -v '^$'
}

list=0
[ "${1:-}" != --list ] || { list=1; shift; }
[ $# -gt 0 ] ||
  { echo "usage: bash scripts/install-deps.sh [--list] play|test|web|package..." >&2; exit 2; }
packages=()
for set in "$@"; do
  case "$set" in
    play) packages+=("${play[@]}") ;;
    test) packages+=("${test[@]}") ;;
    web) packages+=("${web[@]}") ;;
    package) packages+=("${package[@]}" $(build_depends)) ;;
    *) echo "install-deps.sh: no set '$set' (play, test, web, package)" >&2; exit 2 ;;
  esac
done

if [ "$list" -eq 1 ]; then
  printf '%s\n' "${packages[@]}" | sort -u
  exit 0
fi
missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
