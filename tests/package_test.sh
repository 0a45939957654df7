#!/usr/bin/env bash
# The Debian package, built as a distribution builds it (run by scripts/test.sh): two clean
# clones of this repository's HEAD, at two different paths under two umasks, each build the
# source package and the binary packages with scripts/package.sh (dpkg-buildpackage), with
# Debian's build flags and warnings as errors, the first running the test suite, the second
# with nocheck. Checks that the two builds give bit-identical packages, that the first ran the
# suite and passed it, the package's file list and modes, its control fields and version, that
# its programs are stripped and their debug information is in kerbo2-dbgsym, that its Depends
# cover every library the programs link, and that desktop-file-validate, appstreamcli and
# lintian find neither an error nor a warning: this machine's, and Debian 13's when
# KERBO2_DEBIAN13_ROOT names a Debian 13 root that has them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
inside=""  # the copy in a Debian 13 root, below
trap 'rm -rf "$work" ${inside:+"$inside"}' EXIT
[ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ] ||
  echo "package: the tree has uncommitted changes; the package is built from HEAD"

# The two builds, one after the other (each uses every processor), as two builders' machines
# may differ: another path, and another umask for the clone and the build (a group-writable
# 0002 gives the clone's files and folders other modes). The first runs the tests at build
# time, the second is asked not to (DEB_BUILD_OPTIONS=nocheck), which must not change a byte.
builds=("$work/1/kerbo2" "$work/second-build/kerbo2")
umasks=(0022 0002)
options=("" nocheck)
for i in 0 1; do
  if ! (umask "${umasks[$i]}" &&
    git -c advice.detachedHead=false clone -q "$root" "${builds[$i]}" &&
    DEB_BUILD_OPTIONS="${options[$i]}" DEB_CXXFLAGS_APPEND=-Werror \
      bash "${builds[$i]}/scripts/package.sh") \
    >"$work/changes$i" 2>"$work/build$i.log"; then
    tail -n 40 "$work/build$i.log"
    echo "package: build $((i + 1)) failed (log above)"
    echo "package: 0 passed, 1 failed"
    exit 1
  fi
done
changes="$(cat "$work/changes0")"
out="$(dirname "$changes")"
arch="$(dpkg --print-architecture)"
version="$(sed -n 's/^project(kerbo2 VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")"
deb="$out/kerbo2_${version}_$arch.deb"
dbgsym="$out/kerbo2-dbgsym_${version}_$arch.deb"

passed=0
failed=0
skipped=0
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

# Reproducible: the second build, made at another path under another umask and with nocheck,
# gives the same bytes.
problems=""
for name in "kerbo2_$version.dsc" "kerbo2_$version.tar.xz" "$(basename "$deb")" \
  "$(basename "$dbgsym")"; do
  other="$(dirname "$(cat "$work/changes1")")/$name"
  if [ ! -f "$out/$name" ] || [ ! -f "$other" ]; then
    problems+="$name: not made by both builds"$'\n'
  elif ! cmp -s "$out/$name" "$other"; then
    problems+="$name differs between the builds:"$'\n'
    problems+="$(diffoscope --text - "$out/$name" "$other" 2>&1 | head -n 60 || true)"$'\n'
  fi
done
check "two builds (two paths, two umasks, one with nocheck) give bit-identical packages" "$problems"

# Debian's flags, with warnings as errors, reached every compile.
problems="$(grep -E '^/usr/bin/c\+\+ .* -c [^ ]+\.cpp$' "$work/build0.log" |
  grep -vE -- ' -Werror .*-D_FORTIFY_SOURCE=2 |-D_FORTIFY_SOURCE=2 .* -Werror ' |
  sed 's/.* -c /without Debian'"'"'s flags or -Werror: /' || true)"
grep -qE '^/usr/bin/c\+\+ .* -c [^ ]+\.cpp$' "$work/build0.log" || problems="no compile in the log"
check "Debian's build flags and -Werror on every compile" "$problems"

