#!/usr/bin/env bash
# Measures the browser page side by side with a floor page and with the windowed game, in one
# run: builds the page (scripts/web.sh --build-only) and kerbo2 with the window meter, then
# interleaves, three runs of each unless told (--runs N):
#   - tools/figures/web_figures.py: the page and tools/figures/bare_page.html in headless chromium (software
#     drawing): page open -> first frame, bytes loaded (the service worker's included), key and
#     touch -> changed pixels in the canvas, CPU of the page's processes (renderer + GPU) and of
#     the whole browser idle on the title and standing in level 1 (the floor making the same
#     changes to its picture, and idle), and page open -> first frame again with the server
#     stopped;
#   - kerbo2 under an Xvfb of its own (tools/figures/window_meter.cpp): exec -> first frame shown.
# Prints a table of the minimum and median over the runs of each. Figures to compare, not
# tests: nothing here asserts a time. With --before PAGE_DIR, that page (another version's
# build-web/page) is measured too, in the same run, each run of it right after this version's,
# and has a column of its own. With --screen WxHxR the pages are shown as a phone or a tablet of
# W x H CSS pixels at device pixel ratio R shows them (web_figures.py --screen).
#
#   bash scripts/web-figures.sh [--runs N] [--before PAGE_DIR] [--screen WxHxR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=3
before=""
screen=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --before) before="$(realpath "$2")"; shift 2 ;;
    --screen) screen="$2"; shift 2 ;;
    *) echo "usage: bash scripts/web-figures.sh [--runs N] [--before PAGE_DIR] [--screen WxHxR]" >&2
       exit 2 ;;
  esac
done

bash "$root/scripts/install-deps.sh" play test web
bash "$root/scripts/web.sh" --build-only
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j2 --target kerbo2 window_meter >/dev/null

source "$root/scripts/figures-lib.sh"
tmp="$(mktemp -d)"
start_xvfb
trap 'end_started; rm -rf "$tmp"' EXIT
export ALSOFT_DRIVERS=none XDG_CONFIG_HOME="$tmp/config"

results="$tmp/results"
: >"$results"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
for run in $(seq 1 "$runs"); do
  echo "run $run of $runs" >&2
  /usr/bin/python3 "$root/tools/figures/web_figures.py" "$root/build-web/page" 1 \
    ${before:+--before "$before"} ${screen:+--screen "$screen"} >>"$results"
  # The window's first frame; the meter leaves kerbo2 running, which ends here.
  "$root/build/window_meter" first-frame --log "$tmp/kerbo2.log" -- "$root/build/kerbo2" \
    >"$tmp/first" 2>"$tmp/ids"
  echo "window first_frame $(cat "$tmp/first")" >>"$results"
  read -r _ pid _ <"$tmp/ids"
  kill "$pid" 2>/dev/null || true
  sleep 0.5
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

row() {  # label figure divisor
  printf '| %s | %s |%s %s |\n' "$1" "$(summary kerbo2 "$2" "$3")" \
    "${before:+ $(summary before "$2" "$3") |}" "$(summary floor "$2" "$3")"
}

echo "Page figures, $runs runs each, interleaved${screen:+, on a screen of $screen} (headless chromium $(/usr/lib/chromium/chromium \
--version 2>/dev/null | awk '{print $2}'), software drawing; $(nproc) cores; load average \
$(cut -d' ' -f1-3 /proc/loadavg) at the end)"
echo
echo "| figure | page min / median |${before:+ page before min / median |} floor page min / median |"
echo "|---|---|${before:+---|}---|"
row "page open -> first frame drawn, ms" first_frame 1
row "page open -> first frame drawn, server stopped (service worker), ms" first_frame_offline 1
row "bytes the page loads, service worker included, KB" bytes 1000
row "key -> changed pixels in the canvas (median of 15 taps), ms" latency 1
row "touch -> changed pixels in the canvas (median of 15 taps), ms" touch_latency 1
row "CPU of the page (renderer + GPU), title menu idle (floor: its colour cycle's changes), 10 s, % of one core" page_cpu_title 1
row "CPU of the page (renderer + GPU), standing in level 1 (floor: its changes), 10 s, % of one core" page_cpu_level 1
row "CPU of the page (renderer + GPU), floor idle, 10 s, % of one core" page_cpu_idle 1
row "CPU of the whole browser, title menu idle (floor: its colour cycle's changes), 10 s, % of one core" cpu_title 1
row "CPU of the whole browser, standing in level 1 (floor: its changes), 10 s, % of one core" cpu_level 1
printf '| kerbo2 in Xvfb: exec -> first frame shown, ms | %s |%s |\n' \
  "$(summary window first_frame 1)" "${before:+ |}"
