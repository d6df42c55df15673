#!/usr/bin/env python3
"""The game's --record and --watch against what others hand them, under an
X server of the test's own: a pipe nobody writes or reads, a terminal, the
ending signals, a dying X server, folders that killed watches left, a disk
too small for the recording, and a recording whose last line is cut off.

    outside_test.py --game BIN --replay BIN CASE

Exit status 0 when every check of the case holds, 1 otherwise.
"""

import glob
import os
import pty
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from case_checks import run_case  # noqa: E402

GAME = "loopchase: "
LONG_WATCH = "0 mouse 600 100 0\n60000 press esc\n"


class Sandbox:
    """A work folder with a temporary folder of its own for the game
    (TMPDIR), removed afterwards."""

    def __enter__(self):
        self.directory = tempfile.mkdtemp(prefix="loopchase-outside-")
        self.temporary = os.path.join(self.directory, "tmp")
        os.mkdir(self.temporary)
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.directory, ignore_errors=True)

    def path(self, *names):
        return os.path.join(self.directory, *names)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def watch_folders(self):
        return sorted(os.path.basename(p) for p in glob.glob(os.path.join(self.temporary, "loopchase-watch-*")))


class XServer:
    """An Xvfb on a display number it picks itself, stopped by its own pid."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                                         "-noreset", "-nolisten", "tcp"], pass_fds=(write_end,),
                                        stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.display = ":" + f.readline().strip()
        return self

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def __exit__(self, *exc):
        self.stop()


# D-Bus keeps a buffer of SDL's start-up that it never frees: in a build with
# the leak checker that is not the game's leak, and must change neither its
# exit status nor the standard error the cases compare.
LSAN_OPTIONS = ":".join(filter(None, (
    "suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lsan.supp"),
    "print_suppressions=0", os.environ.get("LSAN_OPTIONS"))))


def start_game(args, box, argv, display, **kwargs):
    environment = dict(os.environ, DISPLAY=display, TMPDIR=box.temporary, LSAN_OPTIONS=LSAN_OPTIONS)
    return subprocess.Popen([args.game, "--window"] + argv, cwd=box.directory, env=environment,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, **kwargs)


def finish(process, timeout=30):
    """Status and standard error; a game still running at the timeout is killed (status None)."""
    try:
        _, err = process.communicate(timeout=timeout)
        return process.returncode, err
    except subprocess.TimeoutExpired:
        process.kill()
        _, err = process.communicate()
        return None, err + "(killed at the timeout)"


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def case_no_regular_file(c, args):
    """A pipe nobody writes or reads, a terminal and a folder are no script to
    watch and no file to record into: one line each, at once; a watch does
    not start (status 2), a recording game plays on without recording."""
    controller, terminal = pty.openpty()
    try:
        with XServer() as x:
            for what, make in (("a pipe", lambda b: os.mkfifo(b.path("game.script")) or b.path("game.script")),
                               ("a terminal", lambda b: os.ttyname(terminal)),
                               ("a folder", lambda b: os.mkdir(b.path("game.script")) or b.path("game.script"))):
                with Sandbox() as box:
                    name = make(box)
                    status, err = finish(start_game(args, box, ["--watch", name], x.display, start_new_session=True),
                                         timeout=10)
                    c.equal((status, err), (2, f"{GAME}{name}: cannot read the script (not a regular file)\n"),
                            f"watch {what}")
                    c.equal(box.watch_folders(), [], f"watch {what}: a folder left")
                with Sandbox() as box:
                    name = make(box)
                    game = start_game(args, box, ["--record", name], x.display)
                    ready, _, _ = select.select([game.stderr], [], [], 10)
                    line = game.stderr.readline() if ready else "(none)"
                    c.equal(line, f"{GAME}{name}: cannot record there (not a regular file); "
                            "the game goes on without recording\n", f"record {what}: message")
                    time.sleep(0.5)
                    c.check(game.poll() is None, f"record {what}: the game did not go on")
                    game.terminate()
                    finish(game)
    finally:
        os.close(controller)
        os.close(terminal)


def case_signals(c, args):
    """Ctrl+C, SIGTERM, SIGHUP and SIGQUIT end a watch by that signal with its
    temporary folder removed; so does a dying X server (status 1)."""
    with XServer() as x:
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with Sandbox() as box:
                box.write("game.script", LONG_WATCH)
                game = start_game(args, box, ["--watch", "game.script"], x.display)
                c.check(wait_for(lambda: box.watch_folders(), 10), f"{number.name}: no watch folder made")
                time.sleep(1.0)
                game.send_signal(number)
                status, err = finish(game)
                c.equal(status, -number, f"{number.name}: exit status")
                c.equal(box.watch_folders(), [], f"{number.name}: the watch folder left")
    with Sandbox() as box, XServer() as x:
        box.write("game.script", LONG_WATCH)
        game = start_game(args, box, ["--watch", "game.script"], x.display)
        c.check(wait_for(lambda: box.watch_folders(), 10), "X server: no watch folder made")
        time.sleep(1.0)
        x.stop()
        status, err = finish(game)
        c.equal(status, 1, "X server gone: exit status")
        c.check("lost the connection to the X server" in err, f"X server gone: message {err!r}")
        c.equal(box.watch_folders(), [], "X server gone: the watch folder left")


def dead_process():
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


def case_stale_folders(c, args):
    """A watch removes the folders that watches killed outright left (their
    process is gone), and leaves those of living processes and every other
    name alone. A watched recording whose last line is cut off plays up to
    the line before, and says so."""
    with Sandbox() as box, XServer() as x:
        dead, living = dead_process(), os.getpid()
        names = {f"loopchase-watch-{dead}-0badf00d": False, f"loopchase-watch-{living}-0badf00d": True,
                 "loopchase-watch-0badf00d": True, f"loopchase-watch-{dead}-note": True}
        for name in names:
            os.mkdir(os.path.join(box.temporary, name))
            with open(os.path.join(box.temporary, name, "high.dat"), "wb") as f:
                f.write(b"\x05\x00\x00\x00")
        box.write("game.script", "seed 3\n0 mouse 600 100 0\n500 mou")
        status, err = finish(start_game(args, box, ["--watch", "game.script"], x.display))
        c.equal(status, 0, "exit status")
        c.equal(err, GAME + "game.script:3: the last line is cut off; the game plays up to line 2\n", "message")
        c.equal(box.watch_folders(), sorted(n for n, kept in names.items() if kept), "the folders left")


def recording_flags(process_id, path):
    """The flags of the process's descriptor of `path`, or None."""
    for descriptor in os.listdir(f"/proc/{process_id}/fd"):
        try:
            if os.readlink(f"/proc/{process_id}/fd/{descriptor}") == path:
                with open(f"/proc/{process_id}/fdinfo/{descriptor}") as f:
                    return next(int(line.split()[1], 8) for line in f if line.startswith("flags:"))
        except (OSError, StopIteration):
            pass
    return None


