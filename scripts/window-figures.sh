#!/usr/bin/env bash
# Measures the windowed game side by side with a floor program (tools/figures/bare_window.cpp: a bare
# freeglut + GL window showing one fixed 320x200 texture, repainting only on expose and on a
# key), as a player sees them, from outside (tools/figures/window_meter.cpp), under an Xvfb of its
# own with OpenAL Soft given no audio device (ALSOFT_DRIVERS=none). Runs are interleaved,
# kerbo2 then the floor, three of each unless told (--runs N); each run starts the program
# afresh and takes, in this order:
#   - exec -> first frame shown (the client area shows anything but black);
#   - CPU (% of one core) and wake-ups (context switches of all threads per second) over 10 s
#     idle on the title screen (the floor: idle);
#   - kerbo2 only: Return (PLAY GAME) and space (the level banner) into level 1, then CPU and
#     wake-ups over 10 s standing still;
#   - key press -> changed pixels in a small area (median of 15 taps, 300 ms apart): kerbo2
#     steps off its pillar once, then walks Left and Right on the floor below; the floor
#     inverts its picture on any key;
#   - "pad" only (kerbo2 again, with a game pad connected: SDL's virtual pad, attached on the
#     title through the test FIFO, KERBO2_TEST_PAD_FIFO): the same taps from the pad's d-pad,
#     button -> changed pixels, right after the keys' taps;
#   - peak resident memory (VmHWM);
#   - exit time: kerbo2 goes back to the title (Escape), chooses EXIT GAME (Up, Return), and
#     once the melt has finished and the end prompt stands still, a key -> process gone; the
#     floor has no end prompt, so Escape -> process gone.
# It prints a table of the minimum and median over the runs of each. These figures are goals
# to compare, not tests: nothing here asserts a time. With --before BUILD_DIR, the kerbo2 of
# that build (another version, built the same way) is measured too, in the same run, each run
# of it right after this version's, and has a column of its own. The figures with no pad are
# kerbo2's (no FIFO, no pad); the pad's column is this version with its virtual pad.
#
# With --tsan it instead builds with ThreadSanitizer (build-tsan/) and runs kerbo2 for 30 s
# under scripted keys (the window's own keys and a held key among them) and a virtual game pad
# (its buttons and stick, plugged in and pulled out), with sound through
# OpenAL Soft's wave driver, recording and tracing, then replays that recording in the viewer
# for 20 s (its keys, clicks and drags on the timeline, Esc to a fresh game), and reports the
# number of ThreadSanitizer reports. Mesa's llvmpipe
# is told to render on the calling thread (LP_NUM_THREADS=0): its own worker threads
# synchronise in uninstrumented code, which ThreadSanitizer reports as races inside
# swrast_dri.so (fence teardown); set LP_NUM_THREADS to see them.
#
#   bash scripts/window-figures.sh [--tsan] [--runs N] [--before BUILD_DIR] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode=figures
runs=3
before=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tsan) mode=tsan; shift ;;
    --runs) runs="$2"; shift 2 ;;
    --before) before="$(realpath "$2")/kerbo2"; shift 2 ;;
    *) break ;;
  esac
done
build="${1:-$root/build}"
[ "$mode" = tsan ] && build="${1:-$root/build-tsan}"

if [ "$mode" = tsan ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKERBO2_TSAN=ON \
    -DKERBO2_TESTS=OFF -DKERBO2_BENCH=OFF >/dev/null
  cmake --build "$build" -j2 --target kerbo2 >/dev/null
else
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j2 --target kerbo2 bare_window window_meter >/dev/null
fi
build="$(realpath "$build")"
game="$build/kerbo2"
floor="$build/bare_window"
meter="$build/window_meter"

source "$root/scripts/figures-lib.sh"
start_xvfb
tmp="$(mktemp -d)"
cleanup() {
  end_started
  rm -rf "$tmp"
}
trap cleanup EXIT
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-none}"

