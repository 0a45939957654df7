#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test twice: in a
# plain build and in a build with AddressSanitizer and UndefinedBehaviorSanitizer. When clang
# is there, the saved game reader, the script reader and the link reader also run under
# libFuzzer for a minute each first. The browser version's tests run in chromium before the
# plain build's; last, the Debian package is built twice from clean clones and checked
# (tests/package_test.sh).
#
# With --quick, for the minutes between commits: only the plain build and its tests (the
# window's among them); no fuzzing, no sanitizers, no browser, no package.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
if [ "$quick" -eq 1 ]; then
  bash "$root/scripts/install-deps.sh" play test
else
  bash "$root/scripts/install-deps.sh" play test web package
fi
jobs="$(nproc)"

plain_build() {
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKERBO2_WERROR=ON >/dev/null
  cmake --build "$root/build" -j"$jobs"
}
if [ "$quick" -eq 1 ]; then
  plain_build
  (cd "$root/build" && ctest --output-on-failure -j"$jobs")
  exit 0
fi

# Each fuzzer's new inputs go to a scratch folder so that the seeds stay as they are; its
# chatter goes to a log that is shown only when it finds something.
if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKERBO2_FUZZ=ON -DKERBO2_TESTS=OFF -DKERBO2_BENCH=OFF -DKERBO2_WINDOW=OFF >/dev/null
  cmake --build "$root/build-fuzz" -j"$jobs" --target saved_game_text_fuzz script_fuzz link_fuzz
  fuzz_corpus="$(mktemp -d)"
  fuzz_log="$fuzz_corpus.log"
  trap 'rm -rf "$fuzz_corpus" "$fuzz_log"' EXIT
  for target in saved_game_text script link; do
    mkdir -p "$fuzz_corpus/$target"
    if ! "$root/build-fuzz/fuzz/${target}_fuzz" -max_total_time=60 -timeout=10 \
      -rss_limit_mb=2048 "$fuzz_corpus/$target" "$root/fuzz/corpus/$target" >"$fuzz_log" 2>&1; then
      tail -n 60 "$fuzz_log"
      echo "${target}_fuzz: failed"
      exit 1
    fi
    grep -E '^Done [0-9]+ runs' "$fuzz_log" | sed "s/^/${target}_fuzz: /"
  done
fi

cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DKERBO2_WERROR=ON \
  -DKERBO2_SANITIZE=ON -DKERBO2_BENCH=OFF >/dev/null
cmake --build "$root/build-sanitize" -j"$jobs"
(cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs")

plain_build

# The browser version, built with emscripten and driven in Debian's chromium over its DevTools
# protocol, against this build's kerbo2-headless.
bash "$root/scripts/web.sh" --build-only
/usr/bin/python3 "$root/tests/web/page_test.py" "$root/build-web/page" "$root/build/kerbo2-headless"
(cd "$root/build" && ctest --output-on-failure -j"$jobs")

# The Debian package as a distribution builds it: dpkg-buildpackage in two clean clones at two
# paths, with Debian's build flags and warnings as errors; the two must give the same bytes,
# and the package its files, dependencies, debug symbols and lintian's verdict.
bash "$root/tests/package_test.sh"
