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
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "recording"))

from browser_support import Checks, RIGHT, Browser, Server  # noqa: E402
from game_on_page import (MODE_COLOUR, collect_ring_and_escape, page_message, shows_text, start_run,  # noqa: E402
                          title_page_shown, arena_shown)
import recording_judge  # noqa: E402

# On every animation frame, the canvas's picture as a replay's shot holds
# it (rows top first, blue, green, red; red and blue widened v * 8 + v / 4
# as the canvas has them, green v * 4 + v / 8 as the picture files keep
# it), digested: window.seenPictures. window.pictureNow() gives the
# picture of this moment's canvas.
PICTURE_HOOK = """
window.seenPictures = new Set();
const hex = (buffer) => Array.from(new Uint8Array(buffer), b => b.toString(16).padStart(2, '0')).join('');
window.pictureNow = function () {
  const canvas = document.getElementById('canvas');
  if (!canvas || canvas.width !== 640 || canvas.height !== 480) return null;
  const data = canvas.getContext('2d').getImageData(0, 0, 640, 480).data;
  const out = new Uint8Array(640 * 480 * 3);
  for (let i = 0, o = 0; i < data.length; i += 4, o += 3) {
    const green = data[i + 1] >> 2;
    out[o] = data[i + 2];
    out[o + 1] = green << 2 | green >> 3;
    out[o + 2] = data[i];
  }
  return crypto.subtle.digest('SHA-256', out).then(hex);
};
function look() {
  const digest = window.pictureNow();
  if (digest) digest.then(d => window.seenPictures.add(d));
  requestAnimationFrame(look);
}
requestAnimationFrame(look);
"""

THUMBNAIL = (427, 320, 160, 120)


def seen_pictures(browser):
    return set(browser.run("return Array.from(window.seenPictures || [])"))


def picture_now(browser):
    return browser.driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; window.pictureNow().then(done);")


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


def script_lines(path):
    with open(path) as f:
        return f.read().splitlines()


def add_shots(lines, shots):
    """The script's lines with a shot line before the first event at or
    after each (time, name)."""
    out = []
    pending = sorted(shots)
    for line in lines:
        words = line.split()
        if words and words[0][0].isdigit():
            while pending and pending[0][0] < float(words[0]):
                out.append(f"{pending[0][0]:.3f} shot {pending[0][1]}")
                pending.pop(0)
        out.append(line)
    return out + [f"{when:.3f} shot {name}" for when, name in pending]


def last_screen_shots(lines):
    """Shots of the results screen just before the right button that left
    it, and of the title page just before the Esc that ended the game."""
    right = [float(w[0]) for w in (line.split() for line in lines)
             if len(w) == 5 and w[1] == "mouse" and int(w[4]) & 2]
    esc = [float(w[0]) for w in (line.split() for line in lines) if len(w) == 3 and w[1:] == ["press", "esc"]]
    return [(right[-1] - 5.0, "results.bmp"), (esc[-1] - 5.0, "title_after.bmp")]


def replay(program, directory, recording, *options):
    os.makedirs(directory, exist_ok=True)
    return subprocess.run([program, *options, recording], cwd=directory, capture_output=True, text=True,
                          timeout=120)


def digest_of(path):
    return recording_judge.digest(recording_judge.bmp_pixels(path))


def replayed_pictures(program, work, recording_path):
    """The replay's pictures: the title page (every 20 ms), the first run's
    first hundred frames, the results screen and the last title page."""
    done = replay(program, os.path.join(work, "traced"), recording_path, "--trace", os.path.join(work, "trace"))
    subprocess.run([program, "--unpack", recording_path, os.path.join(work, "game.script")], check=True, timeout=60)
    recording_judge.with_shots(os.path.join(work, "trace"), os.path.join(work, "game.script"),
                               os.path.join(work, "shots.script"))
    lines = script_lines(os.path.join(work, "shots.script"))
    with open(os.path.join(work, "shots.script"), "w") as f:
        f.write("\n".join(add_shots(lines, last_screen_shots(lines))) + "\n")
    shots = os.path.join(work, "shots")
    replay(program, shots, os.path.join(work, "shots.script"))
    names = sorted(os.listdir(shots))
    pictures = {"title": {digest_of(os.path.join(shots, n)) for n in names if n.startswith("title_0")},
                "frame": {digest_of(os.path.join(shots, n)) for n in names if n.startswith("frame_")}}
    for name in ("results", "title_after"):
        path = os.path.join(shots, name + ".bmp")
        pictures[name] = {digest_of(path)} if os.path.exists(path) else set()
    return done, pictures


def check_pictures(seen, pictures, who, checks):
    title, frames = seen & pictures["title"], seen & pictures["frame"]
    checks.check(title, f"{who} showed the title page as the replay's picture of it "
                        f"({len(title)} of its {len(pictures['title'])} pictures)")
    checks.check(frames, f"{who} showed one of the first run's first frames as the replay's "
                         f"({len(frames)} of {len(pictures['frame'])})")
    checks.check(seen & pictures["results"], f"{who} showed the results screen as the replay's picture of it")
    checks.check(seen & pictures["title_after"], f"{who} showed the last title page as the replay's")


def check_watch(link, pictures, checks):
    watcher = Browser()
    try:
        watcher.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PICTURE_HOOK})
        watcher.driver.get(link)
        checks.require(watcher.await_condition("watched title", lambda: title_page_shown(watcher), 10),
                       "the share link's page watches the recording: the title page")
        ended = watcher.await_condition("watch ended", lambda: page_message(watcher), 120)
        checks.check(ended is not None and "recording has ended" in ended[0], f"the watch plays to its end: {ended}")
        said = watcher.run("return document.getElementById('problem').textContent")
        checks.check(said == "", f"the watched game meets every check of the recording: {said!r}")
        check_pictures(seen_pictures(watcher), pictures, "the watching page", checks)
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
        browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PICTURE_HOOK})
        results, title_after = play_game(browser, server.address, checks)
        seen = seen_pictures(browser) | {results, title_after}
        recording = downloaded_recording(browser, os.path.join(work, "downloads"), checks)
        stored = {f["name"]: bytes(f["bytes"]) for f in browser.run(
            "return Module.loopchaseRecordFiles().map(f => ({name: f.name, bytes: Array.from(f.bytes)}))")}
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
        checks.check(title_after in pictures["title_after"], "the last title page as shown is the replay's")
        check_pictures(seen, pictures, "the playing page", checks)
        check_watch(link, pictures, checks)
    except SystemExit:
        pass
    finally:
        if browser is not None:
            browser.quit()
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{checks.failures} checks failed" if checks.failures else "all checks passed")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
