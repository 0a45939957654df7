#!/usr/bin/env bash
# Builds the Debian package kerbo2_<version>_<arch>.deb and prints its path. The build is a
# Release build of its own in build-package/ (or $KERBO2_PACKAGE_BUILD), with Debian's build
# flags and every option set on each run, so nothing of another build leaks in; a second run
# builds only what changed (remove the folder for a build from nothing). The package itself is
# what `cmake --install` lays out with KERBO2_DEB=ON, packed by CPack (cmake/deb.cmake).
# Build chatter goes to standard error; standard output is the package's path alone.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KERBO2_PACKAGE_BUILD:-$root/build-package}"
bash "$root/scripts/install-deps.sh" >&2

# Debian's flags for a package (hardening, reproducible paths), without -g: the programs are
# stripped and there is no debug symbols package to keep the symbols in.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
cxxflags="$(cd "$root" && dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKERBO2_DEB=ON -DKERBO2_WINDOW=ON \
  -DKERBO2_TESTS=OFF -DKERBO2_BENCH=OFF -DKERBO2_FUZZ=OFF -DKERBO2_SANITIZE=OFF -DKERBO2_TSAN=OFF \
  -DKERBO2_WERROR=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" -j"$(nproc)" >&2
rm -f "$build"/kerbo2_*.deb
(cd "$build" && cpack -G DEB) >&2
debs=("$build"/kerbo2_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package.sh: no package made" >&2; exit 1; }
echo "${debs[0]}"
