"""Debian's chromium, headless, driven over its DevTools protocol: a page to load, evaluate
JavaScript in, send keys to, read the console of and take pictures of. Only the standard
library and Debian's python3-websocket."""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.request

import websocket

CHROMIUM = os.environ.get("KERBO2_CHROMIUM", "/usr/lib/chromium/chromium")

# As root on a closed network: no sandbox, no GPU, and none of the browser's own traffic.
FLAGS = [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-features=Translate,MediaRouter",
    "--autoplay-policy=no-user-gesture-required",
    "--remote-debugging-port=0",
    "--window-size=1024,768",
]


class Browser:
    """One chromium with a fresh profile; the profile lives as long as the object, so that a
    reload keeps the page's storage."""

    def __init__(self, extra_flags=()):
        self.profile = tempfile.mkdtemp(prefix="kerbo2-chromium-")
        self.log = open(os.path.join(self.profile, "stderr.txt"), "wb")
        self.process = subprocess.Popen(
            [CHROMIUM, *FLAGS, *extra_flags, f"--user-data-dir={self.profile}", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=self.log)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("chromium did not start")
            time.sleep(0.02)
        with open(port_file) as f:
            self.port = int(f.readline())

    def page(self):
        """The browser's one tab."""
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list") as r:
            targets = json.load(r)
        target = next(t for t in targets if t["type"] == "page")
        return Page(target["webSocketDebuggerUrl"])

    def new_page(self):
        """Another tab of the same profile (the same storage as the first), in a window of its
        own so that both stay visible and draw."""
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/version") as r:
            browser = json.load(r)["webSocketDebuggerUrl"]
        ws = websocket.create_connection(browser, timeout=60, suppress_origin=True)
        try:
            ws.send(json.dumps({"id": 1, "method": "Target.createTarget",
                                "params": {"url": "about:blank", "newWindow": True}}))
            while True:
                message = json.loads(ws.recv())
                if message.get("id") == 1:
                    break
        finally:
            ws.close()
        target = message["result"]["targetId"]
        return Page(f"ws://127.0.0.1:{self.port}/devtools/page/{target}")

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Page:
    def __init__(self, url):
        self.ws = websocket.create_connection(url, timeout=60, suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.touching = {}  # the fingers on the screen: id -> (x, y)
        # Everything the page's console says and every uncaught exception, in order.
        self.console = []
        self.send("Runtime.enable")
        self.send("Page.enable")
        self.send("Log.enable")

    def _note(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
            self.console.append((params["type"], text))
        elif method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            self.console.append(("exception", text))
        elif method == "Log.entryAdded":
            entry = params["entry"]
            self.console.append((entry["level"], entry["text"]))
        self.events.append(message)

    def send(self, method, **params):
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == mine:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self._note(message)

    def evaluate(self, expression, await_promise=False):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30):
        """Waits until `expression` is truthy in the page, by a promise the page resolves
        itself (polled once a display frame there), and returns its value."""
        script = ("new Promise((resolve, reject) => { const end = performance.now() + %d;"
                  " const look = () => { let v; try { v = (%s); } catch (e) { v = undefined; }"
                  " if (v) resolve(v); else if (performance.now() > end) reject('timed out');"
                  " else requestAnimationFrame(look); }; look(); })" % (timeout * 1000, expression))
        return self.evaluate(script, await_promise=True)

    def navigate(self, url):
        self.send("Page.navigate", url=url)

    def key(self, kind, key, code, key_code, text="", modifiers=0):
        """One key event as the keyboard gives it: kind is keyDown or keyUp."""
        params = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": key_code,
                  "modifiers": modifiers}
        if text and kind == "keyDown":
            params["text"] = text
        self.send("Input.dispatchKeyEvent", **params)

    def phone(self, width, height, ratio=3.0):
        """Shows the page as a phone of `width` x `height` CSS pixels at device pixel ratio
        `ratio` would, with a touch screen (and its coarse pointer) and no mouse."""
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=ratio, mobile=True)
        self.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def fingers(self, *points):
        """The fingers on the screen now, each (id, x, y) in CSS pixels: the ones no longer
        given lift, the new ones touch down, the others move there."""
        now = {i: (x, y) for i, x, y in points}
        lifted = [i for i in self.touching if i not in now]
        if lifted:
            self.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[
                {"id": i, "x": self.touching[i][0], "y": self.touching[i][1]} for i in lifted])
        if now:
            kind = "touchStart" if set(now) - set(self.touching) else "touchMove"
            self.send("Input.dispatchTouchEvent", type=kind,
                      touchPoints=[{"id": i, "x": x, "y": y} for i, (x, y) in now.items()])
        self.touching = now

    def screenshot(self, path, clip=None):
        """The page as the screen shows it, in device pixels; only the box `clip` of it (CSS
        pixels: left, top, right, bottom) when given."""
        params = {"format": "png"}
        if clip:
            params["clip"] = {"x": clip["left"], "y": clip["top"], "scale": 1,
                              "width": clip["right"] - clip["left"],
                              "height": clip["bottom"] - clip["top"]}
        data = self.send("Page.captureScreenshot", **params)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def errors(self):
        """What the console reported as an error or a warning, and uncaught exceptions."""
        return [(kind, text) for kind, text in self.console
                if kind in ("error", "warning", "exception", "assert")]