def case_full_disk(c, args):
    """A recording that meets a full disk (here the file size limit) ends at
    its last whole line, says so, and replays without a cut line. Its file is
    not left open for another program (close-on-exec)."""
    limit = 700

    def small_disk():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))

    with Sandbox() as box, XServer() as x:
        game = start_game(args, box, ["--record", "game.script"], x.display, preexec_fn=small_disk)
        environment = dict(os.environ, DISPLAY=x.display)
        deadline = time.monotonic() + 20
        step = 0
        size = lambda: os.path.getsize(box.path("game.script")) if os.path.exists(box.path("game.script")) else 0
        flags = []
        c.check(wait_for(lambda: flags.append(recording_flags(game.pid, box.path("game.script"))) or flags[-1],
                         10), "the recording is not open")
        c.check(flags[-1] is not None and flags[-1] & os.O_CLOEXEC, f"the recording's descriptor flags {flags[-1]!r}")
        while time.monotonic() < deadline and size() < limit - 100 and game.poll() is None:
            step += 1
            subprocess.run(["xdotool", "mousemove", str(100 + step * 7 % 500), str(100 + step * 13 % 300)],
                           env=environment, timeout=10)
            time.sleep(0.03)
        for _ in range(40):
            step += 1
            subprocess.run(["xdotool", "mousemove", str(100 + step * 7 % 500), str(100 + step * 13 % 300)],
                           env=environment, timeout=10)
            time.sleep(0.03)
        game.terminate()
        status, err = finish(game)
        with open(box.path("game.script"), "rb") as f:
            recorded = f.read()
        c.check(err.startswith(GAME + "game.script: the recording could not be written"), f"message {err!r}")
        c.check(recorded.endswith(b"\n") and len(recorded) <= limit, f"the recording ends {recorded[-30:]!r}")
        replayed = subprocess.run([args.replay, "--limit", "1000", box.path("game.script")], cwd=box.temporary,
                                  capture_output=True, text=True, timeout=60)
        c.check(replayed.returncode in (0, 3) and "cut off" not in replayed.stderr,
                f"the replay: {replayed.returncode} {replayed.stderr!r}")


CASES = {"no_regular_file": case_no_regular_file, "signals": case_signals, "stale_folders": case_stale_folders,
         "full_disk": case_full_disk}


def main():
    return run_case(__doc__.splitlines()[0], CASES, ('game', 'replay'))


if __name__ == "__main__":
    sys.exit(main())
