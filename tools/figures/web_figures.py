"""Measures the browser page of the game side by side with a floor page (tools/figures/bare_page.html:
one fixed canvas picture, redrawn only on a key), each in a fresh headless chromium (software
drawing, --disable-gpu), as a player's browser would show them:
  - page open -> first frame drawn (ms from the start of the navigation);
  - bytes the page loads: every body the server sends for the first visit, the service
    worker's copies included (no compression), counted once the worker holds its files;
  - page open -> first frame drawn again with the server stopped (the service worker's
    copies; the floor has none);
  - key -> changed pixels in the canvas: a tap, then the first drawn frame whose pixels in the
    area x 0-79, y 80-119 differ, from the key event's time stamp (median of 15 taps 300 ms
    apart; the game steps off its pillar once, then walks Left and Right below it);
  - touch -> changed pixels, the same way: a finger's tap on the touch controls' Left and Right
    (the floor: anywhere), timed from the touch event's time stamp;
  - CPU (% of one core) over 10 s while the title menu idles and while standing in level 1,
    of the page's own processes (its renderer and the GPU process) and of all the browser's;
    the floor idle, and changing as the game's own picture changes there (the title's colour
    cycle: 8 rows every 160 ms; level 1: a few rows every 800 ms), each in a page of its own;
Runs are interleaved, the game then the floor; prints "page figure value" lines. Figures to
compare, not tests: nothing here asserts a time. With --before, the page in BEFORE_PAGE_DIR
(another version of the game's page) is measured too, right after this one in each run, as
"before". With --screen WxHxR every page is shown as a phone or a tablet of W x H CSS pixels at
device pixel ratio R shows it (a touch screen, so the game's touch controls show), instead of
the browser's 1024x768 window at ratio 1.

Usage: python3 web_figures.py PAGE_DIR [RUNS] [--before BEFORE_PAGE_DIR] [--screen WxHxR]"""

import os
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))

import cdp  # noqa: E402
import web_server  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")

# Resolves, once the page's service worker is active (its files kept), to the number of files
# the page's caches hold; to "none" for a page with no worker, -1 when it does not get there.
WORKER_READY = """new Promise(async (resolve) => {
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  await pause(200);  // the page asks for its worker at its first frame
  if (!navigator.serviceWorker || !(await navigator.serviceWorker.getRegistration()))
    return resolve('none');
  for (const end = performance.now() + 10000; performance.now() < end; await pause(50)) {
    const worker = await navigator.serviceWorker.getRegistration();
    if (worker.active && !worker.installing && !worker.waiting) {
      let held = 0;
      for (const name of await caches.keys()) held += (await (await caches.open(name)).keys()).length;
      return resolve(held);
    }
  }
  resolve(-1);
})"""

# Remembers the area before a key and the key's time stamp; then waits for a drawn frame
# whose area differs and returns the time from the key to that frame's drawing.
PROBE = """(() => {
  const area = () => Array.from(document.getElementById('screen').getContext('2d')
                                  .getImageData(0, 80, 80, 40).data).join();
  window.probe = {keyAt: 0, before: area(), area: area};
  addEventListener('keydown', e => { if (!probe.keyAt) probe.keyAt = e.timeStamp; }, true);
  addEventListener('touchstart', e => { if (!probe.keyAt) probe.keyAt = e.timeStamp; }, true);
  return true;
})()"""
ARM = "probe.keyAt = 0; probe.before = probe.area(); true"
CHANGED = """new Promise((resolve) => {
  const end = performance.now() + 2000;
  const look = () => {
    if (probe.keyAt && probe.area() != probe.before) resolve(kerbo2.drawnAt - probe.keyAt);
    else if (performance.now() > end) resolve(-1);
    else requestAnimationFrame(look);
  };
  look();
})"""

KEYS = {
    "enter": ("Enter", "Enter", 13, "\r"),
    "space": (" ", "Space", 32, " "),
    "right": ("ArrowRight", "ArrowRight", 39, ""),
    "left": ("ArrowLeft", "ArrowLeft", 37, ""),
}


def tap(page, name):
    key, code, key_code, text = KEYS[name]
    page.key("keyDown", key, code, key_code, text)
    page.key("keyUp", key, code, key_code)


# The middle of a touch control by its name, or of the canvas when there is none.
TOUCH_AT = """(() => {
  const b = document.querySelector('#touch [aria-label="%s"]') || document.getElementById('screen');
  const r = b.getBoundingClientRect();
  return [r.x + r.width / 2, r.y + r.height / 2];
})()"""


