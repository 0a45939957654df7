#!/usr/bin/env bash
# Measures the windowed game under Xvfb (no timed assertions, figures for the README):
#   - CPU use of kerbo2 as % of one core over 10 s, idle on its first screen, and after
#     Enter (the level, once play exists) standing still;
#   - time from start to the first frame shown (median of 5 starts);
#   - peak resident memory (VmHWM).
# With --tsan it instead builds with ThreadSanitizer (build-tsan/) and runs kerbo2 for 30 s
# under scripted keys, then reports the number of ThreadSanitizer reports. Mesa's llvmpipe
# is told to render on the calling thread (LP_NUM_THREADS=0): its own worker threads
# synchronise in uninstrumented code, which ThreadSanitizer reports as races inside
# swrast_dri.so (fence teardown); set LP_NUM_THREADS to see them.
#
#   bash scripts/window-figures.sh [--tsan] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode=figures
if [ "${1:-}" = "--tsan" ]; then mode=tsan; shift; fi
build="${1:-$root/build}"
[ "$mode" = tsan ] && build="${1:-$root/build-tsan}"

if [ "$mode" = tsan ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKERBO2_TSAN=ON \
    -DKERBO2_TESTS=OFF -DKERBO2_BENCH=OFF >/dev/null
else
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target kerbo2 >/dev/null
game="$build/kerbo2"

# An X server of our own on a free display number.
exec 5< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null)
xvfb_pid=$!
read -r -t 15 number <&5
export DISPLAY=":$number"
tmp="$(mktemp -d)"
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$tmp"; }
trap cleanup EXIT
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-none}"

wait_window() {  # waits for the 320x200 window; prints its id
  local id="" i
  for i in $(seq 1 500); do
    id="$(xdotool search --name '^Untitled$' 2>/dev/null | head -1 || true)"
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "Width: 320" &&
       xwininfo -id "$id" | grep -q "Height: 200"; then
      echo "$id"; return 0
    fi
    sleep 0.02
  done
  return 1
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

cpu_percent() {  # pid seconds
  local t0 t1 hz
  hz="$(getconf CLK_TCK)"
  t0="$(cpu_ticks "$1")"; sleep "$2"; t1="$(cpu_ticks "$1")"
  awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$2" 'BEGIN { printf "%.1f", 100 * d / hz / s }'
}

if [ "$mode" = figures ]; then
  firsts=()
  for i in 1 2 3 4 5; do
    KERBO2_REPORT_FIRST_FRAME=1 "$game" 2>"$tmp/err" &
    pid=$!
    id="$(wait_window)"
    sleep 0.3
    xdotool key --window "$id" alt+F4 2>/dev/null || true
    wait "$pid" || true
    firsts+=("$(sed -n 's/.*first frame after \([0-9.]*\) ms.*/\1/p' "$tmp/err")")
  done
  first_median="$(printf '%s\n' "${firsts[@]}" | sort -n | sed -n 3p)"

  "$game" 2>/dev/null &
  pid=$!
  id="$(wait_window)"
  sleep 1
  idle="$(cpu_percent "$pid" 10)"
  xdotool key --window "$id" Return 2>/dev/null || true
  sleep 1
  xdotool key --window "$id" space 2>/dev/null || true
  sleep 1
  level="$(cpu_percent "$pid" 10)"
  rss="$(awk '/VmHWM/ {print $2, $3}' "/proc/$pid/status")"
  xdotool key --window "$id" alt+F4 2>/dev/null || true
  wait "$pid" && status=0 || status=$?

  echo "time to first frame (median of 5): ${first_median} ms   (all: ${firsts[*]})"
  echo "CPU, idle on the first screen, 10 s: ${idle}% of one core"
  echo "CPU, after Enter and space (level), 10 s: ${level}% of one core"
  echo "peak resident memory: ${rss}"
  echo "exit status after Alt+F4: ${status}"
else
  LP_NUM_THREADS="${LP_NUM_THREADS:-0}" TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1" \
    "$game" 2>"$tmp/tsan.log" &
  pid=$!
  id="$(wait_window)"
  end=$((SECONDS + 30))
  keys=(Return Right Right Left space Up Down a shift+a ctrl+a Pause b ctrl+F12 ctrl+F11 shift Escape Return)
  while [ $SECONDS -lt $end ]; do
    for k in "${keys[@]}"; do
      xdotool key --window "$id" "$k" 2>/dev/null || true
      sleep 0.05
    done
    xdotool key --window "$id" alt+Return 2>/dev/null || true
    sleep 0.3
    xdotool key --window "$id" alt+Return 2>/dev/null || true
    sleep 0.3
  done
  xdotool key --window "$id" alt+F4 2>/dev/null || true
  wait "$pid" && status=0 || status=$?
  reports="$(grep -c 'WARNING: ThreadSanitizer' "$tmp/tsan.log" || true)"
  echo "ThreadSanitizer run of 30 s under scripted keys: ${reports} reports, exit status ${status}"
  if [ "$reports" != 0 ]; then cat "$tmp/tsan.log"; exit 1; fi
fi
