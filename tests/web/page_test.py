"""The game in a browser page, driven in Debian's chromium (headless) over its DevTools
protocol, checked against kerbo2-headless: the same pixels, the same traces, the same saved
game.

Usage: python3 page_test.py PAGE_DIR KERBO2_HEADLESS [unittest options]
Closes with one line 'web: N passed, N failed'."""

import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

import cdp  # noqa: E402
import web_server  # noqa: E402

PAGE_DIR = None
HEADLESS = None

SAVED_GAME = "/kerbo2/data/kerbo2/SAVED.BAS"
SETTINGS = "/kerbo2/config/kerbo2/settings.conf"

# KeyboardEvent key, code, key code and text of the keys the tests type; modifiers as the
# protocol counts them (Alt 1, Ctrl 2, Shift 8).
KEYS = {
    "enter": ("Enter", "Enter", 13, "\r", 0),
    "space": (" ", "Space", 32, " ", 0),
    "right": ("ArrowRight", "ArrowRight", 39, "", 0),
    "down": ("ArrowDown", "ArrowDown", 40, "", 0),
    "shift": ("Shift", "ShiftLeft", 16, "", 8),
    "^": ("^", "Digit6", 54, "^", 8),
    "s": ("s", "KeyS", 83, "s", 0),
    "n": ("n", "KeyN", 78, "n", 0),
    "y": ("y", "KeyY", 89, "y", 0),
    "escape": ("Escape", "Escape", 27, "", 0),
    "break": ("Cancel", "Pause", 3, "", 2),
    "ctrl+f12": ("F12", "F12", 123, "", 2),
    "ctrl+f6": ("F6", "F6", 117, "", 2),
    "f1": ("F1", "F1", 112, "", 0),
    "esc": ("Escape", "Escape", 27, "", 0),
    "left": ("ArrowLeft", "ArrowLeft", 37, "", 0),
    "home": ("Home", "Home", 36, "", 0),
    "end": ("End", "End", 35, "", 0),
    "pagedown": ("PageDown", "PageDown", 34, "", 0),
    "period": (".", "Period", 190, ".", 0),
    "plus": ("+", "Equal", 187, "+", 8),
}

# The names a recording gives the keys above, where they differ.
KEY_NAMES = {"^": "shift+6", "escape": "esc"}

# Counts the canvas's pixels that differ from a PNG next to the page (its colours as written).
CANVAS_DIFFERS = """(async (url) => {
  const blob = await (await fetch(url)).blob();
  const bitmap = await createImageBitmap(blob, {colorSpaceConversion: 'none'});
  const scratch = new OffscreenCanvas(320, 200).getContext('2d');
  scratch.drawImage(bitmap, 0, 0);
  const want = scratch.getImageData(0, 0, 320, 200).data;
  const copy = new OffscreenCanvas(320, 200).getContext('2d', {willReadFrequently: true});
  copy.drawImage(document.getElementById('screen'), 0, 0);
  const got = copy.getImageData(0, 0, 320, 200).data;
  let differ = 0;
  for (let i = 0; i < want.length; i += 4)
    if (want[i] != got[i] || want[i + 1] != got[i + 1] || want[i + 2] != got[i + 2]) differ++;
  return differ;
})('%s')"""

# Writes files straight into the browser's storage of the page, as a damaged disk would
# leave them (the folders' entries first).
STORE_FILES = """new Promise((resolve, reject) => {
  const files = %s;
  const open = indexedDB.open('/kerbo2');
  open.onerror = () => reject('no storage');
  open.onsuccess = () => {
    const db = open.result;
    const store = db.transaction('FILE_DATA', 'readwrite').objectStore('FILE_DATA');
    for (const folder of ['/kerbo2/data', '/kerbo2/data/kerbo2', '/kerbo2/config',
                          '/kerbo2/config/kerbo2'])
      store.put({timestamp: new Date(), mode: 0o40700}, folder);
    for (const [path, text] of Object.entries(files))
      store.put({timestamp: new Date(), mode: 0o100600,
                 contents: new TextEncoder().encode(text)}, path);
    store.transaction.oncomplete = () => { db.close(); resolve(true); };
  };
})"""

# A gamepad of the standard mapping, as the browser shows one to the page through
# navigator.getGamepads; the test presses its buttons by their standard numbers (0 south,
# 9 start, 15 d-pad right) and moves its left stick (axis 0).
TEST_PAD = """
window.testPad = {index: 0, id: 'Test pad', connected: true, mapping: 'standard', timestamp: 0,
  axes: [0, 0, 0, 0], buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
navigator.getGamepads = () => [window.testPad.connected ? window.testPad : null];
window.testPadButton = (n, down) => { testPad.buttons[n] = {pressed: down, value: down ? 1 : 0}; };
"""


# The centre of each touch control, by its accessible name.
BUTTONS = """(() => Object.fromEntries([...document.querySelectorAll('#touch button')].map(b => {
  const r = b.getBoundingClientRect();
  return [b.getAttribute('aria-label') || b.textContent,
          {x: r.x + r.width / 2, y: r.y + r.height / 2, left: r.left, top: r.top,
           right: r.right, bottom: r.bottom, shown: b.offsetParent !== null}];
})))()"""
RECT = "JSON.parse(JSON.stringify(document.getElementById('%s').getBoundingClientRect()))"

# Phones as they are sold (CSS pixels held upright, and device pixel ratio) and a tablet: the
# page is laid out on each upright and turned sideways.
SCREENS = [(320, 568, 2), (360, 640, 2), (375, 667, 2), (390, 844, 3), (412, 915, 2.625),
           (360, 800, 3), (768, 1024, 2)]

# Whole device pixels per game pixel while they fill at least this much of the picture's room
# on its limiting side; below it the picture is scaled sharply to fill the room.
WHOLE_PIXELS_FILL = 7 / 8

# The boxes of every control a finger or a mouse may press (by name), of the picture (the
# canvas, whichever shows it) and of the room the page gives it, the layout viewport's size and
# what the document would scroll.
LAYOUT = """(() => {
  const box = (e) => { const r = e.getBoundingClientRect();
    return {left: r.left, top: r.top, right: r.right, bottom: r.bottom}; };
  const controls = {};
  for (const e of document.querySelectorAll(
      '#touch button, #bar button, #bar label, #viewer button, #timeline'))
    if (e.offsetParent !== null) controls[e.getAttribute('aria-label') || e.textContent.trim()] = box(e);
  const root = document.documentElement;
  return {controls: controls, picture: box(document.getElementById('screen')),
          room: box(document.getElementById('stage')), view: [innerWidth, innerHeight],
          scroll: [root.scrollWidth, root.scrollHeight], zoom: visualViewport.scale};
})()"""

