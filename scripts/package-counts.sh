#!/usr/bin/env bash
# Counts the Debian packages that apt would install on a minimal Debian 12 (debootstrap
# --variant=minbase: no compiler, no CMake, no git) for the sets of scripts/install-deps.sh a
# player or a tester asks for, and for the .deb that scripts/package.sh built: what
# `apt-get install -s` lists, with --no-install-recommends as install-deps.sh installs, and for
# the .deb also with Recommends, as `apt install ./kerbo2_*.deb` installs. The figures for the
# README and docs/package.md; apt only simulates, and nothing is installed on this machine.
# Usage (as root): bash scripts/package-counts.sh [build-package/kerbo2_VERSION_ARCH.deb]
# The root is made in a temporary folder from the mirror apt uses (about a minute) and removed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deb="${1:-}"
[ -z "$deb" ] || [ -f "$deb" ] || { echo "package-counts.sh: no file $deb" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "package-counts.sh: debootstrap and chroot need root" >&2; exit 2; }
command -v debootstrap >/dev/null ||
  { echo "package-counts.sh: needs debootstrap (apt-get install debootstrap)" >&2; exit 2; }
mirror="$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null ||
  true)"
[ -n "$mirror" ] || mirror="$(awk '/^deb / {print $2; exit}' /etc/apt/sources.list)"

minimal="$(mktemp -d)"
chmod 755 "$minimal"  # apt's own user fetches into it
trap 'rm -rf --one-file-system "$minimal" "$minimal.log"' EXIT
debootstrap --variant=minbase bookworm "$minimal" "$mirror" >"$minimal.log" 2>&1 ||
  { tail -n 20 "$minimal.log"; echo "package-counts.sh: debootstrap failed" >&2; exit 1; }
rm -f "$minimal.log"
cp /etc/resolv.conf "$minimal/etc/"
[ -z "$deb" ] || cp "$deb" "$minimal/tmp/"

sets() { bash "$root/scripts/install-deps.sh" --list "$@"; }
in_minimal() {
  unshare --mount --propagation private -- \
    sh -c 'mount -t proc proc "$0/proc" && exec chroot "$0" "$@"' "$minimal" "$@"
}
count() {  # count WHAT APT-ARGUMENTS...: the packages apt-get would install
  echo "$1: $(in_minimal apt-get install -s "${@:2}" | grep -c '^Inst ')"
}
in_minimal apt-get update -qq
echo "Debian $(cat "$minimal/etc/debian_version"), minbase:" \
  "$(in_minimal dpkg-query -W | wc -l) packages"
count "play (scripts/play.sh)" --no-install-recommends $(sets play)
count "play without libsdl2-dev" --no-install-recommends $(sets play | grep -vx libsdl2-dev)
count "play test (scripts/test.sh --quick)" --no-install-recommends $(sets play test)
count "play test web package (scripts/test.sh)" --no-install-recommends \
  $(sets play test web package)
if [ -n "$deb" ]; then
  count "$(basename "$deb"), itself among them" --no-install-recommends "/tmp/$(basename "$deb")"
  count "$(basename "$deb") with Recommends" "/tmp/$(basename "$deb")"
fi
