#!/usr/bin/env bash
# Replay exactness: plays several sessions of the windowed game, each under an Xvfb of its own,
# with keys typed, held and let go by a random player (xdotool through the X server's test
# extension, the server's own auto-repeat on), recording each (kerbo2 --record) and tracing it
# (--trace); then replays each recording with kerbo2-headless and compares the traces byte
# for byte. Sessions run side by side; each lasts SECONDS (default 300) and has its own seed.
#
#   bash scripts/replay-figures.sh [--sessions N] [--seconds S] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sessions=3
seconds=300
while [ $# -gt 0 ]; do
  case "$1" in
    --sessions) sessions="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    *) break ;;
  esac
done
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target kerbo2 kerbo2-headless >/dev/null
build="$(realpath "$build")"
work="$(mktemp -d)"
source "$root/scripts/figures-lib.sh"
trap 'kill $(jobs -p) 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

# One session: its own X server, data and settings folders, and a player with seed $1.
session() {
  local n="$1" dir="$work/s$1"
  mkdir -p "$dir/live/data" "$dir/live/config" "$dir/replay/data"
  start_xvfb
  xset r on 2>/dev/null || true  # the server's own auto-repeat, as on a desktop
  XDG_DATA_HOME="$dir/live/data" XDG_CONFIG_HOME="$dir/live/config" ALSOFT_DRIVERS=none \
    "$build/kerbo2" --record "$dir/rec.txt" --trace "$dir/live.trace" 2>"$dir/err.txt" &
  local game=$!
  local id=""
  for _ in $(seq 1 200); do
    id="$(xdotool search --name '^Untitled$' 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && break
    sleep 0.05
  done
  xdotool windowfocus "$id" 2>/dev/null || true
  sleep 1
  RANDOM=$n
  local saved=0 end=$((SECONDS + seconds)) keys=(Right Left Right Left space Right)
  key() { xdotool key "$@" 2>/dev/null || true; }
  hold() { xdotool keydown "$1" 2>/dev/null || true; sleep "$2"; xdotool keyup "$1" 2>/dev/null || true; }
  key Return; sleep 0.5; key space
  while [ $SECONDS -lt $end ]; do
    case $((RANDOM % 20)) in
      0|1|2|3|4) hold Right "0.$((RANDOM % 10))$((RANDOM % 10))" ;;
      5|6) hold Left "0.$((RANDOM % 10))" ;;
      7|8) xdotool keydown Right 2>/dev/null || true; sleep 0.3; key space; sleep 0.4
           xdotool keyup Right 2>/dev/null || true ;;
      9|10) key "${keys[RANDOM % ${#keys[@]}]}" ;;
      11) key space ;;
      12) key s; saved=1; sleep 1 ;;
      13) key Pause; sleep 0.$((RANDOM % 10)); key a ;;
      14) key "ctrl+F1$((1 + RANDOM % 2))" ;;
      15) # back to the title, then a new or a loaded game
          key Escape; sleep 1
          if [ $saved = 1 ] && [ $((RANDOM % 2)) = 0 ]; then key Down; sleep 0.2; fi
          key Return; sleep 0.6; key space ;;
      *) key space; key Return ;;  # whatever the screen waits for: a banner, the title
    esac
    sleep "0.0$((RANDOM % 10))"
  done
  key alt+F4
  wait "$game" || true
  kill "$xvfb_pid" 2>/dev/null || true
  XDG_DATA_HOME="$dir/replay/data" "$build/kerbo2-headless" --trace "$dir/replay.trace" \
    "$dir/rec.txt" 2>/dev/null || true
  local lines presses same=no
  lines=$(wc -l <"$dir/live.trace")
  presses=$(grep -c '^press ' "$dir/rec.txt" || true)
  cmp -s "$dir/live.trace" "$dir/replay.trace" && same=yes
  printf 'session %d: %s min of logical time, %d presses, %d trace lines, identical: %s\n' \
    "$n" "$(tail -n 1 "$dir/live.trace" | sed 's/^t=\([0-9.]*\).*/\1/' | awk '{printf "%.1f", $1 / 60000}')" \
    "$presses" "$lines" "$same"
  if [ $same = no ]; then diff "$dir/live.trace" "$dir/replay.trace" | head -5; fi
}

for i in $(seq 1 "$sessions"); do session "$i" > "$work/out$i.txt" 2>&1 & done
wait
cat "$work"/out*.txt
