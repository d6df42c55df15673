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

import atexit
import base64
import math
import os
import shutil
import struct
import sys
import tempfile
import time

sys.dont_write_bytecode = True

from browser_support import Checks, LEFT, MIDDLE, RIGHT, Browser, Server, widened  # noqa: E402
from game_on_page import (MODE_COLOUR, TITLE_COLOUR, arena_shown, collect_ring_and_escape, marker,  # noqa: E402
                          page_message, record_files, shows_text, start_run, steer, title_page_shown)
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: E402
# MAXRUN's thumbnail on the title page (x, y, width, height: at 640 * 2 / 3
# to the nearest pixel), and the offset of its best score in high.dat. A run
# of MAXRUN has one chaser and a second after the ring: the autopilot
# gets its ring and out far more often than among SURVIVAL's swarm.
THUMBNAIL = (427, 320, 160, 120)
MAXRUN_OFFSET = 896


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

def expected_canvas_width(stage_width, stage_height, ratio):
    """The page's scaling rule: where the screen fits at least once, the
    largest whole number of device pixels per screen pixel that fits; below
    that, as large as fits."""
    fits = min(stage_width / 640, stage_height / 480)
    return 640 * math.floor(fits * ratio + 1e-9) / ratio if fits >= 1 else 640 * fits


def canvas_fits(browser):
    """Whether the canvas keeps the screen's aspect, has the size of the
    scaling rule, is centred on the stage, and shows crisp pixels."""
    canvas, stage, ratio, rendering = browser.run(
        "const c = document.getElementById('canvas').getBoundingClientRect();"
        "const s = document.getElementById('stage').getBoundingClientRect();"
        "return [[c.left, c.top, c.width, c.height], [s.left, s.top, s.width, s.height],"
        "        window.devicePixelRatio,"
        "        getComputedStyle(document.getElementById('canvas')).imageRendering];")
    left, top, width, height = canvas
    stage_left, stage_top, stage_width, stage_height = stage
    aspect_kept = abs(width * 3 - height * 4) <= 4
    sized = abs(width - expected_canvas_width(stage_width, stage_height, ratio)) <= 1
    centred = abs(left + width / 2 - (stage_left + stage_width / 2)) <= 1 and \
        abs(top + height / 2 - (stage_top + stage_height / 2)) <= 1
    return aspect_kept and sized and centred and rendering in ("pixelated", "crisp-edges"), \
        (width, height, stage_width, stage_height, ratio, rendering)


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


def check_page(browser, checks):
    fits, seen = canvas_fits(browser)
    checks.check(fits, f"the canvas at the largest whole scale that fits, centred, crisp pixels: {seen}")
    browser.hold_key_with(Keys.ALT, Keys.ENTER)
    full = browser.await_condition("full screen", lambda: browser.run(
        "return document.fullscreenElement && document.fullscreenElement.id"), 3)
    checks.check(full == "stage", f"Alt+Enter puts the game full screen: {full}")
    checks.check(browser.await_condition("fits", lambda: canvas_fits(browser)[0], 2),
                 f"full screen, the canvas at the largest whole scale that fits: {canvas_fits(browser)[1]}")
    browser.hold_key_with(Keys.ALT, Keys.ENTER)
    checks.check(browser.await_condition("window", lambda: browser.run("return !document.fullscreenElement"), 3),
                 "Alt+Enter again leaves full screen")


