#!/usr/bin/env bash
# Builds the Debian source package and the binary packages (kerbo2 and kerbo2-dbgsym) with
# dpkg-buildpackage -us -uc, and prints the path of the .changes file that names them all.
# The files git tracks in this tree, as they are now, are copied to
# build-package/kerbo2-VERSION/ (or under $KERBO2_PACKAGE_BUILD) and built there, so that no
# build folder or stray file gets into the source package; the packages land in build-package/.
# Every run builds from nothing. Build chatter goes to standard error; arguments go on to
# dpkg-buildpackage, and the environment to dpkg-buildflags (DEB_CXXFLAGS_APPEND=-Werror).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${KERBO2_PACKAGE_BUILD:-$root/build-package}"
bash "$root/scripts/install-deps.sh" package >&2

version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
source="$out/kerbo2-$version"
rm -rf "$source" "$out"/kerbo2_"$version"[._]* "$out"/kerbo2-dbgsym_"$version"_*
mkdir -p "$source"
(cd "$root" && git ls-files -z | tar --null --no-recursion -T - -cf -) | tar -C "$source" -xf -
# The source package's tar keeps the modes it finds, and a checkout's follow the builder's umask
# (0002 makes them group-writable): every folder and every program git marks executable 0755,
# every other file 0644, so that the source package is the same under any umask.
chmod -R u=rwX,go=rX "$source"

(cd "$source" && dpkg-buildpackage -us -uc -J"$(nproc)" "$@") >&2
changes="$out/kerbo2_${version}_$(dpkg --print-architecture).changes"
[ -f "$changes" ] || { echo "package.sh: no $changes made" >&2; exit 1; }
echo "$changes"