# The picture's 320x200 pixels as the canvas holds them, RGBA, row by row.
CANVAS_PIXELS = """(() => {
  const copy = new OffscreenCanvas(320, 200).getContext('2d', {willReadFrequently: true});
  copy.drawImage(document.getElementById('screen'), 0, 0);
  return Array.from(copy.getImageData(0, 0, 320, 200).data);
})()"""

# The help's headings in order.
HELP_HEADINGS = "[...document.querySelectorAll('#help h3')].map(h => h.textContent)"

# The size of the text each element shows, in CSS pixels.
FONT_SIZES = """Object.fromEntries(%s.map(id => [id,
  parseFloat(getComputedStyle(document.getElementById(id)).fontSize)]))"""

# The replay the page shows stands at its end (the viewer holds there).
REPLAY_AT_END = "window.kerbo2 && kerbo2.replay && kerbo2.replay() && kerbo2.replay().atEnd"

# Two display frames, so that a layout asked for shows.
TWO_FRAMES = "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(1))))"


def apart(a, b):
    return (a["right"] <= b["left"] or b["right"] <= a["left"] or a["bottom"] <= b["top"]
            or b["bottom"] <= a["top"])


def scale_in(room, ratio):
    """Device pixels per game pixel that would fill `room` on its limiting side."""
    return min((room["right"] - room["left"]) * ratio / 320,
               (room["bottom"] - room["top"]) * ratio / 200)


def whole_factor(room, ratio):
    """The whole device pixels per game pixel the picture takes in `room`, or None where they
    would leave it much smaller than the room (the picture then fills it, scaled sharply)."""
    fill = scale_in(room, ratio)
    whole = int(fill + 1e-9)
    return whole if whole >= 1 and whole >= WHOLE_PIXELS_FILL * fill - 1e-9 else None


