#!/usr/bin/python3
"""The whole game in headless Chromium, on the site as a web server serves
it, played with the page's mouse and keys and read back from the canvas:

  the title page (the red box and the green line at their pixels, the
  title and the mode line in the console font); the middle and the right
  button in the mode zone choosing SURVIVAL and MAXRUN; the left button
  below the green line starting a run (the arena appears); the pointer
  steering the marker; a ring collected and the marker steered out
  (ESCAPE!, the record saved); the right button back to the title page
  with the new thumbnail; Esc during play ending the game (the page says
  so and offers to start again); after a reload, the record of the first
  visit on the title page: the same thumbnail, and its score in the
  stored high.dat. Without the pointer lock: the absolute position steers,
and off the canvas there is no reading.

The page around it: the canvas as large as fits with its aspect and crisp
pixels, Alt+Enter in and out of full screen; the record files downloaded
as they are stored; imported files, a good picture and a broken one, read
by the game's loaders when it starts again; one sentence for a browser
without WebAssembly, and for storage that cannot be opened (the game still
plays).

    browser_test.py SITE_FOLDER
"""

import base64
import struct
import sys
import time

sys.dont_write_bytecode = True

from browser_support import Checks, LEFT, MIDDLE, RIGHT, Browser, Server  # noqa: E402
from game_on_page import (MAXRUN_OFFSET, MODE_COLOUR, THUMBNAIL, TITLE_COLOUR, arena_shown,  # noqa: E402
                          collect_ring_and_escape, marker, page_message, shows_text, start_run, steer,
                          title_page_shown)
from page_around import check_download, check_failures, check_import, check_page  # noqa: E402
from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: E402


def first_visit(browser, address, checks):
    browser.driver.get(address)
    checks.require(browser.run("return document.title") == "loopchase", "the page's title is loopchase")
    checks.require(browser.await_condition("title page", lambda: title_page_shown(browser), 10),
                   "the title page: the red box outline from (1, 30) to (639, 50) and the green line at row 168")
    checks.check(shows_text(browser, 1, 30, "loopchase", TITLE_COLOUR), "the title in the console font")
    checks.check(shows_text(browser, 3, 28, "GAME MODE:ESCAPE", MODE_COLOUR), "the mode line shows ESCAPE")

    browser.click(600, 40, MIDDLE)
    checks.require(browser.await_condition(
        "mode", lambda: shows_text(browser, 3, 38, "SURVIVAL    ", MODE_COLOUR), 5),
        "the middle button in the red box chooses SURVIVAL")
    browser.click(40, 40, RIGHT)
    checks.require(browser.await_condition(
        "mode", lambda: shows_text(browser, 3, 38, "MAXRUN      ", MODE_COLOUR), 5),
        "the right button in the red box chooses MAXRUN")

    for attempt in range(4):
        start_run(browser)
        checks.require(browser.await_condition("arena", lambda: arena_shown(browser), 5),
                       "a left click below the green line starts a run: the arena outline")
        if attempt == 0:
            start = browser.await_condition("marker", lambda: marker(browser), 3)
            steer(browser, 150, 0)
            moved = browser.await_condition(
                "steered", lambda: (lambda m: m if m and m[0] >= (start or (320,))[0] + 10 else None)(marker(browser)), 3)
            checks.check(start is not None and moved is not None and abs(moved[1] - start[1]) <= 1,
                         f"the pointer right of the centre steers the marker right: from {start} to {moved}")
        if collect_ring_and_escape(browser):
            break
        # Captured (or too slow): a left click on the results screen starts the next run.
    else:
        checks.require(False, "a ring collected and the marker steered out within four runs")
    checks.check(True, "a ring collected and the marker steered out: ESCAPE!")
    checks.check(browser.await_condition(
        "saving", lambda: shows_text(browser, 10, 1, "saving..", MODE_COLOUR), 3),
        "the results screen says the record is being saved")

    browser.click(320, 300, RIGHT)
    checks.require(browser.await_condition("title again", lambda: title_page_shown(browser), 5),
                   "the right button on the results screen goes back to the title page")
    thumbnail = browser.await_condition(
        "thumbnail", lambda: (lambda r: r if any(r[i] for i in range(0, len(r), 4)) else None)(
            browser.region(*THUMBNAIL)), 3)
    checks.require(thumbnail is not None, "the title page shows MAXRUN's new thumbnail")

    start_run(browser)
    checks.require(browser.await_condition("arena", lambda: arena_shown(browser), 5), "another run starts")
    browser.hold_key()
    ended = browser.await_condition("ended", lambda: page_message(browser), 5)
    checks.check(ended is not None and "ended" in ended[0] and ended[1],
                 f"Esc during play ends the game; the page says so and offers to start again: {ended}")
    return thumbnail