def scratch_folder(prefix):
    """A new folder in the temporary directory, removed when the test ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, folder, True)
    return folder


def check_download(browser, checks):
    folder = scratch_folder("loopchase-downloads-")
    browser.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
    stored = record_files(browser)
    browser.run("document.getElementById('download').click()")

    def downloaded():
        names = [n for n in os.listdir(folder) if not n.endswith(".crdownload")]
        return sorted(names) == sorted(stored)
    checks.check(browser.await_condition("downloads", downloaded, 5),
                 f"the download button gives the stored record files: {sorted(os.listdir(folder))}")
    for name, data in stored.items():
        path = os.path.join(folder, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                checks.check(f.read() == data, f"{name} downloaded byte for byte as stored")


def solid_picture(width, height, rgb):
    """A 24-bit bottom-up BMP of one colour, as the game writes its pictures."""
    stride = (width * 3 + 3) // 4 * 4
    row = bytes([rgb & 0xFF, (rgb >> 8) & 0xFF, rgb >> 16]) * width + bytes(stride - 3 * width)
    pixels = row * height
    return (b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels)


def check_import(browser, checks):
    """Imported records beat the kept ones mode by mode, read by the game's
    own loaders: a high.dat with SURVIVAL 5 brings its good SURVIVAL
    picture; its MAXRUN, one above the kept record, is taken but its broken
    picture is not, and the kept MAXRUN picture, another game's, goes too
    (its place stays black); its ESCAPE 0 is no record, so the good picture
    sent along for it is not taken."""
    kept = record_files(browser)
    kept_maxrun = struct.unpack_from("<i", kept["high.dat"], MAXRUN_OFFSET)[0]
    checks.require("high2.bmp" in kept, f"a kept MAXRUN picture to be replaced: {sorted(kept)}")
    folder = tempfile.mkdtemp(prefix="loopchase-import-")
    colour = 0xF8FC08  # exactly 5-6-5: red 31, green 63, blue 1
    scores = bytearray(900)
    struct.pack_into("<i", scores, 384, 5)
    struct.pack_into("<i", scores, MAXRUN_OFFSET, kept_maxrun + 1)
    broken = b"BM" + bytes(range(256)) * 3
    files = {"high.dat": bytes(scores), "high1.bmp": solid_picture(160, 120, colour),
             "high2.bmp": broken, "high0.bmp": solid_picture(160, 120, 0xFFFFFF),
             "notes.txt": b"not a record file"}
    try:
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        browser.run("window.beforeImport = true; document.getElementById('import-files').hidden = false")
        browser.driver.find_element("id", "import-files").send_keys(
            "\n".join(os.path.join(folder, name) for name in files))
        alert = browser.await_condition("confirm", lambda: _alert(browser), 3)
        checks.require(alert is not None, "importing asks before it takes the records")
        alert.accept()
        checks.require(browser.await_condition("reload", lambda: browser.run("return !window.beforeImport"), 10),
                       "after the import the page loads again")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    checks.require(browser.await_condition("title page", lambda: title_page_shown(browser), 10),
                   "after the import the game starts again: the title page")
    good = browser.region(213, 320, 160, 120)
    checks.check(all(tuple(good[i:i + 3]) == widened(colour) for i in range(0, len(good), 4)),
                 "the imported SURVIVAL picture is on the title page")
    for left, what in ((0, "ESCAPE's, whose score was no record"), (THUMBNAIL[0], "MAXRUN's, whose picture was broken")):
        region = browser.region(left, 320, 160, 120)
        checks.check(not any(region[i] or region[i + 1] or region[i + 2] for i in range(0, len(region), 4)),
                     f"no picture in {what} place: it stays black")
    now = record_files(browser)
    stored = [struct.unpack_from("<i", now["high.dat"], offset)[0] for offset in (0, 384, MAXRUN_OFFSET)]
    checks.check(stored == [0, 5, kept_maxrun + 1], f"high.dat holds the higher score of each mode: {stored}")
    checks.check(now.get("high1.bmp") == files["high1.bmp"], "the SURVIVAL picture is kept byte for byte")
    checks.check(sorted(now) == ["high.dat", "high1.bmp"],
                 f"no broken picture, no other game's picture, no other file is kept: {sorted(now)}")


def _alert(browser):
    try:
        alert = browser.driver.switch_to.alert
        alert.text  # noqa: B018 (raises while there is none)
        return alert
    except Exception:
        return None


def page_with(browser, address, script):
    """The page loaded again with a script run before its own."""
    added = browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": script})
    try:
        browser.driver.get(address)
        return browser.await_condition("problem", lambda: browser.run(
            "const m = document.getElementById('message');"
            "return [document.getElementById('problem').textContent,"
            "        m.classList.contains('shown') ? document.getElementById('message-text').textContent : ''];"
        ) if (browser.run("return document.getElementById('problem').textContent") or
              browser.run("return document.getElementById('message').classList.contains('shown')")) else None, 10)
    finally:
        browser.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": added["identifier"]})


def check_failures(browser, address, checks):
    seen = page_with(browser, address, "delete window.WebAssembly;")
    checks.check(seen is not None and "no WebAssembly" in seen[1],
                 f"a browser without WebAssembly: one sentence says so: {seen}")
    seen = page_with(browser, address,
                     "IDBFactory.prototype.open = function () { throw new DOMException('refused', 'SecurityError'); };")
    checks.check(seen is not None and "keeps no records" in seen[0],
                 f"storage that cannot be opened: one sentence says so: {seen}")
    checks.check(browser.await_condition("title page", lambda: title_page_shown(browser), 10),
                 "without storage the game still plays: the title page")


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