# The test suite runs at build time, all of it passing (the window's tests aside: they need
# an X server and tools of their own); with nocheck no test is built or run. The autopkgtest
# that only asks the programs for their help and version is declared superficial, the one that
# plays a game is not.
problems=""
summary='^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$'
ran="$(grep -E "$summary" "$work/build0.log" || true)"
[[ "$ran" =~ ^100%\ tests\ passed,\ 0\ tests\ failed\ out\ of\ [1-9] ]] ||
  problems+="build 1 ran no test suite, or not all of it passed: ${ran:-no ctest summary}"$'\n'
! grep -qE "$summary" "$work/build1.log" || problems+="build 2, with nocheck, ran tests"$'\n'
problems+="$(grep -E '^/usr/bin/c\+\+ .* -c [^ ]+/tests/[^ ]+\.cpp$' "$work/build1.log" |
  sed 's/.* -c /built with nocheck: /' || true)"
autopkgtests="$(awk -v RS= -F '\n' '{
    tests = ""; superficial = 0
    for (i = 1; i <= NF; ++i) {
      if ($i ~ /^Tests:/) tests = substr($i, 7)
      if ($i ~ /^Restrictions:.*[ ,]superficial([ ,]|$)/) superficial = 1
    }
    n = split(tests, names, /[ ,]+/)
    for (k = 1; k <= n; ++k)
      if (names[k] != "") print names[k], superficial ? "superficial" : "full"
  }' "${builds[0]}/debian/tests/control" | sort)"
[ "$autopkgtests" = $'headless-game full\nwindow-game-command-line superficial' ] ||
  problems+="autopkgtests: $autopkgtests"$'\n'
check "tests at build time, none with nocheck; the superficial autopkgtest says so" "$problems"

tree="$work/tree"
dpkg-deb -x "$deb" "$tree"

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

# The version is the project's, as both programs and the changelog say it, and the changelog's
# entry is dated the day the metainfo gives for the release.
problems=""
[ "$(field Package)" = kerbo2 ] || problems+="Package: $(field Package)"$'\n'
[ "$(field Version)" = "$version" ] || problems+="Version: $(field Version), project: $version"$'\n'
[ "$(field Architecture)" = "$arch" ] || problems+="Architecture: $(field Architecture)"$'\n'
[ "$(field Section)" = games ] || problems+="Section: $(field Section)"$'\n'
for program in kerbo2 kerbo2-headless; do
  said="$(env -u DISPLAY "$tree/usr/games/$program" --version 2>&1 || true)"
  [ "$said" = "$program $version" ] || problems+="$program --version: $said"$'\n'
done
released="$(sed -n 's/^set(KERBO2_RELEASE_DATE \([0-9-]*\))/\1/p' "$root/CMakeLists.txt")"
entry="$(zcat "$tree/usr/share/doc/kerbo2/changelog.gz")"
dated="$(date -u -d "$(sed -n 's/^ -- .*>  //p' <<<"$entry" | head -n 1)" +%F)"
[[ "$entry" == "kerbo2 ($version) "* ]] || problems+="changelog: $(head -n 1 <<<"$entry")"$'\n'
[ "$dated" = "$released" ] || problems+="changelog dated $dated, release $released"$'\n'
grep -q "<release version=\"$version\" date=\"$released\"" \
  "$tree/usr/share/metainfo/io.github.kerbo2.kerbo2.metainfo.xml" ||
  problems+="metainfo: no release $version of $released"$'\n'
check "control fields and version" "$problems"

