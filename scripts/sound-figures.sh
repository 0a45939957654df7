#!/usr/bin/env bash
# Measures when the windowed game's step tones are heard, side by side with a floor program
# (tools/figures/bare_sound.cpp: a bare Xlib window and one OpenAL source that plays a 20 ms tone on
# every key-down), both through OpenAL Soft's wave driver (16-bit stereo, 44,100 Hz, its
# default period of 1,024 frames), under an Xvfb of its own. The meter (tools/figures/sound_meter.cpp)
# sends the keys with XTest and notes the moment of each of the driver's writes, so that every
# frame of the file is placed at the moment its period was mixed; a library loaded into both
# programs (tools/figures/al_play_times.cpp) notes when each hands its sound to OpenAL. Runs are
# interleaved, kerbo2 then the floor, three of each unless told (--runs N):
#   - kerbo2 loads a saved game at THE BONUS ROOM, falls to its long bottom corridor and walks
#     right for 0.9 s, away from its wall; then 40 taps, alternating Right and Left, 300 ms
#     apart plus a random part of a period -> onset of each step's tone, and the call to
#     OpenAL that starts it; then 6 walks, alternating Right and Left, each held 3 s, 0.8 s
#     apart -> the end of the last step's tone after the key-up, and after the moment that
#     tone would have ended had it started at its step (from the game's trace and recording);
#   - the floor: 40 taps -> onset of its tone, the call that starts it, and how much later
#     than key-down + its length the tone ended.
# The headless runner plays the same session on logical time once; its WAV timeline gives the
# same figures (they do not vary).
# It prints the median of each figure over every tap or walk of every run, and each run's
# median. These figures are goals to compare, not tests: nothing here asserts a time. With
# --before BUILD_DIR, the kerbo2 of that build (another version, built the same way) plays the
# same session too, in the same run, each run of it right after this version's, and has a
# column of its own.
#
#   bash scripts/sound-figures.sh [--runs N] [--before BUILD_DIR] [BUILD_DIR]
#   (KEEP_TMP=1 keeps every file)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=3
before=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --before) before="$(realpath "$2")/kerbo2"; shift 2 ;;
    *) break ;;
  esac
done
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target kerbo2 kerbo2-headless bare_sound sound_meter al_play_times \
  >/dev/null
build="$(realpath "$build")"
game="$build/kerbo2"
headless="$build/kerbo2-headless"
floor="$build/bare_sound"
meter="$build/sound_meter"
calls="$build/libal_play_times.so"

source "$root/scripts/figures-lib.sh"
start_xvfb
tmp="$(mktemp -d)"
stop() {  # pid path: waits up to 5 s for the program to end by itself, then ends it
  for _ in $(seq 1 100); do ours "$1" "$2" || break; sleep 0.05; done
  end_program "$1" "$2"
  wait "$1" 2>/dev/null || true
}
cleanup() {
  end_started
  [ -n "${KEEP_TMP:-}" ] && echo "kept $tmp" >&2 || rm -rf "$tmp"
}
trap cleanup EXIT

# OpenAL Soft's wave driver, writing to the run's own file; the period is its default, named
# so that the meter knows it.
period=1024
sound_conf() {  # dir
  printf '[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n' \
    >"$1/alsoft.conf"
  printf 'period_size = %s\ndither = false\noutput-limiter = false\nhrtf = false\n' "$period" \
    >>"$1/alsoft.conf"
  printf '[wave]\nfile = %s\n' "$1/out.wav" >>"$1/alsoft.conf"
}

results="$tmp/results"
: >"$results"
# Appends "program run figure value" lines from the meter's analysis.
note() {  # program run analysis-output
  sed "s/^/$1 $2 /" "$3" >>"$results"
}