def touch_tap(page, name):
    x, y = page.evaluate(TOUCH_AT % name)
    page.send("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"id": 1, "x": x, "y": y}])
    page.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


def browser_pids(root):
    """The browser's process and all its descendants."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                parents[int(entry)] = int(fields[1])
            except OSError:
                pass
    pids = {root}
    grew = True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in pids and pid not in pids:
                pids.add(pid)
                grew = True
    return pids


def page_pids(pids):
    """Of the browser's processes, the page's own: its renderer and the GPU process (which
    composes in software here)."""
    own = set()
    for pid in pids:
        try:
            # Chromium writes its processes' arguments back as one line.
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args = f.read().replace(b"\0", b" ").split()
        except OSError:
            continue
        if b"--type=renderer" in args or b"--type=gpu-process" in args:
            own.add(pid)
    return own


def cpu_ticks(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total


def cpu_percent(browser, seconds=10):
    """% of one core of all the browser's processes, and of the page's own."""
    pids = browser_pids(browser.process.pid)
    own = page_pids(pids)
    before, own_before = cpu_ticks(pids), cpu_ticks(own)
    time.sleep(seconds)
    scale = 100.0 / TICKS / seconds
    return (cpu_ticks(pids) - before) * scale, (cpu_ticks(own) - own_before) * scale


def latency(page, game, touch=False):
    if not touch:
        page.evaluate(PROBE)
    times = []
    keys = ["left", "right"]
    press = tap
    if touch:
        # The first touch shows the touch controls.
        page.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        touch_tap(page, "")
        time.sleep(0.5)
        keys = ["Left", "Right"]
        press = touch_tap
    elif game:
        # Off the pillar first, onto the floor below.
        tap(page, "right")
        time.sleep(1.5)
    for i in range(15):
        page.evaluate(ARM)
        press(page, keys[i % 2])
        value = page.evaluate(CHANGED, True)
        if value >= 0:
            times.append(value)
        time.sleep(0.3)
    return statistics.median(times) if times else None


class CountingHandler(web_server.Handler):
    """Counts the bytes of the bodies it sends (the class's `sent`)."""
    sent = 0

    def copyfile(self, source, outputfile):
        data = source.read()
        type(self).sent += len(data)
        outputfile.write(data)


# The floor's picture changing as the game's does by itself: on the title its colour cycle
# draws 8 rows about 6.2 times a second; standing in level 1 a few rows change every 0.8 s.
FLOOR_CHANGES = {"title": "?every=160&rows=8", "level": "?every=800&rows=7"}


def open_page(browser, screen):
    """The browser's tab, shown on `screen` (width, height, ratio) when given."""
    page = browser.page()
    if screen:
        page.phone(*screen)
    return page


def measure(served, path, game, screen=None):
    figures = {}
    counter = type("Counter", (CountingHandler,), {"sent": 0})
    server = web_server.serve(served, 0, counter)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/{path}"
    if not game:
        for scene, query in FLOOR_CHANGES.items():
            with cdp.Browser() as browser:
                page = open_page(browser, screen)
                page.navigate(url + query)
                page.wait_for("window.kerbo2 && kerbo2.firstFrameAt")
                time.sleep(2)
                figures[f"cpu_{scene}"], figures[f"page_cpu_{scene}"] = cpu_percent(browser)
        counter.sent = 0
    with cdp.Browser() as browser:
        page = open_page(browser, screen)
        page.navigate(url)
        figures["first_frame"] = page.wait_for("window.kerbo2 && kerbo2.firstFrameAt")
        worker = page.evaluate(WORKER_READY, True)
        if worker == -1:
            print("the service worker did not keep the page's files", file=sys.stderr)
        figures["bytes"] = counter.sent
        time.sleep(2)
        # The game's title; the floor idle (its changing pictures are measured above).
        still = "title" if game else "idle"
        figures[f"cpu_{still}"], figures[f"page_cpu_{still}"] = cpu_percent(browser)
        if game:
            tap(page, "enter")
            time.sleep(1)
            tap(page, "space")
            time.sleep(2)
            figures["cpu_level"], figures["page_cpu_level"] = cpu_percent(browser)
        figures["latency"] = latency(page, game)
        figures["touch_latency"] = latency(page, game, touch=True)
        # The probe's own read-backs draw a warning; anything else is worth a look.
        errors = [e for e in page.errors() if "willReadFrequently" not in e[1]]
        if errors:
            print("console errors:", errors, file=sys.stderr)
        server.shutdown()
        server.server_close()
        if worker not in ("none", -1):
            page.navigate(url)
            figures["first_frame_offline"] = page.wait_for(
                "window.kerbo2 && kerbo2.firstFrameAt")
    return figures


def serve_page(page_dir, served):
    """Links the page's files into the served folder `served`."""
    os.makedirs(served, exist_ok=True)
    for name in os.listdir(page_dir):
        target = os.path.join(served, name)
        if os.path.lexists(target):
            os.remove(target)
        os.symlink(os.path.join(page_dir, name), target)


def main():
    args = sys.argv[1:]
    before_dir = None
    if "--before" in args:
        at = args.index("--before")
        before_dir = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    screen = None
    if "--screen" in args:
        at = args.index("--screen")
        width, height, ratio = args[at + 1].split("x")
        screen = (int(width), int(height), float(ratio))
        del args[at:at + 2]
    page_dir = os.path.abspath(args[0])
    runs = int(args[1]) if len(args) > 1 else 3
    served = os.path.join(page_dir, "..", "figures")
    serve_page(page_dir, served)
    if before_dir:
        serve_page(before_dir, os.path.join(served, "before"))
    floor = os.path.join(served, "floor.html")
    if not os.path.lexists(floor):
        os.symlink(os.path.join(HERE, "bare_page.html"), floor)
    pages = [("kerbo2", "", True)]
    if before_dir:
        pages.append(("before", "before/", True))
    pages.append(("floor", "floor.html", False))
    for _ in range(runs):
        for name, path, game in pages:
            for figure, value in measure(served, path, game, screen).items():
                if value is not None:
                    print(name, figure, f"{value:.1f}" if isinstance(value, float) else value,
                          flush=True)


if __name__ == "__main__":
    main()
