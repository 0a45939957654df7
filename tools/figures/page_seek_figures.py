"""Seeks in a long replay in the browser page: the recording opened with ?replay= in a fresh
headless chromium, played ahead by the viewer, paused, then taken with window.kerbo2.seek(ms)
to moments spread over it in a shuffled order; each seek timed in the page from the call to
the promise, which resolves once the picture of that moment is drawn. Side by side, in the same
run, the floor: kerbo2-headless playing the same recording from its start to each moment. Also
the time the viewer takes to play the run ahead (page open -> first frame) and the page's
WebAssembly memory then, beside the same page with no recording. Prints Markdown tables;
figures to compare, not tests.

Usage: python3 page_seek_figures.py PAGE_DIR RECORDING KERBO2_HEADLESS [MOMENTS]"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))

import cdp  # noqa: E402
import web_server  # noqa: E402

SEEK = """(async ms => { const begun = performance.now(); await kerbo2.seek(ms);
  return performance.now() - begun; })(%r)"""
MEMORY = "wasmMemory.buffer.byteLength / 1048576"


def up_to(recording, ms):
    """The recording's lines up to logical `ms`, its last wait cut there."""
    out, now_us, end_us = [], 0, round(ms * 1000)
    for line in recording.splitlines():
        if line.startswith("wait "):
            wait_us = round(float(line.split()[1]) * 1000)
            if now_us + wait_us >= end_us:
                out.append("wait %d.%03d" % divmod(end_us - now_us, 1000))
                break
            now_us += wait_us
        out.append(line)
    return "\n".join(out) + "\n"


def floor_ms(headless, recording, ms, work):
    path = os.path.join(work, "floor.txt")
    with open(path, "w") as f:
        f.write(up_to(recording, ms))
    begun = time.monotonic()
    subprocess.run([headless, path], check=True, capture_output=True)
    return (time.monotonic() - begun) * 1000


def main():
    page_dir, recording_path, headless = (os.path.abspath(a) for a in sys.argv[1:4])
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 24
    served = tempfile.mkdtemp(prefix="kerbo2-seek-figures-")
    try:
        for name in os.listdir(page_dir):
            os.symlink(os.path.join(page_dir, name), os.path.join(served, name))
        shutil.copy(recording_path, os.path.join(served, "run.txt"))
        with open(recording_path) as f:
            recording = f.read()
        server = web_server.serve(served)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = "http://127.0.0.1:%d/" % server.server_address[1]
        with cdp.Browser() as browser:
            page = browser.page()
            page.navigate(url)
            page.wait_for("window.kerbo2 && kerbo2.frames > 0", timeout=120)
            live_memory = page.evaluate(MEMORY)
        with cdp.Browser() as browser:
            page = browser.page()
            page.navigate(url + "?replay=run.txt")
            page.wait_for("window.kerbo2 && kerbo2.frames > 0", timeout=300)
            first = page.evaluate("kerbo2.firstFrameAt")
            replay_memory = page.evaluate(MEMORY)
            end = page.evaluate("kerbo2.replay().endMs")
            page.evaluate("document.getElementById('viewer-pause').click()")
            page.wait_for("kerbo2.replay().paused")
            moments = [end * (i + 0.5) / count for i in range(count)]
            random.Random(2027).shuffle(moments)
            seeks, floors = [], []
            print("| moment, s | seek, ms | floor: headless from the start, ms |")
            print("|---:|---:|---:|")
            for ms in moments:
                ms = round(ms, 3)
                seek = page.evaluate(SEEK % ms, True)
                floor = floor_ms(headless, recording, ms, served)
                seeks.append(seek)
                floors.append(floor)
                print("| %.1f | %.1f | %.1f |" % (ms / 1000, seek, floor))
        print()
        print("run %.1f s; page open -> first frame (played ahead) %.0f ms; WebAssembly memory "
              "%.0f MiB (the page with no replay: %.0f MiB)" % (end / 1000, first, replay_memory,
                                                                live_memory))
        print("seek: median %.1f ms, most %.1f ms; floor: median %.1f ms, most %.1f ms" % (
            statistics.median(seeks), max(seeks), statistics.median(floors), max(floors)))
        server.shutdown()
    finally:
        shutil.rmtree(served, ignore_errors=True)


if __name__ == "__main__":
    main()