taps=40
walks=6
measure_kerbo2() {  # program path run
  local program="$1" game="$2"
  shift 2
  local dir="$tmp/$program-$1" pid id
  mkdir -p "$dir/data/kerbo2" "$dir/config"
  printf '8\r\n3\r\n0\r\n' >"$dir/data/kerbo2/SAVED.BAS"
  sound_conf "$dir"
  LD_PRELOAD="$calls" AL_PLAY_TIMES="$dir/al.log" ALSOFT_CONF="$dir/alsoft.conf" \
    ALSOFT_DRIVERS=wave XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" \
    "$game" --record "$dir/rec.txt" --trace "$dir/trace.txt" 2>"$dir/err.txt" &
  pid=$!
  started+=("$pid $game")
  id="$(wait_window Untitled)"
  xdotool windowfocus --sync "$id"
  sleep 1
  # LOAD GAME, the level's banner, the fall to the corridor, and a walk away from its wall.
  xdotool key Down; sleep 0.3; xdotool key Return; sleep 0.5; xdotool key space; sleep 4.5
  "$meter" walks --wav "$dir/out.wav" --window "$id" --key Right --count 1 --hold 900 \
    --pause 500 --log "$dir/lead-in.log"
  "$meter" taps --wav "$dir/out.wav" --window "$id" --key Right --key2 Left --count "$taps" \
    --pause 300 --log "$dir/log"
  "$meter" walks --wav "$dir/out.wav" --window "$id" --key Right --key2 Left --count "$walks" \
    --hold 3000 --pause 800 --log "$dir/log"
  xdotool windowfocus --sync "$id" key alt+F4 || true
  stop "$pid" "$game"
  "$meter" analyze --wav "$dir/out.wav" --log "$dir/log" --period "$period" --al "$dir/al.log" \
    --trace "$dir/trace.txt" --record "$dir/rec.txt" >"$dir/figures" 2>"$dir/analysis"
  note "$program" "$1" "$dir/figures"
}

measure_floor() {  # run
  local dir="$tmp/floor-$1" pid id
  mkdir -p "$dir"
  sound_conf "$dir"
  LD_PRELOAD="$calls" AL_PLAY_TIMES="$dir/al.log" ALSOFT_CONF="$dir/alsoft.conf" \
    ALSOFT_DRIVERS=wave "$floor" 2>"$dir/err.txt" &
  pid=$!
  started+=("$pid $floor")
  id="$(wait_window 'Floor sound')"
  sleep 1
  "$meter" taps --wav "$dir/out.wav" --window "$id" --key Right --key2 Left --count "$taps" \
    --pause 300 --log "$dir/log"
  xdotool windowfocus --sync "$id" key Escape || true
  stop "$pid" "$floor"
  "$meter" analyze --wav "$dir/out.wav" --log "$dir/log" --period "$period" --al "$dir/al.log" \
    >"$dir/figures" 2>"$dir/analysis"
  note floor "$1" "$dir/figures"
}