if [ "$mode" = tsan ]; then
  # Sound through OpenAL Soft's wave driver, so that the audio thread feeds a real device; the
  # session recorded and traced, settings kept, so that every thread has its part.
  printf '[general]\ndrivers = wave\n[wave]\nfile = %s\n' "$tmp/out.wav" >"$tmp/alsoft.conf"
  mkfifo "$tmp/pad.fifo"
  KERBO2_TEST_PAD_FIFO="$tmp/pad.fifo" LP_NUM_THREADS="${LP_NUM_THREADS:-0}" TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1" \
    ALSOFT_DRIVERS=wave ALSOFT_CONF="$tmp/alsoft.conf" XDG_CONFIG_HOME="$tmp/config" \
    XDG_DATA_HOME="$tmp/data" \
    "$game" --record "$tmp/rec.txt" --trace "$tmp/trace.txt" 2>"$tmp/tsan.log" &
  pid=$!
  started+=("$pid $game")
  id="$(wait_window Untitled)"
  # The game holds the FIFO open from its start; this end stays open for the whole run.
  exec {pad}>"$tmp/pad.fifo"
  end=$((SECONDS + 30))
  keys=(Return Right Right Left space Up Down a shift+a ctrl+a Pause b ctrl+F12 ctrl+F11 shift
    ctrl+F10 ctrl+F9 ctrl+F6 ctrl+F7 ctrl+F8 ctrl+F8 s Escape Return)
  while [ $SECONDS -lt $end ]; do
    for k in "${keys[@]}"; do
      xdotool key --window "$id" "$k" 2>/dev/null || true
      sleep 0.05
    done
    xdotool key --window "$id" alt+Return 2>/dev/null || true
    sleep 0.3
    xdotool key --window "$id" alt+Return 2>/dev/null || true
    sleep 0.3
    # A held key, repeated by the game itself.
    xdotool keydown --window "$id" Right 2>/dev/null || true
    sleep 0.6
    xdotool keyup --window "$id" Right 2>/dev/null || true
    # The pad: plugged in, a held d-pad, the stick and the buttons, pulled out holding one.
    printf 'attach\nbutton dpright 1\n' >&"$pad"
    sleep 0.4
    printf 'button dpright 0\naxis leftx -30000\n' >&"$pad"
    sleep 0.3
    for b in a start b back a; do
      printf 'axis leftx 0\nbutton %s 1\nbutton %s 0\n' "$b" "$b" >&"$pad"
      sleep 0.05
    done
    printf 'button dpleft 1\n' >&"$pad"
    sleep 0.2
    printf 'detach\n' >&"$pad"
  done
  exec {pad}>&-
  xdotool key --window "$id" alt+F4 2>/dev/null || true
  wait "$pid" && status=0 || status=$?

  # The session's own recording replayed in the viewer for 20 s: its keys, the pointer over
  # the timeline and clicks and drags on it (the main thread asks, the game thread seeks), and
  # last Esc, which leaves the replay for a fresh game in the same window.
  LP_NUM_THREADS="${LP_NUM_THREADS:-0}" TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1" \
    ALSOFT_DRIVERS=wave ALSOFT_CONF="$tmp/alsoft.conf" XDG_CONFIG_HOME="$tmp/config-replay" \
    XDG_DATA_HOME="$tmp/data" \
    "$game" --replay "$tmp/rec.txt" 2>>"$tmp/tsan.log" &
  pid=$!
  started+=("$pid $game")
  id="$(wait_window "Replaying rec.txt")"
  end=$((SECONDS + 20))
  keys=(space period period comma space Right Right Left Down Up Next Prior End Home plus plus
    minus k Pause Return)
  while [ $SECONDS -lt $end ]; do
    for k in "${keys[@]}"; do
      xdotool key --window "$id" "$k" 2>/dev/null || true
      sleep 0.05
    done
    for x in 40 120 200 280; do
      xdotool mousemove --window "$id" "$x" 195 click 1 2>/dev/null || true
      sleep 0.1
    done
    xdotool mousemove --window "$id" 20 195 mousedown 1 mousemove --window "$id" 300 195 \
      mouseup 1 2>/dev/null || true
    sleep 0.2
  done
  xdotool key --window "$id" Escape 2>/dev/null || true
  sleep 1
  xdotool key --window "$id" alt+F4 2>/dev/null || true
  wait "$pid" && replayed=0 || replayed=$?
  reports="$(grep -c 'WARNING: ThreadSanitizer' "$tmp/tsan.log" || true)"
  echo "ThreadSanitizer run of 30 s under scripted keys and 20 s of its replay in the viewer:" \
    "${reports} reports, exit statuses ${status} and ${replayed}"
  if [ "$reports" != 0 ]; then cat "$tmp/tsan.log"; exit 1; fi
  exit 0
