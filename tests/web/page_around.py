"""The page around the game, checked by browser_test.py in headless
Chromium: the canvas as large as fits with its aspect and crisp pixels,
Alt+Enter in and out of full screen; the record files downloaded as they
are stored; imported files, a good picture and a broken one, read by the
game's loaders when it starts again; one sentence for a browser without
WebAssembly, and for storage that cannot be opened (the game still plays)."""

import atexit
import math
import os
import shutil
import struct
import tempfile

from browser_support import widened
from game_on_page import MAXRUN_OFFSET, THUMBNAIL, record_files, title_page_shown
from selenium.webdriver.common.keys import Keys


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
