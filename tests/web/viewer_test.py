"""The replay viewer in the page and runs as links: every moment sought, forward and back, by
key, by finger or through window.kerbo2.seek, shows the runner's picture of that moment; links
replay byte for byte, hostile ones are one line and the title plays; Share gives a link another
browser replays; a recording chosen during a game asks first; Stop leaves the player's files
as they were. Run by page_test.py, whose helpers it shares."""

import base64
import json
import os
import zlib

import cdp
from page_test import PageCase, REPLAY_AT_END, SAVED_GAME, STORE_FILES

# Level 1 played with held keys, from a saved game of level 1 the script carries.
LEVEL_1 = os.path.join(os.path.dirname(__file__), "..", "levels", "01-held.txt")

# The viewer's state as the page shows it.
STATE = "kerbo2.replay()"


def with_shot_at(script, ms, shot):
    """`script` with `shot` taken at logical `ms` (whole microseconds): the wait that passes
    `ms` split there."""
    at_us, out, done = round(ms * 1000), [], False
    now_us = 0
    for line in script.splitlines():
        if not done and line.startswith("wait "):
            wait_us = round(float(line.split()[1]) * 1000)
            if now_us + wait_us >= at_us:
                first = at_us - now_us
                if first:
                    out.append("wait %d.%03d" % divmod(first, 1000))
                out.append("shot " + shot)
                if wait_us - first:
                    out.append("wait %d.%03d" % divmod(wait_us - first, 1000))
                done = True
                now_us += wait_us
                continue
            now_us += wait_us
        out.append(line)
    if not done:
        if at_us > now_us:
            out.append("wait %d.%03d" % divmod(at_us - now_us, 1000))
        out.append("shot " + shot)
    return "\n".join(out) + "\n"