def through_picture_file(region):
    """The canvas bytes of a thumbnail once it has been saved and loaded
    again: the picture file keeps green level v (6 bits) as the byte
    v * 4 + v / 8 and loading keeps the byte's top 6 bits, so that the
    levels from 32 up come back with their lowest bit set; red and blue come
    back as they were."""
    out = list(region)
    for i in range(0, len(out), 4):
        level = out[i + 1] >> 2
        level = ((level << 2 | level >> 3) & 0xFF) >> 2
        out[i + 1] = level * 4 + level // 16
    return out


def second_visit(browser, thumbnail, checks):
    browser.run("document.getElementById('again').click()")
    checks.require(browser.await_condition("title page", lambda: title_page_shown(browser), 10),
                   "started again: the title page")
    expected = through_picture_file(thumbnail)
    shown = browser.await_condition("thumbnail", lambda: browser.region(*THUMBNAIL) == expected, 3)
    if not shown:
        now = browser.region(*THUMBNAIL)
        differ = [(i // 4 % THUMBNAIL[2], i // 4 // THUMBNAIL[2], now[i:i + 3], expected[i:i + 3])
                  for i in range(0, len(now), 4) if now[i:i + 3] != expected[i:i + 3]]
        print(f"{len(differ)} pixels differ (x, y, seen, expected): {differ[:10]}")
    checks.check(shown, "after the reload the title page shows the thumbnail of the first visit's record "
                        "(as its picture file keeps it)")
    stored = browser.run("const f = Module.loopchaseRecordFiles().find(f => f.name === 'high.dat');"
                         "return f ? Array.from(f.bytes) : null;")
    score = struct.unpack_from("<i", bytes(stored), MAXRUN_OFFSET)[0] if stored and len(stored) >= 900 else None
    checks.check(score is not None and score >= 1, f"the stored high.dat keeps MAXRUN's best score: {score}")
    names = browser.run("return Module.loopchaseRecordFiles().map(f => f.name)")
    checks.check("high2.bmp" in names, f"the stored records hold high2.bmp: {names}")


WATCH_FOR_ARENA = """
// From the next mousedown on the canvas (or touchstart), the milliseconds
// until an animation frame first shows the arena outline: window.arenaAfter.
window.arenaAfter = null;
const canvas = document.getElementById('canvas');
const context = canvas.getContext('2d');
const green = ([x, y]) => { const d = context.getImageData(x, y, 1, 1).data; return d[0] === 0 && d[1] >= 200 && d[2] === 0; };
function started(event) {
  const at = event.timeStamp;
  const look = () => {
    if ([[320, 0], [80, 240], [560, 240]].filter(green).length >= 2) window.arenaAfter = performance.now() - at;
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}
canvas.addEventListener('mousedown', started, {once: true});
"""


def check_quick_click(browser, checks):
    """A click whose button comes up again a moment after it went down, as a
    tap or a touchpad gives it: far less than the 20 ms between two readings
    of the title page, which must see it all the same."""
    browser.run(WATCH_FOR_ARENA)
    actions = ActionBuilder(browser.driver)
    pointer = actions.pointer_action
    pointer.move_to_location(*browser.page_position(320, 300))
    pointer.pointer_down(LEFT)
    pointer.pointer_up(LEFT)
    actions.perform()
    checks.require(browser.await_condition("arena", lambda: arena_shown(browser), 5),
                   "a quick click below the green line starts a run")
    latency = browser.await_condition("latency", lambda: browser.run("return window.arenaAfter"), 2)
    print(f"  figure: quick click to the run's arena on the canvas: {latency:.1f} ms" if latency else
          "  figure: the click-to-run latency was not measured")
    browser.hold_key()
    checks.require(browser.await_condition("ended", lambda: page_message(browser), 5) is not None,
                   "Esc ends that game")
    browser.run("document.getElementById('again').click()")
    checks.require(browser.await_condition("title page", lambda: title_page_shown(browser), 10),
                   "started again: the title page")


def check_without_lock(browser, checks):
    """The pointer lock given back mid-run: the absolute position over the
    canvas steers, and off the canvas there is no reading, with which the
    marker drives up-left at full speed on both axes, as on the desktop."""
    browser.click(40, 40, RIGHT)  # MAXRUN: one chaser, no early capture
    checks.require(browser.await_condition(
        "mode", lambda: shows_text(browser, 3, 38, "MAXRUN      ", MODE_COLOUR), 5), "MAXRUN chosen again")
    start_run(browser)
    checks.require(browser.await_condition("arena", lambda: arena_shown(browser), 5), "a run starts")
    browser.run("document.exitPointerLock()")
    checks.require(browser.await_condition("unlocked", lambda: browser.run("return !document.pointerLockElement"), 3),
                   "the pointer lock given back")
    browser.move(470, 240)
    right = browser.await_condition(
        "right", lambda: (lambda m: m if m and m[0] >= 335 and m[1] == 240 else None)(marker(browser)), 3)
    checks.check(right is not None, f"without the lock the pointer right of the centre steers right: {right}")
    bar_x, bar_y = browser.run("const b = document.getElementById('bar').getBoundingClientRect();"
                               "return [Math.floor(b.left + 2), Math.floor(b.bottom - 2)];")
    browser.move_to_page(bar_x, bar_y)
    first = browser.await_condition(
        "up-left", lambda: (lambda m: m if m and right and m[0] < right[0] and m[1] < 239 else None)(marker(browser)), 3)
    time.sleep(0.1)
    second = marker(browser)
    diagonal = first is not None and second is not None and second[0] < first[0] and \
        abs((first[0] - second[0]) - (first[1] - second[1])) <= 1
    checks.check(diagonal, f"off the canvas no reading: the marker drives up-left, from {first} to {second}")
    browser.hold_key()
    checks.check(browser.await_condition("ended", lambda: page_message(browser), 5) is not None,
                 "Esc ends the game again")


# The page ------------------------------------------------------------------

def check_share(browser, address, checks):
    """After the game the page offers its recording as a link; the link,
    opened in a browser of a new profile, watches the game to its end; the
    file dropped onto the page watches it too."""
    shown = browser.await_condition("share", lambda: browser.run(
        "return !document.getElementById('share').hidden && !document.getElementById('share').disabled"), 5)
    checks.require(shown, "after the game the page offers to share it")
    browser.run("document.getElementById('share').click()")
    link = browser.run("return document.getElementById('share-link').value")
    checks.require(link.startswith(address) and "#r=" in link, f"the share link: {link[:80]}")
    fragment = link.split("#r=", 1)[1]
    recording = base64.urlsafe_b64decode(fragment + "=" * (-len(fragment) % 4))
    checks.check(recording[:4] == b"\x89LCR", "the link holds a packed recording")
    watcher = Browser()
    try:
        watcher.driver.get(link)
        checks.check(watcher.run("return Module.arguments.join(' ')") == "--watch /watched.lcr",
                     "the link's page watches the recording")
        checks.check(watcher.await_condition("watched title", lambda: title_page_shown(watcher), 10),
                     "the watched game shows the title page")
        ended = watcher.await_condition("watch ended", lambda: page_message(watcher), 180)
        checks.check(ended is not None and "recording has ended" in ended[0],
                     f"the watch plays the recording to its end: {ended}")
        said = watcher.run("return document.getElementById('problem').textContent")
        checks.check(said == "", f"the watched game meets every check of the recording: {said!r}")
        watcher.driver.get(address)
        watcher.await_condition("page", lambda: title_page_shown(watcher), 10)
        watcher.drop_file("game.lcr", recording)
        dropped = watcher.await_condition("dropped", lambda: watcher.run(
            "return typeof Module === 'object' && Module.arguments && Module.arguments[0] === '--watch'"), 10)
        checks.check(dropped and watcher.await_condition("dropped title", lambda: title_page_shown(watcher), 10),
                     "a recording dropped onto the page is watched")
    finally:
        watcher.quit()


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    checks = Checks()
    server = Server(sys.argv[1])
    browser = None
    try:
        browser = Browser()
        check_failures(browser, server.address, checks)
        thumbnail = first_visit(browser, server.address, checks)
        check_share(browser, server.address, checks)
        second_visit(browser, thumbnail, checks)
        check_quick_click(browser, checks)
        check_without_lock(browser, checks)
        check_page(browser, checks)
        check_download(browser, checks)
        check_import(browser, checks)
    except SystemExit:
        pass
    finally:
        if browser is not None:
            browser.quit()
        server.stop()
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