def png_rows(data):
    """The rows of an 8-bit RGB or RGBA PNG without interlace, as lists of pixel tuples."""
    width, height, depth, colour = int.from_bytes(data[16:20], "big"), \
        int.from_bytes(data[20:24], "big"), data[24], data[25]
    assert depth == 8 and colour in (2, 6) and data[28] == 0, "an unexpected PNG"
    channels = 3 if colour == 2 else 4
    chunks, at = b"", 8
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        if data[at + 4:at + 8] == b"IDAT":
            chunks += data[at + 8:at + 8 + length]
        at += 12 + length
    raw = zlib.decompress(chunks)
    stride = width * channels
    rows, prior = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prior[i]
            c = prior[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([bytes(line[x * channels:x * channels + 3]) for x in range(width)])
        prior = line
    return rows


def state_of(line):
    """The values of a trace's state line."""
    return dict(re.findall(r"(\w+)=(-?[\d.]+)", line.split(" state ", 1)[1]))


class PageCase(unittest.TestCase):
    """A fresh browser for each test, the page served, and the helpers the tests share."""

    @classmethod
    def setUpClass(cls):
        # The page's files and each test's own files, served from one folder.
        cls.served = tempfile.mkdtemp(prefix="kerbo2-web-test-")
        for name in os.listdir(PAGE_DIR):
            os.symlink(os.path.join(PAGE_DIR, name), os.path.join(cls.served, name))
        cls.server = web_server.serve(cls.served)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.url = f"http://127.0.0.1:{cls.server.server_address[1]}/"

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.served, ignore_errors=True)

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kerbo2-web-", dir=self.served)
        self.browser = cdp.Browser()
        self.page = self.browser.page()
        self.page.send("Page.setDownloadBehavior", behavior="allow", downloadPath=self.work)

    def tearDown(self):
        try:
            self.assertEqual(self.page.errors(), [], "the page's console reported errors")
        finally:
            self.browser.close()
            shutil.rmtree(self.work, ignore_errors=True)

    # ---- Helpers.

    def served_path(self, name):
        return os.path.join(self.work, name)

    def served_url(self, name):
        return os.path.relpath(self.served_path(name), self.served)

    def open(self, query=""):
        """Opens the page with its trace on, and waits until its first frame shows."""
        self.page.navigate(self.url + "?trace" + query)
        self.page.wait_for("window.kerbo2 && kerbo2.frames > 0")

    def key(self, kind, name):
        key, code, key_code, text, modifiers = KEYS[name]
        self.page.key(kind, key, code, key_code, text, modifiers)

    def tap(self, *names):
        for name in names:
            self.key("keyDown", name)
            self.key("keyUp", name)

    def touch(self, *names):
        """Fingers on the touch controls of these names now (the others lift)."""
        buttons = self.page.evaluate(BUTTONS)
        self.page.fingers(*[(i, buttons[name]["x"], buttons[name]["y"])
                            for i, name in enumerate(names, 1)])

    def trace(self):
        return self.page.evaluate("kerbo2.trace()")

    def wait_trace(self, pattern, count=1, of="trace"):
        """Waits until the page's trace (or recording) holds `count` lines matching the regular
        expression."""
        self.page.wait_for(
            "(kerbo2.%s().match(/%s/gm) || []).length >= %d" % (of, pattern, count))

    def wait_input(self, pattern, count=1):
        """Waits until the game has taken `count` inputs matching the regular expression."""
        self.wait_trace("^" + pattern + "$", count, of="recording")

    def tap_taken(self, *names):
        """Taps each key and waits until the game has taken it."""
        for name in names:
            taken = "(key|press) " + re.escape(KEY_NAMES.get(name, name))
            before = len(re.findall("^" + taken + "$", self.page.evaluate("kerbo2.recording()"),
                                    re.M))
            self.tap(name)
            self.wait_input(taken, before + 1)

    def in_tab(self, page):
        """From now on the helpers act on `page`."""
        self.page = page

    def last_state(self):
        return state_of([line for line in self.trace().splitlines() if " state " in line][-1])

    def expect_the_players_title(self):
        """The page shows the player's own game, no replay: its title, and keys that reach it."""
        self.page.wait_for("kerbo2.frames > 0")
        self.assertIsNone(self.page.evaluate("kerbo2.replay()"))
        self.tap("down")
        self.wait_input(r"key down|press down")

    def headless(self, script, *options, env=None):
        result = subprocess.run([HEADLESS, *options, script], capture_output=True, text=True,
                                env={**os.environ, **(env or {})}, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def canvas_differs(self, png_name):
        # One display frame later, so that the last frame handed over is drawn.
        self.page.evaluate("new Promise(r => requestAnimationFrame(() => r(1)))", True)
        return self.page.evaluate(CANVAS_DIFFERS % self.served_url(png_name), True)

    def stored(self, path, page=None):
        """The bytes the browser keeps now as the page's file at `path`, or None."""
        stored = (page or self.page).evaluate("kerbo2.file('%s')" % path, True)
        return None if stored is None else bytes(stored)

    def wait_stored(self, path, *parts, page=None):
        """Waits until the browser keeps the page's file at `path` with all of `parts` in it;
        returns its bytes."""
        deadline = time.monotonic() + 30
        while True:
            stored = self.stored(path, page)
            if stored is not None and all(part in stored for part in parts):
                return stored
            self.assertLess(time.monotonic(), deadline, "%s never held %s" % (path, parts))
            time.sleep(0.05)

    def wait_download(self, name):
        path = self.served_path(name)
        deadline = time.monotonic() + 30
        while not os.path.exists(path):
            self.assertLess(time.monotonic(), deadline, "no download")
            time.sleep(0.05)
        with open(path) as f:
            return f.read()


class PageTest(PageCase):

    def test_title_screen_is_the_runners_shot_at_the_same_moment(self):
        with open(self.served_path("title.txt"), "w") as f:
            f.write("start-time 12:00:00\nwait 1500\n")
        with open(self.served_path("title-shot.txt"), "w") as f:
            f.write("start-time 12:00:00\nwait 1500\nshot %s\n" % self.served_path("title.png"))
        self.headless(self.served_path("title-shot.txt"))
        self.page.navigate(self.url + "?replay=" + self.served_url("title.txt"))
        self.page.wait_for(REPLAY_AT_END)
        self.assertEqual(self.canvas_differs("title.png"), 0)

    def test_keys_play_level_one_and_the_downloaded_recording_replays_headless(self):
        self.open()
        self.tap("enter")
        self.wait_input(r"press enter")
        self.tap("space")
        self.key("keyDown", "right")
        # Held until the walk has taken a few steps (a step tone each).
        self.wait_trace(r"tone 200 ", 4)
        self.key("keyUp", "right")
        self.tap("shift")
        self.wait_trace(r"state .*", 4)
        states = [state_of(line) for line in self.trace().splitlines() if " state " in line]
        self.assertEqual(states[-1]["level"], "1")
        self.assertGreater(int(states[-1]["x"]), int(states[-2]["x"]), "the player walked")
        self.assertTrue(self.page.evaluate("document.getElementById('touch').hidden"),
                        "touch controls show to a keyboard player")
        self.tap("break")
        self.page.wait_for("kerbo2.ended")

        self.page.evaluate("document.getElementById('download').click()")
        recording = self.wait_download("kerbo2-recording.txt")
        self.assertIn("press right", recording)
        self.assertIn("close", recording.splitlines())
        self.headless(self.served_path("kerbo2-recording.txt"), "--trace",
                      self.served_path("replayed.txt"))
        with open(self.served_path("replayed.txt")) as f:
            self.assertEqual(self.trace(), f.read())

    def test_touch_play_on_a_phone_replays_headless(self):
        self.page.phone(390, 844)
        self.open()
        self.touch("Enter")
        self.touch()
        self.wait_input(r"press enter")
        self.touch("Jump")
        self.touch()
        self.wait_input(r"press space")
        # Hold Right until the walk has taken a few steps, then Jump with a second finger
        # until the player jumps.
        self.touch("Right")
        self.wait_trace(r"tone 200 ", 4)
        self.touch("Right", "Jump")
        self.wait_trace(r"tone 400 ")
        self.touch("Right")
        self.touch()
        self.wait_input(r"release right")

        recording = self.page.evaluate("kerbo2.recording()")
        self.assertEqual(re.findall(r"^(?:press|release) \w+$", recording, re.M),
                         ["press enter", "release enter", "press space", "release space",
                          "press right", "press space", "release space", "release right"])
        with open(self.served_path("touch.txt"), "w") as f:
            f.write(recording)
        self.headless(self.served_path("touch.txt"), "--trace", self.served_path("replayed.txt"))
        with open(self.served_path("replayed.txt")) as f:
            replayed = f.read()
        # The page plays on past the recording's last key: the runner's trace up to its end.
        self.assertRegex(replayed.splitlines()[-1], r" exit 0$")
        replayed = replayed[:replayed.rindex("\n", 0, -1) + 1]
        self.assertTrue(self.trace().startswith(replayed), "the replay's trace differs")
        states = [state_of(line) for line in replayed.splitlines() if " state " in line]
        self.assertGreater(int(states[-1]["x"]), int(states[-2]["x"]), "the player walked")
        self.assertIn(" tone 400 ", replayed, "the player jumped")

    def test_touch_controls_beside_the_picture_and_the_page_stays_put(self):
        for width, height in ((390, 844), (844, 390)):
            with self.subTest(f"{width}x{height}"):
                self.page.phone(width, height)
                self.open()
                buttons = self.page.evaluate(BUTTONS)
                self.assertEqual(sorted(buttons), sorted(
                    ["Left", "Right", "Up", "Down", "Jump", "Enter", "Esc", "Save", "Pause"]))
                canvas = self.page.evaluate(RECT % "screen")
                if width < height:
                    self.assertEqual(canvas["top"], 0, "the picture is on top")
                for name, b in buttons.items():
                    self.assertTrue(b["shown"], name)
                    self.assertGreaterEqual(min(b["right"] - b["left"], b["bottom"] - b["top"]),
                                            48, name)
                    self.assertTrue(b["left"] >= 0 and b["top"] >= 0 and b["right"] <= width
                                    and b["bottom"] <= height, name + " is off the page")
                    self.assertTrue(b["right"] <= canvas["left"] or b["left"] >= canvas["right"]
                                    or b["bottom"] <= canvas["top"]
                                    or b["top"] >= canvas["bottom"], name + " is over the picture")
                # A swipe and a pinch over the picture neither scroll nor zoom the page.
                x, y = canvas["left"] + canvas["width"] / 2, canvas["top"] + canvas["height"] / 2
                self.page.fingers((1, x, y))
                for step in range(1, 6):
                    self.page.fingers((1, x, y - 40 * step))
                self.page.fingers()
                self.page.fingers((1, x - 10, y), (2, x + 10, y))
                for step in range(1, 6):
                    self.page.fingers((1, x - 10 - 30 * step, y), (2, x + 10 + 30 * step, y))
                self.page.fingers()
                self.page.evaluate("new Promise(r => setTimeout(() => r(1), 300))", True)
                self.assertEqual(self.page.evaluate(
                    "[scrollX, scrollY, visualViewport.scale, visualViewport.offsetTop]"),
                    [0, 0, 1, 0])
                self.assertEqual(self.page.evaluate(RECT % "screen"), canvas)

    def check_layout(self, width, height, ratio, controls_shown=13):
        """The page as laid out now on a touch screen of `width` x `height` CSS pixels, with
        `controls_shown` controls (a game's: nine touch buttons and the bar's four; a replay's:
        the bar's five, the timeline and the viewer's eleven buttons)."""
        layout = self.page.evaluate(LAYOUT)
        where = f"{width}x{height} at {ratio}"
        self.assertEqual((layout["view"], layout["scroll"], layout["zoom"]),
                         ([width, height], [width, height], 1), where + ": the page scrolls")
        controls, picture, room = layout["controls"], layout["picture"], layout["room"]
        self.assertEqual(len(controls), controls_shown, (where, sorted(controls)))
        for name, c in controls.items():
            self.assertTrue(c["left"] >= 0 and c["top"] >= 0 and c["right"] <= width
                            and c["bottom"] <= height, f"{where}: {name} is off the page")
            self.assertGreaterEqual(min(c["right"] - c["left"], c["bottom"] - c["top"]), 48,
                                    f"{where}: {name} is smaller than a finger")
            self.assertTrue(apart(c, room), f"{where}: {name} is over the picture's room")
            for other, o in controls.items():
                if other < name:
                    self.assertTrue(apart(c, o), f"{where}: {name} is over {other}")
        # The room reaches the page's edges and the controls around it.
        beside = list(controls.values()) + [
            {"left": -1, "right": 0, "top": 0, "bottom": height},
            {"left": width, "right": width + 1, "top": 0, "bottom": height},
            {"left": 0, "right": width, "top": -1, "bottom": 0}]
        for side, beyond, gap in (("left", lambda b: b["right"] <= room["left"],
                                   lambda b: room["left"] - b["right"]),
                                  ("right", lambda b: b["left"] >= room["right"],
                                   lambda b: b["left"] - room["right"]),
                                  ("top", lambda b: b["bottom"] <= room["top"],
                                   lambda b: room["top"] - b["bottom"])):
            across = [b for b in beside if beyond(b) and (
                side == "top" and b["left"] < room["right"] and b["right"] > room["left"]
                or side != "top" and b["top"] < room["bottom"] and b["bottom"] > room["top"])]
            self.assertLessEqual(min(gap(b) for b in across), 16,
                                 f"{where}: room left unused on the picture's {side}")
        # The picture in its room, as large as the rule gives.
        self.assertTrue(picture["left"] >= room["left"] - 0.01 and picture["top"] >= room["top"]
                        - 0.01 and picture["right"] <= room["right"] + 0.01
                        and picture["bottom"] <= room["bottom"] + 0.01, where)
        shown = (picture["right"] - picture["left"]) * ratio
        whole = whole_factor(room, ratio)
        if whole:
            self.assertAlmostEqual(shown, 320 * whole, delta=0.01, msg=where)
        else:
            # (The room's edges rounded to whole device pixels.)
            self.assertAlmostEqual(shown, 320 * scale_in(room, ratio), delta=2, msg=where)
        return layout

    def test_every_phone_and_the_tablet_show_every_control_apart_and_the_picture_large(self):
        with open(self.served_path("short.txt"), "w") as f:
            f.write("start-time 12:00:00\nwait 1500\n")
        for width, height, ratio in SCREENS:
            with self.subTest(f"{width}x{height} at {ratio}"):
                self.page.phone(width, height, ratio)
                self.open()
                upright = self.check_layout(width, height, ratio)
                # Turned, without a reload.
                self.page.phone(height, width, ratio)
                self.page.evaluate(TWO_FRAMES, True)
                sideways = self.check_layout(height, width, ratio)
                picture = {"upright": upright["picture"], "sideways": sideways["picture"]}
                # Upright the picture takes the width; sideways a 640x360 phone has room for
                # 240x150 between the controls.
                if (width, height) == (390, 844):
                    self.assertEqual(picture["upright"]["right"] - picture["upright"]["left"], 390)
                if (width, height) == (360, 640):
                    self.assertGreaterEqual(
                        picture["sideways"]["right"] - picture["sideways"]["left"], 240)
                # A replay's viewer in place of the touch controls, upright and sideways.
                self.page.phone(width, height, ratio)
                self.page.navigate(self.url + "?replay=" + self.served_url("short.txt"))
                self.page.wait_for(REPLAY_AT_END)
                self.page.evaluate(TWO_FRAMES, True)
                self.check_layout(width, height, ratio, 17)
                # (Sideways the bar keeps Stop, Help and Share: a replay left gives the others.)
                self.page.phone(height, width, ratio)
                self.page.evaluate(TWO_FRAMES, True)
                self.check_layout(height, width, ratio, 15)
        # A long line under the picture shows whole, and the rest makes room for it.
        self.page.phone(320, 568, 2)
        self.open()
        self.page.evaluate("document.getElementById('message').textContent = 'This browser "
                           "keeps no files for this page: the saved game and the settings last "
                           "until the page is closed.'")
        self.page.evaluate(TWO_FRAMES, True)
        self.check_layout(320, 568, 2)
        message = self.page.evaluate("(m => [m.scrollWidth, m.clientWidth, m.scrollHeight, "
                                     "m.clientHeight])(document.getElementById('message'))")
        self.assertTrue(message[0] <= message[1] and message[2] <= message[3], message)

    def check_picture_pixels(self, ratio):
        """The picture as the screen shows it now, against the canvas: at whole device pixels
        each game pixel is a square of its colour; scaled sharply, each device pixel is its game
        pixel's colour except at an edge between two, where it is their mix, and one cut by an
        edge near its middle always is."""
        layout = self.page.evaluate(LAYOUT)
        picture, room = layout["picture"], layout["room"]
        whole = whole_factor(room, ratio)
        across = (picture["right"] - picture["left"]) * ratio / 320
        down = (picture["bottom"] - picture["top"]) * ratio / 200
        for corner in (picture["left"], picture["top"]):
            self.assertAlmostEqual(corner * ratio, round(corner * ratio), delta=0.01,
                                   msg="the picture's corner is off the device pixels")
        data = self.page.evaluate(CANVAS_PIXELS)
        game = [[bytes(data[(y * 320 + x) * 4:(y * 320 + x) * 4 + 3]) for x in range(320)]
                for y in range(200)]
        # The shot is taken from the page's corner to whole CSS pixels past the picture and cut
        # here: browsers differ in how they round a clip that is not whole CSS pixels.
        shot = self.served_path("shot.png")
        self.page.screenshot(shot, clip={"left": 0, "top": 0,
                                         "right": math.ceil(picture["right"]),
                                         "bottom": math.ceil(picture["bottom"])})
        with open(shot, "rb") as f:
            left, top = round(picture["left"] * ratio), round(picture["top"] * ratio)
            rows = [row[left:] for row in png_rows(f.read())[top:]]
        if whole:
            self.assertAlmostEqual(across, whole, delta=0.001)
            self.assertAlmostEqual(down, whole, delta=0.001)
            for y in range(0, 200 * whole, 3):
                self.assertEqual([rows[y][x] for x in range(320 * whole)],
                                 [game[y // whole][x // whole] for x in range(320 * whole)],
                                 f"device row {y}")
            return whole
        self.assertAlmostEqual(across * 320, scale_in(room, ratio) * 320, delta=2,
                               msg="the picture does not fill its room")
        self.assertGreater(across, 2, "a test of sharp scaling needs more than 2 device pixels")

        def check_line(length, scale, shown, wanted):
            """One line across the picture: `shown(d)` the screen's device pixel d along it,
            `wanted(g)` the canvas's game pixel g."""
            for d in range(round(length * scale)):
                at = (d + 0.5) / scale
                here = wanted(min(int(at), length - 1))
                got = shown(d)
                if got == here:
                    continue
                edge = round(at)
                self.assertLessEqual(abs(at - edge) * scale, 1, f"pixel {d} is blurred")
                a, b = wanted(edge - 1), wanted(min(edge, length - 1))
                self.assertTrue(all(min(a[c], b[c]) - 1 <= got[c] <= max(a[c], b[c]) + 1
                                    for c in range(3)), f"pixel {d} is no mix of its edge")
            for edge in range(1, length):
                cut = edge * scale - int(edge * scale)
                if wanted(edge - 1) != wanted(edge) and 0.25 < cut < 0.75:
                    self.assertNotIn(shown(int(edge * scale)), (wanted(edge - 1), wanted(edge)),
                                     f"edge {edge} is cut unevenly")

        for y in range(2, 200, 9):
            row = rows[int((y + 0.5) * down)]
            check_line(320, across, lambda d: row[d], lambda g: game[y][g])
        for x in range(3, 320, 13):
            check_line(200, down, lambda d: rows[d][int((x + 0.5) * across)],
                       lambda g: game[g][x])
        return None

    def test_the_picture_is_whole_device_pixels_near_its_room_and_sharply_scaled_otherwise(self):
        with open(self.served_path("title.txt"), "w") as f:
            f.write("start-time 12:00:00\nwait 1500\n")
        # Keyboard screens, then touch screens: CSS size, device pixel ratio, and the whole
        # factor (or none: sharply scaled).
        for width, height, ratio, touch, factor in ((1024, 768, 1.25, False, 4),
                                                    (1000, 700, 1.25, False, None),
                                                    (360, 640, 2, True, 2),
                                                    (412, 915, 2.625, True, 3),
                                                    (390, 844, 3, True, None),
                                                    (1024, 768, 2, True, None)):
            with self.subTest(f"{width}x{height} at {ratio}"):
                if touch:
                    self.page.phone(width, height, ratio)
                else:
                    self.page.send("Emulation.setDeviceMetricsOverride", width=width,
                                   height=height, deviceScaleFactor=ratio, mobile=False)
                # The title as the replay ends on it, still; nothing over it, and the room a
                # live game's page gives the picture (without the replay's viewer).
                self.page.navigate(self.url + "?replay=" + self.served_url("title.txt"))
                self.page.wait_for(REPLAY_AT_END)
                self.page.evaluate("document.getElementById('viewer').hidden = true, "
                                   "document.body.classList.remove('replay')")
                self.page.evaluate(TWO_FRAMES, True)
                self.assertEqual(self.check_picture_pixels(ratio), factor)

    def test_a_page_smaller_than_the_picture_shows_all_of_it_evenly(self):
        self.page.send("Emulation.setDeviceMetricsOverride", width=300, height=300,
                       deviceScaleFactor=1, mobile=False)
        self.open()
        canvas = self.page.evaluate(RECT % "screen")
        self.assertAlmostEqual(canvas["width"], 300, delta=0.5)
        self.assertAlmostEqual(canvas["width"] / canvas["height"], 1.6, places=2)
        self.assertTrue(canvas["left"] >= 0 and canvas["right"] <= 300 and canvas["top"] >= 0
                        and canvas["bottom"] <= 300 - 36)

    def test_saved_game_survives_a_reload_and_loads(self):
        self.open()
        self.tap("enter")
        self.wait_input(r"press enter")
        self.tap("space")
        self.wait_input(r"press space")
        self.tap("^")  # to level 2
        self.wait_input(r"press shift\+6")
        self.tap("space")
        self.wait_input(r"press space", 2)
        self.tap("s")
        self.wait_trace(r"tone 300 4")
        # The save's tone comes after the browser has stored the file.
        saved = self.stored(SAVED_GAME)
        self.assertIsNotNone(saved)

        # The same bytes as the desktop's game writes for the same keys (without the recording's
        # saved-game lines, the runner plays against the saved game in XDG_DATA_HOME).
        keys = [line for line in self.page.evaluate("kerbo2.recording()").splitlines(True)
                if not line.startswith("saved-game ")]
        with open(self.served_path("save.txt"), "w") as f:
            f.write("".join(keys) + "wait 2000\n")
        data_home = self.served_path("data")
        self.headless(self.served_path("save.txt"), env={"XDG_DATA_HOME": data_home})
        with open(os.path.join(data_home, "kerbo2", "SAVED.BAS"), "rb") as f:
            self.assertEqual(saved, f.read())
        self.assertEqual(saved.split(b"\r\n")[0], b"2")

        self.open()
        self.tap("down", "enter")  # LOAD GAME
        self.wait_input(r"press enter")
        self.tap("space")
        self.wait_input(r"press space")
        level, lives, score = saved.decode().split("\r\n")[:3]
        state = self.last_state()
        self.assertEqual((state["level"], state["lives"], state["score"]), (level, lives, score))

    def test_settings_survive_a_reload(self):
        self.open()
        self.tap("ctrl+f12", "ctrl+f6")  # faster, quieter
        self.wait_stored(SETTINGS, b"speed = 1.5\n", b"volume = 90\n")
        self.open()
        settings = self.stored(SETTINGS).decode()
        self.assertIn("speed = 1.5\n", settings)
        self.assertIn("volume = 90\n", settings)
        self.assertIn("\nspeed 1.5\n", self.page.evaluate("kerbo2.recording()"))

    def test_two_tabs_keep_each_others_saves_and_settings(self):
        a, b = self.page, self.browser.new_page()
        for tab in (a, b):
            self.in_tab(tab)
            self.open()

        self.in_tab(a)  # saves at level 1
        self.tap_taken("enter", "space", "s")
        self.wait_trace(r"tone 300 4")
        first = self.wait_stored(SAVED_GAME)
        self.assertEqual(first.split(b"\r\n")[0], b"1")

        self.in_tab(b)  # plays faster: A's save stays
        self.tap("ctrl+f12")
        self.wait_stored(SETTINGS, b"speed = 1.5\n")
        self.assertEqual(self.stored(SAVED_GAME), first)

        self.tap_taken("enter", "space", "^", "space", "s")  # saves at level 2
        self.wait_trace(r"tone 300 4")
        last = self.stored(SAVED_GAME)
        self.assertEqual(last.split(b"\r\n")[0], b"2")

        self.in_tab(a)  # quieter: B's speed stays, and so does B's save
        self.tap("ctrl+f6")
        settings = self.wait_stored(SETTINGS, b"volume = 90\n")
        self.assertIn(b"speed = 1.5\n", settings)
        self.assertEqual(self.stored(SAVED_GAME), last)

        # LOAD GAME, in the tab opened before that save as in the other, loads it.
        level, lives, score = last.decode().split("\r\n")[:3]
        for tab in (a, b):
            self.in_tab(tab)
            self.tap_taken("escape", "down", "enter", "space")
            state = self.last_state()
            self.assertEqual((state["level"], state["lives"], state["score"]),
                             (level, lives, score))
        self.assertEqual(a.errors(), [])

    def test_a_browser_that_keeps_no_files_still_plays_and_saves_for_the_page(self):
        # Refused at once (a private window), or only after the game already waits for its
        # first read (the storage failing to open).
        refusals = {
            "at once": "indexedDB.open = () => { throw new DOMException('refused', "
                       "'SecurityError'); };",
            "later": "indexedDB.open = () => { const request = {}; setTimeout(() => "
                     "request.onerror({preventDefault() {}}), 300); return request; };",
        }
        for name, source in refusals.items():
            with self.subTest(name):
                self.in_tab(self.browser.page())
                self.page.send("Page.addScriptToEvaluateOnNewDocument", source=source)
                self.open()
                self.assertEqual(
                    self.page.evaluate("document.getElementById('message').textContent"),
                    "This browser keeps no files for this page: the saved game and the settings "
                    "last until the page is closed.")
                self.tap_taken("enter", "space", "s")
                self.wait_trace(r"tone 300 4")
                self.assertEqual(self.stored(SAVED_GAME).split(b"\r\n")[0], b"1")
                self.tap_taken("escape", "down", "enter", "space")  # LOAD GAME
                self.assertEqual(self.last_state()["level"], "1")
                self.assertNotRegex(self.trace(), r"error \d+")
                self.assertEqual(self.page.errors(), [])

    def test_desktop_recording_replays_to_the_runners_last_frame(self):
        with open(self.served_path("session.txt"), "w") as f:
            f.write("start-time 09:30:00\nwait 600\nkey enter\nwait 400\nkey space\nwait 300\n"
                    "press right\nwait 900\npress space\nwait 120\nrelease space\nwait 500\n"
                    "release right\nwait 400\n")
        recording = self.served_path("recording.txt")
        self.headless(self.served_path("session.txt"), "--record", recording)
        with open(recording) as f:
            lines = f.read().splitlines()
        close = lines.index("close")
        with open(self.served_path("last-frame.txt"), "w") as f:
            f.write("\n".join(lines[:close] + ["shot " + self.served_path("last.png")] +
                              lines[close:]) + "\n")
        self.headless(self.served_path("last-frame.txt"), "--trace", self.served_path("want.txt"))

        self.page.navigate(self.url + "?trace&replay=" + self.served_url("recording.txt"))
        self.page.wait_for(REPLAY_AT_END, timeout=60)
        self.assertEqual(self.canvas_differs("last.png"), 0)
        with open(self.served_path("want.txt")) as f:
            self.assertEqual(self.trace(), f.read())

    def test_a_replay_plays_against_its_own_saved_game_and_keeps_the_players(self):
        # Recorded where the saved game is at level 2: LOAD GAME, then a save.
        data_home = self.served_path("data")
        os.makedirs(os.path.join(data_home, "kerbo2"))
        with open(os.path.join(data_home, "kerbo2", "SAVED.BAS"), "wb") as f:
            f.write(b"2\r\n3\r\n700\r\n")
        with open(self.served_path("session.txt"), "w") as f:
            f.write("start-time 09:30:00\nwait 600\nkey down\nwait 100\nkey enter\nwait 400\n"
                    "key space\nwait 300\nkey s\nwait 1500\n")
        recording = self.served_path("recording.txt")
        self.headless(self.served_path("session.txt"), "--record", recording,
                      env={"XDG_DATA_HOME": data_home})
        self.headless(recording, "--trace", self.served_path("want.txt"))

        # Replayed in a page that keeps another saved game.
        self.open()
        players = "1\r\n2\r\n50\r\n"
        self.assertTrue(self.page.evaluate(STORE_FILES % json.dumps({SAVED_GAME: players}), True))
        self.page.navigate(self.url + "?trace&replay=" + self.served_url("recording.txt"))
        self.page.wait_for(REPLAY_AT_END, timeout=60)
        with open(self.served_path("want.txt")) as f:
            want = f.read()
        self.assertIn(" level=2 ", want)  # the recorded save loaded
        self.assertRegex(want, r"tone 300 4")  # and the game saved
        self.assertEqual(self.trace(), want)
        self.assertEqual(self.stored(SAVED_GAME), players.encode())

    def test_a_recording_that_does_not_parse_is_one_line_and_the_title_plays(self):
        with open(self.served_path("bad.txt"), "w") as f:
            f.write("wait 100\nfly away\n")
        self.page.navigate(self.url + "?replay=" + self.served_url("bad.txt"))
        message = self.page.wait_for(
            "window.kerbo2 && document.getElementById('message').textContent")
        self.assertEqual(message, self.served_url("bad.txt") +
                         ": script line 2 not understood: fly away")
        self.expect_the_players_title()

    def runner_says(self, name):
        """The line kerbo2-headless gives for the script `name` next to the page (named as the
        page names it), without its program's name."""
        result = subprocess.run([HEADLESS, name], capture_output=True, text=True,
                                cwd=self.served, timeout=120)
        self.assertEqual(result.returncode, 2, result.stderr)
        return result.stderr.strip().split(": ", 1)[1]

    def choose_recording(self, name):
        """Chooses the file `name` next to the page with the page's file chooser, and waits
        until the page replays it or says why not."""
        chooser = self.page.send("Runtime.evaluate",
                                 expression="document.getElementById('replay-file')")
        self.page.send("DOM.setFileInputFiles", files=[self.served_path(name)],
                       objectId=chooser["result"]["objectId"])
        self.page.wait_for("kerbo2.replay() || document.getElementById('message').textContent",
                           timeout=60)

    def test_large_recordings_replay_and_one_too_large_is_the_runners_line(self):
        # A session's start, then keys and waits up to the size; chosen on the page, or named
        # in its address.
        with open(self.served_path("start.txt"), "w") as f:
            f.write("start-time 09:30:00\nwait 600\n")
        start = self.served_path("start-recorded.txt")
        self.headless(self.served_path("start.txt"), "--record", start)
        with open(start) as f:
            head = f.read().replace("close\n", "")
        for megabytes, how in [(9, "chooser"), (40, "address"), (65, "address")]:
            with self.subTest(megabytes=megabytes):
                name = "long-%d.txt" % megabytes
                with open(self.served_path(name), "w") as f:
                    f.write(head)
                    f.write("key shift\nwait 1\n" * (megabytes * 2**20 // 17 + 1))
                self.open()
                if how == "chooser":
                    self.choose_recording(name)
                else:
                    self.page.navigate(self.url + "?replay=" + self.served_url(name))
                    # (A long run is played ahead first, and says how far it has got.)
                    self.page.wait_for("window.kerbo2 && (kerbo2.frames > 0 || /^(?!Preparing)."
                                       "/.test(document.getElementById('message').textContent))",
                                       timeout=60)
                message = self.page.evaluate("document.getElementById('message').textContent")
                if megabytes > 64:
                    self.assertEqual(message, self.runner_says(self.served_url(name)))
                    self.expect_the_players_title()
                else:
                    self.assertEqual(message, "")
                    self.page.wait_for("kerbo2.frames > 2")
                os.remove(self.served_path(name))

    def test_a_recording_with_a_nul_byte_is_the_runners_line(self):
        with open(self.served_path("nul.txt"), "wb") as f:
            f.write(b"wait 100\nkey a\0b\nwait 100\n")
        self.page.navigate(self.url + "?replay=" + self.served_url("nul.txt"))
        message = self.page.wait_for(
            "window.kerbo2 && document.getElementById('message').textContent")
        self.assertEqual(message, self.runner_says(self.served_url("nul.txt")))
        self.expect_the_players_title()

    def test_an_error_answered_yes_closes_its_box_and_the_game_goes_on(self):
        self.open()
        self.assertTrue(self.page.evaluate(
            STORE_FILES % json.dumps({SAVED_GAME: "1E99\r\n3\r\n0\r\n"}), True))
        self.open()
        self.tap("down", "enter")  # LOAD GAME
        self.page.wait_for("!document.getElementById('box').hidden")
        self.tap("y")
        self.wait_trace("error 6 line .* -> yes")
        self.page.wait_for("document.getElementById('box').hidden")
        # The game goes on: the next key reaches it.
        self.tap("space")
        self.wait_input("key space|press space")
        self.assertFalse(self.page.evaluate("kerbo2.ended"))

    def test_four_errors_in_a_row_each_close_their_box(self):
        self.open()
        self.tap("down", "enter")  # LOAD GAME, with no saved game: 53, then 52 three times
        for answered, caption in enumerate(["#53", "#52", "#52", "#52"]):
            self.page.wait_for("!document.getElementById('box').hidden")
            self.assertEqual(self.page.evaluate(
                "document.getElementById('box-caption').textContent"),
                "Unhandled Error " + caption)
            self.tap("y")
            self.wait_trace("error .* -> yes", answered + 1)
        self.page.wait_for("document.getElementById('box').hidden")
        # The game goes on under no box: a key reaches it, and the page ends with its screen.
        self.tap("space")
        self.wait_input("key space|press space")
        self.tap("break")
        self.page.wait_for("kerbo2.ended")
        self.assertTrue(self.page.evaluate("document.getElementById('box').hidden"))
        lines = self.page.evaluate("kerbo2.recording()").splitlines()
        close = lines.index("close")
        with open(self.served_path("shot.txt"), "w") as f:
            f.write("\n".join(lines[:close] + ["shot " + self.served_path("last.png")] +
                              lines[close:]) + "\n")
        self.headless(self.served_path("shot.txt"))
        self.assertEqual(self.canvas_differs("last.png"), 0)

    def test_a_gamepad_walks_and_jumps_and_its_recording_replays_headless(self):
        self.page.send("Page.addScriptToEvaluateOnNewDocument", source=TEST_PAD)
        self.open()
        notice = "document.getElementById('notice').textContent == '%s'"
        self.page.evaluate("dispatchEvent(new Event('gamepadconnected'))")
        self.page.wait_for(notice % "Pad 1 connected")

        def button(number, down, line):
            """Presses or lets go of a button, and waits until the game has taken it."""
            count = self.page.evaluate(
                "(kerbo2.recording().match(/^%s$/gm) || []).length" % line) + 1
            self.page.evaluate("testPadButton(%d, %s)" % (number, "true" if down else "false"))
            self.wait_input(line, count)

        button(9, True, "press enter")  # Start: PLAY GAME
        button(9, False, "release enter")
        button(0, True, "press space")  # south: the space bar, the jump key, past the banner
        button(0, False, "release space")
        button(0, True, "press space")  # a jump from the pillar
        button(0, False, "release space")
        self.wait_trace(r"tone 400 0\.3 ")
        self.wait_trace(r"tone 100 1 ")  # landed
        button(15, True, "press right")  # a step off it, held while it walks on
        self.wait_trace(r"tone 200 ", 2)
        button(15, False, "release right")
        self.page.evaluate("testPad.axes[0] = -1")  # the stick, left
        self.wait_input("press left")
        self.page.evaluate("testPad.axes[0] = 0")
        self.wait_input("release left")
        # Pulled out with the d-pad held: the key goes up.
        button(15, True, "press right")
        self.page.evaluate("testPad.connected = false;"
                           "dispatchEvent(new Event('gamepaddisconnected'))")
        self.page.wait_for(notice % "Pad 1 removed")
        self.wait_input("release right", 2)
        self.tap("break")
        self.page.wait_for("kerbo2.ended")

        recording = self.page.evaluate("kerbo2.recording()")
        with open(self.served_path("pad.txt"), "w") as f:
            f.write(recording)
        self.headless(self.served_path("pad.txt"), "--trace", self.served_path("replayed.txt"))
        with open(self.served_path("replayed.txt")) as f:
            self.assertEqual(self.trace(), f.read())

    def test_an_error_box_answered_by_a_finger(self):
        self.page.phone(390, 844)
        self.open()
        self.assertTrue(self.page.evaluate(
            STORE_FILES % json.dumps({SAVED_GAME: "1E99\r\n3\r\n0\r\n"}), True))
        self.open()
        for name in ("Down", "Enter"):  # LOAD GAME
            self.touch(name)
            self.touch()
        self.page.wait_for("!document.getElementById('box').hidden")
        sizes = self.page.evaluate(FONT_SIZES % "['box-caption', 'box-text', 'yes', 'no']")
        self.assertGreaterEqual(min(sizes.values()), 12, sizes)
        yes = self.page.evaluate(RECT % "yes")
        self.page.fingers((1, yes["left"] + yes["width"] / 2, yes["top"] + yes["height"] / 2))
        self.page.fingers()
        self.wait_trace("error 6 line .* -> yes")
        self.page.wait_for("document.getElementById('box').hidden")
        self.touch("Jump")
        self.touch()
        self.wait_input("press space")

    def test_f1_and_the_help_button_open_the_help_and_keys_wait_meanwhile(self):
        self.open()
        shown = "!document.getElementById('help').hidden"
        for opening, closing in (("key f1", "key f1"), ("key f1", "key esc"),
                                 ("click", "click")):
            if opening == "click":
                self.page.evaluate("document.getElementById('help-button').click()")
            else:
                self.tap(opening.split()[1])
            self.assertTrue(self.page.evaluate(shown), opening)
            # While the help is open no key reaches the game.
            self.tap("down")
            if closing == "click":
                self.page.evaluate("document.getElementById('help-close').click()")
            else:
                self.tap(closing.split()[1])
            self.assertFalse(self.page.evaluate(shown), closing)
        self.assertNotIn("down", self.page.evaluate("kerbo2.recording()"))
        self.tap("down")
        self.wait_input(r"key down|press down")
        # A keyboard player reads of the keys first and of touch last.
        self.assertEqual(self.page.evaluate(HELP_HEADINGS),
                         ["Keys", "Shortcuts", "Pad", "Replays", "This page", "Touch"])

    def test_on_a_phone_the_words_over_the_picture_are_readable_and_the_help_starts_with_touch(
            self):
        self.page.phone(320, 568, 2)
        self.open()
        self.touch("Pause")
        self.touch()
        self.page.wait_for("!document.getElementById('paused').hidden")
        sizes = self.page.evaluate(FONT_SIZES % "['paused', 'press-any-key']")
        self.assertGreaterEqual(min(sizes.values()), 12, sizes)
        self.assertEqual(self.page.evaluate(
            "document.getElementById('press-any-key').innerText"), "tap any button")
        # Any button goes on.
        self.touch("Left")
        self.touch()
        self.page.wait_for("document.getElementById('paused').hidden")
        help = self.page.evaluate(RECT % "help-button")
        self.page.fingers((1, help["left"] + help["width"] / 2, help["top"] + help["height"] / 2))
        self.page.fingers()
        self.page.wait_for("!document.getElementById('help').hidden")
        self.assertEqual(self.page.evaluate(HELP_HEADINGS),
                         ["Touch", "Keys", "Shortcuts", "Pad", "Replays", "This page"])

    def test_play_again_is_a_fresh_game_recorded_anew_and_the_kept_files_stay(self):
        self.open()
        kept = {SAVED_GAME: "2\r\n3\r\n700\r\n", SETTINGS: "volume = 80\n"}
        self.assertTrue(self.page.evaluate(STORE_FILES % json.dumps(kept), True))
        self.open()
        # The first game: to level 2 and saved there.
        self.tap("enter")
        self.wait_input(r"press enter")
        self.tap("space", "^")
        self.wait_input(r"press shift\+6")
        self.tap("space", "s")
        self.wait_trace(r"tone 300 4")
        self.tap("break")
        self.page.wait_for("kerbo2.ended")
        self.assertFalse(self.page.evaluate("document.getElementById('play-again').hidden"))
        files = {path: self.stored(path) for path in kept}

        self.page.evaluate("document.getElementById('play-again').click()")
        self.page.wait_for("kerbo2.sessions == 2 && !kerbo2.ended")
        self.assertTrue(self.page.evaluate("document.getElementById('ended').hidden"))
        # A new game on the title: PLAY GAME starts at level 1 with no score.
        self.tap("enter")
        self.wait_input(r"press enter")
        self.tap("space")
        self.wait_input(r"press space")
        state = self.last_state()
        self.assertEqual((state["level"], state["score"]), ("1", "0"))
        self.tap("break")
        self.page.wait_for("kerbo2.ended")
        for path, before in files.items():
            self.assertEqual(self.stored(path), before, path)

        # The second session's recording alone, replayed headless, is the second trace.
        recording = self.page.evaluate("kerbo2.recording()")
        self.assertEqual(recording.count("press enter"), 1)
        with open(self.served_path("again.txt"), "w") as f:
            f.write(recording)
        self.headless(self.served_path("again.txt"), "--trace", self.served_path("again-trace.txt"))
        with open(self.served_path("again-trace.txt")) as f:
            self.assertEqual(self.trace(), f.read())

    def test_after_one_visit_the_page_starts_without_the_server(self):
        # A server of its own, to stop.
        server = web_server.serve(self.served)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"http://127.0.0.1:{server.server_address[1]}/"
        try:
            self.page.navigate(url + "?trace")
            self.page.wait_for("window.kerbo2 && kerbo2.frames > 0")
            self.page.evaluate("navigator.serviceWorker.ready.then(() => true)", True)
            # Under the service worker, a recording next to the page still replays.
            with open(self.served_path("title.txt"), "w") as f:
                f.write("start-time 12:00:00\nwait 1500\n")
            with open(self.served_path("title-shot.txt"), "w") as f:
                f.write("start-time 12:00:00\nwait 1500\nshot %s\n" %
                        self.served_path("title.png"))
            self.headless(self.served_path("title-shot.txt"))
            self.page.navigate(url + "?replay=" + self.served_url("title.txt"))
            self.page.wait_for(REPLAY_AT_END)
            self.assertTrue(self.page.evaluate("navigator.serviceWorker.controller !== null"))
            self.assertEqual(self.canvas_differs("title.png"), 0)
        finally:
            server.shutdown()
            server.server_close()
        self.page.navigate(url + "?trace")
        self.page.wait_for("window.kerbo2 && kerbo2.frames > 0")
        self.tap("down")
        self.wait_input(r"key down|press down")
        self.assertEqual(self.page.evaluate("document.getElementById('message').textContent"), "")

    def test_damaged_kept_files_are_reported_and_kept(self):
        self.open()
        damaged = {SAVED_GAME: "1E99\r\n3\r\n0\r\n", SETTINGS: "zoom = 99\n"}
        self.assertTrue(self.page.evaluate(STORE_FILES % json.dumps(damaged), True))
        self.open()
        self.assertEqual(
            self.page.evaluate("document.getElementById('message').textContent"),
            "kerbo2: settings file %s line 1: zoom is not a whole number from 1 to 16; "
            "the line is skipped" % SETTINGS)
        self.tap("down", "enter")  # LOAD GAME
        self.page.wait_for("!document.getElementById('box').hidden")
        self.assertEqual(self.page.evaluate("document.getElementById('box-caption').textContent"),
                         "Unhandled Error #6")
        self.tap("n")
        self.page.wait_for("kerbo2.ended")
        for path, text in damaged.items():
            self.assertEqual(self.stored(path),
                             text.encode())


if __name__ == "__main__":
    PAGE_DIR, HEADLESS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    # The replay viewer's tests share these helpers, from this one module.
    sys.modules["page_test"] = sys.modules[__name__]
    from viewer_test import ViewerTest  # noqa: E402,F401
    runner = unittest.TextTestRunner(verbosity=2)
    program = unittest.main(argv=[sys.argv[0], *sys.argv[3:]], testRunner=runner, exit=False)
    result = program.result
    # A test counts once however many of its subtests failed.
    failed = len({getattr(test, "test_case", test).id()
                  for test, _ in result.failures + result.errors})
    print(f"web: {result.testsRun - failed} passed, {failed} failed")
    sys.exit(1 if failed or not result.testsRun else 0)
