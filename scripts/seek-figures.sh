#!/usr/bin/env bash
# Seeks in a long replay: a recording of an hour of play (the twelve held-keys level scripts
# of tests/levels/, each from a saved game of its level, again and again), taken to moments
# spread over it in a shuffled order by the replay viewer, side by side with the floor of
# playing the same recording headless from its start to each moment; and the memory the
# viewer's key frames take. Both run on two cores (taskset), as on the machine the goals are
# set for.
#
#   the window's side  bench/seek_figures.cpp: the viewer in a live session on the wall clock,
#                      its game on a thread of its own, as in the window (less the drawing)
#   the page's side    tools/figures/page_seek_figures.py: window.kerbo2.seek(ms) in headless chromium
#
#   bash scripts/seek-figures.sh [--moments N] [BUILD_DIR]     (prints Markdown tables)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
moments=24
case "${1:-}" in
  --moments) moments="$2"; shift 2 ;;
esac
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target kerbo2_seek_figures kerbo2-headless >/dev/null
build="$(realpath "$build")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The hour: each level script from LOAD GAME of its saved game to the next level's banner,
# then the banner passed and Esc back to the title, with the saved game the next one needs.
python3 - "$root/tests/levels" "$work/hour.txt" <<'EOF'
import sys
levels, out = sys.argv[1], sys.argv[2]
lines, total = ['# an hour of play: the held-keys level scripts, again and again'], 0.0
scripts = {}
for n in range(1, 13):
    text = open('%s/%02d-held.txt' % (levels, n)).read().split('\n')
    scripts[n] = [l for l in text if l.strip() and not l.startswith('#')]
while total < 3600000:
    for n in range(1, 13):
        lines.append('saved-game file %d\\r\\n3\\r\\n0\\r\\n' % n)
        for line in scripts[n]:
            lines.append(line)
            if line.startswith('wait'):
                total += float(line.split()[1])
        lines += ['key space', 'wait 300', 'key esc', 'wait 700']
        total += 1000
open(out, 'w').write('\n'.join(lines) + '\n')
EOF

echo "## The window's side (in-process, 2 cores)"
echo
taskset -c 0,1 "$build/bench/kerbo2_seek_figures" "$work/hour.txt" "$moments"
if [ -f "$root/build-web/page/index.html" ] && [ -f "$root/tools/figures/page_seek_figures.py" ]; then
  echo
  echo "## The page's side (headless chromium, 2 cores)"
  echo
  taskset -c 0,1 /usr/bin/python3 "$root/tools/figures/page_seek_figures.py" "$root/build-web/page" \
    "$work/hour.txt" "$build/kerbo2-headless" "$moments"
fi
