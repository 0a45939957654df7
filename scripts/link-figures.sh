#!/usr/bin/env bash
# Link sizes: the links of recordings made as a person plays, beside the floor of the same
# recording's text deflated (zlib, as small as it makes it) in base64url. No person is here, so
# the level scripts of tests/levels/ are played through kerbo2-headless --record and each wait
# then gets random microsecond digits (a person's timing is not on a millisecond grid); such
# recordings are for sizes only and need not play the same game.
#
#   one level   01-taps, its waits stretched to one minute (about two and a half inputs a second)
#   whole game  the twelve held-keys recordings as one session (about two inputs a second)
#   taps game   the twelve taps recordings as one session, stretched to two inputs a second
#   ... jittered  the same with every wait's milliseconds also moved by up to a fifth
#
#   bash scripts/link-figures.sh [BUILD_DIR]     (prints a Markdown table)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 --target kerbo2-headless >/dev/null
headless="$(realpath "$build")/kerbo2-headless"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Each level script recorded from a saved game of its level, 3 lives, no score.
mkdir -p "$work/data/kerbo2" "$work/rec" "$work/runs"
for script in "$root"/tests/levels/*.txt; do
  name="$(basename "$script" .txt)"
  printf '%d\r\n3\r\n0\r\n' "$((10#${name%%-*}))" >"$work/data/kerbo2/SAVED.BAS"
  XDG_DATA_HOME="$work/data" "$headless" --record "$work/rec/$name.txt" "$script" 2>/dev/null
done

# The person-like recordings, with a fixed seed so that the figures can be taken again.
python3 - "$work/rec" "$work/runs" <<'EOF'
import glob, os, random, re, sys
rec, runs = sys.argv[1], sys.argv[2]
r = {os.path.basename(f)[:-4]: open(f).read() for f in glob.glob(rec + '/*.txt')}
rng = random.Random(2026)
WAIT = re.compile(r'wait (\d+)\.(\d{3})')
INPUT = re.compile(r'^(key|press|release) ', re.M)

def waits_ms(text):
    return sum(int(m.group(1)) + int(m.group(2)) / 1000 for m in WAIT.finditer(text))

def person(text, stretch=1.0, jitter=0.0):
    # Waits of a millisecond or more: stretched, moved, and given random microsecond digits.
    def one(m):
        us = int(m.group(1)) * 1000 + int(m.group(2))
        if us >= 1000:
            us = int(us * stretch * (1 + rng.uniform(-jitter, jitter))) // 1000 * 1000
            us += rng.randrange(1000)
        return 'wait %d.%03d' % (us // 1000, us % 1000)
    return WAIT.sub(one, text)

def session(texts):
    # The first recording's header, then every recording's inputs, and the last one's end.
    out = []
    for i, text in enumerate(texts):
        lines = text.rstrip('\n').split('\n')
        start = next(j for j, l in enumerate(lines) if l.startswith('wait'))
        body = lines[start:]
        if i < len(texts) - 1:
            while body and not body[-1].startswith(('key', 'press', 'release', 'state')):
                body.pop()
        out += (lines[:start] if i == 0 else []) + body
    return '\n'.join(out) + '\n'

def at_rate(text, per_second):
    return (len(INPUT.findall(text)) / per_second) / (waits_ms(text) / 1000)

levels = range(1, 13)
one = r['01-taps']
runs_made = {
    'one level': lambda j: person(one, 60000 / waits_ms(one), j),
    'whole game': lambda j: session([person(r['%02d-held' % n], 1.0, j) for n in levels]),
    'taps game': lambda j: session([person(r['%02d-taps' % n], at_rate(r['%02d-taps' % n], 2), j)
                                    for n in levels]),
}
for name, make in runs_made.items():
    for jitter, suffix in ((0.0, ''), (0.2, ', jittered')):
        text = make(jitter)
        with open(os.path.join(runs, name + suffix + '.txt'), 'w') as f:
            f.write(text)
EOF

echo "| recording | inputs | seconds | link | per input | page's link | per input | deflated text | per input |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for run in "one level" "whole game" "taps game" "one level, jittered" "whole game, jittered" \
  "taps game, jittered"; do
  file="$work/runs/$run.txt"
  "$headless" --link "$file" >"$work/link.txt"
  # The link read back makes the same link: its run is the recording's, byte for byte.
  "$headless" --link "$work/link.txt" | cmp -s - "$work/link.txt" ||
    { echo "link-figures: the link of $run does not read back" >&2; exit 1; }
  python3 - "$file" "$work/link.txt" "$run" <<'EOF'
import base64, re, sys, zlib
text = open(sys.argv[1], 'rb').read()
link = open(sys.argv[2]).read().strip()
inputs = len(re.findall(rb'^(key|press|release) ', text, re.M))
seconds = sum(float(w) for w in re.findall(rb'^wait (\S+)', text, re.M)) / 1000
def b64(data): return len(base64.urlsafe_b64encode(data).rstrip(b'='))
data = link[len('#run=') + 1:]
packed = zlib.decompress(base64.urlsafe_b64decode(data + '=' * (-len(data) % 4)))
# The page deflates at zlib's default level, as the browser's CompressionStream does.
sizes = [len(link) - len('#run='), 1 + b64(zlib.compress(packed)), 1 + b64(zlib.compress(text, 9))]
print('| %s | %d | %.0f | %s |' % (sys.argv[3], inputs, seconds,
      ' | '.join('%d | %.2f' % (s, s / inputs) for s in sizes)))
EOF
done
