"""The game in a browser page, driven in Debian's chromium (headless) over its DevTools
protocol, checked against kerbo2-headless: the same pixels, the same traces, the same saved
game.

Usage: python3 page_test.py PAGE_DIR KERBO2_HEADLESS [unittest options]
Closes with one line 'web: N passed, N failed'."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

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
    "break": ("Cancel", "Pause", 3, "", 2),
    "ctrl+f12": ("F12", "F12", 123, "", 2),
    "ctrl+f6": ("F6", "F6", 117, "", 2),
    "f1": ("F1", "F1", 112, "", 0),
    "esc": ("Escape", "Escape", 27, "", 0),
}

# Counts the canvas's pixels that differ from a PNG next to the page (its colours as written).
CANVAS_DIFFERS = """(async (url) => {
  const blob = await (await fetch(url)).blob();
  const bitmap = await createImageBitmap(blob, {colorSpaceConversion: 'none'});
  const scratch = new OffscreenCanvas(320, 200).getContext('2d');
  scratch.drawImage(bitmap, 0, 0);
  const want = scratch.getImageData(0, 0, 320, 200).data;
  const got = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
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


def state_of(line):
    """The values of a trace's state line."""
    return dict(re.findall(r"(\w+)=(-?[\d.]+)", line.split(" state ", 1)[1]))


class PageTest(unittest.TestCase):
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

    def last_state(self):
        return state_of([line for line in self.trace().splitlines() if " state " in line][-1])

    def headless(self, script, *options, env=None):
        result = subprocess.run([HEADLESS, *options, script], capture_output=True, text=True,
                                env={**os.environ, **(env or {})}, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def canvas_differs(self, png_name):
        # One display frame later, so that the last frame handed over is drawn.
        self.page.evaluate("new Promise(r => requestAnimationFrame(() => r(1)))", True)
        return self.page.evaluate(CANVAS_DIFFERS % self.served_url(png_name), True)

    def wait_download(self, name):
        path = self.served_path(name)
        deadline = time.monotonic() + 30
        while not os.path.exists(path):
            self.assertLess(time.monotonic(), deadline, "no download")
            time.sleep(0.05)
        with open(path) as f:
            return f.read()

    # ---- Tests.

    def test_title_screen_is_the_runners_shot_at_the_same_moment(self):
        with open(self.served_path("title.txt"), "w") as f:
            f.write("start-time 12:00:00\nwait 1500\n")
        with open(self.served_path("title-shot.txt"), "w") as f:
            f.write("start-time 12:00:00\nwait 1500\nshot %s\n" % self.served_path("title.png"))
        self.headless(self.served_path("title-shot.txt"))
        self.page.navigate(self.url + "?replay=" + self.served_url("title.txt"))
        self.page.wait_for("window.kerbo2 && kerbo2.ended")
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
        self.assertTrue(self.page.evaluate("kerbo2.file('%s') !== null" % SAVED_GAME))
        saved = bytes(self.page.evaluate("kerbo2.file('%s')" % SAVED_GAME))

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
        # The game takes the next key once the browser has stored the settings.
        self.tap("shift")
        self.wait_input(r"key shift")
        self.open()
        settings = bytes(self.page.evaluate("kerbo2.file('%s')" % SETTINGS)).decode()
        self.assertIn("speed = 1.5\n", settings)
        self.assertIn("volume = 90\n", settings)
        self.assertIn("\nspeed 1.5\n", self.page.evaluate("kerbo2.recording()"))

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
        self.page.wait_for("window.kerbo2 && kerbo2.ended", timeout=60)
        self.assertEqual(self.canvas_differs("last.png"), 0)
        with open(self.served_path("want.txt")) as f:
            self.assertEqual(self.trace(), f.read())

    def test_a_recording_that_does_not_parse_is_one_line_and_no_game(self):
        with open(self.served_path("bad.txt"), "w") as f:
            f.write("wait 100\nfly away\n")
        self.page.navigate(self.url + "?replay=" + self.served_url("bad.txt"))
        message = self.page.wait_for(
            "window.kerbo2 && document.getElementById('message').textContent")
        self.assertEqual(message, self.served_url("bad.txt") +
                         ": script line 2 not understood: fly away")
        self.assertEqual(self.page.evaluate("kerbo2.frames"), 0)

    def test_a_recording_too_large_for_the_page_is_one_line_and_no_game(self):
        with open(self.served_path("long.txt"), "w") as f:
            f.write("wait 1\n" * 3_000_000)  # 21 MB, more than the page's 16 MiB of memory
        self.page.navigate(self.url + "?replay=" + self.served_url("long.txt"))
        message = self.page.wait_for(
            "window.kerbo2 && document.getElementById('message').textContent")
        self.assertEqual(message, self.served_url("long.txt") + ": too large for this page to read")
        self.assertEqual(self.page.evaluate("kerbo2.frames"), 0)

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
        files = {path: self.page.evaluate("kerbo2.file('%s')" % path) for path in kept}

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
            self.assertEqual(self.page.evaluate("kerbo2.file('%s')" % path), before, path)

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
            self.page.wait_for("window.kerbo2 && kerbo2.ended")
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
            self.assertEqual(bytes(self.page.evaluate("kerbo2.file('%s')" % path)),
                             text.encode())


if __name__ == "__main__":
    PAGE_DIR, HEADLESS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runner = unittest.TextTestRunner(verbosity=2)
    program = unittest.main(argv=[sys.argv[0], *sys.argv[3:]], testRunner=runner, exit=False)
    result = program.result
    failed = len({test.id() for test, _ in result.failures + result.errors})
    print(f"web: {result.testsRun - failed} passed, {failed} failed")
    sys.exit(1 if failed or not result.testsRun else 0)
