#!/usr/bin/env bash
# The Debian package (run by scripts/test.sh where dpkg-deb and lintian are): builds it with
# scripts/package.sh and checks its file list and modes, its control fields and version, that
# its programs are stripped, that its Depends cover every library the programs link, and that
# lintian finds neither an error nor a warning.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deb="$(bash "$root/scripts/package.sh")"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
passed=0
failed=0
check() {  # check NAME PROBLEMS: passes when PROBLEMS is empty
  if [ -z "$2" ]; then
    passed=$((passed + 1))
    echo "ok   $1"
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n%s\n' "$1" "$2"
  fi
}
field() { dpkg-deb -f "$deb" "$1"; }

# Every file, and nothing else; owned by root, directories and programs 0755, the rest 0644.
expected="/usr/games/kerbo2
/usr/games/kerbo2-headless
/usr/share/applications/kerbo2.desktop
/usr/share/doc/kerbo2/changelog.gz
/usr/share/doc/kerbo2/copyright
$(for n in 16 24 32 48 64 128 256; do echo "/usr/share/icons/hicolor/${n}x$n/apps/kerbo2.png"; done)
/usr/share/man/man6/kerbo2-headless.6.gz
/usr/share/man/man6/kerbo2.6.gz
/usr/share/metainfo/io.github.kerbo2.kerbo2.metainfo.xml"
listing="$(dpkg-deb -c "$deb")"
files="$(awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}' <<<"$listing" | sort)"
check "file list" "$(diff <(sort <<<"$expected") <(echo "$files") || true)"
check "owners and modes" "$(awk '
  $2 != "root/root" { print "owner " $2 ": " $6 }
  $1 ~ /^d/ && $1 != "drwxr-xr-x" { print "mode " $1 ": " $6 }
  $1 ~ /^-/ && $6 ~ /^\.\/usr\/games\// && $1 != "-rwxr-xr-x" { print "mode " $1 ": " $6 }
  $1 ~ /^-/ && $6 !~ /^\.\/usr\/games\// && $1 != "-rw-r--r--" { print "mode " $1 ": " $6 }
  $1 ~ /^[^d-]/ { print "not a file or folder: " $6 }' <<<"$listing")"

# The version is the project's, as both programs say it.
version="$(sed -n 's/^project(kerbo2 VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")"
problems=""
[ "$(field Package)" = kerbo2 ] || problems+="Package: $(field Package)"$'\n'
[ "$(field Version)" = "$version" ] || problems+="Version: $(field Version), project: $version"$'\n'
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || problems+="Architecture"$'\n'
[ "$(field Section)" = games ] || problems+="Section: $(field Section)"$'\n'
[ "$(basename "$deb")" = "kerbo2_${version}_$(dpkg --print-architecture).deb" ] ||
  problems+="file name $(basename "$deb")"$'\n'
for program in kerbo2 kerbo2-headless; do
  said="$(env -u DISPLAY "$tree/usr/games/$program" --version 2>&1 || true)"
  [ "$said" = "$program $version" ] || problems+="$program --version: $said"$'\n'
done
check "control fields and version" "$problems"

problems=""
for program in "$tree"/usr/games/*; do
  file -b "$program" | grep -q ', stripped' || problems+="not stripped: $program"$'\n'
  readelf -S -W "$program" | grep -qE ' \.(debug_[a-z]+|comment|symtab) ' &&
    problems+="debug, symbol or comment section left: $program"$'\n'
done
check "stripped programs" "$problems"

# Each library a program needs comes from a Debian package that Depends names.
depends=" $(field Depends | sed -E 's/\([^)]*\)//g; s/[,|]/ /g' | tr -s ' ') "
problems=""
for program in "$tree"/usr/games/*; do
  for soname in $(objdump -p "$program" | awk '$1 == "NEEDED" {print $2}'); do
    owners="$(dpkg-query -S "*/$soname" 2>/dev/null | awk -v end="/$soname" '{
      at = index($0, ": /"); path = substr($0, at + 2)
      if (substr(path, length(path) - length(end) + 1) != end) next
      n = split(substr($0, 1, at - 1), names, ", ")
      for (i = 1; i <= n; ++i) { sub(/:.*/, "", names[i]); print names[i] } }' | sort -u || true)"
    covered=""
    for owner in $owners; do
      [[ "$depends" == *" $owner "* ]] && covered=yes
    done
    [ -n "$covered" ] ||
      problems+="$(basename "$program") needs $soname (from: ${owners:-no package}), not in Depends"$'\n'
  done
done
check "dependencies cover the linked libraries" "$problems"

# Lintian says nothing but that it runs as root (when it does).
status=0
report="$(lintian --fail-on error,warning "$deb" 2>&1)" || status=$?
report="$(grep -v '^running with root privileges' <<<"$report" || true)"
check "lintian: no errors, no warnings" "$([ "$status" -eq 0 ] || echo "lintian: exit $status")$report"

echo "$deb"
echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
