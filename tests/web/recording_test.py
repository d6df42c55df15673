#!/usr/bin/python3
"""A game recorded in headless Chromium, replayed by the native replay
program and watched in the browser again, all to the same pictures:

  the page's recording (taken through "Download recording") replays
  natively to the game's end and leaves the same high.dat and MAXRUN
  picture as the browser stored; the replay's frames, dumped as shots, are
  the canvas's pictures pixel for pixel: the title page, one of the first
  run's first hundred frames, the results screen of the record and the
  title page after it with its thumbnail, as the playing page showed them;
  and the same four in a second browser watching the page's share link.

Every canvas picture is taken on the page's animation frames, as the
player sees it, in the form of the replay's shots (the 5-6-5 pixels
widened as the game's picture files widen them), and compared by digest.

    recording_test.py SITE_FOLDER REPLAY_PROGRAM
"""

import base64
import os
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True

from browser_support import Checks, RIGHT, Browser, Server  # noqa: E402
from game_on_page import (MODE_COLOUR, collect_ring_and_escape, page_message, record_files, shows_text,  # noqa: E402
                          start_run, title_page_shown, arena_shown)
from recorded_pictures import (PICTURE_HOOK, add_hook, check_pictures, check_watched,  # noqa: E402
                               picture_now, replayed_pictures, seen_pictures)

# The screens just before the last right button and the last Esc.
LAST_SCREENS = {"results": "the results screen", "before_esc": "the last title page"}


def play_game(browser, address, checks):
    """A game of MAXRUN with a record in it, in the page; the pictures of its
    results screen and of the title page after it, as shown."""
    browser.driver.get(address)
    checks.require(browser.await_condition("title page", lambda: title_page_shown(browser), 10),
                   "the playing page shows the title page")
    time.sleep(1.5)  # the title page shown a while, as the replay's first shots take it
    browser.click(40, 40, RIGHT)
    checks.require(browser.await_condition(
        "mode", lambda: shows_text(browser, 3, 38, "MAXRUN      ", MODE_COLOUR), 5), "MAXRUN chosen")
    for _ in range(4):
        start_run(browser)
        checks.require(browser.await_condition("arena", lambda: arena_shown(browser), 5), "a run starts")
        if collect_ring_and_escape(browser):
            break
    else:
        checks.require(False, "a ring collected and the marker steered out within four runs")
    # The record saved and the results screen still until the click.
    time.sleep(2.5)
    results = picture_now(browser)
    browser.click(320, 300, RIGHT)
    checks.require(browser.await_condition("title again", lambda: title_page_shown(browser), 5),
                   "the right button goes back to the title page")
    time.sleep(1.0)
    title_after = picture_now(browser)
    browser.hold_key()
    ended = browser.await_condition("ended", lambda: page_message(browser), 5)
    checks.require(ended is not None and "ended" in ended[0], f"Esc ends the recorded game: {ended}")
    return results, title_after


def downloaded_recording(browser, folder, checks):
    browser.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
    browser.await_condition("offered", lambda: browser.run(
        "return !document.getElementById('download-recording').hidden"), 5)
    browser.run("document.getElementById('download-recording').click()")
    path = os.path.join(folder, "loopchase.lcr")
    checks.require(browser.await_condition("download", lambda: os.path.exists(path) and os.path.getsize(path) > 0, 10),
                   "the page downloads its recording as loopchase.lcr")
    time.sleep(0.2)
    with open(path, "rb") as f:
        return f.read()


def check_watch(link, pictures, checks):
    watcher = Browser()
    try:
        add_hook(watcher, PICTURE_HOOK)
        watcher.driver.get(link)
        checks.require(watcher.await_condition("watched title", lambda: title_page_shown(watcher), 10),
                       "the share link's page watches the recording: the title page")
        check_watched(watcher, pictures, checks, LAST_SCREENS)
    finally:
        watcher.quit()


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[2])
    checks = Checks()
    work = tempfile.mkdtemp(prefix="loopchase-web-recording-")
    server = Server(sys.argv[1])
    browser = None
    try:
        browser = Browser()
        add_hook(browser, PICTURE_HOOK)
        results, title_after = play_game(browser, server.address, checks)
        seen = seen_pictures(browser) | {results, title_after}
        recording = downloaded_recording(browser, os.path.join(work, "downloads"), checks)
        stored = record_files(browser)
        browser.run("document.getElementById('share').click()")
        link = browser.run("return document.getElementById('share-link').value")
        checks.check(link.split("#r=", 1)[-1] == base64.urlsafe_b64encode(recording).decode().rstrip("="),
                     "the share link holds the downloaded recording")
        recording_path = os.path.join(work, "game.lcr")
        with open(recording_path, "wb") as f:
            f.write(recording)

        done, pictures = replayed_pictures(program, work, recording_path)
        checks.check(done.returncode == 0, f"the recording replays natively to the game's end: {done.stderr.strip()}")
        for name in ("high.dat", "high2.bmp"):
            path = os.path.join(work, "traced", name)
            replayed = open(path, "rb").read() if os.path.exists(path) else None
            checks.check(name in stored and replayed == stored[name],
                         f"the replay's {name} is the browser's byte for byte")
        checks.check(results in pictures["results"], "the results screen as shown is the replay's, pixel for pixel")
        checks.check(title_after in pictures["before_esc"], "the last title page as shown is the replay's")
        check_pictures(seen, pictures, "the playing page", checks, LAST_SCREENS)
        check_watch(link, pictures, checks)
    except SystemExit:
        pass
    finally:
        if browser is not None:
            browser.quit()
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
