#!/usr/bin/env bash
# Times a headless run of ten minutes of play in virtual time: PLAY GAME, then walking back
# and forth with a key every 100 ms, skipping to the next level every 100 s.
# Usage: bash bench/ten-minutes-of-play.sh [path/to/kerbo2-headless]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runner="${1:-$root/build/kerbo2-headless}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

{
  printf 'wait 500\nkey enter\nwait 300\nkey space\nwait 100\n'
  for ((i = 0; i < 6000; i++)); do
    if (((i / 10) % 2 == 0)); then echo "key right"; else echo "key left"; fi
    echo "wait 100"
    if ((i % 1000 == 999)); then printf 'key ^\nwait 100\nkey space\n'; fi
  done
  echo state
} >"$work/script.txt"

start=$(date +%s.%N)
"$runner" --trace "$work/trace.txt" "$work/script.txt"
end=$(date +%s.%N)
grep -E ' (state|exit) ' "$work/trace.txt"
echo "wall time: $(echo "$end - $start" | bc) s for $(tail -n 1 "$work/trace.txt" | sed 's/^t=\([0-9.]*\).*/\1/') ms of virtual time"