fi

# ---- figures ----

# Every figure of every run, as "program figure value" lines; a figure the meter could not
# take is left out (its reason is on standard error).
results="$tmp/results"
: >"$results"
not_measured() {  # program figure meter-log
  echo "  $1 $2: not measured: $(tail -1 "$3")" >&2
  ours "$pid" "$path" || echo "    ($1 had ended; its output ends: $(tail -1 "$tmp/$1.log"))" >&2
}
record() {  # program figure meter-arguments...
  local program="$1" figure="$2" value
  shift 2
  if value="$("$meter" "$@" 2>>"$tmp/meter.log")"; then
    echo "$program $figure $value" >>"$results"
  else
    not_measured "$program" "$figure" "$tmp/meter.log"
  fi
}

# Starts a program through the meter (which records its first frame); sets pid, path and
# window.
start() {  # program path
  if ! "$meter" first-frame --log "$tmp/$1.log" -- "$2" >"$tmp/first" 2>"$tmp/ids"; then
    cat "$tmp/ids" >&2
    exit 1
  fi
  echo "$1 first_frame $(cat "$tmp/first")" >>"$results"
  read -r _ pid _ window <"$tmp/ids"
  path="$2"
  started+=("$pid $path")
}

# CPU and wake-ups over the same 10 s.
use_while_still() {  # program state
  "$meter" cpu --pid "$pid" --seconds 10 >"$tmp/cpu" 2>>"$tmp/meter.log" &
  local cpu_meter=$!
  record "$1" "wakeups_$2" wakeups --pid "$pid" --seconds 10
  if wait "$cpu_meter"; then
    echo "$1 cpu_$2 $(cat "$tmp/cpu")" >>"$results"
  else
    not_measured "$1" "cpu_$2" "$tmp/meter.log"
  fi
}

# Key -> process gone, and key -> window gone from what the meter tells on the side.
exit_time() {  # program key
  local value went
  if value="$("$meter" exit --pid "$pid" --window "$window" --key "$2" --still 500 \
    2>"$tmp/exit.err")"; then
    echo "$1 exit $value" >>"$results"
    went="$(sed -n 's/^window went after \([0-9.]*\) ms$/\1/p' "$tmp/exit.err")"
    [ -n "$went" ] && echo "$1 window_gone $went" >>"$results"
  else
    not_measured "$1" exit "$tmp/exit.err"
  fi
  # A program that did not end would stand over the next one's window.
  end_program "$pid" "$path"
}

key() { xdotool key --window "$window" "$1" 2>/dev/null || true; }

# The area where kerbo2's player stands in level 1: columns 1-8, rows 8-11 (x 0-79,
# y 80-119), the pillar it starts on and the floor below.
area=0,80,80,40

