#!/usr/bin/python3
"""A game recorded in the desktop window, watched in the browser to the same
pictures and record files as the native replay's:

  the window's recording test (tests/recording/recording_window_test.sh)
  plays a real session with xdotool under Xvfb and keeps it in a folder:
  its recording, session.lcr, and the record files the window's game left,
  in files/. The recording, dropped onto the page in headless Chromium, is
  watched to its end, meeting every check of it; on its animation frames the
  canvas showed the replay's pictures of the title page, of one of the first
  run's first hundred frames, of the first run's results screen (left with
  the right button) and of the second run's (ended with Esc); the watched
  game's files, in its temporary folder on the page, are at the end the
  native replay's and the window's byte for byte; and the page's own
  records are as they were before the drop.

    window_recording_test.py SITE_FOLDER REPLAY_PROGRAM SESSION_FOLDER
"""

import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True

from browser_support import Browser, Checks, Server  # noqa: E402
from game_on_page import record_files, title_page_shown  # noqa: E402
from recorded_pictures import PICTURE_HOOK, add_hook, check_watched, replayed_pictures  # noqa: E402

LAST_SCREENS = {"results": "the first run's results screen", "before_esc": "the second run's results screen"}

# On every animation frame, the files of the watched game's folder under the
# page's /tmp as they are now (skipping the hidden ones a save leaves for a
# moment): window.watchedFiles, {name: [bytes]}. The watch removes the
# folder at its end; what was last seen of it stays.
WATCHED_FILES_HOOK = """
window.watchedFiles = {};
function keepWatchedFiles() {
  if (typeof FS === 'object' && FS.analyzePath('/tmp').exists) {
    for (const folder of FS.readdir('/tmp').filter(name => name.startsWith('loopchase-watch-'))) {
      const files = {};
      for (const name of FS.readdir('/tmp/' + folder)) {
        const path = '/tmp/' + folder + '/' + name;
        if (!name.startsWith('.') && FS.isFile(FS.stat(path).mode)) files[name] = FS.readFile(path);
      }
      window.watchedFiles = files;
    }
  }
  requestAnimationFrame(keepWatchedFiles);
}
requestAnimationFrame(keepWatchedFiles);
"""


def folder_files(folder):
    return {name: open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))
            if os.path.isfile(os.path.join(folder, name))}


def watch_dropped(site, recording, pictures, checks):
    """The recording dropped onto the page and watched to its end; the
    watched game's files as last seen."""
    watcher = Browser()
    try:
        add_hook(watcher, PICTURE_HOOK)
        add_hook(watcher, WATCHED_FILES_HOOK)
        watcher.driver.get(site.address)
        checks.require(watcher.await_condition("page", lambda: title_page_shown(watcher), 10),
                       "the page plays its own game before the drop")
        own_before = record_files(watcher)
        watcher.drop_file("session.lcr", recording)
        watching = watcher.await_condition("dropped", lambda: watcher.run(
            "return typeof Module === 'object' && (Module.arguments || []).join(' ')") == "--watch /watched.lcr", 10)
        checks.require(watching, "the page starts again watching the dropped recording")
        check_watched(watcher, pictures, checks, LAST_SCREENS)
        own = record_files(watcher)
        checks.check(own == own_before, "the watch leaves the page's own records as they were: "
                                        f"{sorted((name, len(data)) for name, data in own.items())}")
        return {name: bytes(data) for name, data in watcher.run(
            "return Object.entries(window.watchedFiles).map(([n, b]) => [n, Array.from(b)])")}
    finally:
        watcher.quit()


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[2])
    session = os.path.abspath(sys.argv[3])
    checks = Checks()
    recording_path = os.path.join(session, "session.lcr")
    if not checks.check(os.path.isfile(recording_path),
                        f"the window's session is kept in {session} (the window's recording test, "
                        "ctest -R recording_under_xvfb, keeps it)"):
        return 1
    with open(recording_path, "rb") as f:
        recording = f.read()
    window_files = folder_files(os.path.join(session, "files"))
    work = tempfile.mkdtemp(prefix="loopchase-web-window-recording-")
    server = Server(sys.argv[1])
    try:
        done, pictures = replayed_pictures(program, work, recording_path)
        checks.require(done.returncode == 0, f"the window's recording replays natively: {done.stderr.strip()}")
        replayed = folder_files(os.path.join(work, "traced"))
        checks.check(replayed == window_files and "high.dat" in replayed,
                     f"the native replay leaves the window's record files: {sorted(replayed)}")
        watched = watch_dropped(server, recording, pictures, checks)
        for name in sorted(replayed.keys() | watched.keys()):
            checks.check(watched.get(name) == replayed.get(name),
                         f"the watched game's {name} is the native replay's byte for byte")
    except SystemExit:
        pass
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