# The same session headless: the same keys at the same pace, on logical time.
measure_headless() {
  local dir="$tmp/headless" i key
  mkdir -p "$dir/data/kerbo2"
  printf '8\r\n3\r\n0\r\n' >"$dir/data/kerbo2/SAVED.BAS"
  {
    printf 'wait 1000\nkey down\nwait 300\nkey enter\nwait 500\nkey space\nwait 4500\n'
    printf 'press right\nwait 900\nrelease right\nwait 500\n'
    for i in $(seq 1 "$taps"); do
      key=right; [ $((i % 2)) = 0 ] && key=left
      printf 'press %s\nrelease %s\nwait %s\n' "$key" "$key" $((300 + (i * 7) % 25))
    done
    for i in $(seq 1 "$walks"); do
      key=right; [ $((i % 2)) = 0 ] && key=left
      printf 'press %s\nwait 3000\nrelease %s\nwait 800\n' "$key" "$key"
    done
  } >"$dir/script.txt"
  XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" \
    "$headless" --wav "$dir/out.wav" --trace "$dir/trace.txt" "$dir/script.txt"
  "$meter" timeline --wav "$dir/out.wav" --trace "$dir/trace.txt" --script "$dir/script.txt" \
    >"$dir/figures" 2>"$dir/analysis"
  note headless 1 "$dir/figures"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
measure_headless
for run in $(seq 1 "$runs"); do
  echo "run $run of $runs: kerbo2" >&2
  measure_kerbo2 kerbo2 "$game" "$run"
  if [ -n "$before" ]; then
    echo "run $run of $runs: kerbo2 before" >&2
    measure_kerbo2 before "$before" "$run"
  fi
  echo "run $run of $runs: floor" >&2
  measure_floor "$run"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

# The median of one figure over every tap or walk of every run, and how many there were.
pooled() {  # program figure
  awk -v p="$1" -v f="$2" '$1 == p && $3 == f { print $4 }' "$results" | sort -g |
    awk '{ v[NR] = $1 }
      END {
        if (NR == 0) { printf "-"; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.1f (%d)", (m < 0.05 && m > -0.05) ? 0 : m, NR
      }'
}
largest() {  # program figure
  awk -v p="$1" -v f="$2" '$1 == p && $3 == f && (n++ == 0 || $4 > m) { m = $4 }
    END { if (n) printf "%.1f", (m < 0.05 && m > -0.05) ? 0 : m; else printf "-" }' "$results"
}
per_run() {  # program figure: each run's median
  local run out=""
  for run in $(seq 1 "$runs"); do
    out="$out $(awk -v p="$1" -v r="$run" -v f="$2" '$1 == p && $2 == r && $3 == f { print $4 }' \
      "$results" | sort -g | awk '{ v[NR] = $1 }
        END { if (NR == 0) printf "-"; else printf "%.1f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
  done
  echo "${out# }"
}

echo "Sound figures, $runs runs each, interleaved (Xvfb, OpenAL Soft $(dpkg-query -W -f='${Version}' libopenal1 2>/dev/null || echo '?') wave driver,"
echo "period $period frames; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
echo "Medians over every tap or walk of every run (how many in brackets)."
echo
# A row: the label, then kerbo2's, the version before's (with --before), the floor's and the
# headless runner's figure.
row() {
  printf '| %s | %s |%s %s | %s |\n' "$1" "$2" "${before:+ $3 |}" "$4" "$5"
}
echo "| figure | kerbo2 |${before:+ before |} floor | kerbo2 headless |"
echo "|---|---|${before:+---|}---|---|"
row "key-down of a tap -> onset of its tone, ms" "$(pooled kerbo2 tap_onset)" \
  "$(pooled before tap_onset)" "$(pooled floor tap_onset)" "$(pooled headless tap_onset)"
row "key-down of a tap -> the tone handed to OpenAL, ms" "$(pooled kerbo2 tap_to_device)" \
  "$(pooled before tap_to_device)" "$(pooled floor tap_to_device)" ""
row "the step's pass -> onset of its tone, ms (largest)" "" "" "" \
  "$(pooled headless step_onset) (largest $(largest headless step_onset))"
row "key-up after a 3 s walk -> end of the last step's tone, ms" "$(pooled kerbo2 walk_tail)" \
  "$(pooled before walk_tail)" "" "$(pooled headless walk_tail)"
row "the last step's tone would end (started at its step) after key-up, ms" \
  "$(pooled kerbo2 walk_would_end)" "$(pooled before walk_would_end)" "" ""
row "the last step's tone ends after it would (floor: its tone after key-down + 20 ms), ms" \
  "$(pooled kerbo2 walk_tail_late)" "$(pooled before walk_tail_late)" \
  "$(pooled floor tap_end_late)" ""
row "the last step -> its tone handed to OpenAL, ms" "$(pooled kerbo2 walk_last_to_device)" \
  "$(pooled before walk_last_to_device)" "" ""
row "the last step -> end of its tone, ms (largest)" "" "" "" \
  "$(pooled headless walk_tail_after_step) (largest $(largest headless walk_tail_after_step))"
row "step tones heard / steps taken, a walk" \
  "$(pooled kerbo2 walk_tones_heard) / $(pooled kerbo2 walk_steps)" \
  "$(pooled before walk_tones_heard) / $(pooled before walk_steps)" "" ""
echo
echo "Each run's median:"
for figure in tap_onset tap_to_device walk_tail walk_tail_late walk_last_to_device; do
  printf '  %-20s kerbo2: %s  %s floor: %s\n' "$figure" "$(per_run kerbo2 "$figure")" \
    "${before:+ before: $(per_run before "$figure")  }" "$(per_run floor "$figure")"
done