measure_kerbo2() {  # program path [pad-fifo]
  local fifo="${3:-}"
  if [ -n "$fifo" ]; then
    rm -f "$fifo"
    mkfifo "$fifo"
    KERBO2_TEST_PAD_FIFO="$fifo" start "$1" "$2"
    # The game holds the FIFO open for reading (and writing) from its start.
    echo attach >"$fifo"
  else
    start "$1" "$2"
  fi
  sleep 2
  use_while_still "$1" title
  key Return
  sleep 1
  key space
  sleep 1.5
  use_while_still "$1" level
  # A step right leaves the pillar; the player drops two cells onto the floor, where it can
  # walk left and right.
  key Right
  sleep 1
  record "$1" latency latency --window "$window" --key Left --key2 Right --area "$area" \
    --count 15 --pause 300
  if [ -n "$fifo" ]; then
    record "$1" pad_latency latency --window "$window" --pad "$fifo" --key dpleft \
      --key2 dpright --area "$area" --count 15 --pause 300
  fi
  record "$1" hwm hwm --pid "$pid"
  key Escape
  sleep 2
  key Up
  sleep 0.3
  key Return
  exit_time "$1" space
}

measure_floor() {
  start floor "$floor"
  sleep 2
  use_while_still floor title
  record floor latency latency --window "$window" --key a --key2 b --area "$area" \
    --count 15 --pause 300
  record floor hwm hwm --pid "$pid"
  exit_time floor Escape
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
for run in $(seq 1 "$runs"); do
  echo "run $run of $runs: kerbo2" >&2
  measure_kerbo2 kerbo2 "$game"
  echo "run $run of $runs: kerbo2 with a pad" >&2
  measure_kerbo2 pad "$game" "$tmp/pad.fifo"
  if [ -n "$before" ]; then
    echo "run $run of $runs: kerbo2 before" >&2
    measure_kerbo2 before "$before"
  fi
  echo "run $run of $runs: floor" >&2
  measure_floor
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

all() {  # program figure divisor: every run's value
  awk -v p="$1" -v f="$2" -v d="$3" '$1 == p && $2 == f { printf "%s%.1f", sep, $3 / d; sep = " " }
    END { if (sep == "") printf "-" }' "$results"
}
row() {  # label figure divisor [floor-figure]
  printf '| %s | %s | %s |%s %s |\n' "$1" "$(summary kerbo2 "$2" "$3")" \
    "$(summary pad "$2" "$3")" "${before:+ $(summary before "$2" "$3") |}" \
    "$(summary floor "${4:-$2}" "$3")"
}

echo "Window figures, $runs runs each, interleaved (Xvfb, Mesa llvmpipe, ALSOFT_DRIVERS=none,"
echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
echo
echo "| figure | kerbo2 min / median | with a pad min / median |${before:+ before min / median |} floor min / median |"
echo "|---|---|---|${before:+---|}---|"
row "key press -> changed pixels (median of 15 taps), ms" latency 1
row "pad button -> changed pixels (median of 15 taps), ms" pad_latency 1
row "CPU, title screen idle (floor: idle), 10 s, % of one core" cpu_title 1
row "CPU, standing in level 1 (floor: idle), 10 s, % of one core" cpu_level 1 cpu_title
row "wake-ups on the title (floor: idle), per second" wakeups_title 1
row "wake-ups standing in level 1 (floor: idle), per second" wakeups_level 1 wakeups_title
row "exec -> first frame shown, ms" first_frame 1
row "peak resident memory (VmHWM), MB" hwm 1024
row "key at the end prompt (floor: Escape) -> process gone, ms" exit 1
row "key at the end prompt (floor: Escape) -> window gone, ms" window_gone 1
echo
echo "The floor has one state, so its idle figures stand in both the title and the level rows."
echo "Every run:"
for figure in latency pad_latency cpu_title cpu_level wakeups_title wakeups_level first_frame hwm \
  exit window_gone; do
  divisor=1
  [ "$figure" = hwm ] && divisor=1024
  printf '  %-14s kerbo2: %s  pad: %s  %s floor: %s\n' "$figure" \
    "$(all kerbo2 "$figure" "$divisor")" "$(all pad "$figure" "$divisor")" \
    "${before:+ before: $(all before "$figure" "$divisor")  }" "$(all floor "$figure" "$divisor")"
done
