#!/usr/bin/env python3
"""The game on a phone, in headless Chromium with touch emulation: the
DevTools protocol's Input.dispatchTouchEvent through selenium, with no
mouse event at all, on a phone held upright (390 x 844) and across
(915 x 412, the 412 x 915 phone turned).

    touch_test.py SITE_DIR

At each size: the page lays the game and the touch controls side by side
without overlap, the game as large as fits, with crisp pixels, and the
hint line speaks of touch, not of a mouse; taps and the controls choose
each mode, show the credits (cut short by the Esc control) and start a
run; a finger steers the run to its ring and out of the arena; the
results screen is answered by a tap and by the Right control; the record
is kept; the Esc control ends play. Prints the tap-to-run latency.
"""

import os
import struct
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from browser_support import Browser, Checks, Server  # noqa: E402
from page_around import expected_canvas_width  # noqa: E402
from game_on_page import (MAXRUN_OFFSET, MODE_COLOUR, arena_shown, collect_ring_and_escape, shows_text,  # noqa: E402
                          title_page_shown)

SIZES = [(390, 844), (915, 412)]


class Phone:
    """Touches on the page through DevTools; one finger on the game and one
    on a control at most, each touch event listing every finger down."""

    def __init__(self, browser):
        self.browser = browser
        self.fingers = {}

    def send(self, kind):
        points = [{"x": x, "y": y, "id": finger} for finger, (x, y) in self.fingers.items()]
        self.browser.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def down(self, finger, x, y):
        self.fingers[finger] = (x, y)
        self.send("touchStart")

    def move(self, finger, x, y):
        self.fingers[finger] = (x, y)
        self.send("touchMove")

    def up(self, finger):
        del self.fingers[finger]
        self.send("touchEnd")

    def tap_game(self, x, y):
        """A tap on screen pixel (x, y): down and up at once."""
        self.down(0, *self.browser.page_position(x, y))
        self.up(0)

    def control(self, name):
        left, top, width, height = self.browser.run(
            "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height];", "touch-" + name)
        return round(left + width / 2), round(top + height / 2)

    def press_control(self, name, held=0.15):
        self.down(1, *self.control(name))
        time.sleep(held)
        self.up(1)


def open_phone(address, width, height):
    browser = Browser(width, height)
    driver = browser.driver
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 3, "mobile": True})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    driver.execute_cdp_cmd("Emulation.setEmitTouchEventsForMouse", {"enabled": False})
    # Any mouse event would mean the page was played with a mouse after all.
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": (
        "window.mouseEvents = 0;"
        "for (const t of ['mousedown', 'mouseup', 'click'])"
        "  addEventListener(t, e => { if (e.target.id === 'canvas' || e.target.closest('#touch'))"
        "    ++window.mouseEvents; }, true);")})
    driver.get(address)
    return browser