class ViewerTest(PageCase):
    def setUp(self):
        super().setUp()
        with open(LEVEL_1) as f:
            self.script = "saved-game file 1\\r\\n3\\r\\n0\\r\\n\n" + f.read()
        with open(self.served_path("level-1.txt"), "w") as f:
            f.write(self.script)

    def link_of(self, name):
        """The runner's link of the script `name` next to the page."""
        return self.headless(self.served_path(name), "--link").stdout.strip()

    def expect_runners_picture_at(self, ms):
        """The canvas shows what the runner shows at logical `ms` of the level's script."""
        shot = self.served_path("at-%d.png" % round(ms * 1000))
        with open(self.served_path("shot.txt"), "w") as f:
            f.write(with_shot_at(self.script, ms, shot))
        self.headless(self.served_path("shot.txt"))
        self.assertEqual(self.canvas_differs(os.path.basename(shot)), 0, "at %s ms" % ms)

    def open_replay(self, address):
        self.page.navigate(self.url + address)
        self.page.wait_for("window.kerbo2 && kerbo2.replay && %s && %s.ready" % (STATE, STATE))

    def pause(self):
        self.page.evaluate("document.getElementById('viewer-pause').click()")
        self.page.wait_for("%s.paused" % STATE)

    def test_a_link_replays_its_run_and_every_moment_sought_is_the_runners_picture(self):
        link = self.link_of("level-1.txt")
        self.open_replay("?trace" + link)
        self.assertEqual(self.page.evaluate("document.getElementById('replaying').textContent"),
                         'Replaying a run to "IN THE LONG RUN" (0:23)')
        end = self.page.evaluate("%s.endMs" % STATE)
        self.assertEqual(end, 23220)
        self.pause()
        # Forward, back across key frames, the same moment twice, the start, the end, a frame's
        # step either way.
        for ms in (7000, 19000.5, 3000.25, 3000.25, 0, 21123, end, 12000, 12016, 11984):
            with self.subTest(ms=ms):
                self.assertEqual(self.page.evaluate("kerbo2.seek(%r)" % ms, True), ms)
                self.assertEqual(self.page.evaluate("kerbo2.at()"), ms)
                self.expect_runners_picture_at(ms)
        # The trace is the runner's of the whole run, whatever was sought.
        want = self.served_path("want.txt")
        self.headless(self.served_path("level-1.txt"), "--trace", want)
        with open(want) as f:
            self.assertEqual(self.trace(), f.read())

    def test_the_viewers_keys_and_buttons_move_along_the_timeline(self):
        self.open_replay("?replay=" + self.served_url("level-1.txt"))
        self.pause()
        marks = json.loads(self.page.evaluate("UTF8ToString(_kerbo2_viewer_marks())"))
        self.assertEqual([(m["kind"], m["text"]) for m in marks],
                         [(0, "DUNGEON"), (3, ""), (0, "IN THE LONG RUN")])
        level_end = marks[1]["ms"]
        steps = [("key", "end", 23220), ("key", "home", 0), ("key", "pagedown", marks[0]["ms"]),
                 ("button", "nextMark", level_end), ("key", "period", level_end + 1000 / 60),
                 ("button", "stepBack", level_end), ("key", "left", level_end - 5000),
                 ("button", "jumpForward", level_end)]
        for how, name, ms in steps:
            with self.subTest(how=how, name=name):
                draws = self.page.evaluate("Kerbo2Page.draws")
                if how == "key":
                    self.tap(name)
                else:
                    self.page.evaluate(
                        "document.querySelector('[data-command=%s]').click()" % name)
                self.page.wait_for("!%s.moving && Kerbo2Page.draws > %d && Math.abs(%s.atMs - "
                                   "%r) < 1e-6" % (STATE, draws, STATE, ms))
                self.expect_runners_picture_at(round(self.page.evaluate("kerbo2.at()"), 3))
        # Faster and slower, as a notice says.
        self.tap("plus")
        self.page.wait_for("%s.speed == 2" % STATE)
        self.assertEqual(self.page.evaluate("document.getElementById('notice').textContent"),
                         "Replay 2x")
        self.page.evaluate("document.querySelector('[data-command=slower]').click()")
        self.page.wait_for("%s.speed == 1" % STATE)

    def test_the_viewer_by_finger_on_a_phone(self):
        self.page.phone(390, 844, 3)
        self.open_replay("?replay=" + self.served_url("level-1.txt"))
        boxes = self.page.evaluate("""Object.fromEntries(
            [...document.querySelectorAll('#viewer button, #timeline')].map(e => {
              const r = e.getBoundingClientRect();
              return [e.dataset.command || e.id, [r.left, r.top, r.width, r.height]]; }))""")

        def tap(name, part=0.5):
            left, top, width, height = boxes[name]
            self.page.fingers((1, left + width * part, top + height / 2))
            self.page.fingers()

        tap("togglePause")
        self.page.wait_for("%s.paused" % STATE)
        tap("timeline", 0.5)
        self.page.wait_for("!%s.moving" % STATE)
        at = self.page.evaluate("kerbo2.at()")
        self.assertAlmostEqual(at, 23220 / 2, delta=23220 / 390 * 2)
        # The moment a finger took, to the microsecond, is the runner's picture.
        self.page.evaluate("kerbo2.seek(%r)" % round(at, 3), True)
        self.expect_runners_picture_at(round(at, 3))
        tap("nextMark")
        self.page.wait_for("!%s.moving && %s.atMs > %r" % (STATE, STATE, at))
        self.expect_runners_picture_at(round(self.page.evaluate("kerbo2.at()"), 3))

    def test_hostile_links_are_one_line_and_the_title_plays(self):
        link = self.link_of("level-1.txt")
        data = link[len("#run=1"):]
        bomb = base64.urlsafe_b64encode(zlib.compress(b"\0" * (65 << 20), 9)).rstrip(b"=")
        for name, address, says in (
                ("cut", link[:-12], "cut short"),
                ("altered", link[:40] + ("A" if link[40] != "A" else "B") + link[41:],
                 "damaged"),
                ("unknown version", "#run=9" + data, "version"),
                ("not base64url", "#run=1" + data[:20] + "*" + data[21:], ""),
                ("empty", "#run=", ""),
                ("too large", "#run=1" + bomb.decode(), "64 MiB")):
            with self.subTest(name):
                self.page.navigate(self.url + "?trace" + address)
                message = self.page.wait_for(
                    "window.kerbo2 && kerbo2.frames > 0 && "
                    "document.getElementById('message').textContent")
                self.assertTrue(message.startswith("This link holds no run to replay: "), message)
                self.assertIn(says, message)
                self.expect_the_players_title()
                self.assertIsNone(self.stored(SAVED_GAME))

    def test_share_gives_a_link_another_browser_replays_as_the_game_was_played(self):
        self.open()
        self.tap_taken("enter", "space")
        self.key("keyDown", "right")
        self.wait_input("press right")
        self.key("keyUp", "right")
        self.wait_input("release right")
        link = self.page.evaluate("kerbo2.share()", True)
        self.assertTrue(link.startswith(self.url.rstrip("/") + "/index.html#run=1") or
                        link.startswith(self.url + "#run=1"), link)
        recording = self.page.evaluate("kerbo2.recording()")
        # The link carries the recording so far, byte for byte: the runner reads both alike.
        with open(self.served_path("link.txt"), "w") as f:
            f.write(link + "\n")
        with open(self.served_path("recording.txt"), "w") as f:
            f.write(recording)
        from_link = self.headless(self.served_path("link.txt"), "--trace",
                                  self.served_path("from-link.trace"))
        self.headless(self.served_path("recording.txt"), "--trace",
                      self.served_path("from-recording.trace"))
        with open(self.served_path("from-link.trace")) as a, \
                open(self.served_path("from-recording.trace")) as b:
            want = b.read()
            self.assertEqual(a.read(), want, from_link.stderr)
        # Opened in another browser, the run replays to the same trace.
        with cdp.Browser() as other:
            page = other.page()
            self.in_tab(page)
            page.navigate(link.replace("#run=", "?trace#run="))
            page.wait_for(REPLAY_AT_END, timeout=60)
            self.assertEqual(self.trace(), want)

    def test_a_recording_chosen_during_a_game_asks_first_and_an_empty_one_is_one_line(self):
        self.open()
        self.tap_taken("enter")
        with open(self.served_path("empty.txt"), "w"):
            pass
        self.page.evaluate("window.asked = []; window.answer = false; "
                           "window.confirm = q => (asked.push(q), answer)")
        chooser = self.page.send("Runtime.evaluate",
                                 expression="document.getElementById('replay-file')")
        chooser = chooser["result"]["objectId"]
        self.page.send("DOM.setFileInputFiles", files=[self.served_path("empty.txt")],
                       objectId=chooser)
        self.assertEqual(self.page.wait_for("document.getElementById('message').textContent"),
                         "empty.txt: an empty file holds no run to replay")
        # The game goes on.
        self.tap_taken("space")
        self.assertEqual(self.page.evaluate("asked"), [])
        # A recording: asked first; No keeps the game, Yes replays it in the same page.
        self.page.send("DOM.setFileInputFiles", files=[self.served_path("level-1.txt")],
                       objectId=chooser)
        self.page.wait_for("asked.length == 1")
        self.assertEqual(self.page.evaluate("asked[0]"),
                         "Give up the game in play to watch level-1.txt?")
        self.assertIsNone(self.page.evaluate(STATE))
        self.page.evaluate("answer = true")
        self.page.send("DOM.setFileInputFiles", files=[self.served_path("level-1.txt")],
                       objectId=chooser)
        self.page.wait_for("%s && %s.ready" % (STATE, STATE))
        self.assertEqual(self.page.evaluate("document.getElementById('replaying').textContent"),
                         "Replaying level-1.txt")
        self.assertEqual(self.page.evaluate("kerbo2.sessions"), 2)

    def test_stop_goes_to_a_fresh_title_and_the_players_files_stay(self):
        self.open()
        players = "2\r\n1\r\n50\r\n"
        self.assertTrue(self.page.evaluate(STORE_FILES % json.dumps({SAVED_GAME: players}), True))
        self.open_replay("?trace&replay=" + self.served_url("level-1.txt"))
        self.page.evaluate("document.getElementById('stop').click()")
        self.page.wait_for("kerbo2.sessions == 2 && kerbo2.frames > 0")
        self.assertIsNone(self.page.evaluate(STATE))
        self.assertNotIn("replay=", self.page.evaluate("location.href"))
        self.assertTrue(self.page.evaluate("document.getElementById('viewer').hidden"))
        self.assertEqual(self.stored(SAVED_GAME), players.encode())
        # The player's own game: LOAD GAME finds their saved game.
        self.tap_taken("down", "enter", "space")
        self.page.wait_for("/state level=2 lives=1 score=50 /.test(kerbo2.trace())")
