#!/usr/bin/env bash
# The cost of reading a script: wall time and peak resident memory of kerbo2-headless reading
# each script below whole (each ends in a bad line, so that the figure is the reading alone),
# beside `wc -l` reading the same bytes, the floor.
# Usage: bash bench/script-reading.sh [path/to/kerbo2-headless]...
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runners=("$@")
((${#runners[@]})) || runners=("$root/build/kerbo2-headless")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
# Ten million one-key lines (60 MB).
open(f"{work}/keys.txt", "w").write("key a\n" * 10_000_000 + "bad line\n")
# A long recording: a press and a release with their waits and state line, 1.15 million
# times (60 MB, some hundred hours of busy play).
moment = "wait 123.456\npress right\nstate\nwait 98.765\nrelease right\n"
open(f"{work}/recording.txt", "w").write(moment * (60_000_000 // len(moment)) + "bad line\n")
# The most commands a script may hold: lines of key names just under the line limit, 64 MiB.
line = "key" + " a" * 4000 + "\n"
open(f"{work}/dense.txt", "w").write(line * ((64 * 2**20 - 16) // len(line)) + "bad line\n")
# One line of ten megabytes.
open(f"{work}/one-line.txt", "w").write("key" + " a" * 5_000_000 + "\n")
PY

measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || true
  read -r seconds kb < <(tail -n 1 "$work/time")
  printf '%8.2f s %8.1f MB' "$seconds" "$(echo "$kb / 1024" | bc -l)"
}

for script in keys recording dense one-line; do
  size=$(stat -c %s "$work/$script.txt")
  printf '%-10s %6.1f MB  floor (wc -l): %s' "$script" "$(echo "$size / 1048576" | bc -l)" \
    "$(measure wc -l "$work/$script.txt")"
  for runner in "${runners[@]}"; do
    printf '  |  %s: %s' "$(basename "$runner")" "$(XDG_DATA_HOME="$work" measure "$runner" "$work/$script.txt")"
  done
  echo
done
