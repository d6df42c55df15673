"""What the browser test and the browser benchmark share: the site served
on a free local port, headless Chromium driven through chromedriver, and
the canvas read back and played with the page's own mouse and keys.

Positions are screen pixels (640 x 480); they are turned into the page
position nearest the middle of the pixel's block, wherever the page has
put and scaled the canvas.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import JavascriptException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.keys import Keys

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVE = os.path.join(TOP, "tools", "web", "serve.py")

LEFT, MIDDLE, RIGHT = 0, 1, 2  # the page's button numbers


def widened(rgb):
    """A 0xRRGGBB colour as the canvas shows it: truncated to 5-6-5, then each
    channel widened back to 8 bits (red and blue v * 8 + v / 4, green
    v * 4 + v / 16)."""
    r, g, b = (rgb >> 19) & 0x1F, (rgb >> 10) & 0x3F, (rgb >> 3) & 0x1F
    return r * 8 + r // 4, g * 4 + g // 16, b * 8 + b // 4


class Server:
    """tools/web/serve.py on the folder, on a free port or the one given;
    with `log`, each request's status and path go to that file."""

    def __init__(self, folder, port=0, log=None):
        command = [sys.executable, SERVE, "--port", str(port)] + (["--log", log] if log else []) + [folder]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address.startswith("http://"):
            self.stop()
            raise RuntimeError(f"the server did not start: {self.address!r}")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Browser:
    """Headless Chromium with a profile of its own (removed at the end), so
    that its IndexedDB lasts across reloads of one test and no longer."""

    # Large enough that the canvas shows every screen pixel as more than one
    # page pixel: each can then be pointed at.
    def __init__(self, width=1024, height=800):
        self.profile = tempfile.mkdtemp(prefix="loopchase-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--window-size={width},{height}", f"--user-data-dir={self.profile}"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        for flag in flags:
            options.add_argument(flag)
        self.service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
        self.driver = webdriver.Chrome(service=self.service, options=options)

    def quit(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def run(self, script, *args):
        return self.driver.execute_script(script, *args)

    # The canvas ---------------------------------------------------------------

    def page_position(self, x, y):
        left, top, width, height = self.run(
            "const r = document.getElementById('canvas').getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height];")
        return round(left + (x + 0.5) * width / 640), round(top + (y + 0.5) * height / 480)

    def pixels(self, points):
        """The (r, g, b) of the canvas at each (x, y)."""
        return [tuple(p) for p in self.run(
            "const context = document.getElementById('canvas').getContext('2d');"
            "return arguments[0].map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3)));",
            [list(point) for point in points])]

    def region(self, x, y, width, height):
        """The canvas's RGBA bytes of a rectangle, as one list."""
        return self.run(
            "const context = document.getElementById('canvas').getContext('2d');"
            "return Array.from(context.getImageData(...arguments).data);", x, y, width, height)

    def await_condition(self, what, condition, timeout):
        """Polls until condition() gives something true; returns it, or None."""
        until = time.monotonic() + timeout
        while True:
            try:
                result = condition()
            except JavascriptException:
                result = None
            if result or time.monotonic() >= until:
                return result
            time.sleep(0.02)

    # Input --------------------------------------------------------------------

    def scale(self):
        """CSS pixels of the page per screen pixel."""
        return self.run("return document.getElementById('canvas').getBoundingClientRect().width") / 640

    def move_to_page(self, x, y):
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(x, y)
        actions.perform()

    def move(self, x, y):
        self.move_to_page(*self.page_position(x, y))

    def click(self, x, y, button=LEFT, held=0.15):
        """A button held long enough for a pass of the game's loops to see it."""
        actions = ActionBuilder(self.driver)
        pointer = actions.pointer_action
        pointer.move_to_location(*self.page_position(x, y))
        pointer.pointer_down(button)
        pointer.pause(held)
        pointer.pointer_up(button)
        actions.perform()

    def hold_key(self, key=Keys.ESCAPE, held=0.2):
        ActionChains(self.driver).key_down(key).pause(held).key_up(key).perform()

    def hold_key_with(self, modifier, key, held=0.1):
        ActionChains(self.driver).key_down(modifier).key_down(key).pause(held).key_up(key).key_up(modifier).perform()

    def drop_file(self, name, data):
        """The bytes dropped onto the page as a file of that name, as a
        player drops one from the desktop."""
        self.run("const file = new File([new Uint8Array(arguments[0])], arguments[1]);"
                 "const carried = new DataTransfer(); carried.items.add(file);"
                 "document.dispatchEvent(new DragEvent('drop', {dataTransfer: carried, bubbles: true}));",
                 list(data), name)


# What the page shows -----------------------------------------------------------

FIND_MARKER = """
// The marker: a plus of five pixels of its colour; its centre, or null.
const [r, g, b] = arguments[0];
const data = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 640, 480).data;
const is = (x, y) => x >= 0 && y >= 0 && x < 640 && y < 480 &&
    data[(y * 640 + x) * 4] === r && data[(y * 640 + x) * 4 + 1] === g && data[(y * 640 + x) * 4 + 2] === b;
for (let y = 1; y < 479; ++y)
  for (let x = 1; x < 639; ++x)
    if (is(x, y) && is(x - 1, y) && is(x + 1, y) && is(x, y - 1) && is(x, y + 1)) return [x, y];
return null;
"""

FIND_RING = """
// The ring: the middle of the outline pixels of its colour inside the arena
// (the results screen's tallies of that colour lie outside it).
const [r, g, b] = arguments[0];
const data = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 640, 480).data;
let left = 640, right = -1, top = 480, bottom = -1;
for (let y = 0; y < 480; ++y)
  for (let x = 80; x < 560; ++x) {
    const i = (y * 640 + x) * 4;
    if (data[i] === r && data[i + 1] === g && data[i + 2] === b && Math.hypot(x - 320, y - 240) < 236) {
      left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
    }
  }
return right - left >= 10 && right - left <= 16 && bottom - top >= 10 && bottom - top <= 16 ?
    [(left + right) / 2, (top + bottom) / 2] : null;
"""


class Checks:
    """Counts the failed checks of a browser test, printing each check."""

    def __init__(self):
        self.failures = 0

    def check(self, condition, what):
        print(("pass: " if condition else "FAIL: ") + what, flush=True)
        if not condition:
            self.failures += 1
        return bool(condition)

    def require(self, condition, what):
        if not self.check(condition, what):
            raise SystemExit(1)

    def summary(self):
        """Prints how the checks went; the test's exit status."""
        print(f"{self.failures} checks failed" if self.failures else "all checks passed")
        return 1 if self.failures else 0
