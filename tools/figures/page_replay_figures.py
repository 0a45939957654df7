"""Measures what a long recording costs the browser page: the page opened with ?replay= of a
recording of 9 MB and of 40 MB (a session's start, then "key shift" and "wait 1" lines: the
most commands for the bytes), side by side in one run with the floor, the same page opened
without a recording, each in a fresh headless chromium, interleaved:
  - page open -> first frame drawn (ms from the start of the navigation): the recording is
    fetched and read while the page starts;
  - the page's WebAssembly memory once the first frame is drawn (MiB), and the JavaScript heap
    (MiB, chromium's performance.memory).
Prints a table of the minimum and median of each. Figures to compare, not tests: nothing here
asserts a time or a size.

Usage: python3 page_replay_figures.py PAGE_DIR [RUNS]"""

import os
import shutil
import statistics
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))

import cdp  # noqa: E402
import web_server  # noqa: E402

HEAD = "start-time 09:30:00\nspeed 1\nrepeat 250 33\nsaved-game none\nwait 600\n"
LINES = "key shift\nwait 1\n"

MEASURE = """({first: kerbo2.firstFrameAt, wasm: wasmMemory.buffer.byteLength / 1048576,
  js: performance.memory.usedJSHeapSize / 1048576,
  message: document.getElementById('message').textContent})"""


def measure(url):
    with cdp.Browser() as browser:
        page = browser.page()
        page.navigate(url)
        page.wait_for("window.kerbo2 && (kerbo2.frames > 0 || "
                      "document.getElementById('message').textContent)", timeout=120)
        return page.evaluate(MEASURE)


def main():
    page_dir = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    served = tempfile.mkdtemp(prefix="kerbo2-replay-figures-")
    try:
        for name in ("index.html", "index.js", "index.wasm"):
            os.symlink(os.path.join(page_dir, name), os.path.join(served, name))
        cases = {"no recording (floor)": ""}
        for megabytes in (9, 40):
            name = "long-%d.txt" % megabytes
            with open(os.path.join(served, name), "w") as f:
                f.write(HEAD + LINES * (megabytes * 2**20 // len(LINES)))
            cases["%d MB recording" % megabytes] = "?replay=" + name
        server = web_server.serve(served)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"http://127.0.0.1:{server.server_address[1]}/"
        results = {case: [] for case in cases}
        for run in range(runs):
            print("run %d of %d" % (run + 1, runs), file=sys.stderr)
            for case, query in cases.items():
                got = measure(url + query)
                if got["message"]:
                    print("%s: %s" % (case, got["message"]), file=sys.stderr)
                results[case].append(got)
        server.shutdown()
        server.server_close()
    finally:
        shutil.rmtree(served, ignore_errors=True)

    def summary(values, digits):
        return "%.*f / %.*f" % (digits, min(values), digits, statistics.median(values))

    print("| page | open -> first frame, ms min / median | wasm memory, MiB | JS heap, MiB |")
    print("|---|---|---|---|")
    for case, got in results.items():
        print("| %s | %s | %s | %s |" % (case, summary([g["first"] for g in got], 1),
                                         summary([g["wasm"] for g in got], 0),
                                         summary([g["js"] for g in got], 1)))


if __name__ == "__main__":
    main()