def rect(browser, element):
    return browser.run("const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                       "return [r.left, r.top, r.right, r.bottom];", element)


def check_layout(browser, checks, size):
    canvas, controls = rect(browser, "canvas"), rect(browser, "touch")
    width, height = size
    inside = all(0 <= v <= limit + 0.5 for v, limit in zip(canvas + controls, [width, height] * 4))
    apart = canvas[2] <= controls[0] + 0.5 or canvas[3] <= controls[1] + 0.5
    checks.check(inside and apart, f"{size}: the game and the touch controls within the page, side by side: "
                                   f"{canvas} {controls}")
    stage = browser.run("const s = document.getElementById('stage'); return [s.clientWidth, s.clientHeight];")
    expected = expected_canvas_width(stage[0], stage[1], 3)
    rendering = browser.run("return getComputedStyle(document.getElementById('canvas')).imageRendering")
    checks.check(abs((canvas[2] - canvas[0]) - expected) <= 1 and rendering in ("pixelated", "crisp-edges"),
                 f"{size}: the game as large as fits its stage {stage}: {canvas[2] - canvas[0]:.1f} px wide, "
                 f"{rendering}")
    hint = browser.run("return document.getElementById('note').textContent")
    checks.check("mouse" not in hint.lower() and "touch" in hint.lower(),
                 f"{size}: the hint line speaks of touch, not of a mouse: {hint.strip()!r}")


def mode_shown(browser, name):
    return shows_text(browser, 3, 38, name.ljust(12)[:12], MODE_COLOUR)


def choose_modes(phone, checks, size):
    browser = phone.browser
    phone.tap_game(600, 40)  # in the red box: a tap is the left button
    checks.require(browser.await_condition("escape", lambda: mode_shown(browser, "ESCAPE"), 3),
                   f"{size}: a tap in the red box chooses ESCAPE")
    phone.press_control("middle")
    checks.require(browser.await_condition("survival", lambda: mode_shown(browser, "SURVIVAL"), 3),
                   f"{size}: then the Middle control chooses SURVIVAL")
    phone.press_control("right")
    checks.require(browser.await_condition("maxrun", lambda: mode_shown(browser, "MAXRUN"), 3),
                   f"{size}: then the Right control chooses MAXRUN")


def credits_then_run(phone, checks, size):
    """A slide ends with the pointer at the centre, below the green line:
    the Right control there shows the credits, the Esc control (a tap of
    Esc as the finger lifts, held as a finger holds a button) cuts them
    short, and the run starts and plays on."""
    browser = phone.browser
    start = browser.page_position(320, 300)
    phone.down(0, *start)
    phone.move(0, start[0] + 40, start[1])
    phone.up(0)
    phone.press_control("right")
    checks.require(browser.await_condition("credits", lambda: shows_text(browser, 1, 1, "Quillmarch", 0xC89696), 3),
                   f"{size}: the Right control below the green line shows the credits")
    phone.press_control("esc")
    checks.require(browser.await_condition("arena", lambda: arena_shown(browser), 3),
                   f"{size}: the Esc control cuts the credits short and the run starts")
    time.sleep(0.3)
    checks.require(browser.run("return !document.getElementById('message').classList.contains('shown')"),
                   f"{size}: the run plays on after the Esc control")


def steer_to_ring_and_out(phone):
    """A finger down at the centre steers by its offset from it, as the
    mouse does: to the ring and out. True on ESCAPE! after a ring."""
    browser = phone.browser
    centre = browser.page_position(320, 240)
    scale = browser.scale()
    phone.down(0, *centre)
    try:
        return collect_ring_and_escape(
            browser, lambda _, dx, dy: phone.move(0, round(centre[0] + dx * scale), round(centre[1] + dy * scale)))
    finally:
        phone.up(0)


def play_on(address, size, checks):
    browser = open_phone(address, *size)
    try:
        phone = Phone(browser)
        checks.require(browser.await_condition("title", lambda: title_page_shown(browser), 10),
                       f"{size}: the title page")
        check_layout(browser, checks, size)
        choose_modes(phone, checks, size)
        credits_then_run(phone, checks, size)
        for attempt in range(4):
            if steer_to_ring_and_out(phone):
                break
            # Captured: a tap on the results screen starts the next run.
            phone.tap_game(320, 300)
            checks.require(browser.await_condition("arena", lambda: arena_shown(browser), 5),
                           f"{size}: a tap on the results screen starts the next run")
        else:
            checks.require(False, f"{size}: a ring and out within four runs steered by touch")
        checks.check(True, f"{size}: a finger steered a run to its ring and out: ESCAPE!")
        phone.press_control("right")
        checks.require(browser.await_condition("title", lambda: title_page_shown(browser), 5),
                       f"{size}: the Right control on the results screen goes back to the title page")
        stored = browser.await_condition("kept", lambda: browser.run(
            "const f = Module.loopchaseRecordFiles().find(f => f.name === 'high.dat');"
            "return f ? Array.from(f.bytes) : null;"), 5)
        score = struct.unpack_from("<i", bytes(stored), MAXRUN_OFFSET)[0] if stored and len(stored) >= 900 else 0
        checks.check(score >= 1, f"{size}: the record is kept: MAXRUN's best score {score}")

        browser.run(TIME_TAP)
        phone.tap_game(320, 300)
        checks.require(browser.await_condition("arena", lambda: arena_shown(browser), 5),
                       f"{size}: a tap below the green line starts a run")
        latency = browser.await_condition("latency", lambda: browser.run("return window.arenaAfter"), 2)
        if latency:
            print(f"  figure: {size}: tap to the run's arena on the canvas: {latency:.1f} ms")
        phone.press_control("esc")
        ended = browser.await_condition("ended", lambda: browser.run(
            "return document.getElementById('message').classList.contains('shown')"), 5)
        checks.check(ended, f"{size}: the Esc control during play ends the game")
        checks.check(browser.run("return window.mouseEvents") == 0, f"{size}: no mouse event reached the game")
    finally:
        browser.quit()


TIME_TAP = """
// From the next touchstart on the canvas, the milliseconds until an
// animation frame first shows the arena outline: window.arenaAfter.
window.arenaAfter = null;
const canvas = document.getElementById('canvas');
const context = canvas.getContext('2d');
const green = ([x, y]) => { const d = context.getImageData(x, y, 1, 1).data; return d[0] === 0 && d[1] >= 200 && d[2] === 0; };
canvas.addEventListener('touchstart', event => {
  const at = event.timeStamp;
  const look = () => {
    if ([[320, 0], [80, 240], [560, 240]].filter(green).length >= 2) window.arenaAfter = performance.now() - at;
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}, {once: true});
"""


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    checks = Checks()
    server = Server(sys.argv[1])
    try:
        for size in SIZES:
            try:
                play_on(server.address, size, checks)
            except SystemExit:
                pass
    finally:
        server.stop()
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
