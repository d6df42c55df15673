"""What the browser's tests of recordings share: the page's pictures, taken
on its animation frames in the form of the replay's shots, and the native
replay's shots of the same moments of a recording, to compare them by
digest; and a watch on the page followed to its end.

The pictures of a recording, by name: "title", the title page every 20 ms
from 700.5 ms to the first run; "frame", the first run's first hundred
frames; "results", the screen just before the last press of the right
button (the results screen it leaves); "before_esc", the screen just
before the last Esc (the one it ends the game from).
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "recording"))

from game_on_page import page_message  # noqa: E402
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


def add_hook(browser, source):
    """Runs the script in every document the browser opens from now on,
    before the page's own."""
    browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": source})


def seen_pictures(browser):
    return set(browser.run("return Array.from(window.seenPictures || [])"))


def picture_now(browser):
    return browser.driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; window.pictureNow().then(done);")


def script_lines(path):
    with open(path) as f:
        return f.read().splitlines()


def last_screen_shots(lines):
    """Shots of the screen just before the last press of the right button,
    and just before the last Esc."""
    right = [float(w[0]) for w in (line.split() for line in lines)
             if len(w) == 5 and w[1] == "mouse" and int(w[4]) & 2]
    esc = [float(w[0]) for w in (line.split() for line in lines) if len(w) == 3 and w[1:] == ["press", "esc"]]
    return [(right[-1] - 5.0, "results.bmp"), (esc[-1] - 5.0, "before_esc.bmp")]


def replay(program, directory, recording, *options):
    os.makedirs(directory, exist_ok=True)
    return subprocess.run([program, *options, recording], cwd=directory, capture_output=True, text=True,
                          timeout=120)


def digest_of(path):
    return recording_judge.digest(recording_judge.bmp_pixels(path))


def replayed_pictures(program, work, recording_path):
    """The recording replayed in work/traced (its record files stay there),
    and its pictures, by name, from a second replay with shots."""
    done = replay(program, os.path.join(work, "traced"), recording_path, "--trace", os.path.join(work, "trace"))
    subprocess.run([program, "--unpack", recording_path, os.path.join(work, "game.script")], check=True, timeout=60)
    recording_judge.with_shots(os.path.join(work, "trace"), os.path.join(work, "game.script"),
                               os.path.join(work, "shots.script"))
    lines = script_lines(os.path.join(work, "shots.script"))
    with open(os.path.join(work, "shots.script"), "w") as f:
        f.write("\n".join(recording_judge.insert_shots(lines, last_screen_shots(lines))) + "\n")
    shots = os.path.join(work, "shots")
    replay(program, shots, os.path.join(work, "shots.script"))
    names = sorted(os.listdir(shots))
    pictures = {"title": {digest_of(os.path.join(shots, n)) for n in names if n.startswith("title_0")},
                "frame": {digest_of(os.path.join(shots, n)) for n in names if n.startswith("frame_")}}
    for name in ("results", "before_esc"):
        path = os.path.join(shots, name + ".bmp")
        pictures[name] = {digest_of(path)} if os.path.exists(path) else set()
    return done, pictures


def check_pictures(seen, pictures, who, checks, last_screens):
    """The title page, a first frame of the first run, and the last screens
    ({"results": what it is, "before_esc": what it is}) among the pictures
    seen."""
    title, frames = seen & pictures["title"], seen & pictures["frame"]
    checks.check(title, f"{who} showed the title page as the replay's picture of it "
                        f"({len(title)} of its {len(pictures['title'])} pictures)")
    checks.check(frames, f"{who} showed one of the first run's first frames as the replay's "
                         f"({len(frames)} of {len(pictures['frame'])})")
    for name, what in last_screens.items():
        checks.check(seen & pictures[name], f"{who} showed {what} as the replay's picture of it")


def check_watch_ends(watcher, checks, timeout=120):
    """The watch on the page plays to the recording's end, meeting every
    check of it."""
    ended = watcher.await_condition("watch ended", lambda: page_message(watcher), timeout)
    checks.check(ended is not None and "recording has ended" in ended[0], f"the watch plays to its end: {ended}")
    said = watcher.run("return document.getElementById('problem').textContent")
    checks.check(said == "", f"the watched game meets every check of the recording: {said!r}")


def check_watched(watcher, pictures, checks, last_screens):
    """The watch on the page played to its end, showing the replay's
    pictures of the title page, the first run and the last screens."""
    check_watch_ends(watcher, checks)
    check_pictures(seen_pictures(watcher), pictures, "the watching page", checks, last_screens)