# The programs are stripped; their debug information is in kerbo2-dbgsym, under their build ids.
dbgtree="$work/dbgsym"
dpkg-deb -x "$dbgsym" "$dbgtree"
problems=""
for program in "$tree"/usr/games/*; do
  file -b "$program" | grep -q ', stripped' || problems+="not stripped: $program"$'\n'
  readelf -S -W "$program" | grep -qE ' \.(debug_[a-z]+|comment|symtab) ' &&
    problems+="debug, symbol or comment section left: $program"$'\n'
  id="$(readelf -n "$program" | sed -n 's/^ *Build ID: //p')"
  debug="$dbgtree/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  if [ -z "$id" ] || [ ! -f "$debug" ]; then
    problems+="no debug file for $(basename "$program") (build id ${id:-none})"$'\n'
  elif ! readelf -S -W "$debug" 2>/dev/null | grep -q ' \.debug_info '; then
    problems+="no debug information in $debug"$'\n'
  fi
done
[ "$(dpkg-deb -f "$dbgsym" Depends)" = "kerbo2 (= $version)" ] ||
  problems+="kerbo2-dbgsym Depends: $(dpkg-deb -f "$dbgsym" Depends)"$'\n'
check "stripped programs, debug information in kerbo2-dbgsym" "$problems"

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

# The desktop entry and the metainfo as installed, and lintian on the .changes, as RUN runs
# them (on this machine, or in another Debian's root): no error and no warning from any, all
# pedantic, and a Standards-Version that lintian does not call out of date. appstreamcli's
# notes are shown, and what lintian says besides (information, pedantic and experimental
# notes, overrides). Shown overrides count for lintian's exit status, so its verdict is read
# from its lines; status 1 is lintian failing to run.
validate() {  # validate ON CHANGES TREE [RUN...]
  local on="$1" changes="$2" tree="$3" problems report status=0
  shift 3
  problems="$("$@" desktop-file-validate "$tree/usr/share/applications/kerbo2.desktop" 2>&1 ||
    true)"
  report="$("$@" appstreamcli validate --pedantic --no-net \
    "$tree/usr/share/metainfo/io.github.kerbo2.kerbo2.metainfo.xml" 2>&1)" ||
    problems+="$report"
  grep '^[EWI]: ' <<<"$report" | sed "s/^/appstreamcli$on: /" || true
  check "desktop entry and metainfo validate$on" "$problems"

  report="$("$@" lintian --pedantic --display-info --display-experimental --show-overrides \
    "$changes" 2>&1)" || status=$?
  report="$(grep -v '^running with root privileges' <<<"$report" || true)"
  [ -z "$report" ] || sed "s/^/lintian$on: /" <<<"$report"
  check "lintian$on: no errors, no warnings, the current Standards-Version" \
    "$([ "$status" -ne 1 ] || echo "lintian: exit $status")$(grep -E \
      '^[EW]: |^I: .* out-of-date-standards-version ' <<<"$report" || true)"
}
validate " on Debian $(cat /etc/debian_version)" "$changes" "$tree"

# The same with Debian 13's tools, when KERBO2_DEBIAN13_ROOT names a Debian 13 root that has
# them (docs/package.md says how to make one): the packages and the tree are copied into it,
# and the tools run there by chroot, with a /proc that goes with a mount namespace of their own.
debian13="${KERBO2_DEBIAN13_ROOT:-}"
if [ -z "$debian13" ]; then
  skipped=$((skipped + 2))
  echo "skip Debian 13's desktop-file-validate, appstreamcli and lintian:" \
    "KERBO2_DEBIAN13_ROOT names no Debian 13 root (docs/package.md)"
elif [ "$(id -u)" -ne 0 ] || ! [ -x "$debian13/usr/bin/appstreamcli" ] ||
  ! [ -x "$debian13/usr/bin/lintian" ] || ! [ -x "$debian13/usr/bin/desktop-file-validate" ]; then
  check "Debian 13's tools" "KERBO2_DEBIAN13_ROOT=$debian13: not root here, or no appstream,\
 lintian and desktop-file-utils there"
else
  inside="$(mktemp -d "$debian13/tmp/kerbo2-package-test.XXXXXX")"
  cp "$out"/kerbo2*_"$version"[._]* "$inside/"
  cp -a "$tree" "$inside/tree"
  in_debian13() {
    unshare --mount --propagation private -- \
      sh -c 'mount -t proc proc "$0/proc" && exec chroot "$0" "$@"' "$debian13" "$@"
  }
  validate " on Debian $(cat "$debian13/etc/debian_version")" \
    "${inside#"$debian13"}/$(basename "$changes")" "${inside#"$debian13"}/tree" in_debian13
  rm -rf "$inside"
fi

echo "package: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
