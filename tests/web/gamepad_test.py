#!/usr/bin/env python3
"""A gamepad on the page, in headless Chromium: a script put in before the
page provides navigator.getGamepads with one standard gamepad whose stick
and buttons the test sets, and no mouse or key event is sent.

    gamepad_test.py SITE_DIR

The stick pushed up to 200 pixels above the centre (0.12 + 0.88 * 200 / 240
of its travel, past the dead zone of 0.12) puts the pointer in the red box,
where B chooses MAXRUN (one chaser); let go, the pointer is at the centre,
below the green line, where A starts a run; the left stick pushed right moves the marker right,
pushed left moves it back left; the stick alone steers the marker to the ring and out of the
arena (ESCAPE! after a ring; after a capture A on the results screen starts another run);
Back (Select) ends play.
"""

import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from browser_support import Browser, Checks, Server  # noqa: E402
from game_on_page import (MODE_COLOUR, arena_shown, collect_ring_and_escape, marker,  # noqa: E402
                          shows_text, title_page_shown)

FAKE_PAD = (
    "window.testPad = {connected: true, mapping: 'standard', axes: [0, 0, 0, 0],"
    "  buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};"
    "navigator.getGamepads = () => [window.testPad];")


def set_button(browser, index, pressed):
    browser.run("window.testPad.buttons[arguments[0]].pressed = arguments[1];", index, pressed)


def press(browser, index, held=0.15):
    set_button(browser, index, True)
    time.sleep(held)
    set_button(browser, index, False)


def set_stick(browser, x, y):
    browser.run("window.testPad.axes[0] = arguments[0]; window.testPad.axes[1] = arguments[1];", x, y)


def stick_axis(pixels):
    """The axis that puts the pointer `pixels` from the centre: past the
    dead zone of 0.12, the rest of the travel over 240 pixels."""
    if pixels == 0:
        return 0.0
    return (0.12 + 0.88 * min(abs(pixels), 240) / 240) * (1 if pixels > 0 else -1)


def steer_with_stick(browser, dx, dy):
    set_stick(browser, stick_axis(dx), stick_axis(dy))


def take_a_ring(browser, checks):
    """The stick steers to the ring and out; a capture first means another
    run, started with A on the results screen, up to three."""
    for attempt in range(1, 4):
        if collect_ring_and_escape(browser, steer=steer_with_stick):
            checks.check(True, f"the stick steers the marker to the ring and out (run {attempt}): ESCAPE!")
            return
        set_stick(browser, 0.0, 0.0)
        time.sleep(0.3)
        press(browser, 0)
        checks.require(browser.await_condition("run", lambda: arena_shown(browser), 5),
                       "A on the results screen starts another run")
    checks.check(False, "the stick took a ring and escaped in three runs")


def marker_x_after(browser, seconds):
    time.sleep(seconds)
    found = marker(browser)
    return found[0] if found else None


def play(browser, address, checks):
    browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": FAKE_PAD})
    browser.driver.get(address)
    checks.require(browser.await_condition("title page", lambda: title_page_shown(browser), 10),
                   "the title page")
    set_stick(browser, 0.0, -(0.12 + 0.88 * 200 / 240))
    time.sleep(0.2)
    press(browser, 1)
    checks.require(browser.await_condition(
        "maxrun", lambda: shows_text(browser, 3, 38, "MAXRUN      ", MODE_COLOUR), 3),
        "the stick up into the red box and B choose MAXRUN")
    set_stick(browser, 0.0, 0.0)
    time.sleep(0.2)
    press(browser, 0)
    checks.require(browser.await_condition("run", lambda: arena_shown(browser), 5),
                   "A on the title page starts a run")
    start = marker_x_after(browser, 0.3)
    set_stick(browser, 1.0, 0.0)
    right = marker_x_after(browser, 0.6)
    checks.check(start is not None and right is not None and right > start + 20,
                 f"the stick pushed right moves the marker right: {start} to {right}")
    set_stick(browser, -1.0, 0.0)
    left = marker_x_after(browser, 0.6)
    checks.check(right is not None and left is not None and left < right - 20,
                 f"the stick pushed left moves it back: {right} to {left}")
    take_a_ring(browser, checks)
    set_stick(browser, 0.0, 0.0)
    press(browser, 8)
    ended = browser.await_condition("ended", lambda: browser.run(
        "return document.getElementById('message').classList.contains('shown')"), 5)
    checks.check(ended, "Back (Select) ends play")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    checks = Checks()
    server = Server(sys.argv[1])
    browser = Browser()
    try:
        play(browser, server.address, checks)
    finally:
        browser.quit()
        server.stop()
    print(f"{checks.failures} failed" if checks.failures else "all passed")
    sys.exit(1 if checks.failures else 0)


if __name__ == "__main__":
    main()
